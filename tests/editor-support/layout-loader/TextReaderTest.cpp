/*
 * Checks how TextReader turns layout data into a configured Text widget, from editor XML,
 * flatbuffer tables, JSON and legacy key lists. Tests built on convert look at the table that the
 * XML becomes, those using fromXml load a complete layout file, and fromTable skips the XML so
 * that a table can hold combinations chosen field by field. The remaining routes apply options
 * directly to a Text made by the test, sometimes with values preset to show what the reader leaves
 * alone. The language data and the layout directory are shared between tests and are put back in
 * TearDown.
 */
#include <fstream>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "ember/editor-support/layout-loader/TextReader.h"
#include "ember/editor-support/layout-loader/schema/Language_generated.h"
#include "ember/editor-support/layout-loader/schema/TextOptions_generated.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"

namespace {

using ember::Size;
using ember::ui::Text;
using layout_test::Builder;
using reader_test::loadLanguage;
using reader_test::convert;
using reader_test::Entry;
using studio::LybTextOptions;
using studio::TextReader;

class TextReaderTest : public layout_test::LayoutFixture {
protected:
    // Clears the translations and the layout directory that some tests install. A directory left
    // behind would change how font names are looked up in later tests.
    void TearDown() override {
        studio::BinLocalizationManager::getInstance()->loadLanguageData(nullptr, 0);
        studio::WidgetReader::setFilePath("");
        LayoutFixture::TearDown();
    }

    // Null means either that loading failed or that the root isn't a Text, which is why each
    // caller asserts before reading properties.
    Text* fromXml(const std::string& xml) {
        return dynamic_cast<Text*>(load(reader_test::layoutFile(reader, "Text", xml)));
    }

    // A table with the common options and the text fields the caller adds.
    template <class Fill>
    Text* fromTable(const layout_test::Common& c, Fill fill) {
        // Flatbuffers can't nest the building of one object inside another, so the common table
        // and the string are finished before the options builder opens its table. For the same
        // reason fill should add only plain values, not create strings or tables while the options
        // are open.
        Builder b;
        auto common = layout_test::common(b, c);
        auto text = b.CreateString("hello");
        studio::LybTextOptionsBuilder options(b);
        options.add_widgetOptions(common);
        options.add_text(text);
        fill(options);
        Text* widget = Text::create();
        b.Finish(options.Finish());
        // The buffer belongs to the local builder and is gone once this method returns, so tests
        // can inspect the widget but not the table.
        reader->setPropsWithFlatBuffers(widget, flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer()));
        return widget;
    }

    TextReader* reader = TextReader::getInstance();
};

