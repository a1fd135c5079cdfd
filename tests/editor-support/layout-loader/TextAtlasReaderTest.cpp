/*
 * Covers two text widgets that draw from images: one cuts its characters from a grid of equal
 * cells, the other uses a bitmap font description. The fixture writes tiny images and font files
 * in solid colours, so a single pixel shows which character was drawn where. Options arrive by
 * three routes: editor XML turned into a layout file, JSON, and the legacy binary record. The
 * latter two look up relative names under a directory that must be set before the reader is
 * called. For both widgets the tests also pin down what remains when the image or font cannot be
 * used.
 */
#include <fstream>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "ember/editor-support/layout-loader/TextAtlasReader.h"
#include "ember/editor-support/layout-loader/TextBMFontReader.h"
#include "ember/editor-support/layout-loader/schema/Language_generated.h"
#include "ember/editor-support/layout-loader/schema/TextOptions_generated.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/TextAtlas.h"
#include "ember/widgets/TextBMFont.h"

namespace {

using ember::Size;
using ember::Vec2;
using ember::ui::TextAtlas;
using ember::ui::TextBMFont;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::LybTextAtlasOptions;
using studio::LybTextBMFontOptions;
using studio::TextAtlasReader;
using studio::TextBMFontReader;

using Colour = std::array<uint8_t, 4>;
constexpr Colour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255};

class TextAtlasReaderTest : public layout_test::LayoutFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up would only return from that function; the wrapper
        // ends this one too, before files are written to a directory that may not exist.
        ASSERT_NO_FATAL_FAILURE(LayoutFixture::SetUp());
        // Character map: '0' red, '1' green, 10 x 8 cells.
        writePng("digits.png", 20, 8, [](int x, int) { return x < 10 ? kRed : kGreen; });
        // Bitmap font: 'A' is a solid 8 x 10 cell, advance 10, line height 12.
        writePng("page.png", 16, 16, [](int, int) { return kWhite; });
        // The only glyph is character code 65, 'A'. The stream is a temporary, so the file is
        // flushed and closed at the end of the statement, before a test reads it.
        std::ofstream(dir + "/cells.fnt") << "info face=\"Cells\" size=12 bold=0 italic=0\n"
                                             "common lineHeight=12 base=10 scaleW=16 scaleH=16 pages=1\n"
                                             "page id=0 file=\"page.png\"\nchars count=1\n"
                                             "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=1 "
                                             "xadvance=10 page=0 chn=15\n";
        std::ofstream(dir + "/broken.fnt") << "this is no font description\n";
    }
    void TearDown() override {
        // The language manager and the file path are shared state that outlives a test, so what a
        // test put there is replaced before the next one runs.
        studio::BinLocalizationManager::getInstance()->loadLanguageData(nullptr, 0);
        studio::WidgetReader::setFilePath("");
        LayoutFixture::TearDown();
    }

    // Converts the element with the reader, packs the result as a layout file under the given
    // class name and loads it, so one call covers both writing and reading the options.
    ember::Node* fromXml(studio::NodeReaderProtocol* reader, const std::string& classname, const std::string& xml) {
        return load(reader_test::layoutFile(reader, classname, xml));
    }

    TextAtlasReader* atlasReader = TextAtlasReader::getInstance();
    TextBMFontReader* fontReader = TextBMFontReader::getInstance();
};

// --- character-map texts ---------------------------------------------------------

