/*
 * Feeds the loading-bar reader an editor XML element, the binary table made from one, JSON options
 * and legacy binary records, then checks the table or the LoadingBar that results. The fixture
 * writes a 30 by 6 picture and a sheet that cuts a 4 by 4 frame from it, so the width tells which
 * image a bar loaded. The reader, the frame cache and the path prefix are shared between tests,
 * which is why the prefix is cleared after each one.
 */
#include <fstream>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/LoadingBarReader.h"
#include "ember/editor-support/layout-loader/schema/BarOptions_generated.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/Scale9Sprite.h"

namespace {

using ember::Rect;
using ember::Size;
using ember::ui::LoadingBar;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::LoadingBarReader;
using studio::LybLoadingBarOptions;

class LoadingBarReaderTest : public layout_test::LayoutFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LayoutFixture::SetUp());
        writePng("bar.png", 30, 6, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
        // "framed.png" is a 4 x 4 frame of the sheet, not a file.
        std::ofstream(dir + "/sheet.plist")
            << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>"
               "<key>framed.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>"
               "<key>width</key><integer>4</integer><key>height</key><integer>4</integer>"
               "<key>offsetX</key><integer>0</integer><key>offsetY</key><integer>0</integer>"
               "<key>originalWidth</key><integer>4</integer><key>originalHeight</key><integer>4</integer>"
               "</dict></dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>\n";
        // The ofstream above is a temporary that dies at the end of its statement, so the sheet is
        // flushed and closed before the cache reads it.
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist", "bar.png");
    }
    void TearDown() override {
        // The prefix is static and outlives the test that set it; left in place, it could change
        // how a later test finds its images.
        studio::WidgetReader::setFilePath("");
        LayoutFixture::TearDown();
    }

    // Builds the table by hand instead of from XML, so a test can pass a type number such as 7 or
    // leave the image out. The builder frees the table on return, so callers see only the finished
    // bar, or null if the reader made no LoadingBar.
    LoadingBar* fromTable(const std::string& path, int type, bool withImage = true) {
        Builder b;
        auto common = layout_test::common(b, layout_test::Common());
        auto image = studio::CreateLybResourceData(b, b.CreateString(path), b.CreateString(""), type);
        // FlatBuffers forbids creating a string or table while another table is open, so the
        // common options, the strings and the image record are finished before this builder
        // starts.
        studio::LybLoadingBarOptionsBuilder options(b);
        options.add_widgetOptions(common);
        if (withImage) options.add_textureData(image);
        b.Finish(options.Finish());
        return dynamic_cast<LoadingBar*>(
            reader->createNodeWithFlatBuffers(flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer())));
    }

    LoadingBarReader* reader = LoadingBarReader::getInstance();
};

// In these cases the direction is 0 for a missing ProgressType or an exact Left_To_Right, and 1
// for other text, so the lower-case left_to_right counts as 1. A missing ProgressInfo gives 80.
TEST_F(LoadingBarReaderTest, EditorElementBecomesTheTable) {
    struct Case {
        const char* xml;
        int direction, percent, type;
        const char* path;
    } cases[] = {
        {"<ObjectData/>", 0, 80, 0, ""},
        {R"(<ObjectData ProgressType="Left_To_Right" ProgressInfo="35"/>)", 0, 35, 0, ""},
        {R"(<ObjectData ProgressType="Right_To_Left"/>)", 1, 80, 0, ""},
        {R"(<ObjectData ProgressType="left_to_right"/>)", 1, 80, 0, ""},
        {R"(<ObjectData><ImageFileData Type="Normal" Path="a.png" Plist=""/></ObjectData>)", 0, 80, 0, "a.png"},
        {R"(<ObjectData><ImageFileData Type="PlistSubImage" Path="f.png" Plist="s.plist"/></ObjectData>)", 0, 80, 1,
         "f.png"},
    };
    for (const Case& c : cases) {
        const auto converted = convert(reader, c.xml);
        const auto* o = converted.as<LybLoadingBarOptions>();
        ASSERT_NE(o->widgetOptions(), nullptr);
        // The image record is written even when the element has no ImageFileData, with type 0 and
        // an empty path, so the lines below can dereference it.
        ASSERT_NE(o->textureData(), nullptr) << c.xml;
        EXPECT_EQ(o->direction(), c.direction) << c.xml;
        EXPECT_EQ(o->percent(), c.percent) << c.xml;
        EXPECT_EQ(o->textureData()->resourceType(), c.type) << c.xml;
        EXPECT_EQ(o->textureData()->path()->str(), c.path) << c.xml;
    }
}

