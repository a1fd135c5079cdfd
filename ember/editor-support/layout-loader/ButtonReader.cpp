/*
 * Fills buttons from three layout formats: a JSON dictionary, a binary node tree, and a
 * FlatBuffers table that is itself built here from XML. Each route leaves the common widget
 * properties to the base reader and adds the button's own: three state images, nine-slice settings
 * and the title. The XML route has two halves that must agree, since what
 * createOptionsWithFlatBuffers writes is what setPropsWithFlatBuffers later reads. Order matters
 * throughout, because sizes, insets and state are applied after the steps that could override them
 * or that they depend on.
 */
#include "ember/editor-support/layout-loader/ButtonReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "ember/editor-support/layout-loader/schema/WidgetOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"

namespace studio {

using ember::ui::Button;
using ember::ui::Widget;

namespace {

// Attributes may come in any order, and one that is absent leaves its field in data untouched, so
// the caller's initial value stands. An attribute with another name is ignored.
void readResource(const tinyxml2::XMLElement* element, ResourceData& data) {
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        if (key == "Path")
            data.path = attribute->Value();
        else if (key == "Plist")
            data.plist = attribute->Value();
        else if (key == "Type")
            data.type = ButtonReader::parseResourceType(attribute->Value());
    }
}

// Starts from the colour passed in, so missing channels keep the caller's default: R="10" read
// into (a 255, r 255, g 255, b 255) gives r 10 and the rest 255. Values are cut to eight bits, so
// 256 becomes 0, and text that is no number also gives 0.
void readColor(const tinyxml2::XMLElement* element, LybColor& color, bool withAlpha) {
    uint8_t a = color.a(), r = color.r(), g = color.g(), b = color.b();
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const auto byte = static_cast<uint8_t>(std::atoi(attribute->Value()));
        if (key == "A" && withAlpha)
            a = byte;
        else if (key == "R")
            r = byte;
        else if (key == "G")
            g = byte;
        else if (key == "B")
            b = byte;
    }
    // The LybColor constructor takes alpha first, unlike ember::Color4B, which is filled as r, g,
    // b, a further down.
    color = LybColor(a, r, g, b);
}

// Both strings are created as arguments, so they are complete before the resource table starts;
// FlatBuffers does not allow a string to be written while a table is open.
flatbuffers::Offset<LybResourceData> writeResource(flatbuffers::FlatBufferBuilder* builder, const ResourceData& data) {
    return CreateLybResourceData(*builder, builder->CreateString(data.path), builder->CreateString(data.plist),
                                 data.type);
}

// A normal image of type 0 that is no file may still name a loaded frame.
bool loadImage(const LybResourceData* data, bool fileMayBeFrame,
               const std::function<void(const std::string&, Widget::TextureResType)>& load) {
    // Calls load at most once and returns whether it did. When nothing matches, load is not called
    // and the button keeps the image it had for that state.
    if (!data) return false;
    const std::string path = textOf(data->path());
    // Looked up before the type is considered, as both cases use it. The empty path is excluded
    // first, so an unset image never reaches the cache.
    const bool isFrame = !path.empty() && ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path);
    switch (data->resourceType()) {
        case 0:
            // A file on disk wins over a frame of the same name. With path "a.png" and type 0, an
            // existing file loads as LOCAL; without the file, a cached frame "a.png" loads as
            // PLIST, but only if fileMayBeFrame is set.
            if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path)) {
                load(path, Widget::TextureResType::LOCAL);
                return true;
            }
            if (fileMayBeFrame && isFrame) {
                load(path, Widget::TextureResType::PLIST);
                return true;
            }
            return false;
        case 1:
            // A type 1 image has no fallback to a file: if the frame is not in the cache by now,
            // nothing is loaded.
            if (isFrame) load(path, Widget::TextureResType::PLIST);
            return isFrame;
        default:
            return false;
    }
}

} // namespace

