/*
 * Checks how slider options from editor XML, JSON, legacy binary data and a bare flatbuffer table
 * end up on a Slider. SetUp() writes images of different widths and registers a one-frame sprite
 * sheet, so a texture width is enough to tell which image a renderer got. Relative image names in
 * JSON and legacy options depend on the path set with WidgetReader::setFilePath(), which is static
 * and is therefore reset after every test. The last test verifies a table against its full and its
 * halved buffer length.
 */
#include <fstream>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/SliderReader.h"
#include "ember/editor-support/layout-loader/schema/BarOptions_generated.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/Slider.h"

namespace {

using ember::Size;
using ember::ui::Slider;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::LybSliderOptions;
using studio::SliderReader;

// Pixel source for writePng(); the colour plays no part, since the tests look at sizes.
std::array<uint8_t, 4> white(int, int) { return {255, 255, 255, 255}; }

class SliderReaderTest : public layout_test::LayoutFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp() would only return from that function. The macro
        // stops this one too, before it writes into a directory that may not exist.
        ASSERT_NO_FATAL_FAILURE(LayoutFixture::SetUp());
        // Sizes tell the images apart.
        writePng("bar.png", 40, 6, white);
        writePng("ball.png", 10, 10, white);
        writePng("progress.png", 36, 4, white);
        // Describes a single frame, "knob.png", of 3 by 3 pixels. No file of that name is written,
        // so an image 3 wide must have come from the frame cache.
        std::ofstream(dir + "/sheet.plist")
            << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>"
               "<key>knob.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer>"
               "<key>width</key><integer>3</integer><key>height</key><integer>3</integer>"
               "<key>offsetX</key><integer>0</integer><key>offsetY</key><integer>0</integer>"
               "<key>originalWidth</key><integer>3</integer><key>originalHeight</key><integer>3</integer>"
               "</dict></dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict></plist>\n";
        // The texture is passed explicitly because the metadata of this sheet names none.
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist", "bar.png");
    }
    void TearDown() override {
        // The path belongs to the class and not to one reader object, so it would otherwise carry
        // over into the next test.
        studio::WidgetReader::setFilePath("");
        LayoutFixture::TearDown();
    }

    // Uses the texture rectangle because the content size may be stretched by the layout. The ball
    // gives 10, the knob 3 and a renderer without an image 0.
    static float width(ember::Sprite* sprite) { return sprite->getTextureRect().size.width; }

    SliderReader* reader = SliderReader::getInstance();
};

TEST_F(SliderReaderTest, EditorElementBecomesTheTable) {
    const auto converted = convert(reader, R"(<ObjectData PercentInfo="42" DisplayState="False">
        <BackGroundData Type="Normal" Path="bar.png"/><BallNormalData Type="Normal" Path="ball.png"/>
        <BallPressedData Type="PlistSubImage" Path="knob.png" Plist="sheet.plist"/>
        <BallDisabledData Type="Default" Path="off.png"/><ProgressBarData Type="Normal" Path="progress.png"/>
    </ObjectData>)");
    // Points into the converted bytes, so it is valid only as long as "converted" is.
    const auto* o = converted.as<LybSliderOptions>();
    EXPECT_EQ(o->percent(), 42);
    EXPECT_FALSE(o->displayState());
    EXPECT_EQ(o->barFileNameData()->path()->str(), "bar.png");
    EXPECT_EQ(o->ballNormalData()->path()->str(), "ball.png");
    EXPECT_EQ(o->ballPressedData()->path()->str(), "knob.png");
    EXPECT_EQ(o->ballPressedData()->plistFile()->str(), "sheet.plist");
    // "PlistSubImage" is stored as type 1, while "Default" on the next line is stored as 0.
    EXPECT_EQ(o->ballPressedData()->resourceType(), 1);
    EXPECT_EQ(o->ballDisabledData()->resourceType(), 0);
    EXPECT_EQ(o->progressBarData()->path()->str(), "progress.png");

    // The state is true when the attribute is missing, but once it is present just the exact text
    // "True" counts: lower-case "true" gives false.
    struct Case {
        const char* xml;
        int percent;
        bool displayState;
    } cases[] = {
        {"<ObjectData/>", 0, true},
        {R"(<ObjectData DisplayState="True"/>)", 0, true},
        {R"(<ObjectData DisplayState="true"/>)", 0, false},
    };
    for (const Case& c : cases) {
        const auto other = convert(reader, c.xml);
        const auto* t = other.as<LybSliderOptions>();
        EXPECT_EQ(t->percent(), c.percent) << c.xml;
        EXPECT_EQ(t->displayState(), c.displayState) << c.xml;
        EXPECT_NE(t->progressBarData(), nullptr) << "every image table is written";
    }
}

