/*
 * Checks how one ButtonReader fills a Button from editor XML, from hand-built tables, from JSON
 * and from legacy binary data. The editor case travels the whole way, from XML through a layout
 * file to a loaded node, while the smaller cases call a single reader entry point and look at the
 * table or button it yields. Defaults depend on the source: a missing font size becomes 14 from
 * XML or JSON but 0 from a bare table. Images must be put in place with png() or addFrame() before
 * the reader runs, because table-driven images load only when found.
 */
#include "editor-support/layout-loader/ReaderFixture.h"
#include "ember/editor-support/layout-loader/ButtonReader.h"
#include "ember/editor-support/layout-loader/schema/WidgetOptions_generated.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"

namespace {

using ember::ui::Button;
using ember::ui::Widget;
using layout_test::Builder;
using reader_test::convert;
using reader_test::object;
using studio::ButtonReader;

class ButtonReaderTest : public reader_test::ReaderFixture {
protected:
    ButtonReader* reader = ButtonReader::getInstance();

    Button* fromTable(const flatbuffers::Table* table) {
        // The cast gives null both for a failed read and for a node of another type. ASSERT macros
        // cannot be used in a function that returns a value, so this only records the failure and
        // the caller must check for null before using the button.
        auto* button = dynamic_cast<Button*>(reader->createNodeWithFlatBuffers(table));
        EXPECT_NE(button, nullptr);
        return button;
    }
};

TEST_F(ButtonReaderTest, EditorButtonReachesTheButtonThroughALayoutFile) {
    png("up.png");
    // A fatal failure inside addFrame() would only leave that helper, so the macro is what stops
    // the test when the frame cannot be set up.
    ASSERT_NO_FATAL_FAILURE(addFrame("down.png"));
    const std::string xml = R"(<AbstractNodeData Name="play" ButtonText="Play" FontSize="20" FontName="Sans"
        DisplayState="False" Scale9Enable="True" Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3"
        Scale9Height="4" OutlineEnabled="True" OutlineSize="2" ShadowEnabled="True" ShadowOffsetX="3"
        ShadowOffsetY="-4" ShadowBlurRadius="1" CallBackType="Click" CallBackName="onPlay">
      <Size X="40" Y="30"/>
      <TextColor A="7" R="10" G="20" B="30"/>
      <NormalFileData Type="Normal" Path="up.png" Plist=""/>
      <PressedFileData Type="PlistSubImage" Path="down.png" Plist="sheet.plist"/>
      <OutlineColor A="255" R="1" G="2" B="3"/>
      <ShadowColor A="128" R="4" G="5" B="6"/>
    </AbstractNodeData>)";
    // Both class names must lead to the same reader, so the same XML has to give the same button
    // under each.
    for (const char* classname : {"Button", "TextButton"}) {
        SCOPED_TRACE(classname);
        auto* button = dynamic_cast<Button*>(load(reader_test::layoutFile(reader, classname, xml)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getName(), "play");
        EXPECT_EQ(button->getTitleText(), "Play");
        EXPECT_FLOAT_EQ(button->getTitleFontSize(), 20);
        EXPECT_EQ(button->getTitleColor(), ember::Color3B(10, 20, 30));
        EXPECT_TRUE(button->isScale9Enabled());
        // The rectangle is the two Scale9Origin values followed by Scale9Width and Scale9Height.
        EXPECT_TRUE(button->getCapInsetsNormalRenderer().equals(ember::Rect(1, 2, 3, 4)));
        EXPECT_TRUE(widget_test::sameSize(button->getContentSize(), ember::Size(40, 30)));
        // DisplayState="False" switches off two things on the widget, the bright look and the
        // enabled state.
        EXPECT_FALSE(button->isBright());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->isNormalTextureLoaded());
        EXPECT_EQ(button->getNormalTextureType(), Widget::TextureResType::LOCAL);
        EXPECT_TRUE(button->isPressedTextureLoaded());
        // The XML has no element for the disabled image, so that slot stays empty.
        EXPECT_FALSE(button->isDisabledTextureLoaded());
        ASSERT_NE(button->getTitleRenderer(), nullptr);
        EXPECT_FLOAT_EQ(button->getTitleRenderer()->getOutlineSize(), 2);
        EXPECT_FLOAT_EQ(button->getTitleRenderer()->getShadowOffset().width, 3);
        EXPECT_EQ(button->getCallbackName(), "onPlay");
    }
}

