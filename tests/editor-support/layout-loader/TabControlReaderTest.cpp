/*
 * Checks tab controls on their way from editor XML or hand-built FlatBuffers tables to a live
 * control with headers and pages. Small helpers write a header, a page and the item joining the
 * two into one builder; a test then collects the items in a list, wraps the control's options in a
 * layout node and loads the finished bytes through the fixture. The XML tests stop at the
 * converted table, which keeps the conversion's start values apart from the defaults a table gives
 * for fields it does not store. The last tests feed damaged tables to the loader and expect no
 * node at all.
 */
#include <string>
#include <utility>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/TabControlReader.h"
#include "ember/editor-support/layout-loader/TabHeaderReader.h"
#include "ember/editor-support/layout-loader/TabItemReader.h"
#include "ember/editor-support/layout-loader/schema/TabOptions_generated.h"
#include "ember/widgets/TabControl.h"

namespace {

using ember::ui::Layout;
using ember::ui::TabControl;
using ember::ui::TabHeader;
using layout_test::Builder;
using layout_test::Table;
using layout_test::Tree;
using studio::LybResourceData;
using studio::LybTabControlOptions;
using studio::LybTabHeaderOptions;
using studio::LybTabItemOptions;

// Describes one tab header for the table helpers. An empty string or an unset withColor means the
// field is left out of the table, not stored as empty. The single imageType applies to the five
// images, while the font is written as type 0.
struct HeaderSpec {
    explicit HeaderSpec(std::string name_, std::string title_ = "", int fontSize_ = 0)
        : name(std::move(name_)), title(std::move(title_)), fontSize(fontSize_) {}

    std::string name, title;
    int fontSize = 0;
    bool withColor = false;
    studio::LybColor color{255, 255, 255, 255};
    std::string normal, pressed, disabled, cross, crossDisabled, font;
    int imageType = 0;
};

flatbuffers::Offset<LybResourceData> resource(Builder& b, const std::string& path, int type) {
    // A zero offset makes the enclosing create call omit the field, so the reader meets an absent
    // resource and not one with an empty path.
    if (path.empty()) return 0;
    auto p = b.CreateString(path);
    auto plist = b.CreateString("");
    return studio::CreateLybResourceData(b, p, plist, type);
}

flatbuffers::Offset<LybTabHeaderOptions> header(Builder& b, const HeaderSpec& h) {
    // The common options, strings and resources are all completed here, before the header's own
    // table is begun; FlatBuffers does not allow nested construction.
    auto widget = layout_test::common(b, layout_test::named(h.name));
    auto font = resource(b, h.font, 0);
    auto title = h.title.empty() ? 0 : b.CreateString(h.title);
    auto normal = resource(b, h.normal, h.imageType), pressed = resource(b, h.pressed, h.imageType),
         disabled = resource(b, h.disabled, h.imageType), cross = resource(b, h.cross, h.imageType),
         crossDisabled = resource(b, h.crossDisabled, h.imageType);
    // The colour is a struct stored inline in the table, so it goes in by pointer, and null leaves
    // it out.
    return studio::CreateLybTabHeaderOptions(b, widget, font, h.fontSize, title, h.withColor ? &h.color : nullptr,
                                             normal, pressed, disabled, cross, crossDisabled);
}

// A page: a layout (built by the probe reader) holding one plain node.
Tree page(Builder& b, const std::string& name) {
    // The child's name derives from the page's, so "page0" holds "page0-content" and a test can
    // tell whose content ended up in which container.
    auto content = layout_test::plain(b, name + "-content");
    return layout_test::node(b, "ProbeLayout", layout_test::asTable(layout_test::common(b, layout_test::named(name))),
                             {content});
}

flatbuffers::Offset<LybTabItemOptions> item(Builder& b, const HeaderSpec& h, const std::string& pageName) {
    // Header and page are finished one after the other and joined last, since the item table only
    // stores offsets to them.
    auto head = header(b, h);
    auto container = page(b, pageName);
    return studio::CreateLybTabItemOptions(b, head, container);
}

class TabControlReaderTest : public reader_test::ReaderFixture {
protected:
    TabControlReader* reader = TabControlReader::getInstance();

