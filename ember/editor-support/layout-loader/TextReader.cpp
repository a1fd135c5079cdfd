/*
 * Fills Text widgets from a JSON dictionary, a binary node tree or a FlatBuffers table, and writes
 * that table from the editor's XML. WidgetReader handles the common widget properties, and this
 * code adds font, text, area, alignment and touch scaling. Outline, shadow and localization exist
 * only on the FlatBuffers path. There the order matters: the common properties also touch colour
 * and size, so the node's own colour is saved around that call and the size settings follow it.
 */
#include "ember/editor-support/layout-loader/TextReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "ember/editor-support/layout-loader/schema/TextOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/widgets/Text.h"

namespace studio {

using ember::ui::Text;
using ember::ui::Widget;

namespace {

// An existing file under the layout's directory, else the name as a system font. No
// name would give the directory itself, which is no font.
std::string fontPathOrName(const std::string& name) {
    if (name.empty()) return name;
    // No separator is added, so the directory has to end in one: "ui/" and "a.ttf" give
    // "ui/a.ttf".
    const std::string path = WidgetReader::getFilePath() + name;
    return ember::FileUtils::getInstance()->isFileExist(path) ? path : name;
}

// Overwrites the components named in the element's attributes and leaves the others as the caller
// passed them. An element with only R="200", read into opaque black, gives opaque dark red.
void readColor(const tinyxml2::XMLElement* element, LybColor& color) {
    uint8_t a = color.a(), r = color.r(), g = color.g(), b = color.b();
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        // The number is reduced to eight bits, so values outside 0 to 255 wrap round: "300"
        // becomes 44. Text without a number gives 0.
        const auto byte = static_cast<uint8_t>(std::atoi(attribute->Value()));
        if (key == "A")
            a = byte;
        else if (key == "R")
            r = byte;
        else if (key == "G")
            g = byte;
        else if (key == "B")
            b = byte;
    }
    // The components are gathered in locals and the colour is replaced as a whole, with alpha as
    // the first argument.
    color = LybColor(a, r, g, b);
}

} // namespace

TextReader::~TextReader() = default;

// Built on the first call and shared from then on. Null is returned if the allocation fails, and
// the next call makes a new attempt.
TextReader* TextReader::getInstance() {
    static TextReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TextReader();
    return s_instance;
}

// Returns the shared reader and not a fresh object, despite being a creation function.
ember::Ref* TextReader::createInstance() { return getInstance(); }

// The base class runs before the cast, so a widget that is not a Text gets the common properties
// and none of those below.
void TextReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* text = dynamic_cast<Text*>(widget);
    if (!text) return;
    auto* json = JsonDictionaryHelper::getInstance();

    text->setTouchScaleEnabled(json->getBooleanValue(options, "touchScaleEnable"));
    text->setString(json->getStringValue(options, "text", "Text Label"));
    text->setFontSize(static_cast<float>(json->getIntValue(options, "fontSize", 20)));
    text->setFontName(fontPathOrName(json->getStringValue(options, "fontName", "")));
    // The area needs both members; with only one of them the text keeps its present area.
    if (json->hasMember(options, "areaWidth") && json->hasMember(options, "areaHeight"))
        text->setTextAreaSize(
            ember::Size(json->getFloatValue(options, "areaWidth"), json->getFloatValue(options, "areaHeight")));
    // The stored number is cast straight to the enum, so it has to match the enum's values.
    // Without the member the present alignment stays.
    if (json->hasMember(options, "hAlignment"))
        text->setTextHorizontalAlignment(static_cast<ember::TextHAlignment>(json->getIntValue(options, "hAlignment")));
    if (json->hasMember(options, "vAlignment"))
        text->setTextVerticalAlignment(static_cast<ember::TextVAlignment>(json->getIntValue(options, "vAlignment")));

    setColorPropsFromJsonDictionary(widget, options);
}