TEST_F(ButtonReaderTest, ConversionDefaultsAndExactTexts) {
    const auto plain = convert(reader, R"(<N><Size X="40" Y="30"/><TextColor A="7" R="1" G="2" B="3"/></N>)");
    const auto* options = plain.as<studio::LybButtonOptions>();
    EXPECT_EQ(options->fontSize(), 14);
    EXPECT_TRUE(options->displayState());
    EXPECT_EQ(options->outlineSize(), 1);
    EXPECT_FLOAT_EQ(options->shadowOffsetX(), 2);
    EXPECT_FLOAT_EQ(options->shadowOffsetY(), -2);
    // The XML names no outline colour, yet the converter writes one: opaque, with red at 0.
    ASSERT_NE(options->outlineColor(), nullptr);
    EXPECT_EQ(options->outlineColor()->a(), 255);
    EXPECT_EQ(options->outlineColor()->r(), 0);
    EXPECT_EQ(options->textColor()->a(), 255); // the editor's alpha is not taken
    EXPECT_EQ(options->textColor()->b(), 3);
    // The nine-slice size is read only with nine-slice on.
    EXPECT_FLOAT_EQ(options->scale9Size()->width(), 0);
    // Image and font tables are written even when the XML lacks their elements, and the missing
    // text becomes an empty string, not null.
    ASSERT_NE(options->normalData(), nullptr);
    ASSERT_NE(options->fontResource(), nullptr);
    EXPECT_EQ(options->text()->str(), "");

    // Only the exact spelling "True" counts as true. Lower-case "true" therefore reads as false,
    // although leaving the attribute out gives true, as the first conversion shows.
    const auto lower = convert(reader, R"(<N DisplayState="true" Scale9Enable="False"/>)");
    EXPECT_FALSE(lower.as<studio::LybButtonOptions>()->displayState());

    // The names "Normal" and "Default" give 0. The other spellings here give 1, including
    // lower-case "normal" and the empty string.
    const std::pair<const char*, int> types[] = {
        {"Normal", 0}, {"Default", 0}, {"normal", 1}, {"PlistSubImage", 1}, {"", 1}};
    for (const auto& t : types) EXPECT_EQ(ButtonReader::parseResourceType(t.first), t.second) << t.first;
}

TEST_F(ButtonReaderTest, ImagesLoadOnlyWhenFound) {
    ASSERT_NO_FATAL_FAILURE(addFrame("frame.png"));
    Builder b;
    // FlatBuffers does not allow a string or table to be created while another table is open, so
    // the resources and the common options are all finished before the options builder below is
    // started.
    auto resource = [&b](const char* path, int type) {
        return studio::CreateLybResourceData(b, b.CreateString(path), b.CreateString(""), type);
    };
    // Type 0 naming a frame: the normal image falls back to the frame, the pressed one does not.
    auto normal = resource("frame.png", 0);
    auto pressed = resource("frame.png", 0);
    auto disabled = resource("missing.png", 1);
    auto widgetOptions = layout_test::common(b, layout_test::named("b"));
    studio::LybButtonOptionsBuilder options(b);
    options.add_widgetOptions(widgetOptions);
    options.add_normalData(normal);
    options.add_pressedData(pressed);
    options.add_disabledData(disabled);
    options.add_outlineEnabled(true); // but no outline colour
    b.Finish(options.Finish());
    Button* button = fromTable(flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer()));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isNormalTextureLoaded());
    // The resource said type 0, but the button reports PLIST because the image really came from
    // the sprite frame.
    EXPECT_EQ(button->getNormalTextureType(), Widget::TextureResType::PLIST);
    EXPECT_FALSE(button->isPressedTextureLoaded());
    EXPECT_FALSE(button->isDisabledTextureLoaded());
    // A table without the font size gives 0, not the editor's 14; no text, no colour.
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 0);
    EXPECT_EQ(button->getTitleText(), "");
    // The table stores no display state, and the absent field reads as on.
    EXPECT_TRUE(button->isBright());
    ASSERT_NE(button->getTitleRenderer(), nullptr);
    // Enabling the outline is not enough: without a colour in the table no outline effect is
    // applied.
    EXPECT_NE(button->getTitleRenderer()->getLabelEffectType(), ember::LabelEffect::OUTLINE);
}