    // Wraps the options in a TabControl node, finishes the builder and loads the result, so
    // nothing more can be written to b afterwards. The expectation here records a failure but does
    // not stop the test; callers still assert on the returned pointer before using it.
    TabControl* loadTab(Builder& b, Table options) {
        auto* tab =
            dynamic_cast<TabControl*>(load(layout_test::finish(b, layout_test::node(b, "TabControl", options))));
        EXPECT_NE(tab, nullptr);
        return tab;
    }
};

TEST_F(TabControlReaderTest, TablesBuildAControlWithHeadersAndPages) {
    png("n.png");
    png("p.png");
    png("c.png");
    ASSERT_NO_FATAL_FAILURE(addFrame("frame.png"));
    Builder b;
    // The first header takes its images from files and the second from sprite frames, and each
    // names one image that does not exist. A missing image must leave just its own slot empty,
    // while the other images and the title still arrive.
    HeaderSpec first{"h0", "One", 15};
    first.withColor = true;
    // The struct takes alpha first: 40, 10, 20, 30 is read back as the colour 10, 20, 30 with
    // alpha 40.
    first.color = studio::LybColor(40, 10, 20, 30);
    first.normal = "n.png";
    first.pressed = "p.png";
    first.disabled = "missing.png";
    first.cross = "c.png";
    HeaderSpec second{"h1", "Two", 9};
    second.normal = "frame.png";
    second.pressed = "nowhere.png";
    // Type 1 makes the image names be looked up among the sprite frames, so "frame.png" is found
    // there without a file of its own.
    second.imageType = 1;
    std::vector<flatbuffers::Offset<LybTabItemOptions>> items{item(b, first, "page0"), item(b, second, "page1")};
    auto list = b.CreateVector(items);
    auto widget = layout_test::common(b, layout_test::named("tabs"));
    // After the common options come place 3 (right), width 70, height 25, zoom 0.25, selected
    // index 1 and the flag to ignore texture sizes. Index 1 is the last of the two tabs, so the
    // selection can only hold once both items are added.
    auto options = studio::CreateLybTabControlOptions(b, widget, 3, 70, 25, 0.25f, 1, true, list);
    TabControl* tab = loadTab(b, layout_test::asTable(options));
    ASSERT_NE(tab, nullptr);

    EXPECT_EQ(tab->getName(), "tabs");
    EXPECT_EQ(tab->getHeaderDockPlace(), TabControl::Dock::RIGHT);
    EXPECT_EQ(tab->getHeaderWidth(), 70);
    EXPECT_EQ(tab->getHeaderHeight(), 25);
    EXPECT_FLOAT_EQ(tab->getHeaderSelectedZoom(), 0.25f);
    EXPECT_TRUE(tab->isIgnoreHeadersTextureSize());
    ASSERT_EQ(tab->getTabCount(), 2u);
    EXPECT_EQ(tab->getSelectedTabIndex(), 1);

    TabHeader* h0 = tab->getTabHeader(0);
    ASSERT_NE(h0, nullptr);
    EXPECT_EQ(h0->getName(), "h0");
    EXPECT_EQ(h0->getTitleText(), "One");
    EXPECT_FLOAT_EQ(h0->getTitleFontSize(), 15);
    EXPECT_EQ(h0->getTitleColor(), ember::Color4B(10, 20, 30, 40));
    EXPECT_EQ(h0->getBackGroundFile(), "n.png");
    EXPECT_EQ(h0->getBackGroundSelectedFile(), "p.png");
    EXPECT_EQ(h0->getBackGroundDisabledFile(), ""); // the file does not exist
    EXPECT_EQ(h0->getFrontCrossFile(), "c.png");
    // This slot is empty for another reason than the disabled background: the header never names
    // an image for it.
    EXPECT_EQ(h0->getFrontCrossDisabledFile(), "");

    TabHeader* h1 = tab->getTabHeader(1);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->getTitleText(), "Two");
    EXPECT_EQ(h1->getBackGroundFile(), "frame.png");
    EXPECT_EQ(h1->getBackGroundSelectedFile(), ""); // no such frame