// The instance is created on first use and then shared by later calls. A failed allocation gives
// null, and the next call tries again.
ButtonReader* ButtonReader::getInstance() {
    static ButtonReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) ButtonReader();
    return s_instance;
}

ember::Ref* ButtonReader::createInstance() { return getInstance(); }

// Every name other than these two, including an empty one, counts as type 1, an image taken from a
// sprite sheet. The result is the resourceType that loadImage switches on.
int ButtonReader::parseResourceType(const std::string& typeName) {
    return (typeName == "Normal" || typeName == "Default") ? 0 : 1;
}

void ButtonReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // The common properties are applied before the cast is checked, so a widget that is not a
    // button still receives them and only the button part is skipped.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* button = dynamic_cast<Button*>(widget);
    if (!button) return;
    auto* json = JsonDictionaryHelper::getInstance();

    const bool scale9 = json->getBooleanValue(options, "scale9Enable");
    button->setScale9Enabled(scale9);

    const char* keys[] = {"normalData", "pressedData", "disabledData"};
    // The index ties each key to its loader: 0 is normal, 1 pressed and 2 disabled. Reordering the
    // keys array without the branches below would swap the images.
    for (int i = 0; i < 3; ++i) {
        const rapidjson::Value& data = json->getSubDictionary(options, keys[i]);
        const int type = json->getIntValue(data, "resourceType");
        const std::string path = getResourcePath(data, "path", type);
        // The number in the file is used directly as the enum value, so the order of
        // TextureResType is part of the file format.
        const auto texType = static_cast<Widget::TextureResType>(type);
        if (i == 0)
            button->loadTextureNormal(path, texType);
        else if (i == 1)
            button->loadTexturePressed(path, texType);
        else
            button->loadTextureDisabled(path, texType);
    }

    // Insets and the nine-slice size are ignored unless scale9Enable is set. The size also needs
    // both members; with only scale9Width present, the content size stays as the base reader left
    // it.
    if (scale9) {
        button->setCapInsets(ember::Rect(
            json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
            json->getFloatValue(options, "capInsetsWidth"), json->getFloatValue(options, "capInsetsHeight")));
        if (json->hasMember(options, "scale9Width") && json->hasMember(options, "scale9Height"))
            button->setContentSize(
                ember::Size(json->getFloatValue(options, "scale9Width"), json->getFloatValue(options, "scale9Height")));
    }

    // A missing text leaves the title alone, whereas the colour, size and font name below are set
    // even when absent, using white, 14 and an empty name.
    if (const char* text = json->getStringValue(options, "text")) button->setTitleText(text);
    button->setTitleColor(ember::Color3B(static_cast<uint8_t>(json->getIntValue(options, "textColorR", 255)),
                                         static_cast<uint8_t>(json->getIntValue(options, "textColorG", 255)),
                                         static_cast<uint8_t>(json->getIntValue(options, "textColorB", 255))));
    button->setTitleFontSize(static_cast<float>(json->getIntValue(options, "fontSize", 14)));
    button->setTitleFontName(json->getStringValue(options, "fontName", ""));

    setColorPropsFromJsonDictionary(widget, options);
}

void ButtonReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* button = dynamic_cast<Button*>(widget);
    // Unlike the JSON route, this checks first, so a widget that is not a button gets no
    // properties at all, not even the common ones.
    if (!button || !loader || !node) return;
    WidgetReader::setPropsFromBinary(widget, loader, node);

    beginSetBasicProperties(widget);
    // Collected while looping and applied afterwards, because the keys may arrive in any order and
    // a rectangle, size or colour needs all its parts together.
    float capsX = 0, capsY = 0, capsWidth = 0, capsHeight = 0, scale9Width = 0, scale9Height = 0;
    int colorR = 255, colorG = 255, colorB = 255;

    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // Each helper returns true when it has consumed the key, so the chain below sees only keys
        // that neither the basic nor the colour handling claimed.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "scale9Enable") {
            button->setScale9Enabled(valueToBool(value));
        } else if (key == "normalData" || key == "pressedData" || key == "disabledData") {
            BinaryLayoutNode* entries = child->getChildren(loader);
            // The type is found by position, as the third entry of the image node. With fewer than
            // three entries it falls back to 0.
            const int type =
                (entries && child->getChildCount(loader) >= 3) ? valueToInt(entries[2].getValue(loader)) : 0;
            const std::string path = getResourcePath(loader, child, type);
            const auto texType = static_cast<Widget::TextureResType>(type);
            if (key == "normalData")
                button->loadTextureNormal(path, texType);
            else if (key == "pressedData")
                button->loadTexturePressed(path, texType);
            else
                button->loadTextureDisabled(path, texType);
        } else if (key == "text") {
            button->setTitleText(value);
        } else if (key == "capInsetsX") {
            capsX = valueToFloat(value);
        } else if (key == "capInsetsY") {
            capsY = valueToFloat(value);
        } else if (key == "capInsetsWidth") {
            capsWidth = valueToFloat(value);
        } else if (key == "capInsetsHeight") {
            capsHeight = valueToFloat(value);
        } else if (key == "scale9Width") {
            scale9Width = valueToFloat(value);
        } else if (key == "scale9Height") {
            scale9Height = valueToFloat(value);
        } else if (key == "textColorR") {
            colorR = valueToInt(value);
        } else if (key == "textColorG") {
            colorG = valueToInt(value);
        } else if (key == "textColorB") {
            colorB = valueToInt(value);
        } else if (key == "fontSize") {
            button->setTitleFontSize(valueToFloat(value));
        } else if (key == "fontName") {
            button->setTitleFontName(value);
        }
    }
    // Closes the bracket opened by beginSetBasicProperties; the size below is set after it so that
    // the nine-slice size has the last word over the basic one.
    endSetBasicProperties(widget);

    // Asks the button and not a local flag, since scale9Enable may come before or after the inset
    // keys. Without it the collected insets and size are dropped.
    if (button->isScale9Enabled()) {
        button->setCapInsets(ember::Rect(capsX, capsY, capsWidth, capsHeight));
        button->setContentSize(ember::Size(scale9Width, scale9Height));
    }
    // Applied even if no colour key was found, which gives white. Each channel is cut to eight
    // bits here, not while reading.
    button->setTitleColor(
        ember::Color3B(static_cast<uint8_t>(colorR), static_cast<uint8_t>(colorG), static_cast<uint8_t>(colorB)));
}

