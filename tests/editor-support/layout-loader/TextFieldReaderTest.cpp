/*
 * Feeds text field settings through TextFieldReader as editor XML, JSON and legacy key lists, and
 * compares what comes out with expected values. The XML route is tested at two depths: convert
 * stops at the flatbuffer table, while fromXml carries a whole layout file through to a widget.
 * JSON and legacy options are applied straight to a widget that the test creates itself. Language
 * data and the reader's file path live outside the fixture object, so TearDown resets both to keep
 * one test from affecting the next.
 */
#include <fstream>

#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "ember/editor-support/layout-loader/TextFieldReader.h"
#include "ember/editor-support/layout-loader/schema/Language_generated.h"
#include "ember/editor-support/layout-loader/schema/TextOptions_generated.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/TextField.h"

namespace {

using ember::Size;
using ember::ui::TextField;
using layout_test::Builder;
using reader_test::loadLanguage;
using reader_test::convert;
using studio::LybTextFieldOptions;
using studio::TextFieldReader;

class TextFieldReaderTest : public layout_test::LayoutFixture {
protected:
    // Both resets go through state shared by the whole process: without them the keys from a
    // language test would still translate in a later one. They run before the base class takes its
    // own setup down.
    void TearDown() override {
        studio::BinLocalizationManager::getInstance()->loadLanguageData(nullptr, 0);
        studio::WidgetReader::setFilePath("");
        LayoutFixture::TearDown();
    }

    // The cast gives null both when loading yields nothing and when the root is some other widget,
    // so callers assert on the result before using it.
    TextField* fromXml(const std::string& xml) {
        return dynamic_cast<TextField*>(load(reader_test::layoutFile(reader, "TextField", xml)));
    }

    TextFieldReader* reader = TextFieldReader::getInstance();
};

TEST_F(TextFieldReaderTest, EditorElementBecomesTheTable) {
    const auto converted = convert(reader, R"(<ObjectData PlaceHolderText="name?" LabelText="Bob" IsLocalized="True"
        FontSize="15" FontName="Serif" MaxLengthEnable="True" MaxLengthText="6" PasswordEnable="True"
        PasswordStyleText="#" IsCustomSize="True"><FontResource Type="Normal" Path="f.ttf" Plist="p"/></ObjectData>)");
    const auto* o = converted.as<LybTextFieldOptions>();
    EXPECT_EQ(o->placeHolder()->str(), "name?");
    EXPECT_EQ(o->text()->str(), "Bob");
    EXPECT_TRUE(o->isLocalized());
    EXPECT_EQ(o->fontSize(), 15);
    EXPECT_EQ(o->fontName()->str(), "Serif");
    EXPECT_TRUE(o->maxLengthEnable());
    EXPECT_EQ(o->maxLength(), 6);
    EXPECT_TRUE(o->passwordEnable());
    EXPECT_EQ(o->passwordStyleText()->str(), "#");
    EXPECT_TRUE(o->isCustomSize());
    EXPECT_EQ(o->fontResource()->path()->str(), "f.ttf");
    EXPECT_EQ(o->fontResource()->plistFile()->str(), "p");
    // The element has no area attribute, so the table reads back zero.
    EXPECT_EQ(o->areaWidth(), 0);

    // The lower-case "true" is deliberate: only "True" switches a flag on, so maxLengthEnable is
    // expected to be false below although the attribute is present.
    const auto empty = convert(reader, R"(<ObjectData MaxLengthEnable="true"/>)");
    const auto* e = empty.as<LybTextFieldOptions>();
    EXPECT_EQ(e->placeHolder()->str(), "Text Field");
    EXPECT_EQ(e->text()->str(), "");
    EXPECT_EQ(e->passwordStyleText()->str(), "*");
    EXPECT_EQ(e->fontSize(), 20);
    EXPECT_EQ(e->maxLength(), 10);
    EXPECT_FALSE(e->maxLengthEnable());
    // The font resource table is written even when the element has no FontResource child, so code
    // reading the table finds an object and not null.
    ASSERT_NE(e->fontResource(), nullptr);
}

TEST_F(TextFieldReaderTest, LayoutFileBuildsTheConfiguredField) {
    // The text has eight letters and the limit is four, so "abcdefgh" must end as "abcd". Both the
    // font name and the resource path point to nothing that exists, which exercises the fallback
    // to the name.
    TextField* field = fromXml(R"(<ObjectData Name="login" PlaceHolderText="name?" LabelText="abcdefgh"
        FontSize="15" FontName="NoSuchFont" MaxLengthEnable="True" MaxLengthText="4" PasswordEnable="True"
        PasswordStyleText="#"><Size X="90" Y="20"/><FontResource Path="missing.ttf"/></ObjectData>)");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getName(), "login");
    EXPECT_EQ(field->getPlaceHolder(), "name?");
    EXPECT_EQ(field->getString(), "abcd") << "the limit cuts the text set before it";
    EXPECT_EQ(field->getFontSize(), 15);
    EXPECT_EQ(field->getFontName(), "NoSuchFont") << "a missing font resource keeps the font name";
    EXPECT_TRUE(field->isMaxLengthEnabled());
    EXPECT_EQ(field->getMaxLength(), 4);
    EXPECT_TRUE(field->isPasswordEnabled());
    EXPECT_EQ(field->getPasswordStyleText(), "#");
    // The element gives a Size but no IsCustomSize, and the field still has to keep 90 x 20
    // instead of following its content.
    EXPECT_FALSE(field->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget_test::sameSize(field->getContentSize(), Size(90, 20)));
    auto* label = dynamic_cast<ember::Label*>(field->getVirtualRenderer());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isLineBreakWithoutSpace());
}