    // Page i must sit behind header i, and its child list must hold exactly the one content node.
    for (int i = 0; i < 2; ++i) {
        Layout* container = tab->getTabContainer(i);
        ASSERT_NE(container, nullptr);
        const std::string name = "page" + std::to_string(i);
        EXPECT_EQ(container->getName(), name);
        EXPECT_EQ(layout_test::childNames(container), std::vector<std::string>{name + "-content"});
    }
}

TEST_F(TabControlReaderTest, UnstoredFieldsReadAsTableDefaults) {
    Builder b;
    std::vector<flatbuffers::Offset<LybTabItemOptions>> items{item(b, HeaderSpec{"h"}, "page")};
    auto list = b.CreateVector(items);
    auto widget = layout_test::common(b, layout_test::named("tabs"));
    // Only the common options and the item list are stored; the other fields are never added. Both
    // are created beforehand, because no other object may be begun while this table is open.
    studio::LybTabControlOptionsBuilder options(b);
    options.add_widgetOptions(widget);
    options.add_tabItems(list);
    TabControl* tab = loadTab(b, layout_test::asTable(options.Finish()));
    ASSERT_NE(tab, nullptr);
    // An absent field reads as false or 0 here. That differs from the XML conversion, which stores
    // true, 50 and 20 when the attributes are missing.
    EXPECT_FALSE(tab->isIgnoreHeadersTextureSize());
    EXPECT_EQ(tab->getHeaderDockPlace(), TabControl::Dock::TOP);
    EXPECT_EQ(tab->getHeaderWidth(), 0);
    EXPECT_EQ(tab->getHeaderHeight(), 0);
    ASSERT_EQ(tab->getTabCount(), 1u);
    EXPECT_EQ(tab->getSelectedTabIndex(), 0);
    EXPECT_FLOAT_EQ(tab->getTabHeader(0)->getTitleFontSize(), 0);
    EXPECT_EQ(tab->getTabHeader(0)->getTitleText(), "");
}

TEST_F(TabControlReaderTest, ControlsWithoutUsableItemsHaveNoTabs) {
    // Empty list, no list, and items short of header or page (outside the format).
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        Builder b;
        // A default-constructed offset is null, so variant 1, which never assigns it, stores no
        // list. Variant 0 stores a list of length zero, which the reader meets as a present but
        // empty vector.
        flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<LybTabItemOptions>>> list;
        if (variant == 0) list = b.CreateVector(std::vector<flatbuffers::Offset<LybTabItemOptions>>{});
        if (variant == 2) {
            // One item has a header but no page, the other a page but no header. Neither can form
            // a tab, so both must be dropped.
            auto noContainer = studio::CreateLybTabItemOptions(b, header(b, HeaderSpec{"a"}), 0);
            auto noHeader = studio::CreateLybTabItemOptions(b, 0, page(b, "p"));
            list = b.CreateVector(std::vector<flatbuffers::Offset<LybTabItemOptions>>{noContainer, noHeader});
        }
        auto widget = layout_test::common(b, layout_test::named("tabs"));
        auto options = studio::CreateLybTabControlOptions(b, widget, 0, 50, 20, 0, 0, true, list);
        TabControl* tab = loadTab(b, layout_test::asTable(options));
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->getTabCount(), 0u);
        // The table asks for index 0, but with no tab to select the control reports -1.
        EXPECT_EQ(tab->getSelectedTabIndex(), -1);
    }
}

TEST_F(TabControlReaderTest, ContainerThatIsNoLayoutIsSkippedAndIndicesStayDense) {
    Builder b;
    // The first item is complete, but its page is a plain node and not a layout, so it cannot
    // serve as a tab container.
    auto bad = studio::CreateLybTabItemOptions(b, header(b, HeaderSpec{"bad"}), layout_test::plain(b, "notALayout"));
    auto good = item(b, HeaderSpec{"good"}, "page");
    auto list = b.CreateVector(std::vector<flatbuffers::Offset<LybTabItemOptions>>{bad, good});
    auto widget = layout_test::common(b, layout_test::named("tabs"));
    TabControl* tab =
        loadTab(b, layout_test::asTable(studio::CreateLybTabControlOptions(b, widget, 9, 50, 20, 0, 0, true, list)));
    ASSERT_NE(tab, nullptr);
    // The skipped item leaves no gap: "good" is second in the list but becomes tab 0.
    ASSERT_EQ(tab->getTabCount(), 1u);
    EXPECT_EQ(tab->getTabHeader(0)->getName(), "good");
    EXPECT_EQ(tab->getHeaderDockPlace(), TabControl::Dock::TOP); // place 9 does not exist
}

