/*
 * Fills Layout widgets from three sources and compares the result property by property: editor
 * XML, a JSON dictionary and the older binary options. XML is first converted to a flatbuffer
 * table, which either travels in a whole layout file through the fixture's load or goes straight
 * to createNodeWithFlatBuffers. For JSON and binary the test creates the widget and passes it in
 * to be filled. What a left-out value turns into can differ between the sources, so the defaults
 * are pinned for each.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/LayoutReader.h"
#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/ScrollView.h"

namespace {

using ember::Color3B;
using ember::ui::Layout;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::LayoutReader;

class LayoutReaderTest : public reader_test::ReaderFixture {
protected:
    LayoutReader* reader = LayoutReader::getInstance();
};

TEST_F(LayoutReaderTest, EditorPanelReachesTheLayoutThroughALayoutFile) {
    png("back.png", 8);
    // ComboBoxIndex 2 selects the gradient, yet the single colour is stored as well as the start
    // and end colours. The A="0" of SingleColor must not show up as opacity, which comes from
    // BackColorAlpha. CColor is the colour of the widget itself.
    const std::string xml = R"(<AbstractNodeData Name="panel" ClipAble="True" ComboBoxIndex="2"
        BackColorAlpha="300" Scale9Enable="True" Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3"
        Scale9Height="4">
      <Size X="40" Y="30"/>
      <SingleColor A="0" R="1" G="2" B="3"/><FirstColor R="4" G="5" B="6"/><EndColor R="7" G="8" B="9"/>
      <ColorVector ScaleX="0.5" ScaleY="1"/>
      <FileData Type="Normal" Path="back.png" Plist=""/>
      <CColor A="255" R="100" G="110" B="120"/>
    </AbstractNodeData>)";
    // Both class names have to end at a Layout filled from the same options; the trace tells which
    // of the two a failure belongs to.
    for (const char* classname : {"Layout", "Panel"}) {
        SCOPED_TRACE(classname);
        auto* layout = dynamic_cast<Layout*>(load(reader_test::layoutFile(reader, classname, xml)));
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->getName(), "panel");
        EXPECT_TRUE(layout->isClippingEnabled());
        EXPECT_EQ(layout->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
        // The opacity is held in one byte, so 300 wraps to 44 (300 - 256) instead of being clamped
        // to 255.
        EXPECT_EQ(layout->getBackGroundColorOpacity(), 300 & 0xff);
        EXPECT_EQ(layout->getBackGroundColor(), Color3B(1, 2, 3));
        EXPECT_EQ(layout->getBackGroundStartColor(), Color3B(4, 5, 6));
        EXPECT_EQ(layout->getBackGroundEndColor(), Color3B(7, 8, 9));
        EXPECT_EQ(layout->getBackGroundColorVector(), ember::Vec2(0.5f, 1));
        EXPECT_TRUE(layout->isBackGroundImageScale9Enabled());
        EXPECT_TRUE(layout->getBackGroundImageCapInsets().equals(ember::Rect(1, 2, 3, 4)));
        EXPECT_FALSE(layout->getBackGroundImageFileName().empty());
        EXPECT_EQ(layout->getColor(), Color3B(100, 110, 120));
        // With nine-slice on the nine-slice size is the content size.
        EXPECT_TRUE(widget_test::sameSize(layout->getContentSize(), ember::Size(40, 30)));
    }
}

TEST_F(LayoutReaderTest, ConversionDefaults) {
    const auto converted = convert(reader, R"(<N><Size X="40" Y="30"/><FileData Type="MarkedSubImage" Path="f"/></N>)");
    const auto* options = converted.as<studio::LybLayoutOptions>();
    EXPECT_EQ(options->colorType(), 0); // the editor's default, unlike JSON's solid colour
    EXPECT_EQ(options->bgColorOpacity(), 255);
    // The converter has to write the vector even though the XML has no ColorVector element; a null
    // here would be dereferenced by the next two checks.
    ASSERT_NE(options->colorVector(), nullptr);
    EXPECT_FLOAT_EQ(options->colorVector()->x(), 0);
    EXPECT_FLOAT_EQ(options->colorVector()->y(), -0.5f);
    EXPECT_FLOAT_EQ(options->scale9Size()->width(), 0); // "Size" is read only with nine-slice on
    EXPECT_EQ(options->bgColor()->a(), 255);
    EXPECT_EQ(options->backGroundImageData()->resourceType(), 1);

    // Of these texts "Normal" and "Default" mean a file (0). The made-up "x" lands on 1 together
    // with the sprite frames, so an unknown type leads to a frame lookup.
    const std::pair<const char*, int> types[] = {{"Normal", 0}, {"Default", 0}, {"MarkedSubImage", 1}, {"x", 1}};
    for (const auto& t : types) EXPECT_EQ(LayoutReader::getResourceType(t.first), t.second) << t.first;

    // Without nine-slice the common size applies.
    auto* layout = dynamic_cast<Layout*>(reader->createNodeWithFlatBuffers(converted.table()));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(widget_test::sameSize(layout->getContentSize(), ember::Size(40, 30)));
    EXPECT_EQ(layout->getBackGroundColorType(), Layout::BackGroundColorType::NONE);
}

TEST_F(LayoutReaderTest, MissingBackgroundImagesAreSkipped) {
    // A fatal failure inside a helper ends only the helper; the wrapper makes it end this test
    // too.
    ASSERT_NO_FATAL_FAILURE(addFrame("frame.png"));
    png("file.png");
    struct Case {
        const char* fileData;
        bool loaded;
    };
    // A file and a frame do not stand in for each other: file.png exists on disk but is no
    // registered frame, so asking for it as PlistSubImage leaves the background empty, just like a
    // name found nowhere.
    const Case cases[] = {
        {R"(<FileData Type="Normal" Path="file.png"/>)", true},
        {R"(<FileData Type="Normal" Path="nothing.png"/>)", false},
        {R"(<FileData Type="PlistSubImage" Path="frame.png"/>)", true},
        {R"(<FileData Type="PlistSubImage" Path="noframe.png"/>)", false},
        {R"(<FileData Type="PlistSubImage" Path="file.png"/>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileData);
        const auto converted = convert(reader, std::string("<N ClipAble=\"True\">") + c.fileData + "</N>");
        auto* layout = dynamic_cast<Layout*>(reader->createNodeWithFlatBuffers(converted.table()));
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(!layout->getBackGroundImageFileName().empty(), c.loaded);
        EXPECT_TRUE(layout->isClippingEnabled()); // the rest still applies
    }
}

TEST_F(LayoutReaderTest, WrongTableIsRejected) {
    Builder b;
    auto text = b.CreateString("x");
    const auto start = b.StartTable();
    // The image slot gets an offset to a string where the schema has a table. Following it as a
    // table would read the text as offsets, so the options have to be verified before a field is
    // used.
    b.AddOffset(studio::LybLayoutOptions::VT_BACKGROUNDIMAGEDATA, text);
    const auto wrong = b.EndTable(start);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(layout_test::finish(b, layout_test::node(b, "Panel", layout_test::Table(wrong)))), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed node option table"), std::string::npos);
}

TEST_F(LayoutReaderTest, JsonBackgroundDefaultsFollowTheWidgetClass) {
    auto doc = reader_test::json(R"({"width":20,"height":10})");
    struct Case {
        const char* what;
        Layout* layout;
        Color3B color, end;
    };
    // The reader is the same for the four rows, so the differing colours come from the class of
    // the widget it is given. The page view is the one row whose end colour differs from its plain
    // colour.
    const Case cases[] = {
        {"layout", Layout::create(), Color3B(150, 200, 255), Color3B(150, 200, 255)},
        {"list view", ember::ui::ListView::create(), Color3B(150, 150, 255), Color3B(150, 150, 255)},
        {"scroll view", ember::ui::ScrollView::create(), Color3B(255, 150, 100), Color3B(255, 150, 100)},
        {"page view", ember::ui::PageView::create(), Color3B(150, 150, 100), Color3B(255, 150, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reader->setPropsFromJsonDictionary(c.layout, doc);
        EXPECT_EQ(c.layout->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
        EXPECT_EQ(c.layout->getBackGroundColorOpacity(), 100);
        EXPECT_EQ(c.layout->getBackGroundColor(), c.color);
        EXPECT_EQ(c.layout->getBackGroundStartColor(), Color3B(255, 255, 255));
        EXPECT_EQ(c.layout->getBackGroundEndColor(), c.end);
        EXPECT_EQ(c.layout->getBackGroundColorVector(), ember::Vec2(0, -0.5f));
        EXPECT_TRUE(widget_test::sameSize(c.layout->getContentSize(), ember::Size(20, 10)));
    }

    // One red component shows how a partial colour is completed: colorR 10 becomes (10, 255, 255).
    // Colour and opacity go to the background image and to the widget alike, hence the pairs of
    // checks. Nine-slice without insets falls back to a 1 x 1 rectangle at the origin.
    auto nine = reader_test::json(R"({"backGroundScale9Enable":true,"layoutType":2,"colorR":10,"opacity":50,
        "clipAble":true})");
    Layout* layout = Layout::create();
    reader->setPropsFromJsonDictionary(layout, nine);
    EXPECT_TRUE(layout->getBackGroundImageCapInsets().equals(ember::Rect(0, 0, 1, 1)));
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::HORIZONTAL);
    EXPECT_EQ(layout->getBackGroundImageColor(), Color3B(10, 255, 255));
    EXPECT_EQ(layout->getBackGroundImageOpacity(), 50);
    EXPECT_EQ(layout->getColor(), Color3B(10, 255, 255));
    EXPECT_EQ(layout->getOpacity(), 50);
    EXPECT_TRUE(layout->isClippingEnabled());
}

TEST_F(LayoutReaderTest, LegacyBinaryOptions) {
    Layout* layout = Layout::create();
    // 77 is neither the 100 that JSON defaults to nor the 255 of converted XML, so finding it
    // afterwards shows that the reader left the opacity alone.
    layout->setBackGroundColorOpacity(77);
    reader_test::LegacyOptions legacy({{"width", "20"},
                                       {"height", "10"},
                                       {"clipAble", "1"},
                                       {"colorType", "1"},
                                       {"bgColorG", "9"},
                                       {"backGroundScale9Enable", "1"},
                                       {"capInsetsWidth", "5"},
                                       {"layoutType", "1"},
                                       {"colorR", "30"},
                                       {"opacity", "40"},
                                       object("backGroundImageData", {{"path", "none.png"}, {"plistFile", ""}})});
    reader->setPropsFromBinary(layout, legacy.loader(), legacy.root());
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(layout->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(layout->getBackGroundColorOpacity(), 77); // kept without "bgColorOpacity"
    // Missing parts of the background colour count as 0, so bgColorG 9 alone gives (0, 9, 0),
    // while missing parts of the widget colour count as 255. Missing insets are 0 as well, not the
    // 1 x 1 of the JSON reader.
    EXPECT_EQ(layout->getBackGroundColor(), Color3B(0, 9, 0));
    EXPECT_EQ(layout->getBackGroundEndColor(), Color3B(0, 0, 0));
    EXPECT_TRUE(layout->getBackGroundImageCapInsets().equals(ember::Rect(0, 0, 5, 0)));
    EXPECT_EQ(layout->getLayoutType(), Layout::Type::VERTICAL);
    EXPECT_EQ(layout->getBackGroundImageColor(), Color3B(30, 255, 255));
    EXPECT_EQ(layout->getBackGroundImageOpacity(), 40);
    EXPECT_EQ(layout->getColor(), Color3B(30, 255, 255));
    EXPECT_TRUE(layout->getBackGroundImageFileName().empty()); // two children: no image
    EXPECT_TRUE(widget_test::sameSize(layout->getContentSize(), ember::Size(20, 10)));
}

} // namespace