TEST_F(TextReaderTest, EditorAttributesBecomeTableFields) {
    // Nearly every attribute differs from the value an empty element would give, so a field that
    // was skipped or mixed up with its neighbour shows up in the comparisons.
    const auto converted = convert(reader, R"(<ObjectData Name="t" TouchScaleChangeAble="True" LabelText="Go!"
        IsLocalized="True" FontSize="31" FontName="Serif" AreaWidth="120" AreaHeight="40"
        HorizontalAlignmentType="HT_Right" VerticalAlignmentType="VT_Center" IsCustomSize="True"
        OutlineEnabled="True" OutlineSize="3" ShadowEnabled="True" ShadowOffsetX="4.5" ShadowOffsetY="-6"
        ShadowBlurRadius="2">
      <FontResource Type="Normal" Path="fonts/a.ttf" Plist="x.plist"/>
      <OutlineColor A="200" R="10" G="20" B="300"/><ShadowColor R="7"/>
    </ObjectData>)");
    const auto* o = converted.as<LybTextOptions>();
    ASSERT_NE(o->widgetOptions(), nullptr);
    EXPECT_EQ(o->widgetOptions()->name()->str(), "t");
    EXPECT_TRUE(o->touchScaleEnable());
    EXPECT_EQ(o->text()->str(), "Go!");
    EXPECT_TRUE(o->isLocalized());
    EXPECT_EQ(o->fontSize(), 31);
    EXPECT_EQ(o->fontName()->str(), "Serif");
    EXPECT_EQ(o->areaWidth(), 120);
    EXPECT_EQ(o->areaHeight(), 40);
    // Alignments are stored as numbers counted from left or top: HT_Right becomes 2 and VT_Center
    // becomes 1.
    EXPECT_EQ(o->hAlignment(), 2);
    EXPECT_EQ(o->vAlignment(), 1);
    EXPECT_TRUE(o->isCustomSize());
    EXPECT_TRUE(o->outlineEnabled());
    EXPECT_EQ(o->outlineSize(), 3);
    EXPECT_TRUE(o->shadowEnabled());
    EXPECT_FLOAT_EQ(o->shadowOffsetX(), 4.5f);
    EXPECT_FLOAT_EQ(o->shadowOffsetY(), -6.f);
    EXPECT_EQ(o->shadowBlurRadius(), 2);
    EXPECT_EQ(o->fontResource()->path()->str(), "fonts/a.ttf");
    EXPECT_EQ(o->fontResource()->plistFile()->str(), "x.plist");
    EXPECT_EQ(o->fontResource()->resourceType(), 0);
    // Channels cut to 8 bits; a channel not given keeps opaque black.
    const studio::LybColor* outline = o->outlineColor();
    // B is 300 in the XML, which is 256 + 44, so the stored blue is 44 and not a value clamped to
    // 255.
    EXPECT_EQ((std::vector<int>{outline->a(), outline->r(), outline->g(), outline->b()}),
              (std::vector<int>{200, 10, 20, 300 & 0xff}));
    const studio::LybColor* shadow = o->shadowColor();
    EXPECT_EQ((std::vector<int>{shadow->a(), shadow->r(), shadow->g(), shadow->b()}), (std::vector<int>{255, 7, 0, 0}));
}

