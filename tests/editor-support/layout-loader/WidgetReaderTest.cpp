/*
 * Checks how a WidgetReader turns three kinds of input into widget properties: editor XML
 * converted to a FlatBuffers table, JSON objects, and legacy binary nodes. XML tests mostly use
 * fromXml, which converts the text, applies the table to a new widget and leaves the getters to be
 * compared. Others build a whole layout file and call load, so that verification and node creation
 * run as well. The reader is one shared instance, so what it keeps between calls, such as a
 * collected size or the file path, carries over to later widgets.
 */
#include <functional>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/widgets/LayoutComponent.h"
#include "ember/widgets/LayoutParameter.h"

namespace {

using ember::ui::Widget;
using layout_test::Builder;
using reader_test::convert;
using reader_test::Entry;
using reader_test::object;
using studio::WidgetReader;

// load, scene, director, frame and tap come from the base fixture.
class WidgetReaderTest : public layout_test::LayoutFixture {
protected:
    WidgetReader* reader = WidgetReader::getInstance();

    // The conversion result is a temporary that lives until the end of the statement, so the
    // widget must not keep pointers into its table.
    Widget* fromXml(const std::string& xml) {
        Widget* widget = Widget::create();
        reader->setPropsWithFlatBuffers(widget, convert(reader, xml).table());
        return widget;
    }
};

TEST_F(WidgetReaderTest, EditorElementReachesTheWidgetThroughALayoutFile) {
    // Paired values differ, as in X="30" Y="20", so swapped axes would show. Some attributes
    // compete on purpose: Rotation with the two skews, Visible with VisibleForFrame, and Alpha
    // with the A of CColor.
    const std::string xml = R"(<AbstractNodeData Name="hero" ActionTag="-1234" Tag="7" RotationSkewX="10"
        RotationSkewY="20" Rotation="45" FlipX="True" FlipY="True" ZOrder="3" Alpha="300" TouchEnable="True"
        UserData="hp=3" FrameEvent="boom" CallBackType="Click" CallBackName="onOk" Visible="True"
        VisibleForFrame="False">
      <Size X="30" Y="20"/><Position X="5" Y="6"/><Scale ScaleX="2" ScaleY="3"/>
      <AnchorPoint ScaleX="0.25" ScaleY="0.75"/><CColor A="9" R="10" G="20" B="30"/>
    </AbstractNodeData>)";
    auto* widget = dynamic_cast<Widget*>(load(reader_test::layoutFile(reader, "Widget", xml)));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getName(), "hero");
    EXPECT_EQ(widget->getTag(), 7);
    EXPECT_EQ(widget->getActionTag(), -1234);
    // The skews come from their own attributes. Rotation="45" has no effect on them.
    EXPECT_FLOAT_EQ(widget->getRotationSkewX(), 10);
    EXPECT_FLOAT_EQ(widget->getRotationSkewY(), 20);
    EXPECT_TRUE(widget->isFlippedX());
    EXPECT_TRUE(widget->isFlippedY());
    EXPECT_EQ(widget->getLocalZOrder(), 3);
    // Opacity is cut to one byte, not clamped: 300 & 0xff is 44.
    EXPECT_EQ(widget->getOpacity(), 300 & 0xff);
    EXPECT_TRUE(widget->isTouchEnabled());
    // VisibleForFrame decides. Visible="True" does not reach the widget.
    EXPECT_FALSE(widget->isVisible());
    EXPECT_TRUE(widget_test::sameSize(widget->getContentSize(), ember::Size(30, 20)));
    EXPECT_EQ(widget->getPosition(), ember::Vec2(5, 6));
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2);
    EXPECT_FLOAT_EQ(widget->getScaleY(), 3);
    EXPECT_EQ(widget->getAnchorPoint(), ember::Vec2(0.25f, 0.75f));
    // Only R, G and B are taken from CColor. Its A="9" does not replace the opacity that came from
    // Alpha.
    EXPECT_EQ(widget->getColor(), ember::Color3B(10, 20, 30));
    EXPECT_TRUE(widget->isCascadeColorEnabled());
    EXPECT_TRUE(widget->isCascadeOpacityEnabled());
    EXPECT_EQ(widget->getCallbackType(), "Click");
    EXPECT_EQ(widget->getCallbackName(), "onOk");
    // UserData has no property on the widget itself. It is kept in a component found by this name,
    // together with a second copy of the action tag.
    auto* extension = dynamic_cast<studio::ComExtensionData*>(widget->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "hp=3");
    EXPECT_EQ(extension->getActionTag(), -1234);
}