flatbuffers::Offset<flatbuffers::Table> ButtonReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Written first because the builder cannot nest tables; the button table at the end refers to
    // it by offset.
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string text, fontName;
    ResourceData normal, pressed, disabled, font;
    // The values from here on are what gets stored when the XML omits an attribute. The colours
    // are in a, r, g, b order, so outline and shadow default to opaque black.
    int fontSize = 14, outlineSize = 1, shadowBlurRadius = 0;
    LybColor textColor(255, 255, 255, 255), outlineColor(255, 0, 0, 0), shadowColor(255, 0, 0, 0);
    float capsX = 0, capsY = 0, capsWidth = 0, capsHeight = 0, scale9Width = 0, scale9Height = 0;
    float shadowOffsetX = 2, shadowOffsetY = -2;
    bool scale9Enabled = false, displayState = true, isLocalized = false, outlineEnabled = false, shadowEnabled = false;

    // The names mislead here: Scale9OriginX, Scale9OriginY, Scale9Width and Scale9Height describe
    // the cap insets rectangle. The nine-slice size is taken from the Size child element instead.
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (key == "Scale9Enable")
            scale9Enabled = isTrue(value);
        else if (key == "Scale9OriginX")
            capsX = asFloat(value);
        else if (key == "Scale9OriginY")
            capsY = asFloat(value);
        else if (key == "Scale9Width")
            capsWidth = asFloat(value);
        else if (key == "Scale9Height")
            capsHeight = asFloat(value);
        else if (key == "ButtonText")
            text = value;
        else if (key == "IsLocalized")
            isLocalized = isTrue(value);
        else if (key == "FontSize")
            fontSize = std::atoi(value);
        else if (key == "FontName")
            fontName = value;
        else if (key == "DisplayState")
            displayState = isTrue(value);
        else if (key == "OutlineEnabled")
            outlineEnabled = isTrue(value);
        else if (key == "OutlineSize")
            outlineSize = std::atoi(value);
        else if (key == "ShadowEnabled")
            shadowEnabled = isTrue(value);
        else if (key == "ShadowOffsetX")
            shadowOffsetX = asFloat(value);
        else if (key == "ShadowOffsetY")
            shadowOffsetY = asFloat(value);
        else if (key == "ShadowBlurRadius")
            shadowBlurRadius = std::atoi(value);
    }

    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "Size") {
            // Depends on the attribute loop having run already. With nine-slice off, the stored
            // scale9Size stays 0 by 0, and the reading side uses the size in the widget options
            // instead.
            if (!scale9Enabled) continue;
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (std::strcmp(attribute->Name(), "X") == 0)
                    scale9Width = asFloat(attribute->Value());
                else if (std::strcmp(attribute->Name(), "Y") == 0)
                    scale9Height = asFloat(attribute->Value());
            }
        } else if (element == "TextColor") {
            // Alpha is ignored for the title, so it stays 255; the outline and shadow colours do
            // take it from the file.
            readColor(child, textColor, false);
        } else if (element == "NormalFileData") {
            readResource(child, normal);
            // Must follow readResource, which fills in the type and plist passed here. The same
            // pair of steps is repeated for the other two images.
            recordSpriteSheet(builder, normal.type, normal.plist);
        } else if (element == "PressedFileData") {
            readResource(child, pressed);
            recordSpriteSheet(builder, pressed.type, pressed.plist);
        } else if (element == "DisabledFileData") {
            readResource(child, disabled);
            recordSpriteSheet(builder, disabled.type, disabled.plist);
        } else if (element == "FontResource") {
            readResource(child, font);
        } else if (element == "OutlineColor") {
            readColor(child, outlineColor, true);
        } else if (element == "ShadowColor") {
            readColor(child, shadowColor, true);
        }
    }

    // All strings and sub-tables are written before CreateLybButtonOptions opens its table. An
    // element that never appeared still gets a resource table, with the default values of
    // ResourceData.
    auto normalData = writeResource(builder, normal);
    auto pressedData = writeResource(builder, pressed);
    auto disabledData = writeResource(builder, disabled);
    auto fontResource = writeResource(builder, font);
    auto textOffset = builder->CreateString(text);
    auto fontNameOffset = builder->CreateString(fontName);
    // Structs are stored inline in the table, so they need no offset and can be passed as pointers
    // to locals, which only have to live until the call returns.
    const LybCapInsets capInsets(capsX, capsY, capsWidth, capsHeight);
    const LybFlatSize scale9Size(scale9Width, scale9Height);
    auto options = CreateLybButtonOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), normalData,
                                          pressedData, disabledData, fontResource, textOffset, fontNameOffset, fontSize,
                                          &textColor, &capInsets, &scale9Size, scale9Enabled, displayState,
                                          outlineEnabled, &outlineColor, outlineSize, shadowEnabled, &shadowColor,
                                          shadowOffsetX, shadowOffsetY, shadowBlurRadius, isLocalized);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ButtonReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* buttonOptions) {
    auto* button = dynamic_cast<Button*>(node);
    auto* options = reinterpret_cast<const LybButtonOptions*>(buttonOptions);
    // Without options the button is left exactly as it was created.
    if (!button || !options) return;

    const bool scale9 = options->scale9Enabled();
    button->setScale9Enabled(scale9);

    // Only the normal image may fall back from a missing file to a cached frame; the pressed and
    // disabled ones pass false and then stay unset.
    loadImage(options->normalData(), true, [button](const std::string& name, Widget::TextureResType type) {
        button->loadTextureNormal(name, type);
    });
    loadImage(options->pressedData(), false, [button](const std::string& name, Widget::TextureResType type) {
        button->loadTexturePressed(name, type);
    });
    loadImage(options->disabledData(), false, [button](const std::string& name, Widget::TextureResType type) {
        button->loadTextureDisabled(name, type);
    });

    const std::string text = textOf(options->text());
    // For a localized button the stored text is the key looked up in the current localization
    // manager, not the words to show.
    if (options->isLocalized())
        button->setTitleText(getCurrentLocalizationManager()->getLocalizedString(text));
    else
        button->setTitleText(text);

    if (auto* color = options->textColor()) button->setTitleColor(ember::Color3B(color->r(), color->g(), color->b()));
    button->setTitleFontSize(static_cast<float>(options->fontSize()));
    button->setTitleFontName(textOf(options->fontName()));

    // Comes after the plain font name so that an existing font file replaces it. If the path is
    // empty or the file is missing, the name set above remains.
    if (auto* font = options->fontResource()) {
        const std::string path = textOf(font->path());
        if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path)) button->setTitleFontName(path);
    }

    // One stored flag drives both the look and the ability to react: false gives a button that is
    // dimmed and disabled.
    const bool displayState = options->displayState();
    button->setBright(displayState);
    button->setEnabled(displayState);

    ember::Label* title = button->getTitleRenderer();
    // Effects need a title label, so both blocks are skipped when there is none. Each also needs
    // its colour struct, without which the enabled flag has no effect.
    if (title && options->outlineEnabled()) {
        if (auto* color = options->outlineColor())
            title->enableOutline(ember::Color4B(color->r(), color->g(), color->b(), color->a()),
                                 options->outlineSize());
    }
    if (title && options->shadowEnabled()) {
        if (auto* color = options->shadowColor())
            title->enableShadow(ember::Color4B(color->r(), color->g(), color->b(), color->a()),
                                ember::Size(options->shadowOffsetX(), options->shadowOffsetY()),
                                options->shadowBlurRadius());
    }

    // Applied after the button's own values but before the size, so that the sizing below can
    // replace what the widget options set.
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        button, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));

    // Nine-slice buttons use their own stored size, others the size in the widget options. For
    // example, a Size of 120 by 40 ends up in scale9Size only if Scale9Enable was true when the
    // table was written.
    if (scale9) {
        button->setUnifySizeEnabled(false);
        button->ignoreContentAdaptWithSize(false);
        if (auto* caps = options->capInsets())
            button->setCapInsets(ember::Rect(caps->x(), caps->y(), caps->width(), caps->height()));
        if (auto* size = options->scale9Size()) button->setContentSize(ember::Size(size->width(), size->height()));
    } else if (options->widgetOptions()) {
        if (auto* size = options->widgetOptions()->size())
            button->setContentSize(ember::Size(size->width(), size->height()));
    }
    // Repeated because the steps since the first call, the widget options among them, may touch
    // the button's look; the stored display state is to win.
    button->setBright(displayState);
}

// Returns null only when the button cannot be created. Null options still give a usable default
// button, since setPropsWithFlatBuffers returns early.
ember::Node* ButtonReader::createNodeWithFlatBuffers(const flatbuffers::Table* buttonOptions) {
    Button* button = Button::create();
    if (!button) return nullptr;
    setPropsWithFlatBuffers(button, buttonOptions);
    return button;
}

// Checks the table against the LybButtonOptions layout, and so has to name the same type that the
// two FlatBuffers methods above write and read.
bool ButtonReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybButtonOptions*>(options));
}

} // namespace studio