TEST_F(TextReaderTest, EditorValuesAreCaseSensitive) {
    // Values have to match exactly. "true" doesn't enable touch scaling, and "ht_center" leaves
    // the alignment at 0 while the correctly written VT_Bottom beside it gives 2.
    // HorizontalAlignmentType2 is a different attribute, so its HT_Right must not override the
    // HT_Center before it. An unknown word such as "bogus" also falls back to 0.
    struct Case {
        const char* attributes;
        bool touchScale;
        int hAlignment, vAlignment;
    } cases[] = {
        {"", false, 0, 0},
        {R"(TouchScaleChangeAble="true")", false, 0, 0},
        {R"(HorizontalAlignmentType="ht_center" VerticalAlignmentType="VT_Bottom")", false, 0, 2},
        {R"(HorizontalAlignmentType="HT_Center" HorizontalAlignmentType2="HT_Right")", false, 1, 0},
        {R"(VerticalAlignmentType="bogus")", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto converted = convert(reader, std::string("<ObjectData ") + c.attributes + "/>");
        const auto* o = converted.as<LybTextOptions>();
        EXPECT_EQ(o->touchScaleEnable(), c.touchScale) << c.attributes;
        EXPECT_EQ(o->hAlignment(), c.hAlignment) << c.attributes;
        EXPECT_EQ(o->vAlignment(), c.vAlignment) << c.attributes;
    }
}

TEST_F(TextReaderTest, EmptyElementWritesTheStartValues) {
    // With no attributes, the table shows what the converter starts from; these values reach a
    // widget whenever the editor leaves an attribute out.
    const auto converted = convert(reader, "<ObjectData/>");
    const auto* o = converted.as<LybTextOptions>();
    EXPECT_EQ(o->text()->str(), "Text Label");
    EXPECT_EQ(o->fontSize(), 20);
    EXPECT_EQ(o->fontName()->str(), "");
    // The nested objects are asserted and not merely expected, because the lines after them
    // dereference the pointers.
    ASSERT_NE(o->fontResource(), nullptr);
    EXPECT_EQ(o->fontResource()->path()->str(), "");
    EXPECT_EQ(o->outlineSize(), 1);
    EXPECT_FLOAT_EQ(o->shadowOffsetX(), 2.f);
    EXPECT_FLOAT_EQ(o->shadowOffsetY(), -2.f);
    ASSERT_NE(o->outlineColor(), nullptr);
    ASSERT_NE(o->shadowColor(), nullptr);
    EXPECT_EQ(o->outlineColor()->a(), 255);
    EXPECT_FALSE(o->isLocalized());
}

TEST_F(TextReaderTest, LayoutFileBuildsTheConfiguredText) {
    // Takes the values through the whole chain, from XML to table to widget, so the alignment
    // words must come out as the matching enum values and not just as numbers.
    Text* text = fromXml(R"(<ObjectData Name="title" LabelText="Hello" FontSize="18" FontName="NoSuchFont"
        AreaWidth="50" AreaHeight="30" HorizontalAlignmentType="HT_Center" VerticalAlignmentType="VT_Bottom"
        TouchScaleChangeAble="True" OutlineEnabled="True" OutlineSize="2" ShadowEnabled="True"
        ShadowOffsetX="3" ShadowOffsetY="-4" ShadowBlurRadius="1">
      <OutlineColor A="255" R="0" G="0" B="255"/><ShadowColor A="128" R="1" G="2" B="3"/>
    </ObjectData>)");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getName(), "title");
    EXPECT_EQ(text->getString(), "Hello");
    EXPECT_FLOAT_EQ(text->getFontSize(), 18.f);
    EXPECT_EQ(text->getFontName(), "NoSuchFont"); // no such file: a system font name
    EXPECT_EQ(text->getType(), Text::Type::SYSTEM);
    EXPECT_TRUE(widget_test::sameSize(text->getTextAreaSize(), Size(50, 30)));
    EXPECT_EQ(text->getTextHorizontalAlignment(), ember::TextHAlignment::CENTER);
    EXPECT_EQ(text->getTextVerticalAlignment(), ember::TextVAlignment::BOTTOM);
    EXPECT_TRUE(text->isTouchScaleChangeEnabled());
    // Outline and shadow are both switched on. The effect type reports the outline, while the
    // shadow has a flag of its own, so one doesn't hide the other.
    EXPECT_EQ(text->getLabelEffectType(), ember::LabelEffect::OUTLINE);
    EXPECT_EQ(text->getOutlineSize(), 2);
    EXPECT_TRUE(text->isShadowEnabled());
    EXPECT_TRUE(widget_test::sameSize(text->getShadowOffset(), Size(3, -4)));
}

TEST_F(TextReaderTest, ExistingFontResourceWinsOverTheFontName) {
    // Closed at the end of the statement, so the file is on disk when the reader looks for it. It
    // only has to exist; the name is compared, not the glyphs.
    std::ofstream(dir + "/face.ttf") << "not really a font";
    // The resource is used only if its file exists. A path to a missing file and an empty path
    // both fall back to the FontName attribute, "Serif".
    struct Case {
        std::string resource;
        std::string expected;
    } cases[] = {
        {dir + "/face.ttf", dir + "/face.ttf"},
        {dir + "/missing.ttf", "Serif"},
        {"", "Serif"},
    };
    for (const Case& c : cases) {
        Text* text =
            fromXml(R"(<ObjectData FontName="Serif"><FontResource Path=")" + c.resource + R"("/></ObjectData>)");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getFontName(), c.expected) << c.resource;
    }
}