TEST_F(WidgetReaderTest, ElementWithoutAttributesGivesTheDefaults) {
    // Kept in a local because options points into its buffer and the table is applied again
    // further down.
    const auto converted = convert(reader, "<AbstractNodeData/>");
    const auto* options = converted.as<studio::LybWidgetOptions>();
    // Every text, struct and the layout component are written even when absent.
    ASSERT_NE(options->name(), nullptr);
    EXPECT_EQ(options->name()->str(), "");
    EXPECT_NE(options->callBackName(), nullptr);
    EXPECT_NE(options->layoutComponent(), nullptr);
    // The structs have different types, so they are cast to const void* to share one list.
    for (const void* s :
         {static_cast<const void*>(options->rotationSkew()), static_cast<const void*>(options->position()),
          static_cast<const void*>(options->scale()), static_cast<const void*>(options->anchorPoint()),
          static_cast<const void*>(options->color()), static_cast<const void*>(options->size())})
        EXPECT_NE(s, nullptr);

    Widget* widget = Widget::create();
    // A colour other than white shows that the white found below was written by the reader and not
    // left from creation.
    widget->setColor(ember::Color3B(1, 2, 3));
    reader->setPropsWithFlatBuffers(widget, converted.table());
    EXPECT_EQ(widget->getName(), "");
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->getOpacity(), 255);
    // A missing AnchorPoint sets the corner (0, 0), while a missing Scale gives 1 and a missing
    // Alpha gives 255, so an element with no attributes stays visible at its normal size.
    EXPECT_EQ(widget->getAnchorPoint(), ember::Vec2(0, 0));
    EXPECT_FLOAT_EQ(widget->getScaleX(), 1);
    EXPECT_EQ(widget->getColor(), ember::Color3B(255, 255, 255));
    EXPECT_FALSE(widget->isTouchEnabled());
    // Cleared so that the widget keeps the size it is given and does not follow its content.
    EXPECT_FALSE(widget->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget->isLayoutComponentEnabled());
}