TEST_F(ButtonReaderTest, WrongTableIsRejected) {
    Builder b;
    auto text = b.CreateString("x");
    const auto start = b.StartTable();
    // A string offset is put in the slot where the schema expects a resource table, so the options
    // have a shape the loader must refuse.
    b.AddOffset(studio::LybButtonOptions::VT_NORMALDATA, text);
    const auto wrong = b.EndTable(start);
    // Capturing has to start before load(), since the error text is written during the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(layout_test::finish(b, layout_test::node(b, "Button", layout_test::Table(wrong)))), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed node option table"), std::string::npos);
}

TEST_F(ButtonReaderTest, JsonOptions) {
    // With nine-slice off, the cap insets and the 50 by 50 nine-slice size must be ignored, which
    // leaves zero insets and a 10 by 10 button. Only green is given for the text, so red and blue
    // fall back to 255 and the colour is (255, 0, 255).
    auto plain = reader_test::json(R"({"width":10,"height":10,"scale9Enable":false,"capInsetsX":3,
        "scale9Width":50,"scale9Height":50,"text":"Go","textColorG":0})");
    auto* button = Button::create();
    button->ignoreContentAdaptWithSize(false);
    reader->setPropsFromJsonDictionary(button, plain);
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 14);
    EXPECT_EQ(button->getTitleText(), "Go");
    EXPECT_EQ(button->getTitleColor(), ember::Color3B(255, 0, 255));
    EXPECT_TRUE(button->getCapInsetsNormalRenderer().equals(ember::Rect::ZERO));
    EXPECT_TRUE(widget_test::sameSize(button->getContentSize(), ember::Size(10, 10)));

    // Only one half of the nine-slice size is given. The lone width of 50 is not applied, and the
    // size stays at the plain 10 by 10.
    auto half = reader_test::json(R"({"width":10,"height":10,"scale9Enable":true,"scale9Width":50})");
    auto* nine = Button::create();
    reader->setPropsFromJsonDictionary(nine, half);
    EXPECT_TRUE(nine->isScale9Enabled());
    EXPECT_TRUE(widget_test::sameSize(nine->getContentSize(), ember::Size(10, 10)));
}

TEST_F(ButtonReaderTest, LegacyBinaryOptions) {
    // Legacy values are stored as text, so the reader has to turn "1" into a flag and "18" into a
    // number. Colour channels that are not listed stay at 255, which gives (9, 255, 255).
    reader_test::LegacyOptions legacy(
        {{"width", "10"},
         {"height", "12"},
         {"scale9Enable", "1"},
         {"text", "Hi"},
         {"textColorR", "9"},
         {"capInsetsX", "2"},
         {"fontSize", "18"},
         object("normalData", {{"path", "x"}, {"plistFile", ""}, {"resourceType", "0"}})});
    auto* button = Button::create();
    reader->setPropsFromBinary(button, legacy.loader(), legacy.root());
    EXPECT_TRUE(button->isScale9Enabled());
    EXPECT_EQ(button->getTitleText(), "Hi");
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 18);
    EXPECT_EQ(button->getTitleColor(), ember::Color3B(9, 255, 255));
    EXPECT_FALSE(button->isNormalTextureLoaded()); // a one-letter path is no path
    // Nine-slice without a nine-slice size applies (0, 0) as the size.
    EXPECT_TRUE(widget_test::sameSize(button->getContentSize(), ember::Size(0, 0)));
}

} // namespace