TEST_F(TabControlReaderTest, XmlConversionOfTheControl) {
    // Each case lists attributes and the table values they should give. Places convert to numbers:
    // top 0, right 3, bottom 2. The ignore flag starts as true when the attribute is absent, but
    // an attribute with text other than "True" turns it off, so "true" in lower case gives false.
    struct Case {
        const char* attributes;
        int place, width, height, index;
        float zoom;
        bool ignore;
    } cases[] = {
        {"", 0, 50, 20, 0, 0, true},
        {R"(HeaderPlace="RIGHT" HeaderWidth="80" HeaderHeight="30" SelectedTabIndex="2" SelectedTabZoom="0.5"
            IgnoreHeaderTextureSize="False")",
         3, 80, 30, 2, 0.5f, false},
        // A place in the wrong case keeps the start value; only "True" is true.
        {R"(HeaderPlace="Top" IgnoreHeaderTextureSize="true")", 0, 50, 20, 0, 0, false},
        {R"(HeaderPlace="BOTTOM" IgnoreHeaderTextureSize="True")", 2, 50, 20, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto converted =
            reader_test::convert(reader, std::string("<ObjectData Name=\"tabs\" ") + c.attributes + "/>");
        auto* options = converted.as<LybTabControlOptions>();
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->headerPlace(), c.place);
        EXPECT_EQ(options->headerWidth(), c.width);
        EXPECT_EQ(options->headerHeight(), c.height);
        EXPECT_EQ(options->selectedTabIndex(), c.index);
        EXPECT_FLOAT_EQ(options->selectedTabZoom(), c.zoom);
        EXPECT_EQ(options->ignoreHeaderTextureSize(), c.ignore);
        ASSERT_NE(options->widgetOptions(), nullptr);
        EXPECT_EQ(options->widgetOptions()->name()->str(), "tabs");
        // Without children the conversion still stores a list, of size zero, so a reader of
        // converted tables finds a vector and not null.
        ASSERT_NE(options->tabItems(), nullptr);
        EXPECT_EQ(options->tabItems()->size(), 0u);
    }
}

TEST_F(TabControlReaderTest, XmlItemsStopAtTheFirstChildOfAnotherType) {
    // Trace of the items: the child without a ctype is passed over, "a" and the next item are
    // taken, and the panel ends the scan. "dropped" comes after the panel and "second list" sits
    // in another Children element, so neither is read and two items remain. The second item has
    // two headers, and the later one, "b", wins over "old".
    const std::string xml = R"(<ObjectData Name="tabs">
      <Children>
        <AbstractNodeData Name="noType"/>
        <AbstractNodeData ctype="TabItemObjectData"><Header Name="a" TitleText="A"/></AbstractNodeData>
        <AbstractNodeData ctype="TabItemObjectData"><Header Name="old"/><Header Name="b"/></AbstractNodeData>
        <AbstractNodeData ctype="PanelObjectData"/>
        <AbstractNodeData ctype="TabItemObjectData"><Header Name="dropped"/></AbstractNodeData>
      </Children>
      <Children>
        <AbstractNodeData ctype="TabItemObjectData"><Header Name="second list"/></AbstractNodeData>
      </Children>
    </ObjectData>)";
    // The items read below point into the converted bytes, so this result has to stay alive until
    // the end of the test.
    const auto converted = reader_test::convert(reader, xml);
    auto* items = converted.as<LybTabControlOptions>()->tabItems();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 2u);
    ASSERT_NE(items->Get(0)->header(), nullptr);
    EXPECT_EQ(items->Get(0)->header()->widgetOptions()->name()->str(), "a");
    EXPECT_EQ(items->Get(0)->header()->titleText()->str(), "A");
    EXPECT_EQ(items->Get(1)->header()->widgetOptions()->name()->str(), "b");
}