TEST_F(TextReaderTest, CommonColourPaintsTheLettersNotTheNode) {
    // The common options carry an opaque red. It must arrive as the label's text colour while the
    // node's own colour stays white; colouring the node as well would tint the letters a second
    // time.
    layout_test::Common c;
    c.color = studio::LybColor(255, 255, 0, 0);
    Text* text = fromTable(c, [](studio::LybTextOptionsBuilder&) {});
    EXPECT_EQ(text->getColor(), ember::Color3B(255, 255, 255));
    EXPECT_EQ(text->getLabelRenderer()->getTextColor(), ember::Color4B(255, 0, 0, 255));
}

TEST_F(TextReaderTest, AreaIsSetUnlessBothSidesAreZero) {
    // Each widget starts with an area of 11 x 12. A table with 0 x 0 leaves that untouched, but
    // one non-zero side is enough for both to be applied, so 0 x 30 replaces the width with 0 as
    // well.
    struct Case {
        int width, height;
        Size expected;
    } cases[] = {{0, 0, Size(11, 12)}, {0, 30, Size(0, 30)}, {40, 0, Size(40, 0)}};
    for (const Case& c : cases) {
        // Built here and not with fromTable, because that helper creates its own widget and leaves
        // no chance to preset the area. The table also has no common options and no text, which
        // the reader has to accept.
        Builder b;
        studio::LybTextOptionsBuilder options(b);
        options.add_areaWidth(c.width);
        options.add_areaHeight(c.height);
        b.Finish(options.Finish());
        Text* text = Text::create();
        text->setTextAreaSize(Size(11, 12));
        reader->setPropsWithFlatBuffers(text, flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer()));
        EXPECT_TRUE(widget_test::sameSize(text->getTextAreaSize(), c.expected)) << c.width << " x " << c.height;
    }
}

TEST_F(TextReaderTest, AnAreaNoTextureCanHoldDrawsNothingAndSaysSo) {
    // 50 x 268,435,488 at size 18 once asked for a canvas of 50 GB.
    testing::internal::CaptureStderr();
    Text* text = fromTable(layout_test::Common(), [](studio::LybTextOptionsBuilder& o) {
        o.add_areaWidth(50);
        o.add_areaHeight(268435488);
        o.add_fontSize(18);
    });
    // The size is thrown away; the call makes the label lay out its text. It has to stand between
    // the start of the capture and the reading of it, or the message would be missing from the
    // log.
    text->getLabelRenderer()->getContentSize();
    const std::string log = testing::internal::GetCapturedStderr();
    // The height appears in the stream's default form with six significant digits, so 268435488 is
    // searched for as 2.68435e+08.
    EXPECT_NE(log.find("Device: text area 50 x 2.68435e+08"), std::string::npos) << log;
    // Refusing to draw must not lose the string, which the widget still reports.
    EXPECT_EQ(text->getString(), "hello");
}

TEST_F(TextReaderTest, EffectWithoutItsColourIsNotEnabled) {
    // Both flags are on but neither colour is in the table. The reader needs the flag and the
    // colour together, so the label stays without effects and the rest of the options still apply.
    Text* text = fromTable(layout_test::Common(), [](studio::LybTextOptionsBuilder& o) {
        o.add_outlineEnabled(true);
        o.add_shadowEnabled(true);
    });
    EXPECT_EQ(text->getLabelEffectType(), ember::LabelEffect::NORMAL);
    EXPECT_FALSE(text->isShadowEnabled());
    EXPECT_EQ(text->getString(), "hello");
}

TEST_F(TextReaderTest, CustomSizeDecidesWhetherTheTextFollowsItsLabel) {
    layout_test::Common c;
    // The same 300 x 7 goes into both tables, so the custom size flag alone accounts for the
    // different results.
    c.size = studio::LybFlatSize(300, 7);
    Text* fixed = fromTable(c, [](studio::LybTextOptionsBuilder& o) { o.add_isCustomSize(true); });
    EXPECT_FALSE(fixed->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget_test::sameSize(fixed->getContentSize(), Size(300, 7)));

    // Without the flag the stored size is overridden: the widget takes the size of its label,
    // whatever the text "hello" measures.
    Text* following = fromTable(c, [](studio::LybTextOptionsBuilder&) {});
    EXPECT_TRUE(following->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget_test::sameSize(following->getContentSize(), following->getLabelRenderer()->getContentSize()));
}

