/*
 * Fills TextField widgets from a JSON dictionary, a binary node tree or a FlatBuffers table, and
 * writes that table from the editor's XML. WidgetReader takes care of the common widget
 * properties, and this code adds text, placeholder, font, length limit and password display. The
 * formats differ in detail: JSON looks for the font under the layout's directory, binary uses the
 * name as it stands, and FlatBuffers prefers a separate font resource. The FlatBuffers path also
 * fixes the field's size to the one in the layout, which has to happen after the common
 * properties.
 */
#include "ember/editor-support/layout-loader/TextFieldReader.h"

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
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/TextField.h"

namespace studio {

using ember::ui::TextField;
using ember::ui::Widget;

TextFieldReader::~TextFieldReader() = default;

// The single reader is created when first asked for. If memory runs out the caller gets null, and
// a later call tries again.
TextFieldReader* TextFieldReader::getInstance() {
    static TextFieldReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TextFieldReader();
    return s_instance;
}

// Gives out the shared reader, so the caller does not receive an instance of its own.
ember::Ref* TextFieldReader::createInstance() { return getInstance(); }

// A widget of another class gets the common properties from the base call and is then left alone.
void TextFieldReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* field = dynamic_cast<TextField*>(widget);
    if (!field) return;
    auto* json = JsonDictionaryHelper::getInstance();

    // Without this member the field keeps the placeholder it already has, unlike the text below,
    // which is always set.
    if (json->hasMember(options, "placeHolder"))
        field->setPlaceHolder(json->getStringValue(options, "placeHolder", "input words here"));
    field->setString(json->getStringValue(options, "text", "Text Tield"));
    field->setFontSize(json->getIntValue(options, "fontSize", 20));
    const std::string fontName = json->getStringValue(options, "fontName", "");
    // No name would give the layout's directory itself, which is no font.
    const std::string fontPath = getFilePath() + fontName;
    // An existing file under the layout's directory is used by its full path. In all other cases
    // the bare name is passed on, even when it is empty.
    field->setFontName(!fontName.empty() && ember::FileUtils::getInstance()->isFileExist(fontPath) ? fontPath
                                                                                                   : fontName);
    // The touch size is changed only when both dimensions are given, so one alone has no effect
    // here.
    if (json->hasMember(options, "touchSizeWidth") && json->hasMember(options, "touchSizeHeight"))
        field->setTouchSize(ember::Size(json->getFloatValue(options, "touchSizeWidth"),
                                        json->getFloatValue(options, "touchSizeHeight")));

    // The flag is always written, but the limit is read only when the flag is on; otherwise the
    // field's stored limit stays untouched. The password flag and its mask text below work the
    // same way.
    const bool maxLengthEnabled = json->getBooleanValue(options, "maxLengthEnable");
    field->setMaxLengthEnabled(maxLengthEnabled);
    if (maxLengthEnabled) field->setMaxLength(json->getIntValue(options, "maxLength", 10));
    const bool passwordEnabled = json->getBooleanValue(options, "passwordEnable");
    field->setPasswordEnabled(passwordEnabled);
    if (passwordEnabled) field->setPasswordStyleText(json->getStringValue(options, "passwordStyleText", "*"));

    setColorPropsFromJsonDictionary(widget, options);
}

// Applies each child directly to the field in the order it is stored. All pointers are checked
// before beginSetBasicProperties, so that call is always matched by the one at the end.
void TextFieldReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* field = dynamic_cast<TextField*>(widget);
    if (!field || !loader || !node) return;

    beginSetBasicProperties(widget);
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // The common and colour handlers see each key first, and a key they accept is not compared
        // with the names below.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        // Width and height of the touch size arrive as separate children, so each one keeps the
        // other dimension as it is. Starting from 100 x 50, a width of 120 gives 120 x 50, and a
        // height of 40 then gives 120 x 40; the reverse order ends the same. Unlike in the JSON
        // path, the length limit and the mask text are applied whether or not their flags are on.
        if (key == "placeHolder")
            field->setPlaceHolder(value);
        else if (key == "text")
            field->setString(value);
        else if (key == "fontSize")
            field->setFontSize(valueToInt(value));
        else if (key == "fontName")
            field->setFontName(value);
        else if (key == "touchSizeWidth")
            field->setTouchSize(ember::Size(valueToFloat(value), field->getTouchSize().height));
        else if (key == "touchSizeHeight")
            field->setTouchSize(ember::Size(field->getTouchSize().width, valueToFloat(value)));
        else if (key == "maxLengthEnable")
            field->setMaxLengthEnabled(valueToBool(value));
        else if (key == "maxLength")
            field->setMaxLength(valueToInt(value));
        else if (key == "passwordEnable")
            field->setPasswordEnabled(valueToBool(value));
        else if (key == "passwordStyleText")
            field->setPasswordStyleText(value);
    }
    endSetBasicProperties(widget);
}