TEST_F(TabControlReaderTest, XmlConversionOfTheHeader) {
    auto* headers = TabHeaderReader::getInstance();
    const auto plain = reader_test::convert(headers, R"(<Header Name="h"/>)");
    auto* defaults = plain.as<LybTabHeaderOptions>();
    // The conversion's start size is 12, whereas a table that stores no size reads as 0.
    EXPECT_EQ(defaults->fontSize(), 12);
    EXPECT_EQ(defaults->titleText()->str(), "");
    ASSERT_NE(defaults->textColor(), nullptr);
    EXPECT_EQ(defaults->textColor()->r(), 255);
    EXPECT_EQ(defaults->textColor()->a(), 255);
    // As with an unset title, a background the element does not name is stored with an empty path,
    // not left null.
    ASSERT_NE(defaults->normalBackFileData(), nullptr);
    EXPECT_EQ(defaults->normalBackFileData()->path()->str(), "");

    const auto full = reader_test::convert(headers, R"(<Header Name="h" FontSize="18" TitleText="Go">
      <TextColor A="10" R="1" G="2" B="3"/>
      <FontResource Type="Normal" Path="f.ttf" Plist=""/>
      <NormalBackFileData Type="Default" Path="n.png" Plist=""/>
      <PressedBackFileData Type="PlistSubImage" Path="p.png" Plist="s.plist"/>
      <DisableBackFileData Type="Normal" Path="d.png"/>
      <NodeNormalFileData Type="Normal" Path="c.png"/>
      <NodeDisableFileData Type="MarkedSubImage" Path="cd.png"/>
    </Header>)");
    auto* options = full.as<LybTabHeaderOptions>();
    EXPECT_EQ(options->fontSize(), 18);
    EXPECT_EQ(options->titleText()->str(), "Go");
    EXPECT_EQ(options->textColor()->a(), 255); // the editor's alpha is not read
    EXPECT_EQ(options->textColor()->r(), 1);
    EXPECT_EQ(options->textColor()->g(), 2);
    EXPECT_EQ(options->textColor()->b(), 3);
    // Each element must land in its own field, so the six paths all differ. "Normal" and "Default"
    // give type 0, "PlistSubImage" and "MarkedSubImage" give type 1. Three of the elements also
    // lack a Plist attribute, which must not disturb path or type.
    const std::pair<const LybResourceData*, std::pair<const char*, int>> expected[] = {
        {options->fontResource(), {"f.ttf", 0}},        {options->normalBackFileData(), {"n.png", 0}},
        {options->pressedBackFileData(), {"p.png", 1}}, {options->disableBackFileData(), {"d.png", 0}},
        {options->nodeNormalFileData(), {"c.png", 0}},  {options->nodeDisableFileData(), {"cd.png", 1}},
    };
    for (const auto& e : expected) {
        ASSERT_NE(e.first, nullptr);
        EXPECT_EQ(e.first->path()->str(), e.second.first);
        EXPECT_EQ(e.first->resourceType(), e.second.second);
    }
    EXPECT_EQ(options->pressedBackFileData()->plistFile()->str(), "s.plist");
}

TEST_F(TabControlReaderTest, ReadersAreReachedAsTheLoaderExpects) {
    // The object factory has to hand out the same shared instance as getInstance. The name is the
    // node's class name, "TabControl", with "Reader" added.
    EXPECT_EQ(ember::ObjectFactory::getInstance()->createObject("TabControlReader"), reader);
    EXPECT_EQ(TabHeaderReader::getInstance(), TabHeaderReader::getInstance());
    auto* items = TabItemReader::getInstance();
    ASSERT_NE(items, nullptr);
    Builder b;
    tinyxml2::XMLDocument doc;
    doc.Parse(R"(<AbstractNodeData ctype="TabItemObjectData"/>)");
    // An item element without header or page children gives a null offset, so there is no table to
    // refer to.
    EXPECT_TRUE(items->createOptionsWithFlatBuffers(doc.RootElement(), &b).IsNull());
    // The item reader makes no node of its own; here it is asked without a table and returns null.
    EXPECT_EQ(items->createNodeWithFlatBuffers(nullptr), nullptr);
}