TEST_F(TextReaderTest, LocalizedTextShowsTheTranslationOrTheKey) {
    // Stops the test if the language data can't be loaded; otherwise the cases would fail for a
    // reason that has nothing to do with the reader.
    ASSERT_NO_FATAL_FAILURE(loadLanguage({{"hello", "Bonjour"}}));
    // The key "hello" has a translation, yet it is used only when IsLocalized is "True". A key
    // without a translation is shown itself, so the text is never left blank.
    struct Case {
        const char* xml;
        const char* shown;
    } cases[] = {
        {R"(<ObjectData LabelText="hello" IsLocalized="True"/>)", "Bonjour"},
        {R"(<ObjectData LabelText="hello"/>)", "hello"},
        {R"(<ObjectData LabelText="unknown.key" IsLocalized="True"/>)", "unknown.key"},
    };
    for (const Case& c : cases) {
        Text* text = fromXml(c.xml);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getString(), c.shown) << c.xml;
    }
}

TEST_F(TextReaderTest, JsonOptionsWithTheirDefaults) {
    // Missing keys take defaults: "Text Label", size 20, left aligned. The area needs both of its
    // keys, so areaWidth alone leaves 0 x 0, unlike the table route, where a single non-zero side
    // is enough.
    struct Case {
        const char* json;
        const char* text;
        float fontSize;
        Size area;
        ember::TextHAlignment h;
    } cases[] = {
        {"{}", "Text Label", 20, Size(0, 0), ember::TextHAlignment::LEFT},
        {R"({"text":"hi","fontSize":12,"areaWidth":30,"areaHeight":40,"hAlignment":2})", "hi", 12, Size(30, 40),
         ember::TextHAlignment::RIGHT},
        {R"({"areaWidth":30})", "Text Label", 20, Size(0, 0), ember::TextHAlignment::LEFT},
    };
    for (const Case& c : cases) {
        Text* text = Text::create();
        reader->setPropsFromJsonDictionary(text, reader_test::json(c.json));
        EXPECT_EQ(text->getString(), c.text) << c.json;
        EXPECT_FLOAT_EQ(text->getFontSize(), c.fontSize) << c.json;
        EXPECT_TRUE(widget_test::sameSize(text->getTextAreaSize(), c.area)) << c.json;
        EXPECT_EQ(text->getTextHorizontalAlignment(), c.h) << c.json;
    }
}

TEST_F(TextReaderTest, JsonAndLegacyFontNamesAreLookedUpInTheLayoutDirectory) {
    std::ofstream(dir + "/face.ttf") << "not really a font";
    // The slash at the end matters, as the expected name is the directory followed directly by
    // "face.ttf".
    studio::WidgetReader::setFilePath(dir + "/");
    Text* json = Text::create();
    reader->setPropsFromJsonDictionary(json, reader_test::json(R"({"fontName":"face.ttf"})"));
    EXPECT_EQ(json->getFontName(), dir + "/face.ttf");
    // With no fontName, the directory joined to an empty name is a path that exists, so a bare
    // existence check would take the directory for a font file. The widget has to remain a system
    // font with an empty name.
    Text* unnamed = Text::create();
    reader->setPropsFromJsonDictionary(unnamed, reader_test::json("{}"));
    EXPECT_EQ(unnamed->getType(), Text::Type::SYSTEM) << "the directory itself is no font";
    EXPECT_EQ(unnamed->getFontName(), "");

    // No file called "Serif" is in the directory, so the legacy route must keep the plain name and
    // not the joined path.
    reader_test::LegacyOptions legacy(std::vector<Entry>{{"fontName", "Serif", {}}});
    Text* binary = Text::create();
    reader->setPropsFromBinary(binary, legacy.loader(), legacy.root());
    EXPECT_EQ(binary->getFontName(), "Serif");
}