TEST_F(SliderReaderTest, LayoutFileLoadsFilesAndFramesAndDimsAHiddenState) {
    // The image files are named by their full path in the test directory, so this test needs no
    // file path to be set. "knob.png" stays bare because it names a frame, and "missing.png" names
    // nothing.
    const std::string xml = R"(<ObjectData Name="volume" PercentInfo="70" DisplayState="False">
        <Size X="40" Y="10"/>
        <BackGroundData Type="Normal" Path=")" +
                            dir + R"(/bar.png"/>
        <BallNormalData Type="Normal" Path=")" +
                            dir + R"(/ball.png"/>
        <BallPressedData Type="Normal" Path="knob.png"/>
        <BallDisabledData Type="Normal" Path="missing.png"/>
        <ProgressBarData Type="Normal" Path=")" +
                            dir + R"(/progress.png"/>
    </ObjectData>)";
    auto* slider = dynamic_cast<Slider*>(load(reader_test::layoutFile(reader, "Slider", xml)));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getName(), "volume");
    EXPECT_EQ(slider->getPercent(), 70);
    // DisplayState="False" has two effects, which are checked separately: the slider stops taking
    // input and is drawn in its disabled look.
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_FALSE(slider->isBright());
    EXPECT_FLOAT_EQ(slider->getBarRenderer()->getTextureRect().size.width, 40.f);
    // The progress image is 36 wide and is cut to the percentage, here to 25.2, so its rectangle
    // does not show the full image width as the bar's does.
    EXPECT_FLOAT_EQ(slider->getProgressBarRenderer()->getTextureRect().size.width, 36.f * 0.7f); // at 70 %
    EXPECT_FLOAT_EQ(width(slider->getSlidBallNormalRenderer()), 10.f);
    // Type 0 naming a frame shows that frame; a missing file leaves the renderer empty.
    EXPECT_FLOAT_EQ(width(slider->getSlidBallPressedRenderer()), 3.f);
    EXPECT_FLOAT_EQ(width(slider->getSlidBallDisabledRenderer()), 0.f);
}

TEST_F(SliderReaderTest, TableWithoutFieldsGivesItsDefaults) {
    // No field is added, so what the reader sees are the defaults of the schema. The percent is 50
    // here, whereas the editor conversion writes 0 when the attribute is missing.
    Builder b;
    studio::LybSliderOptionsBuilder options(b);
    b.Finish(options.Finish());
    auto* slider = dynamic_cast<Slider*>(
        reader->createNodeWithFlatBuffers(flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer())));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getPercent(), 50);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(slider->isBright());
}