TEST_F(LoadingBarReaderTest, LayoutFileBuildsTheBar) {
    const std::string xml = R"(<ObjectData Name="hp" ProgressType="Right_To_Left" ProgressInfo="25">
        <Size X="60" Y="6"/><ImageFileData Type="Normal" Path=")" +
                            dir + R"(/bar.png"/></ObjectData>)";
    auto* bar = dynamic_cast<LoadingBar*>(load(reader_test::layoutFile(reader, "LoadingBar", xml)));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getName(), "hp");
    EXPECT_EQ(bar->getDirection(), LoadingBar::Direction::RIGHT);
    EXPECT_FLOAT_EQ(bar->getPercent(), 25.f);
    EXPECT_EQ(bar->getTextureFile(), dir + "/bar.png");
}

TEST_F(LoadingBarReaderTest, TableImageIsAFileThenAFrameElseNothing) {
    // Type 0 tries the path as a file and falls back to a frame of that name, type 1 looks for a
    // frame only, and type 7 loads nothing. A bar is still made when no image loads; its texture
    // name is then empty.
    struct Case {
        std::string path;
        int type;
        std::string loaded;
        float width;
    } cases[] = {
        {dir + "/bar.png", 0, dir + "/bar.png", 30},
        {"framed.png", 0, "framed.png", 4}, // type 0 naming a frame
        {"framed.png", 1, "framed.png", 4},
        {dir + "/bar.png", 1, "", 0}, // a file is no frame
        {"missing.png", 0, "", 0},
        {"framed.png", 7, "", 0},
    };
    for (const Case& c : cases) {
        LoadingBar* bar = fromTable(c.path, c.type);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getTextureFile(), c.loaded) << c.path << " type " << c.type;
        // The table's default 80 % shows that share of the image.
        if (c.width > 0) {
            // The 30 wide file shows 24, the 4 wide frame 3.2.
            EXPECT_FLOAT_EQ(bar->getBarRenderer()->getTextureRect().size.width, c.width * 0.8f) << c.path;
        }
    }
}

TEST_F(LoadingBarReaderTest, TableWithoutFieldsGivesItsDefaults) {
    // With textureData absent the reader meets a null record, not an empty path, and must still
    // return a bar.
    LoadingBar* bar = fromTable("", 0, false);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->getPercent(), 80.f);
    EXPECT_EQ(bar->getDirection(), LoadingBar::Direction::LEFT);
    EXPECT_EQ(bar->getTextureFile(), "");
}