// Each case applies one small element to a fresh widget, so nothing carries over from the case
// before.
TEST_F(WidgetReaderTest, EditorTextsAreReadExactly) {
    struct Case {
        const char* xml;
        std::function<void(Widget*)> check;
    };
    // Flags are true only for the exact text "True", so "true" and "1" count as false. Attributes
    // under other names are passed over: Visible and Rotation do nothing, and AnchorPoint wants
    // ScaleX and ScaleY, so X and Y leave it at (0, 0). In a partial CColor the channels not named
    // stay at 255.
    const Case cases[] = {
        {R"(<N TouchEnable="true"/>)", [](Widget* w) { EXPECT_FALSE(w->isTouchEnabled()); }},
        {R"(<N FlipX="1"/>)", [](Widget* w) { EXPECT_FALSE(w->isFlippedX()); }},
        {R"(<N Visible="False"/>)", [](Widget* w) { EXPECT_TRUE(w->isVisible()); }},
        {R"(<N Rotation="45"/>)", [](Widget* w) { EXPECT_FLOAT_EQ(w->getRotationSkewX(), 0); }},
        {R"(<N><AnchorPoint X="0.5" Y="0.5"/></N>)",
         [](Widget* w) { EXPECT_EQ(w->getAnchorPoint(), ember::Vec2(0, 0)); }},
        {R"(<N Name="a" Name2="b" Tag="1"><Position X="1"/><Position Y="2"/></N>)",
         [](Widget* w) {
             // Name2 is not mistaken for Name. The two Position elements add up: the first gives X
             // and the second only Y, hence (1, 2).
             EXPECT_EQ(w->getName(), "a");
             EXPECT_EQ(w->getPosition(), ember::Vec2(1, 2)); // a later element overwrites what it names
         }},
        {R"(<N><CColor R="1"/></N>)", [](Widget* w) { EXPECT_EQ(w->getColor(), ember::Color3B(1, 255, 255)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        c.check(fromXml(c.xml));
    }
}

TEST_F(WidgetReaderTest, LayoutComponentSettersRunInOrder) {
    // Percent position, edges, percent width and stretch are all requested at once, although some
    // exclude each other. The flags left at the end therefore depend on the order in which the
    // reader calls the setters, and reordering those calls would change the layout of existing
    // files.
    Widget* widget = fromXml(R"(<N PositionPercentXEnabled="True" PositionPercentYEnabled="True"
        HorizontalEdge="BothEdge" VerticalEdge="BottomEdge" PercentWidthEnabled="True" StretchWidthEnable="True"
        StretchHeightEnable="True" LeftMargin="1" RightMargin="2" TopMargin="3" BottomMargin="4">
        <PrePosition X="0.25" Y="0.5"/><PreSize X="0.75" Y="0.125"/></N>)");
    auto* layout = dynamic_cast<ember::ui::LayoutComponent*>(widget->getComponent("__ui_layout"));
    ASSERT_NE(layout, nullptr);
    using H = ember::ui::LayoutComponent::HorizontalEdge;
    using V = ember::ui::LayoutComponent::VerticalEdge;
    // "BothEdge" maps to CENTER.
    EXPECT_EQ(layout->getHorizontalEdge(), H::CENTER);
    EXPECT_EQ(layout->getVerticalEdge(), V::BOTTOM);
    // The edges come after the position percents and switch them off.
    EXPECT_FALSE(layout->isPositionPercentXEnabled());
    EXPECT_FALSE(layout->isPositionPercentYEnabled());
    // Only the flag is switched off. The percent itself is kept, here and for the width below.
    EXPECT_FLOAT_EQ(layout->getPositionPercentX(), 0.25f);
    // Stretch comes after the percent width and clears it.
    EXPECT_FALSE(layout->isPercentWidthEnabled());
    EXPECT_TRUE(layout->isStretchWidthEnabled());
    EXPECT_TRUE(layout->isStretchHeightEnabled());
    EXPECT_FLOAT_EQ(layout->getPercentWidth(), 0.75f);
    EXPECT_FLOAT_EQ(layout->getLeftMargin(), 1);
    EXPECT_FLOAT_EQ(layout->getRightMargin(), 2);
    EXPECT_FLOAT_EQ(layout->getTopMargin(), 3);
    EXPECT_FLOAT_EQ(layout->getBottomMargin(), 4);

    // Each text is given to both axes. "LeftEdge" and "RightEdge" mean something only
    // horizontally, "TopEdge" and "BottomEdge" only vertically, and the other axis gets NONE.
    // "bothedge" gives NONE on both because the comparison is case sensitive.
    const std::pair<const char*, std::pair<H, V>> edges[] = {
        {"LeftEdge", {H::LEFT, V::NONE}},     {"RightEdge", {H::RIGHT, V::NONE}}, {"TopEdge", {H::NONE, V::TOP}},
        {"BottomEdge", {H::NONE, V::BOTTOM}}, {"bothedge", {H::NONE, V::NONE}},
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(e.first);
        Widget* w = fromXml(std::string("<N HorizontalEdge=\"") + e.first + "\" VerticalEdge=\"" + e.first + "\"/>");
        auto* c = dynamic_cast<ember::ui::LayoutComponent*>(w->getComponent("__ui_layout"));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getHorizontalEdge(), e.second.first);
        EXPECT_EQ(c->getVerticalEdge(), e.second.second);
    }
}

TEST_F(WidgetReaderTest, ApplyingTwiceKeepsOneExtensionComponent) {
    const auto converted = convert(reader, R"(<N UserData="second"/>)");
    Widget* widget = Widget::create();
    reader->setPropsWithFlatBuffers(widget, converted.table());
    reader->setPropsWithFlatBuffers(widget, converted.table());
    // If the second pass had added another component under this name, one would still be found
    // after this removal.
    ASSERT_TRUE(widget->removeComponent("ComExtensionData"));
    EXPECT_EQ(widget->getComponent("ComExtensionData"), nullptr);
}

TEST_F(WidgetReaderTest, ClickCallbackIsBoundThroughTheHandler) {
    Builder b;
    // FlatBuffers needs a child finished before the table that refers to it, so the inner node is
    // written before its parent.
    auto child = layout_test::node(b, "Widget", reader_test::writeOptions(reader, b, R"(<N Name="ok"
        TouchEnable="True" CallBackType="Click" CallBackName="onOk"><Size X="20" Y="20"/>
        <Position X="10" Y="10"/></N>)"));
    auto root = layout_test::node(b, "ProbeHandler",
                                  layout_test::asTable(layout_test::common(b, layout_test::named("h"))), {child});
    auto* handler = dynamic_cast<layout_test::ProbeHandler*>(load(layout_test::finish(b, root)));
    ASSERT_NE(handler, nullptr);
    // The handler is asked for the callback once, while the layout loads and before any touch.
    EXPECT_EQ(handler->asked, std::vector<std::string>{"click:onOk"});
    scene->addChild(handler);
    frame();
    // The widget starts at (10, 10) and is 20 by 20 with its anchor in the corner, so it covers 10
    // to 30 on both axes and the tap lands in its middle.
    tap(20, 20);
    EXPECT_EQ(handler->clicks, 1);
}

TEST_F(WidgetReaderTest, WrongOrTruncatedTablesAreRejectedWithALog) {
    // The intact table is verified first, which shows that the rejections below come from the
    // damage and not from the way the file is built.
    const auto good = reader_test::layoutFile(reader, "Widget", R"(<N Name="w"><Size X="1" Y="1"/></N>)");
    // The verifier spans the whole file because the option table lies inside it.
    flatbuffers::Verifier verifier(good.data(), good.size());
    auto* tree = flatbuffers::GetRoot<studio::LybParseBinary>(good.data())->nodeTree();
    EXPECT_TRUE(reader->verifyOptions(verifier, reinterpret_cast<const flatbuffers::Table*>(tree->options()->data())));

    // The layout component (field 20) holding a string in place of a table.
    Builder b;
    // FlatBuffers does not allow a string to be created while a table is open, so it comes before
    // StartTable.
    auto text = b.CreateString("x");
    const auto start = b.StartTable();
    // Writing the raw field slot gets round the type check of the generated builder, which would
    // not accept a string here.
    b.AddOffset(studio::LybWidgetOptions::VT_LAYOUTCOMPONENT, text);
    const auto wrong = b.EndTable(start);
    const auto badTable = layout_test::finish(b, layout_test::node(b, "Widget", layout_test::Table(wrong)));

    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {badTable, "malformed node option table"},
        {truncated, "not a valid binary layout"},
    };
    for (const auto& c : cases) {
        // Capture starts just before the load and is collected right after it, so the text belongs
        // to this case alone.
        testing::internal::CaptureStderr();
        ember::Node* node = load(c.first);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(node, nullptr) << c.second;
        // A cut may fall inside the container or inside the option table.
        EXPECT_TRUE(out.find(c.second) != std::string::npos ||
                    out.find("malformed node option table") != std::string::npos)
            << out;
    }
}

// JSON option objects of the legacy loader.

TEST_F(WidgetReaderTest, JsonCommonKeysAndDefaults) {
    // Some keys are left out on purpose, among them name, scaleY, anchorPointX, flipY and the
    // colour channels, to show which missing keys bring a default and which leave the widget as it
    // was.
    auto doc = reader_test::json(R"({"sizeType":1,"positionType":1,"sizePercentX":0.5,"sizePercentY":0.25,
        "positionPercentX":0.1,"positionPercentY":0.2,"width":12,"height":8,"tag":4,"actiontag":9,
        "touchAble":true,"x":3,"y":4,"scaleX":2,"rotation":30,"visible":false,"ZOrder":5,
        "opacity":300,"anchorPointY":0.9,"flipX":true,
        "layoutParameter":{"type":2,"relativeName":"me","align":3,"marginLeft":1,"marginDown":4}})");
    Widget* widget = Widget::create();
    // Neither value is a default, so the checks can tell a reset from an untouched property.
    widget->setColor(ember::Color3B(1, 2, 3));
    widget->setAnchorPoint(ember::Vec2(0.3f, 0.3f));
    reader->setPropsFromJsonDictionary(widget, doc);
    reader->setColorPropsFromJsonDictionary(widget, doc);
    EXPECT_EQ(widget->getName(), "default");
    EXPECT_EQ(widget->getPositionPercent(), ember::Vec2(0.1f, 0.2f));
    // The content size is still 12 by 8 from width and height, although sizeType is 1 and size
    // percents are given.
    EXPECT_TRUE(widget_test::sameSize(widget->getContentSize(), ember::Size(12, 8)));
    EXPECT_EQ(widget->getTag(), 4);
    EXPECT_EQ(widget->getActionTag(), 9);
    EXPECT_TRUE(widget->isTouchEnabled());
    EXPECT_EQ(widget->getPosition(), ember::Vec2(3, 4));
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2);
    EXPECT_FLOAT_EQ(widget->getScaleY(), 1);
    EXPECT_FLOAT_EQ(widget->getRotation(), 30);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(widget->getLocalZOrder(), 5);
    // The same one-byte cut as in the XML path: 300 becomes 44.
    EXPECT_EQ(widget->getOpacity(), 300 & 0xff);
    // Missing colour keys reset the colour to white.
    EXPECT_EQ(widget->getColor(), ember::Color3B(255, 255, 255));
    // A missing anchor key keeps the present value: X stays 0.3 and only Y changes to 0.9.
    EXPECT_EQ(widget->getAnchorPoint(), ember::Vec2(0.3f, 0.9f));
    EXPECT_TRUE(widget->isFlippedX());
    EXPECT_FALSE(widget->isFlippedY());
    // Type 2 selects the relative parameter, and the cast fails for another kind.
    auto* parameter = dynamic_cast<ember::ui::RelativeLayoutParameter*>(widget->getLayoutParameter());
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getRelativeName(), "me");
    EXPECT_EQ(parameter->getRelativeToWidgetName(), "");
    EXPECT_FLOAT_EQ(parameter->getMargin().left, 1);
    EXPECT_FLOAT_EQ(parameter->getMargin().bottom, 4);

    // adaptScreen wins over width and height, so the widget takes the window size and not 5 by 5.
    // Type 7 matches no layout parameter, and none is set.
    auto screen = reader_test::json(R"({"adaptScreen":true,"width":5,"height":5,"layoutParameter":{"type":7}})");
    Widget* adapted = Widget::create();
    reader->setPropsFromJsonDictionary(adapted, screen);
    EXPECT_TRUE(widget_test::sameSize(adapted->getContentSize(), director->getWinSize()));
    EXPECT_EQ(adapted->getLayoutParameter(), nullptr);
}