TEST_F(SliderReaderTest, JsonOptionsWithTheirDefaults) {
    // The slash belongs to the path, as the image names below are plain file names.
    studio::WidgetReader::setFilePath(dir + "/");
    // With nine-slice on, the width comes from "length", or 290 without one. With it off, "length"
    // is ignored and "width" counts, so 120 and 20 give 20, and no width at all gives 0.
    struct Case {
        const char* json;
        int percent;
        float width;
    } cases[] = {
        {R"({"height":10})", 0, 0},
        {R"({"percent":30,"scale9Enable":true,"height":10})", 30, 290},
        {R"({"scale9Enable":true,"length":120,"height":10})", 0, 120},
        {R"({"length":120,"width":20,"height":10})", 0, 20},
    };
    for (const Case& c : cases) {
        Slider* slider = Slider::create();
        // Without this the slider would take its size from its images, and the size in the options
        // could not be read back.
        slider->ignoreContentAdaptWithSize(false);
        reader->setPropsFromJsonDictionary(slider, reader_test::json(c.json));
        EXPECT_EQ(slider->getPercent(), c.percent) << c.json;
        EXPECT_FLOAT_EQ(slider->getContentSize().width, c.width) << c.json;
        EXPECT_FLOAT_EQ(slider->getContentSize().height, 10.f) << c.json;
    }
    Slider* slider = Slider::create();
    // Without a resourceType "ball.png" is read as a file; type 1 makes "knob.png" a frame from
    // the cache.
    reader->setPropsFromJsonDictionary(slider, reader_test::json(R"({"ballNormalData":{"path":"ball.png"},
        "ballPressedData":{"path":"knob.png","resourceType":1}})"));
    EXPECT_FLOAT_EQ(width(slider->getSlidBallNormalRenderer()), 10.f);
    EXPECT_FLOAT_EQ(width(slider->getSlidBallPressedRenderer()), 3.f);
}

TEST_F(SliderReaderTest, LegacyOptionsLoadImagesAtOnceAndThePercentLast) {
    studio::WidgetReader::setFilePath(dir + "/");
    // The percent stands before the images here, yet it has to be 20 after they have all been
    // loaded. In the image objects "t" is the resource type: 0 for a file, 1 for a frame.
    reader_test::LegacyOptions legacy({{"percent", "20"},
                                       {"scale9Enable", "1"},
                                       object("ballNormalData", {{"path", "ball.png"}, {"plist", ""}, {"t", "0"}}),
                                       object("ballPressedData", {{"path", "knob.png"}, {"plist", ""}, {"t", "1"}}),
                                       {"height", "10"},
                                       {"ignoreSize", "0"}});
    Slider* slider = Slider::create();
    reader->setPropsFromBinary(slider, legacy.loader(), legacy.root());
    EXPECT_EQ(slider->getPercent(), 20);
    EXPECT_FLOAT_EQ(width(slider->getSlidBallNormalRenderer()), 10.f);
    EXPECT_FLOAT_EQ(width(slider->getSlidBallPressedRenderer()), 3.f);
    EXPECT_TRUE(slider->isScale9Enabled());

    // Nine-slice without "length" gives width 0; without "percent" the slider keeps its own.
    reader_test::LegacyOptions bare(std::vector<reader_test::Entry>{{"scale9Enable", "1"}});
    Slider* other = Slider::create();
    // 33 is neither the 0 nor the 50 that other routes use as a default, so finding it again means
    // that the reader left the percent alone.
    other->setPercent(33);
    other->setContentSize(Size(50, 10));
    reader->setPropsFromBinary(other, bare.loader(), bare.root());
    EXPECT_EQ(other->getPercent(), 33);
}

TEST_F(SliderReaderTest, VerificationRejectsATruncatedTable) {
    // A long path makes the buffer larger, so that halving it cuts off a real part of the content.
    const auto good = convert(reader, R"(<ObjectData><ProgressBarData Path="some/long/path.png"/></ObjectData>)");
    flatbuffers::Verifier whole(good.bytes.data(), good.bytes.size());
    EXPECT_TRUE(reader->verifyOptions(whole, good.table()));
    // Bytes and table are the same as before; only the length given to the verifier is halved. It
    // must refuse whatever reaches past that limit, even though the memory behind it still exists.
    flatbuffers::Verifier half(good.bytes.data(), good.bytes.size() / 2);
    EXPECT_FALSE(reader->verifyOptions(half, good.table()));
}

} // namespace
