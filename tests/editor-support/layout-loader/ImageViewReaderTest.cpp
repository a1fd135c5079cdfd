/*
 * Feeds ImageView options to the shared ImageViewReader in each form it takes (editor XML, a
 * finished FlatBuffers table, a JSON dictionary and the legacy binary tree) and checks the state
 * of the resulting view. XML is first converted to a table, and the table is then applied to a
 * view, so the first test covers both halves and later ones take them separately. Views that start
 * with "old.png" reveal whether an option replaced the image or left it alone. The path prefix
 * held by WidgetReader outlives a test, so it is cleared after each one.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/ImageViewReader.h"
#include "ember/editor-support/layout-loader/WidgetReader.h"
#include "ember/editor-support/layout-loader/schema/ReaderOptions_generated.h"
#include "ember/widgets/ImageView.h"

namespace {

using ember::Rect;
using ember::Size;
using ember::ui::ImageView;
using ember::ui::Widget;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::ImageViewReader;
using widget_test::sameSize;

class ImageViewReaderTest : public reader_test::ReaderFixture {
protected:
    // The prefix is static state of WidgetReader. Left at "ui/", it would be put before file names
    // in whichever test runs next.
    void TearDown() override {
        studio::WidgetReader::setFilePath("");
        reader_test::ReaderFixture::TearDown();
    }

    // Gives the untyped table that the reader expects. The pointer leads into the builder's own
    // buffer, so the builder must be finished first and must outlive every use of the table.
    static const flatbuffers::Table* root(Builder& b) {
        return flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer());
    }

    ImageViewReader* reader = ImageViewReader::getInstance();
};

TEST_F(ImageViewReaderTest, EditorImageReachesTheImageViewThroughALayoutFile) {
    png("panel.png", 16);
    const std::string xml = R"(<AbstractNodeData Name="panel" Scale9Enable="True" Scale9OriginX="1"
        Scale9OriginY="2" Scale9Width="3" Scale9Height="4" TouchEnable="True">
      <Size X="30" Y="20"/><Position X="5" Y="6"/>
      <FileData Type="Normal" Path="panel.png" Plist=""/>
    </AbstractNodeData>)";
    auto* view = dynamic_cast<ImageView*>(load(reader_test::layoutFile(reader, "ImageView", xml)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "panel");
    EXPECT_TRUE(view->isTouchEnabled());
    EXPECT_EQ(view->getPosition(), ember::Vec2(5, 6));
    EXPECT_EQ(view->getTextureFile(), "panel.png");
    EXPECT_EQ(view->getTextureType(), Widget::TextureResType::LOCAL);
    EXPECT_TRUE(view->isScale9Enabled());
    // The insets come from the four Scale9 attributes in the order origin X, origin Y, width,
    // height.
    EXPECT_TRUE(view->getCapInsets().equals(Rect(1, 2, 3, 4)));
    // The Size element supplies the nine-slice size too, so a sliced view ends at 30 x 20 and not
    // at the size of its texture.
    EXPECT_TRUE(sameSize(view->getContentSize(), Size(30, 20)));
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    EXPECT_FALSE(view->isUnifySizeEnabled());
}

TEST_F(ImageViewReaderTest, ConversionReadsNineSliceOnlyForTheExactText) {
    struct Case {
        const char* xml;
        bool scale9;
        float width;
    };
    // Only "True" with a capital T switches slicing on. In the other rows the nine-slice width
    // stays 0 although the XML has a Size of 30.
    const Case cases[] = {
        {R"(<N Scale9Enable="True"><Size X="30" Y="20"/></N>)", true, 30},
        {R"(<N Scale9Enable="False"><Size X="30" Y="20"/></N>)", false, 0},
        {R"(<N Scale9Enable="true"><Size X="30" Y="20"/></N>)", false, 0},
        // The size is read only when the attributes switched nine-slice on.
        {R"(<N><Size X="30" Y="20"/></N>)", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const auto converted = convert(reader, c.xml);
        const auto* options = converted.as<studio::LybImageViewOptions>();
        EXPECT_EQ(options->scale9Enabled(), c.scale9);
        // FlatBuffers accessors return null for an absent struct. The converter writes this one
        // even with slicing off, and the assertion guards the dereference below.
        ASSERT_NE(options->scale9Size(), nullptr);
        EXPECT_FLOAT_EQ(options->scale9Size()->width(), c.width);
        ASSERT_NE(options->capInsets(), nullptr);
        ASSERT_NE(options->fileNameData(), nullptr);
        ASSERT_NE(options->widgetOptions(), nullptr);
        // The common options take the Size in every row, whatever the nine-slice flag says.
        EXPECT_FLOAT_EQ(options->widgetOptions()->size()->width(), 30);
    }
    const auto frame = convert(reader, R"(<N><FileData Type="PlistSubImage" Path="f" Plist="s.plist"/></N>)");
    EXPECT_EQ(frame.as<studio::LybImageViewOptions>()->fileNameData()->resourceType(), 1);
    EXPECT_EQ(frame.as<studio::LybImageViewOptions>()->fileNameData()->plistFile()->str(), "s.plist");
    // Matching is by exact text: "Default" gives the file type 0, while lower-case "normal" falls
    // through to the frame type 1. The capitalised "Normal" of the first test loads as a file.
    EXPECT_EQ(ImageViewReader::parseResourceType("Default"), 0);
    EXPECT_EQ(ImageViewReader::parseResourceType("normal"), 1);
}

TEST_F(ImageViewReaderTest, ImageLoadsFromAFileOrElseAFrame) {
    png("old.png");
    png("pic.png");
    // A fatal failure inside a helper returns only from the helper, so the wrapper is needed to
    // stop this test as well.
    ASSERT_NO_FATAL_FAILURE(addFrame("frame.png"));
    struct Case {
        const char* path;
        int type;
        const char* file; // what the view shows afterwards
        Widget::TextureResType shownType;
    };
    // Type 0 tries a file and then a frame. Type 1 looks for a frame only, so "pic.png" is not
    // found although the file exists. An unknown type such as 7, a missing file or an empty path
    // leaves the view's earlier image in place.
    const Case cases[] = {
        {"pic.png", 0, "pic.png", Widget::TextureResType::LOCAL},
        {"frame.png", 0, "frame.png", Widget::TextureResType::PLIST}, // no such file, but a frame
        {"frame.png", 1, "frame.png", Widget::TextureResType::PLIST},
        {"pic.png", 1, "old.png", Widget::TextureResType::LOCAL},
        {"missing.png", 0, "old.png", Widget::TextureResType::LOCAL},
        {"pic.png", 7, "old.png", Widget::TextureResType::LOCAL},
        {"", 0, "old.png", Widget::TextureResType::LOCAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
        Builder b;
        // The nested tables and strings are finished before the options table is begun, because a
        // FlatBuffers builder cannot build one object inside another.
        auto common = layout_test::common(b, layout_test::named("v"));
        auto file = studio::CreateLybResourceData(b, b.CreateString(c.path), b.CreateString(""), c.type);
        b.Finish(studio::CreateLybImageViewOptions(b, common, file));
        // A fresh view per row keeps one row's image from passing as the result of the next.
        ImageView* view = ImageView::create("old.png");
        reader->setPropsWithFlatBuffers(view, root(b));
        EXPECT_EQ(view->getTextureFile(), c.file);
        EXPECT_EQ(view->getTextureType(), c.shownType);
    }
}

TEST_F(ImageViewReaderTest, SizeComesFromTheCommonOptionsUnlessNineSliced) {
    png("pic.png", 16);
    Builder b;
    layout_test::Common plain = layout_test::named("v");
    // This size differs from the nine-slice size of 40 x 30 below, so the final content size tells
    // which of the two was used.
    plain.size = {12, 9};
    auto common = layout_test::common(b, plain);
    auto file = studio::CreateLybResourceData(b, b.CreateString("pic.png"), b.CreateString(""), 0);
    const studio::LybCapInsets caps(2, 2, 4, 4);
    const studio::LybFlatSize size(40, 30);
    // Both structs are present but the flag is false, so the reader must go by the flag and not by
    // their presence. The view keeps 12 x 9.
    b.Finish(studio::CreateLybImageViewOptions(b, common, file, &caps, &size, false));
    ImageView* view = ImageView::create();
    reader->setPropsWithFlatBuffers(view, root(b));
    EXPECT_FALSE(view->isScale9Enabled());
    EXPECT_TRUE(sameSize(view->getContentSize(), Size(12, 9)));

    Builder n;
    auto nineCommon = layout_test::common(n, plain);
    auto nineFile = studio::CreateLybResourceData(n, n.CreateString("pic.png"), n.CreateString(""), 0);
    // The same inputs with only the flag changed: now 40 x 30 wins over the common 12 x 9 and the
    // insets apply.
    n.Finish(studio::CreateLybImageViewOptions(n, nineCommon, nineFile, &caps, &size, true));
    ImageView* nine = ImageView::create();
    reader->setPropsWithFlatBuffers(nine, root(n));
    EXPECT_TRUE(nine->isScale9Enabled());
    EXPECT_TRUE(sameSize(nine->getContentSize(), Size(40, 30)));
    EXPECT_TRUE(nine->getCapInsets().equals(Rect(2, 2, 4, 4)));
    EXPECT_FALSE(nine->isIgnoreContentAdaptWithSize());

    // A nine-slice table without its structs or common options uses zeros.
    Builder bare;
    // Offset 0 and null struct pointers leave the fields out of the table, so their accessors
    // return null and the reader has to supply the zeros itself.
    bare.Finish(studio::CreateLybImageViewOptions(bare, 0, 0, nullptr, nullptr, true));
    ImageView* empty = ImageView::create();
    reader->setPropsWithFlatBuffers(empty, root(bare));
    EXPECT_TRUE(sameSize(empty->getContentSize(), Size(0, 0)));
    EXPECT_TRUE(empty->getCapInsets().equals(Rect::ZERO));
}

TEST_F(ImageViewReaderTest, JsonOptions) {
    studio::WidgetReader::setFilePath("ui/");
    struct Case {
        const char* json;
        const char* file;
        Widget::TextureResType type;
    };
    // The prefix goes before file paths only, giving "ui/" + "a.png", while a frame name stays as
    // written. This test creates neither ui/a.png nor such a frame, so this route sets the name
    // without the check that keeps "old.png" for a missing file in a table. An absent or empty
    // path changes nothing.
    const Case cases[] = {
        {R"({"fileNameData":{"path":"a.png","resourceType":0}})", "ui/a.png", Widget::TextureResType::LOCAL},
        {R"({"fileNameData":{"path":"a.png","resourceType":1}})", "a.png", Widget::TextureResType::PLIST},
        {R"({"fileNameData":{"path":"","resourceType":1}})", "old.png", Widget::TextureResType::LOCAL},
        {R"({"fileNameData":{"resourceType":1}})", "old.png", Widget::TextureResType::LOCAL},
        {R"({"width":3})", "old.png", Widget::TextureResType::LOCAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto doc = reader_test::json(c.json);
        ImageView* view = ImageView::create("old.png");
        reader->setPropsFromJsonDictionary(view, doc);
        EXPECT_EQ(view->getTextureFile(), c.file);
        EXPECT_EQ(view->getTextureType(), c.type);
    }

    png("big.png", 16);
    // With the prefix still set, the file would be looked for as "ui/big.png".
    studio::WidgetReader::setFilePath("");
    auto nine = reader_test::json(R"({"width":10,"height":10,"scale9Enable":true,"flipX":true,"colorG":0,
        "fileNameData":{"path":"big.png","resourceType":0}})");
    ImageView* view = ImageView::create();
    reader->setPropsFromJsonDictionary(view, nine);
    EXPECT_TRUE(view->isScale9Enabled());
    // No scale9Width or scale9Height is given, so each defaults to 80, and that size wins over the
    // plain width and height of 10.
    EXPECT_TRUE(sameSize(view->getContentSize(), Size(80, 80)));
    // Absent insets default to 0, 0, 1, 1 when slicing is on. The unsliced view further down keeps
    // zero insets instead.
    EXPECT_TRUE(view->getCapInsets().equals(Rect(0, 0, 1, 1)));
    EXPECT_TRUE(view->isFlippedX());
    // Only green is given. A missing red or blue counts as 255.
    EXPECT_EQ(view->getColor(), ember::Color3B(255, 0, 255));

    // Nine-slice keys without scale9Enable are ignored: the 50 and the 3 have no effect and the
    // size stays 10 x 10.
    auto plain = reader_test::json(R"({"width":10,"height":10,"scale9Width":50,"capInsetsX":3})");
    ImageView* simple = ImageView::create();
    simple->ignoreContentAdaptWithSize(false);
    reader->setPropsFromJsonDictionary(simple, plain);
    EXPECT_FALSE(simple->isScale9Enabled());
    EXPECT_TRUE(sameSize(simple->getContentSize(), Size(10, 10)));
    EXPECT_TRUE(simple->getCapInsets().equals(Rect::ZERO));
}

TEST_F(ImageViewReaderTest, LegacyBinaryOptions) {
    png("pic.png", 16);
    reader_test::LegacyOptions legacy(
        {{"width", "30"},
         {"height", "20"},
         {"scale9Enable", "1"},
         {"scale9Width", "44"},
         {"capInsetsX", "1"},
         {"capInsetsY", "2"},
         {"capInsetsWidth", "3"},
         {"capInsetsHeight", "4"},
         {"colorR", "9"},
         object("fileNameData", {{"path", "pic.png"}, {"plistFile", ""}, {"resourceType", "0"}})});
    ImageView* view = ImageView::create();
    // The legacy tree stores each value as text, so the reader turns "30" or "1" into a number or
    // flag itself. The loader and root belong to the local object, which must stay alive during
    // the call.
    reader->setPropsFromBinary(view, legacy.loader(), legacy.root());
    EXPECT_TRUE(view->isScale9Enabled());
    EXPECT_EQ(view->getTextureFile(), "pic.png");
    EXPECT_TRUE(view->getCapInsets().equals(Rect(1, 2, 3, 4)));
    // As in JSON, colour channels that are left out count as 255.
    EXPECT_EQ(view->getColor(), ember::Color3B(9, 255, 255));
    // The collected common size is applied last.
    EXPECT_TRUE(sameSize(view->getContentSize(), Size(30, 20)));

    // A resource node short of its type entry counts as a file.
    reader_test::LegacyOptions shortNode(
        {{"width", "0"}, {"height", "0"}, object("fileNameData", {{"path", "pic.png"}})});
    ImageView* other = ImageView::create();
    reader->setPropsFromBinary(other, shortNode.loader(), shortNode.root());
    EXPECT_EQ(other->getTextureFile(), "pic.png");
    EXPECT_EQ(other->getTextureType(), Widget::TextureResType::LOCAL);
    EXPECT_FALSE(other->isScale9Enabled());
    EXPECT_TRUE(other->getCapInsets().equals(Rect::ZERO));
}

TEST_F(ImageViewReaderTest, WrongTableIsRejected) {
    Builder b;
    // The string must exist before StartTable, since nothing else can be created while a table is
    // open.
    auto text = b.CreateString("x");
    const auto start = b.StartTable();
    // Puts a string where the schema has a resource table. Read as a table, its length of 1
    // becomes the distance to a vtable, which would then start at an odd position, so verification
    // fails.
    b.AddOffset(studio::LybImageViewOptions::VT_FILENAMEDATA, text);
    const auto wrong = b.EndTable(start);
    // Capturing has to begin before the load, because the message is written during it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(layout_test::finish(b, layout_test::node(b, "ImageView", layout_test::Table(wrong)))), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed node option table"), std::string::npos);
}

} // namespace