// Legacy binary nodes.

TEST_F(WidgetReaderTest, LegacyBinaryBooleansAndNames) {
    // In legacy nodes only "1" means true. "true" does not count, unlike the editor XML with its
    // "True", and neither does another number such as "2".
    const std::pair<const char*, bool> booleans[] = {{"1", true}, {"true", false}, {"0", false}, {"2", false}};
    for (const auto& c : booleans) {
        SCOPED_TRACE(c.first);
        reader_test::LegacyOptions legacy({{"touchAble", c.first}, {"visible", c.first}, {"name", ""}});
        Widget* widget = Widget::create();
        // Starting from the opposite value proves that the reader wrote the flag.
        widget->setVisible(!c.second);
        reader->setPropsFromBinary(widget, legacy.loader(), legacy.root());
        EXPECT_EQ(widget->isTouchEnabled(), c.second);
        EXPECT_EQ(widget->isVisible(), c.second);
        EXPECT_EQ(widget->getName(), "default");
    }
}

TEST_F(WidgetReaderTest, LegacyBinaryCollectsThenApplies) {
    // Legacy values are all texts, so numbers are parsed on the way: "40.5" becomes a width of
    // 40.5. The layout parameter is a nested object with its own children.
    reader_test::LegacyOptions first(
        {{"width", "40.5"},
         {"height", "10"},
         {"x", "7"},
         {"y", "8"},
         {"scaleX", "2"},
         {"ZOrder", "3"},
         {"tag", "11"},
         object("layoutParameter", {{"type", "1"}, {"gravity", "2"}, {"marginTop", "5"}})});
    Widget* a = Widget::create();
    a->ignoreContentAdaptWithSize(false); // a plain widget follows its (empty) renderer
    a->setColor(ember::Color3B(1, 2, 3));
    reader->setPropsFromBinary(a, first.loader(), first.root());
    EXPECT_TRUE(widget_test::sameSize(a->getContentSize(), ember::Size(40.5f, 10)));
    EXPECT_EQ(a->getPosition(), ember::Vec2(7, 8));
    EXPECT_EQ(a->getColor(), ember::Color3B(255, 255, 255)); // the pass starts from white
    EXPECT_EQ(a->getTag(), 11);
    // Type 1 selects the linear parameter, which carries the gravity.
    auto* linear = dynamic_cast<ember::ui::LinearLayoutParameter*>(a->getLayoutParameter());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(static_cast<int>(linear->getGravity()), 2);
    EXPECT_FLOAT_EQ(linear->getMargin().top, 5);

    // The collected size is not reset: the next widget without "width" takes the last one.
    reader_test::LegacyOptions second(std::vector<Entry>{{"height", "3"}});
    Widget* b = Widget::create();
    b->ignoreContentAdaptWithSize(false);
    reader->setPropsFromBinary(b, second.loader(), second.root());
    // 40.5 comes from the first node and 3 from this one, so the result depends on the same reader
    // having handled both in this order.
    EXPECT_TRUE(widget_test::sameSize(b->getContentSize(), ember::Size(40.5f, 3)));
    EXPECT_EQ(b->getPosition(), ember::Vec2(0, 0)); // the position is reset
}