// Applies each child to the text as it is read. The checks come before beginSetBasicProperties, so
// begin and end always run as a pair.
void TextReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* text = dynamic_cast<Text*>(widget);
    if (!text || !loader || !node) return;
    // The directory is fetched once, before the loop, and used for every font name in the node.
    const std::string directory = getFilePath();

    beginSetBasicProperties(widget);
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // Common and colour keys are consumed first; what remains is compared with the names that
        // belong to Text.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "touchScaleEnable") {
            text->setTouchScaleEnabled(valueToBool(value));
        } else if (key == "text") {
            text->setString(value);
        } else if (key == "fontSize") {
            text->setFontSize(static_cast<float>(valueToInt(value)));
        } else if (key == "fontName") {
            const std::string path = directory + value;
            // An empty name is tested first, because the path would then be the bare directory. A
            // name with no file behind it is passed on unchanged.
            text->setFontName(*value && ember::FileUtils::getInstance()->isFileExist(path) ? path : std::string(value));
        } else if (key == "areaWidth") {
            // Width and height are stored as separate children, so each keeps the other dimension.
            // From 0 x 0, a width of 200 gives 200 x 0, and a height of 50 then completes it to
            // 200 x 50.
            text->setTextAreaSize(ember::Size(valueToFloat(value), text->getTextAreaSize().height));
        } else if (key == "areaHeight") {
            text->setTextAreaSize(ember::Size(text->getTextAreaSize().width, valueToFloat(value)));
        } else if (key == "hAlignment") {
            text->setTextHorizontalAlignment(static_cast<ember::TextHAlignment>(valueToInt(value)));
        } else if (key == "vAlignment") {
            text->setTextVerticalAlignment(static_cast<ember::TextVAlignment>(valueToInt(value)));
        }
    }
    endSetBasicProperties(widget);
}

flatbuffers::Offset<flatbuffers::Table> TextReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // This table is completed first, since the text's table below can only point to a finished
    // one.
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // What the table receives when the XML lacks an attribute. The effect settings are written
    // even when outline or shadow is off; their flags are checked when the node is filled.
    std::string fontName, text = "Text Label", path, plist;
    int fontSize = 20, areaWidth = 0, areaHeight = 0, hAlignment = 0, vAlignment = 0, outlineSize = 1,
        shadowBlurRadius = 0;
    bool touchScaleEnabled = false, isCustomSize = false, outlineEnabled = false, shadowEnabled = false,
         isLocalized = false;
    float shadowOffsetX = 2.0f, shadowOffsetY = -2.0f;
    // Alpha comes first in LybColor, so both defaults are opaque black. readColor starts from
    // these values, and a colour element may therefore name only some components.
    LybColor outlineColor(255, 0, 0, 0), shadowColor(255, 0, 0, 0);

    // The order of the attributes does not matter, because each one only sets its own local.
    // Unknown names are skipped.
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (key == "TouchScaleChangeAble")
            touchScaleEnabled = isTrue(value);
        else if (key == "LabelText")
            text = value;
        else if (key == "IsLocalized")
            isLocalized = isTrue(value);
        else if (key == "FontSize")
            fontSize = std::atoi(value);
        else if (key == "FontName")
            fontName = value;
        else if (key == "AreaWidth")
            areaWidth = std::atoi(value);
        else if (key == "AreaHeight")
            areaHeight = std::atoi(value);
        else if (key == "HorizontalAlignmentType") {
            // The names are turned into the numbers that setPropsWithFlatBuffers later casts to
            // TextHAlignment, so the two must agree. An unknown name leaves the value as it was,
            // which is 0 by default.
            const std::string v = value;
            if (v == "HT_Left")
                hAlignment = 0;
            else if (v == "HT_Center")
                hAlignment = 1;
            else if (v == "HT_Right")
                hAlignment = 2;
        } else if (key == "VerticalAlignmentType") {
            // Same scheme as above for TextVAlignment: top is 0, center 1 and bottom 2.
            const std::string v = value;
            if (v == "VT_Top")
                vAlignment = 0;
            else if (v == "VT_Center")
                vAlignment = 1;
            else if (v == "VT_Bottom")
                vAlignment = 2;
        } else if (key == "IsCustomSize")
            isCustomSize = isTrue(value);
        else if (key == "OutlineEnabled")
            outlineEnabled = isTrue(value);
        else if (key == "OutlineSize")
            outlineSize = std::atoi(value);
        else if (key == "ShadowEnabled")
            shadowEnabled = isTrue(value);
        else if (key == "ShadowOffsetX")
            shadowOffsetX = static_cast<float>(std::atof(value));
        else if (key == "ShadowOffsetY")
            shadowOffsetY = static_cast<float>(std::atof(value));
        else if (key == "ShadowBlurRadius")
            shadowBlurRadius = std::atoi(value);
    }

    // Font and effect colours are child elements, not attributes. Elements with other names are
    // passed over here.
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "FontResource") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "Path")
                    path = attribute->Value();
                else if (key == "Plist")
                    plist = attribute->Value();
            }
        } else if (element == "OutlineColor") {
            readColor(child, outlineColor);
        } else if (element == "ShadowColor") {
            readColor(child, shadowColor);
        }
    }

    // FlatBuffers needs the strings finished before the table that refers to them is started.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto fontResource = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    auto fontNameOffset = builder->CreateString(fontName);
    auto textOffset = builder->CreateString(text);
    // The arguments follow the schema's field order, and many are plain numbers or flags that
    // would convert silently if swapped. The two colours are structs copied into the table during
    // the call, so pointers to locals are enough.
    auto options =
        CreateLybTextOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), fontResource,
                             fontNameOffset, fontSize, textOffset, areaWidth, areaHeight, hAlignment, vAlignment,
                             touchScaleEnabled, isCustomSize, outlineEnabled, &outlineColor, outlineSize, shadowEnabled,
                             &shadowColor, shadowOffsetX, shadowOffsetY, shadowBlurRadius, isLocalized);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Applies the text's own values, then the common properties, then colour and size, which must come