TEST_F(TextAtlasReaderTest, EditorElementBecomesTheTable) {
    const auto converted = convert(atlasReader, R"(<ObjectData LabelText="0110" CharWidth="10" CharHeight="8"
        StartChar="0"><LabelAtlasFileImage_CNB Type="Normal" Path="digits.png" Plist="p"/></ObjectData>)");
    const auto* o = converted.as<LybTextAtlasOptions>();
    EXPECT_EQ(o->stringValue()->str(), "0110");
    EXPECT_EQ(o->itemWidth(), 10);
    EXPECT_EQ(o->itemHeight(), 8);
    EXPECT_EQ(o->startCharMap()->str(), "0");
    EXPECT_EQ(o->charMapFileData()->path()->str(), "digits.png");
    EXPECT_EQ(o->charMapFileData()->plistFile()->str(), "p");

    const auto empty = convert(atlasReader, "<ObjectData/>");
    const auto* e = empty.as<LybTextAtlasOptions>();
    // Without LabelText the conversion stores the ten digits, while the start character stays
    // empty and the cell sizes stay 0.
    EXPECT_EQ(e->stringValue()->str(), "0123456789");
    EXPECT_EQ(e->startCharMap()->str(), "");
    EXPECT_EQ(e->itemWidth(), 0);
    EXPECT_EQ(e->itemHeight(), 0);
    ASSERT_NE(e->charMapFileData(), nullptr);
}

TEST_F(TextAtlasReaderTest, LayoutFileDrawsTheCharacterMap) {
    auto* atlas = dynamic_cast<TextAtlas*>(fromXml(atlasReader, "TextAtlas", R"(<ObjectData LabelText="01"
        CharWidth="10" CharHeight="8" StartChar="0"><Position X="32" Y="32"/><AnchorPoint ScaleX="0.5" ScaleY="0.5"/>
        <LabelAtlasFileImage_CNB Path=")" + dir + R"(/digits.png"/></ObjectData>)"));
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getString(), "01");
    EXPECT_TRUE(atlas->isIgnoreContentAdaptWithSize());
    // Two characters in cells of 10 x 8 make 20 x 8.
    EXPECT_TRUE(widget_test::sameSize(atlas->getContentSize(), Size(20, 8)));
    scene->addChild(atlas);
    frame();
    // Centred on x 32, the 20-pixel text covers 22 to 42. So 26 falls in the first cell, '0' in
    // red, and 37 in the second, '1' in green.
    EXPECT_EQ(pixelAt(26, 32), kRed);
    EXPECT_EQ(pixelAt(37, 32), kGreen);
}

TEST_F(TextAtlasReaderTest, MissingImageLeavesNoCharacterMapButTheCommonOptions) {
    auto* atlas = dynamic_cast<TextAtlas*>(fromXml(atlasReader, "TextAtlas", R"(<ObjectData Name="score"
        LabelText="01" CharWidth="10" CharHeight="8"><Position X="5" Y="6"/>
        <LabelAtlasFileImage_CNB Path="missing.png"/></ObjectData>)"));
    ASSERT_NE(atlas, nullptr);
    // The text goes along with the character map: "01" is not kept when the image is missing,
    // while name and position still come through.
    EXPECT_EQ(atlas->getString(), "");
    EXPECT_EQ(atlas->getName(), "score");
    EXPECT_EQ(atlas->getPosition(), Vec2(5, 6));
}

TEST_F(TextAtlasReaderTest, JsonSetsTheCharacterMapOnlyForFiles) {
    // The directory is put straight in front of the names in the options, so it needs its closing
    // slash.
    studio::WidgetReader::setFilePath(dir + "/");
    // A negative size means the size is not checked. The second case gives neither text nor cell
    // sizes and gets the JSON default "12345678". The third marks the image as type 1, which is no
    // file, so no map is set and the text stays empty even though "10" was given.
    struct Case {
        const char* json;
        const char* shown;
        Size size;
    } cases[] = {
        {R"({"charMapFileData":{"path":"digits.png"},"stringValue":"10","itemWidth":10,"itemHeight":8,
             "startCharMap":"0"})",
         "10", Size(20, 8)},
        {R"({"charMapFileData":{"path":"digits.png"},"startCharMap":"0"})", "12345678", Size(-1, -1)},
        {R"({"charMapFileData":{"path":"digits.png","resourceType":1},"stringValue":"10"})", "", Size(0, 0)},
    };
    for (const Case& c : cases) {
        TextAtlas* atlas = TextAtlas::create();
        atlasReader->setPropsFromJsonDictionary(atlas, reader_test::json(c.json));
        EXPECT_EQ(atlas->getString(), c.shown) << c.json;
        if (c.size.width >= 0) {
            EXPECT_TRUE(widget_test::sameSize(atlas->getLabelRenderer()->getContentSize(), c.size)) << c.json;
        }
    }
}