TEST_F(WidgetReaderTest, ResourcePathsKeepShortNamesOut) {
    // The path is static and applies to every reader, so it is set again at the end to keep "ui/"
    // out of later tests.
    WidgetReader::setFilePath("ui/");
    reader_test::LegacyOptions legacy({object("two", {{"path", "ab"}}), object("three", {{"path", "abc"}})});
    // The children come back as an array in the order they were listed: entries[0] is "two" and
    // entries[1] is "three".
    studio::BinaryLayoutNode* entries = legacy.root()->getChildren(legacy.loader());
    // "ab" has two characters and is kept out, while "abc" with three passes.
    EXPECT_EQ(reader->getResourcePath(legacy.loader(), &entries[0], 0), "");
    // The last argument selects the kind of path: 0 puts the file path in front, 1 returns the
    // name as it stands, and 2 yields no path.
    EXPECT_EQ(reader->getResourcePath(legacy.loader(), &entries[1], 0), "ui/abc");
    EXPECT_EQ(reader->getResourcePath(legacy.loader(), &entries[1], 1), "abc");
    EXPECT_EQ(reader->getResourcePath(legacy.loader(), &entries[1], 2), "");

    // The JSON overload finds the path by key and treats the kinds 0 and 1 the same way.
    auto doc = reader_test::json(R"({"path":"b.png"})");
    EXPECT_EQ(reader->getResourcePath(doc, "path", 0), "ui/b.png");
    EXPECT_EQ(reader->getResourcePath(doc, "path", 1), "b.png");
    EXPECT_EQ(reader->getResourcePath(doc, "nothing", 1), "");
    WidgetReader::setFilePath("");
}

TEST_F(WidgetReaderTest, FamilyIsRegisteredUnderReaderNames) {
    for (const char* name :
         {"WidgetReader", "ButtonReader", "LayoutReader", "ScrollViewReader", "ListViewReader", "PageViewReader"}) {
        SCOPED_TRACE(name);
        // The factory hands out a shared reader, so the caller must not delete it. The second call
        // below has to return the same pointer.
        auto* object = ember::ObjectFactory::getInstance()->createObject(name);
        EXPECT_NE(dynamic_cast<studio::WidgetReader*>(object), nullptr);
        EXPECT_EQ(object, ember::ObjectFactory::getInstance()->createObject(name)); // one instance
    }
}

} // namespace