flatbuffers::Offset<flatbuffers::Table> TextFieldReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Written before anything else, since the field's table stores an offset to this finished
    // table.
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // Defaults for attributes missing from the XML. The length limit and the mask text are written
    // even when their flags are false, and the flags decide at load time whether they are used.
    std::string path, plist, fontName, text, placeHolder = "Text Field", passwordStyleText = "*";
    int fontSize = 20, maxLength = 10;
    bool maxLengthEnabled = false, passwordEnabled = false, isCustomSize = false, isLocalized = false;

    // Attributes may come in any order, and unknown names are ignored. Numbers go through atoi, so
    // text without leading digits gives 0 and not the default.
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (key == "PlaceHolderText")
            placeHolder = value;
        else if (key == "LabelText")
            text = value;
        else if (key == "IsLocalized")
            isLocalized = isTrue(value);
        else if (key == "FontSize")
            fontSize = std::atoi(value);
        else if (key == "FontName")
            fontName = value;
        else if (key == "MaxLengthEnable")
            maxLengthEnabled = isTrue(value);
        else if (key == "MaxLengthText")
            maxLength = std::atoi(value);
        else if (key == "PasswordEnable")
            passwordEnabled = isTrue(value);
        else if (key == "PasswordStyleText")
            passwordStyleText = value;
        else if (key == "IsCustomSize")
            isCustomSize = isTrue(value);
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Only the font element is read; if there are several, the last value of each attribute
        // wins.
        if (std::strcmp(child->Name(), "FontResource") != 0) continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                path = attribute->Value();
            else if (key == "Plist")
                plist = attribute->Value();
        }
    }

    // Every string is stored first, because a table under construction can only be given offsets
    // to objects already in the buffer.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto fontResource = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    auto fontNameOffset = builder->CreateString(fontName);
    auto textOffset = builder->CreateString(text);
    auto placeHolderOffset = builder->CreateString(placeHolder);
    auto passwordOffset = builder->CreateString(passwordStyleText);
    // The arguments are positional and have to follow the schema's field order. Numbers and flags
    // convert into each other silently, so a swapped pair would still compile.
    auto options =
        CreateLybTextFieldOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), fontResource,
                                  fontNameOffset, fontSize, textOffset, placeHolderOffset, passwordEnabled,
                                  passwordOffset, maxLengthEnabled, maxLength, 0, 0, isCustomSize, isLocalized);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Applies the field's own values first, then the common properties, then the size settings that
// must have the last word. A node of another class or a null table is left without changes.
void TextFieldReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* textFieldOptions) {
    auto* field = dynamic_cast<TextField*>(node);
    auto* options = reinterpret_cast<const LybTextFieldOptions*>(textFieldOptions);
    if (!field || !options) return;

    field->setPlaceHolder(textOf(options->placeHolder()));
    const std::string text = textOf(options->text());
    if (options->isLocalized()) {
        // A field shows one line: a translation is cut at its first line feed.
        std::string localized = getCurrentLocalizationManager()->getLocalizedString(text);
        // Only a translated text is cut: "Name\nSurname" becomes "Name", and one starting with a
        // line feed becomes empty. A text without a line feed stays whole.
        const size_t lineFeed = localized.find('\n');
        if (lineFeed != std::string::npos) localized.erase(lineFeed);
        field->setString(localized);
    } else {
        field->setString(text);
    }
    field->setFontSize(options->fontSize());
    // The plain name is set first as a fallback; the font resource below replaces it only if its
    // file exists.
    field->setFontName(textOf(options->fontName()));
    field->setMaxLengthEnabled(options->maxLengthEnable());
    // With the limit switched off, the number in the table is not applied. The mask text is
    // treated likewise.
    if (options->maxLengthEnable()) field->setMaxLength(options->maxLength());
    field->setPasswordEnabled(options->passwordEnable());
    if (options->passwordEnable()) field->setPasswordStyleText(textOf(options->passwordStyleText()));

    // The path is used as stored, without the layout's directory in front of it.
    if (auto* font = options->fontResource()) {
        const std::string path = textOf(font->path());
        if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path)) field->setFontName(path);
    }

    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        field, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));

    field->setUnifySizeEnabled(false);
    // Content adaptation is turned off after the common properties, so that the field takes its
    // size from the layout and not from its text.
    field->ignoreContentAdaptWithSize(false);
    // The field is asked for the resulting state, and the steps below run only if the switch was
    // really accepted.
    if (!field->isIgnoreContentAdaptWithSize()) {
        // The renderer is reached through a general pointer; one that is not a Label simply skips
        // this setting.
        if (auto* label = dynamic_cast<ember::Label*>(field->getVirtualRenderer()))
            label->setLineBreakWithoutSpace(true);
        // Both the common options and the size inside them are optional in the table. If either is
        // absent, the field keeps the size it has at this point.
        if (options->widgetOptions()) {
            if (auto* size = options->widgetOptions()->size())
                field->setContentSize(ember::Size(size->width(), size->height()));
        }
    }
}

// Null options give a field with its creation defaults, since setPropsWithFlatBuffers returns
// before touching it. Null comes back only if the field could not be created.
ember::Node* TextFieldReader::createNodeWithFlatBuffers(const flatbuffers::Table* textFieldOptions) {
    TextField* field = TextField::create();
    if (!field) return nullptr;
    setPropsWithFlatBuffers(field, textFieldOptions);
    return field;
}

// The cast does not test the type, so the caller has to pass options written for a text field. A
// null table is accepted.
bool TextFieldReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybTextFieldOptions*>(options));
}

} // namespace studio