TEST_F(TextReaderTest, LegacyKeysApplyAsTheyAreMet) {
    // Values arrive as strings and are converted one key at a time. Keys that describe half of a
    // pair, such as areaWidth without areaHeight, change only their own half.
    reader_test::LegacyOptions legacy({{"text", "old"},
                                       {"fontSize", "17"},
                                       {"touchScaleEnable", "1"},
                                       {"areaWidth", "120"},
                                       {"vAlignment", "1"},
                                       {"colorR", "10"},
                                       {"ignoreSize", "0"},
                                       {"width", "80"},
                                       {"height", "20"}});
    Text* text = Text::create();
    // The height of 9 has no key in the list and must survive, while the width goes from 5 to 120.
    text->setTextAreaSize(Size(5, 9));
    reader->setPropsFromBinary(text, legacy.loader(), legacy.root());
    EXPECT_EQ(text->getString(), "old");
    EXPECT_FLOAT_EQ(text->getFontSize(), 17.f);
    EXPECT_TRUE(text->isTouchScaleChangeEnabled());
    EXPECT_TRUE(widget_test::sameSize(text->getTextAreaSize(), Size(120, 9)));
    EXPECT_EQ(text->getTextVerticalAlignment(), ember::TextVAlignment::CENTER);
    // Only red was given, so green and blue stay at 255. This colour goes to the node, whereas the
    // table route puts the common colour on the letters.
    EXPECT_EQ(text->getColor(), ember::Color3B(10, 255, 255));
    // An ignoreSize of 0 stops the widget from following its label, so the width and height keys
    // decide the size.
    EXPECT_TRUE(widget_test::sameSize(text->getContentSize(), Size(80, 20)));
}

TEST_F(TextReaderTest, VerificationRejectsWrongAndTruncatedTables) {
    const auto good = convert(reader, R"(<ObjectData LabelText="long enough to matter"/>)");
    {
        // The intact buffer is checked first, so that the rejections below can't come from a
        // verifier that refuses everything.
        flatbuffers::Verifier verifier(good.bytes.data(), good.bytes.size());
        EXPECT_TRUE(reader->verifyOptions(verifier, good.table()));
    }
    {
        // The strings and the common table sit at the end of the buffer.
        flatbuffers::Verifier verifier(good.bytes.data(), good.bytes.size() / 2);
        EXPECT_FALSE(reader->verifyOptions(verifier, good.table()));
    }
    {
        // A scalar where the text's offset belongs points outside the buffer.
        Builder b;
        // The table is put together by hand, because the generated builder accepts only a real
        // string offset for the text.
        const auto start = b.StartTable();
        // Offsets are relative to where they are stored, so a value this large lands far past the
        // end of the small buffer. It differs from the default of 0, so the builder does write the
        // field instead of leaving it out.
        b.AddElement<int32_t>(LybTextOptions::VT_TEXT, 0x7ffffff0, 0);
        b.Finish(flatbuffers::Offset<flatbuffers::Table>(b.EndTable(start)));
        flatbuffers::Verifier verifier(b.GetBufferPointer(), b.GetSize());
        EXPECT_FALSE(reader->verifyOptions(verifier, flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer())));
    }
}

TEST_F(TextReaderTest, LayoutLoaderFindsTheReaderByName) {
    // Comparing with the fixture's pointer shows that the factory hands out the shared instance; a
    // newly created reader would have another address, and an unregistered name would not match
    // either.
    EXPECT_EQ(dynamic_cast<TextReader*>(ember::ObjectFactory::getInstance()->createObject("TextReader")), reader);
}

} // namespace