TEST_F(TextAtlasReaderTest, LegacyCellSizesAreCutToWholeNumbers) {
    studio::WidgetReader::setFilePath(dir + "/");
    // The width 10.9 is cut to 10, so two characters measure 20 and not 22.
    reader_test::LegacyOptions legacy(
        {{"stringValue", "01"},
         object("charMapFileData", {{"path", "digits.png"}, {"plist", ""}, {"type", "0"}}),
         {"itemWidth", "10.9"},
         {"itemHeight", "8"},
         {"startCharMap", "0"}});
    TextAtlas* atlas = TextAtlas::create();
    atlasReader->setPropsFromBinary(atlas, legacy.loader(), legacy.root());
    EXPECT_EQ(atlas->getString(), "01");
    EXPECT_TRUE(widget_test::sameSize(atlas->getLabelRenderer()->getContentSize(), Size(20, 8)));

    // This record stops after the text and a bare path, without type, cell sizes or start
    // character. The character map is then never set, and the text does not appear either.
    reader_test::LegacyOptions shortRecord(
        {{"stringValue", "01"}, object("charMapFileData", {{"path", "digits.png"}})});
    TextAtlas* none = TextAtlas::create();
    atlasReader->setPropsFromBinary(none, shortRecord.loader(), shortRecord.root());
    EXPECT_EQ(none->getString(), "");
}

// Legacy cell sizes of any number stay ints: NaN counts as 0, numbers past an int stop at its
// ends. The character map refuses sizes below one pixel (the atlas then shows what it shows for
// a zero cell), and cells wider than the map hold no character.
TEST_F(TextAtlasReaderTest, LegacyCellSizesOfAnyNumberStayDefined) {
    studio::WidgetReader::setFilePath(dir + "/");
    // Each call reads into a fresh atlas, so a size left by an earlier case cannot pass for the
    // result of this one.
    auto shownFor = [&](const char* width, const char* height) {
        reader_test::LegacyOptions legacy(
            {{"stringValue", "01"},
             object("charMapFileData", {{"path", "digits.png"}, {"plist", ""}, {"type", "0"}}),
             {"itemWidth", width},
             {"itemHeight", height},
             {"startCharMap", "0"}});
        TextAtlas* atlas = TextAtlas::create();
        atlasReader->setPropsFromBinary(atlas, legacy.loader(), legacy.root());
        return atlas->getLabelRenderer()->getContentSize();
    };
    // What a refused size looks like is measured with a zero width instead of being written down
    // as a number, and the refused cases are compared with it.
    const Size refused = shownFor("0", "8");
    enum Kind { Cells, Refused, NoCharacter };
    // "0.5" is cut to 0 and so falls below one pixel, as does NaN, which counts as 0. "inf" and
    // "1e30" stop at the largest int, far wider than the 20-pixel image, so no cell fits. "10" x
    // "inf" fails the same way on height, the image being 8 high.
    const struct {
        const char *width, *height;
        Kind kind;
    } cases[] = {
        {"10.9", "8", Cells},       {"nan", "8", Refused},      {"10", "nan", Refused}, {"-inf", "8", Refused},
        {"-1e30", "8", Refused},    {"-10", "8", Refused},      {"0.5", "8", Refused},  {"inf", "8", NoCharacter},
        {"1e30", "8", NoCharacter}, {"10", "inf", NoCharacter},
    };
    for (const auto& c : cases) {
        const Size shown = shownFor(c.width, c.height);
        const std::string what = std::string(c.width) + " x " + c.height + ": " + std::to_string(shown.width) + " x " +
                                 std::to_string(shown.height);
        if (c.kind == Cells) EXPECT_TRUE(widget_test::sameSize(shown, Size(20, 8))) << what;
        if (c.kind == Refused) EXPECT_TRUE(widget_test::sameSize(shown, refused)) << what;
        // Only the width is checked, because the height that goes with an empty row of cells is
        // not what this case is about.
        if (c.kind == NoCharacter) EXPECT_EQ(shown.width, 0.0f) << what;
    }
}