// after them. Nothing happens if the node is not a Text or the table is null.
void TextReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* textOptions) {
    auto* text = dynamic_cast<Text*>(node);
    auto* options = reinterpret_cast<const LybTextOptions*>(textOptions);
    if (!text || !options) return;

    text->setTouchScaleEnabled(options->touchScaleEnable());
    text->setFontSize(static_cast<float>(options->fontSize()));
    // An area of 0 x 0 counts as not given. One dimension is enough, so 200 x 0 is applied as it
    // stands.
    if (options->areaWidth() != 0 || options->areaHeight() != 0)
        text->setTextAreaSize(
            ember::Size(static_cast<float>(options->areaWidth()), static_cast<float>(options->areaHeight())));

    // The font file wins if it exists; otherwise the font name is used, even if it is empty. The
    // path is taken as stored, with no directory added.
    const std::string fontPath = options->fontResource() ? textOf(options->fontResource()->path()) : std::string();
    if (!fontPath.empty() && ember::FileUtils::getInstance()->isFileExist(fontPath))
        text->setFontName(fontPath);
    else
        text->setFontName(textOf(options->fontName()));

    text->setTextHorizontalAlignment(static_cast<ember::TextHAlignment>(options->hAlignment()));
    text->setTextVerticalAlignment(static_cast<ember::TextVAlignment>(options->vAlignment()));

    // This only switches the outline on; when the flag is off, an outline the text already has is
    // not removed. A flag without a colour has no effect either.
    if (options->outlineEnabled()) {
        // The table's colour starts with alpha, while Color4B ends with it, so the components are
        // passed by name. The default (255, 0, 0, 0) becomes (0, 0, 0, 255), opaque black.
        if (auto* color = options->outlineColor())
            text->enableOutline(ember::Color4B(color->r(), color->g(), color->b(), color->a()), options->outlineSize());
    }
    // Works like the outline: the flag and the colour must both be there, and nothing is switched
    // off.
    if (options->shadowEnabled()) {
        if (auto* color = options->shadowColor())
            text->enableShadow(ember::Color4B(color->r(), color->g(), color->b(), color->a()),
                               ember::Size(options->shadowOffsetX(), options->shadowOffsetY()),
                               options->shadowBlurRadius());
    }

    // For a localized text the stored string is what the localization manager looks up, and its
    // answer is shown.
    const std::string content = textOf(options->text());
    text->setString(options->isLocalized() ? getCurrentLocalizationManager()->getLocalizedString(content) : content);

    // The layout's colour is the letters' colour; the node keeps its own.
    const ember::Color3B nodeColor = text->getColor();
    // The node's colour has to be read before this call and restored after it, because the common
    // properties may set it from the same options.
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        text, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    text->setColor(nodeColor);
    // Goes to the text colour with its alpha. Without a colour in the options, the letters keep
    // the one they have.
    if (options->widgetOptions()) {
        if (auto* color = options->widgetOptions()->color())
            text->setTextColor(ember::Color4B(color->r(), color->g(), color->b(), color->a()));
    }

    text->setUnifySizeEnabled(false);
    // A custom size means the text must not adapt to its content, hence the negation. This follows
    // the common properties so that it has the last word.
    text->ignoreContentAdaptWithSize(!options->isCustomSize());
    // The layout's size matters only when adaptation is off. With isCustomSize false this block is
    // skipped and the size follows the content.
    if (!text->isIgnoreContentAdaptWithSize() && options->widgetOptions()) {
        if (auto* size = options->widgetOptions()->size())
            text->setContentSize(ember::Size(size->width(), size->height()));
    }
}

// Returns null only if the text cannot be created. With null options the node comes back with its
// creation defaults.
ember::Node* TextReader::createNodeWithFlatBuffers(const flatbuffers::Table* textOptions) {
    Text* text = Text::create();
    if (!text) return nullptr;
    setPropsWithFlatBuffers(text, textOptions);
    return text;
}

// The caller vouches that the table was written for a Text, as the cast does not check it. A null
// table passes.
bool TextReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybTextOptions*>(options));
}

} // namespace studio