TEST_F(TabControlReaderTest, MalformedTablesAreRejected) {
    // Loads the bytes and wants both no node and the log line that names the option table as the
    // cause. GoogleTest allows one stderr capture at a time, so starting and fetching it are
    // paired here and no call may be placed inside another capture.
    auto expectRejected = [this](const std::vector<uint8_t>& bytes) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(bytes), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed node option table"), std::string::npos);
    };
    {
        SCOPED_TRACE("a string where the item list belongs");
        Builder b;
        auto text = b.CreateString("x");
        const auto start = b.StartTable();
        // The slot meant for the item vector receives the offset of a string, which the typed
        // create function would not accept.
        b.AddOffset(LybTabControlOptions::VT_TABITEMS, text);
        expectRejected(layout_test::finish(b, layout_test::node(b, "TabControl", Table(b.EndTable(start)))));
    }
    {
        SCOPED_TRACE("a header whose title is no string");
        Builder b;
        const auto start = b.StartTable();
        // The title's slot gets a plain integer where an offset belongs. Read as an offset it
        // leads far past the end of this small buffer. The last argument is the default:
        // AddElement skips a value equal to it, so it has to differ for the number to be stored.
        b.AddElement<int32_t>(LybTabHeaderOptions::VT_TITLETEXT, 0x7fffff00, 1);
        auto head = flatbuffers::Offset<LybTabHeaderOptions>(b.EndTable(start));
        auto list = b.CreateVector(std::vector<flatbuffers::Offset<LybTabItemOptions>>{
            studio::CreateLybTabItemOptions(b, head, page(b, "p"))});
        // The list itself is well formed and the fault lies two levels down, so the check has to
        // descend from the control through the item to its header.
        auto options = studio::CreateLybTabControlOptions(b, 0, 0, 0, 0, 0, 0, false, list);
        expectRejected(layout_test::finish(b, layout_test::node(b, "TabControl", layout_test::asTable(options))));
    }
    {
        SCOPED_TRACE("a page holding a malformed tab control");
        Builder b;
        auto text = b.CreateString("x");
        const auto start = b.StartTable();
        b.AddOffset(LybTabControlOptions::VT_TABITEMS, text);
        // The bad control is a child inside an otherwise valid page, so checking only the outer
        // control's own fields would not find it. The check has to follow the page's node tree and
        // apply the option check to the nodes there.
        auto inner = layout_test::node(b, "TabControl", Table(b.EndTable(start)));
        auto container = layout_test::node(
            b, "ProbeLayout", layout_test::asTable(layout_test::common(b, layout_test::named("p"))), {inner});
        auto list = b.CreateVector(std::vector<flatbuffers::Offset<LybTabItemOptions>>{
            studio::CreateLybTabItemOptions(b, header(b, HeaderSpec{"h"}), container)});
        auto options = studio::CreateLybTabControlOptions(b, 0, 0, 0, 0, 0, 0, false, list);
        expectRejected(layout_test::finish(b, layout_test::node(b, "TabControl", layout_test::asTable(options))));
    }
    {
        SCOPED_TRACE("a truncated file");
        Builder b;
        auto list = b.CreateVector(std::vector<flatbuffers::Offset<LybTabItemOptions>>{item(b, HeaderSpec{"h"}, "p")});
        auto options = studio::CreateLybTabControlOptions(b, 0, 0, 50, 20, 0, 0, true, list);
        std::vector<uint8_t> bytes =
            layout_test::finish(b, layout_test::node(b, "TabControl", layout_test::asTable(options)));
        // Half of a file that was valid until now. Only the missing node is checked, since the cut
        // may be noticed before any option table is looked at and so be logged differently.
        bytes.resize(bytes.size() / 2);
        EXPECT_EQ(load(bytes), nullptr);
    }
}

} // namespace