// A missing percent means 100 on this route, not the table's 80. With scale9 on, insets left out
// become 0 for the position and 1 for the size, so capInsetsX 3 alone gives (3, 0, 1, 1).
TEST_F(LoadingBarReaderTest, JsonOptionsWithTheirDefaults) {
    studio::WidgetReader::setFilePath(dir + "/");
    struct Case {
        const char* json;
        float percent;
        LoadingBar::Direction direction;
        bool scale9;
        Rect caps;
        Size size;
    } cases[] = {
        {"{}", 100, LoadingBar::Direction::LEFT, false, Rect(), Size(0, 0)},
        {R"({"percent":40,"direction":1,"width":50,"height":8,"capInsetsX":3})", 40, LoadingBar::Direction::RIGHT,
         false, Rect(), Size(50, 8)},
        {R"({"scale9Enable":true,"capInsetsX":3,"width":50,"height":8,"textureData":{"path":"bar.png"}})", 100,
         LoadingBar::Direction::LEFT, true, Rect(3, 0, 1, 1), Size(50, 8)},
    };
    for (const Case& c : cases) {
        LoadingBar* bar = LoadingBar::create();
        // Stops the bar from taking its size from its image, so that 50 by 8 holds in the last
        // case although the picture is 30 by 6.
        bar->ignoreContentAdaptWithSize(false);
        reader->setPropsFromJsonDictionary(bar, reader_test::json(c.json));
        EXPECT_FLOAT_EQ(bar->getPercent(), c.percent) << c.json;
        EXPECT_EQ(bar->getDirection(), c.direction) << c.json;
        EXPECT_EQ(bar->isScale9Enabled(), c.scale9) << c.json;
        if (c.scale9) {
            EXPECT_TRUE(bar->getCapInsets().equals(c.caps)) << c.json;
        }
        EXPECT_TRUE(widget_test::sameSize(bar->getContentSize(), c.size)) << c.json;
    }
    LoadingBar* bar = LoadingBar::create();
    reader->setPropsFromJsonDictionary(bar,
                                       reader_test::json(R"({"textureData":{"path":"bar.png","resourceType":0}})"));
    EXPECT_EQ(bar->getTextureFile(), dir + "/bar.png");
}

// The percent stands first in the record and textureData last, yet the bar must end at 30 with the
// image loaded. Insets left out are 0 here, width and height included, unlike on the JSON route: X
// 2 and width 5 give (2, 0, 5, 0).
TEST_F(LoadingBarReaderTest, LegacyPercentIsAppliedAfterThePass) {
    studio::WidgetReader::setFilePath(dir + "/");
    reader_test::LegacyOptions legacy({{"percent", "30"},
                                       {"direction", "1"},
                                       {"scale9Enable", "1"},
                                       {"capInsetsX", "2"},
                                       {"capInsetsWidth", "5"},
                                       object("textureData", {{"path", "bar.png"}, {"plist", ""}, {"type", "0"}})});
    LoadingBar* bar = LoadingBar::create();
    reader->setPropsFromBinary(bar, legacy.loader(), legacy.root());
    EXPECT_FLOAT_EQ(bar->getPercent(), 30.f);
    EXPECT_EQ(bar->getDirection(), LoadingBar::Direction::RIGHT);
    EXPECT_TRUE(bar->getCapInsets().equals(Rect(2, 0, 5, 0)));
    EXPECT_EQ(bar->getTextureFile(), dir + "/bar.png");

    // Without "percent" the bar keeps its own; a short image record reads as a file.
    reader_test::LegacyOptions bare({object("textureData", {{"path", "bar.png"}})});
    LoadingBar* other = LoadingBar::create();
    // 64 differs from the table's 80 and the JSON route's 100, so a default slipping in would
    // show.
    other->setPercent(64);
    reader->setPropsFromBinary(other, bare.loader(), bare.root());
    EXPECT_FLOAT_EQ(other->getPercent(), 64.f);
    EXPECT_EQ(other->getTextureFile(), dir + "/bar.png");
}

TEST_F(LoadingBarReaderTest, VerificationRejectsATruncatedTable) {
    const auto good = convert(reader, R"(<ObjectData><ImageFileData Path="some/long/path.png"/></ObjectData>)");
    flatbuffers::Verifier whole(good.bytes.data(), good.bytes.size());
    EXPECT_TRUE(reader->verifyOptions(whole, good.table()));
    // The bytes stay whole in memory and only the length given to the verifier is halved, so the
    // table pointer remains valid while the check has to refuse what lies past the middle.
    flatbuffers::Verifier half(good.bytes.data(), good.bytes.size() / 2);
    EXPECT_FALSE(reader->verifyOptions(half, good.table()));
}

} // namespace