// --- bitmap-font texts -----------------------------------------------------------

TEST_F(TextAtlasReaderTest, BitmapFontElementBecomesTheTable) {
    const auto converted = convert(fontReader, R"(<ObjectData LabelText="AA" IsLocalized="True">
        <LabelBMFontFile_CNB Type="Normal" Path="cells.fnt" Plist="q"/></ObjectData>)");
    const auto* o = converted.as<LybTextBMFontOptions>();
    EXPECT_EQ(o->text()->str(), "AA");
    EXPECT_TRUE(o->isLocalized());
    EXPECT_EQ(o->fileNameData()->path()->str(), "cells.fnt");
    EXPECT_EQ(o->fileNameData()->plistFile()->str(), "q");
    EXPECT_EQ(o->fileNameData()->resourceType(), 0);

    // Only "True" with a capital switches localisation on; the lower-case "true" reads as false.
    // The missing text becomes "Fnt Text Label".
    const auto empty = convert(fontReader, R"(<ObjectData IsLocalized="true"/>)");
    EXPECT_EQ(empty.as<LybTextBMFontOptions>()->text()->str(), "Fnt Text Label");
    EXPECT_FALSE(empty.as<LybTextBMFontOptions>()->isLocalized());
}

TEST_F(TextAtlasReaderTest, BitmapFontIsSetOnlyWhenItLoads) {
    // The broken file exists but cannot be parsed, and the missing one cannot be opened. Both must
    // leave the font file empty, while text and name are applied in every case.
    struct Case {
        std::string font;
        std::string expected;
    } cases[] = {
        {dir + "/cells.fnt", dir + "/cells.fnt"},
        {dir + "/broken.fnt", ""},
        {dir + "/missing.fnt", ""},
    };
    for (const Case& c : cases) {
        auto* label =
            dynamic_cast<TextBMFont*>(fromXml(fontReader, "TextBMFont", R"(<ObjectData Name="n" LabelText="AA">
            <LabelBMFontFile_CNB Path=")" + c.font + R"("/></ObjectData>)"));
        ASSERT_NE(label, nullptr) << c.font;
        EXPECT_EQ(label->getFntFile(), c.expected) << c.font;
        EXPECT_EQ(label->getString(), "AA") << c.font;
        EXPECT_EQ(label->getName(), "n") << c.font;
        EXPECT_TRUE(label->isIgnoreContentAdaptWithSize());
    }
}

TEST_F(TextAtlasReaderTest, LayoutFileDrawsTheBitmapFont) {
    auto* label = dynamic_cast<TextBMFont*>(fromXml(fontReader, "TextBMFont", R"(<ObjectData LabelText="A">
        <Position X="32" Y="32"/><AnchorPoint ScaleX="0.5" ScaleY="0.5"/><CColor A="255" R="0" G="255" B="0"/>
        <LabelBMFontFile_CNB Path=")" + dir + R"(/cells.fnt"/></ObjectData>)"));
    ASSERT_NE(label, nullptr);
    scene->addChild(label);
    frame();
    // The glyph is solid, and with 10 of the line's 12 pixels filled from offset 1 it covers the
    // centre of the node. White multiplied by the colour 0, 255, 0 gives pure green.
    EXPECT_EQ(pixelAt(32, 32), kGreen) << "the node colour tints the white glyph";
}

TEST_F(TextAtlasReaderTest, LocalizedBitmapFontTextShowsTheTranslationOrTheKey) {
    Builder b;
    // The set holds one entry, "greet" to "AAA". The strings are arguments, so they are complete
    // before the item's table is begun.
    std::vector<flatbuffers::Offset<studio::LybLanguageItem>> items{
        studio::CreateLybLanguageItem(b, b.CreateString("greet"), b.CreateString("AAA"))};
    b.Finish(studio::CreateLybLanguageSet(b, b.CreateVector(items)));
    ASSERT_TRUE(studio::BinLocalizationManager::getInstance()->loadLanguageData(b.GetBufferPointer(), b.GetSize()));
    // "greet" is found and replaced by its translation. "nokey" has no entry, so the key itself is
    // shown instead of an empty label.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{{"greet", "AAA"}, {"nokey", "nokey"}}) {
        auto* label = dynamic_cast<TextBMFont*>(
            fromXml(fontReader, "TextBMFont", R"(<ObjectData IsLocalized="True" LabelText=")" + c.first + R"("/>)"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.second);
    }
}

TEST_F(TextAtlasReaderTest, BitmapFontJsonAndLegacyOptions) {
    studio::WidgetReader::setFilePath(dir + "/");
    TextBMFont* json = TextBMFont::create();
    fontReader->setPropsFromJsonDictionary(json, reader_test::json(R"({"fileNameData":{"path":"cells.fnt"}})"));
    EXPECT_EQ(json->getFntFile(), dir + "/cells.fnt");
    // The JSON default for the text is "Text Label", not the "Fnt Text Label" that the XML
    // conversion stores.
    EXPECT_EQ(json->getString(), "Text Label");

    TextBMFont* frame = TextBMFont::create();
    // Type 1 is no font file, so none is set although cells.fnt exists. Unlike the character map,
    // the label keeps its text without a font.
    fontReader->setPropsFromJsonDictionary(
        frame, reader_test::json(R"({"fileNameData":{"path":"cells.fnt","resourceType":1},"text":"A"})"));
    EXPECT_EQ(frame->getFntFile(), "");
    EXPECT_EQ(frame->getString(), "A");

    TextBMFont* unnamed = TextBMFont::create();
    // With no font named, joining the directory to an empty name would give the directory alone,
    // and that must not be set as a font.
    fontReader->setPropsFromJsonDictionary(unnamed, reader_test::json("{}"));
    EXPECT_EQ(unnamed->getFntFile(), "") << "the layout's directory is no font file";

    // The legacy record stores values as strings, so the type is "0" in quotes; the result must
    // match the JSON route, with the directory in front of the name.
    reader_test::LegacyOptions legacy(
        {object("fileNameData", {{"path", "cells.fnt"}, {"plist", ""}, {"type", "0"}}), {"text", "AA"}});
    TextBMFont* binary = TextBMFont::create();
    fontReader->setPropsFromBinary(binary, legacy.loader(), legacy.root());
    EXPECT_EQ(binary->getFntFile(), dir + "/cells.fnt");
    EXPECT_EQ(binary->getString(), "AA");
}

TEST_F(TextAtlasReaderTest, VerificationRejectsTruncatedTables) {
    // FlatBuffers fills its buffer from the back, so strings written before the table lie towards
    // the end. The long text makes sure that the cut half holds data the table refers to.
    const auto atlas = convert(atlasReader, R"(<ObjectData LabelText="a long enough string"/>)");
    const auto font = convert(fontReader, R"(<ObjectData LabelText="a long enough string"/>)");
    for (const auto* c : {&atlas, &font}) {
        // The two readers have different types, so both sides are cast to the shared protocol to
        // give the conditional one type.
        studio::NodeReaderProtocol* reader = c == &atlas ? static_cast<studio::NodeReaderProtocol*>(atlasReader)
                                                         : static_cast<studio::NodeReaderProtocol*>(fontReader);
        flatbuffers::Verifier whole(c->bytes.data(), c->bytes.size());
        EXPECT_TRUE(reader->verifyOptions(whole, c->table()));
        // The bytes stay whole in memory and only the length given to the verifier is halved, so
        // the table pointer remains valid while its contents count as out of range.
        flatbuffers::Verifier half(c->bytes.data(), c->bytes.size() / 2);
        EXPECT_FALSE(reader->verifyOptions(half, c->table()));
    }
}

} // namespace