TEST_F(TextFieldReaderTest, ExistingFontResourceReplacesTheFontName) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the layout is loaded. Its content doesn't matter because only the chosen font name is
    // compared.
    std::ofstream(dir + "/face.ttf") << "not really a font";
    TextField* field =
        fromXml(R"(<ObjectData FontName="Serif"><FontResource Path=")" + dir + R"(/face.ttf"/></ObjectData>)");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getFontName(), dir + "/face.ttf");
}

TEST_F(TextFieldReaderTest, LocalizedTextKeepsOnlyItsFirstLine) {
    // A fatal failure inside a helper only returns from that helper; the wrapper also ends this
    // test, so the cases never run without their translations.
    ASSERT_NO_FATAL_FAILURE(loadLanguage({{"two", "first\nsecond"}, {"lead", "\nafter"}}));
    // The text is cut at the first newline: "first\nsecond" shows "first", and "\nafter" shows an
    // empty string because nothing precedes the break. An unknown key is shown as it is, and
    // without the localized flag "two" is plain text even though a translation exists.
    struct Case {
        const char* text;
        bool localized;
        const char* shown;
    } cases[] = {
        {"two", true, "first"},
        {"lead", true, ""},
        {"unknown", true, "unknown"},
        {"two", false, "two"},
    };
    for (const Case& c : cases) {
        TextField* field = fromXml(std::string("<ObjectData LabelText=\"") + c.text + "\" IsLocalized=\"" +
                                   (c.localized ? "True" : "False") + "\"/>");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getString(), c.shown) << c.text;
    }
}

TEST_F(TextFieldReaderTest, JsonOptionsWithTheirDefaults) {
    TextField* field = TextField::create();
    // Taken before the options are applied, since the JSON below has no placeHolder key and the
    // field must keep what it was created with.
    const std::string ownPlaceHolder = field->getPlaceHolder();
    reader->setPropsFromJsonDictionary(field, reader_test::json(R"({"maxLengthEnable":false,"maxLength":5})"));
    EXPECT_EQ(field->getString(), "Text Tield");
    EXPECT_EQ(field->getPlaceHolder(), ownPlaceHolder);
    EXPECT_EQ(field->getFontSize(), 20);
    EXPECT_FALSE(field->isMaxLengthEnabled());
    // A maxLength given while the limit is switched off isn't stored at all, so 5 must not appear
    // here.
    EXPECT_NE(field->getMaxLength(), 5);

    TextField* other = TextField::create();
    reader->setPropsFromJsonDictionary(other, reader_test::json(R"({"placeHolder":"type","text":"hello world",
        "maxLengthEnable":true,"passwordEnable":true,"touchSizeWidth":30,"touchSizeHeight":12})"));
    EXPECT_EQ(other->getPlaceHolder(), "type");
    // With the limit on but no maxLength key the default is 10, which drops the last of the eleven
    // characters in "hello world".
    EXPECT_EQ(other->getMaxLength(), 10);
    EXPECT_EQ(other->getString(), "hello worl");
    EXPECT_TRUE(other->isPasswordEnabled());
    EXPECT_EQ(other->getPasswordStyleText(), "*");
    EXPECT_TRUE(widget_test::sameSize(other->getTouchSize(), Size(30, 12)));
}

TEST_F(TextFieldReaderTest, LegacyKeysApplyAsTheyAreMet) {
    // The entries are applied in list order, so "somebody" is already set when the limit of 4
    // arrives and has to shorten it to "some".
    reader_test::LegacyOptions legacy({{"placeHolder", "who"},
                                       {"text", "somebody"},
                                       {"fontSize", "13"},
                                       {"touchSizeWidth", "44"},
                                       {"maxLengthEnable", "1"},
                                       {"maxLength", "4"},
                                       {"passwordEnable", "1"},
                                       {"passwordStyleText", "-"}});
    TextField* field = TextField::create();
    // Only touchSizeWidth is in the list, so the height of 9 set here must survive while the width
    // goes from 1 to 44.
    field->setTouchSize(Size(1, 9));
    reader->setPropsFromBinary(field, legacy.loader(), legacy.root());
    EXPECT_EQ(field->getPlaceHolder(), "who");
    EXPECT_EQ(field->getString(), "some");
    EXPECT_EQ(field->getFontSize(), 13);
    EXPECT_TRUE(widget_test::sameSize(field->getTouchSize(), Size(44, 9)));
    EXPECT_TRUE(field->isPasswordEnabled());
    EXPECT_EQ(field->getPasswordStyleText(), "-");
}

TEST_F(TextFieldReaderTest, VerificationRejectsATruncatedTable) {
    const auto good = convert(reader, R"(<ObjectData LabelText="a text long enough"/>)");
    flatbuffers::Verifier whole(good.bytes.data(), good.bytes.size());
    EXPECT_TRUE(reader->verifyOptions(whole, good.table()));
    // Same bytes and same table, but the verifier is told that only half of them exist, so
    // whatever lies beyond that point has to be refused.
    flatbuffers::Verifier half(good.bytes.data(), good.bytes.size() / 2);
    EXPECT_FALSE(reader->verifyOptions(half, good.table()));
}

} // namespace
