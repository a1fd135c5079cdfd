/*
 * Fills TextBMFont labels from a JSON dictionary, a binary node tree or a FlatBuffers table, and
 * writes that table from the editor's XML. WidgetReader supplies the common widget properties;
 * this code adds the font file and the text. Font and text are set independently, so a label whose
 * font cannot be used still gets its string. Localization exists only on the FlatBuffers path,
 * where a flag stored at conversion is acted on when the node is filled.
 */
#include "ember/editor-support/layout-loader/TextBMFontReader.h"

#include <tinyxml2.h>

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
#include "ember/text-tilemap-particles/FontAtlasCache.h"
#include "ember/widgets/TextBMFont.h"

namespace studio {

using ember::ui::TextBMFont;
using ember::ui::Widget;

TextBMFontReader::~TextBMFontReader() = default;

// One reader serves all callers; it is made on the first call. A failed allocation gives null and
// is attempted again next time.
TextBMFontReader* TextBMFontReader::getInstance() {
    static TextBMFontReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TextBMFontReader();
    return s_instance;
}

ember::Ref* TextBMFontReader::createInstance() { return getInstance(); }

// The base call comes before the cast, so a widget that is not a TextBMFont still gets the common
// properties.
void TextBMFontReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* label = dynamic_cast<TextBMFont*>(widget);
    if (!label) return;
    auto* json = JsonDictionaryHelper::getInstance();

    const rapidjson::Value& data = json->getSubDictionary(options, "fileNameData");
    // No path would name the layout's directory, which is no font file.
    const std::string path = json->getStringValue(data, "path", "");
    if (json->getIntValue(data, "resourceType") == 0 && !path.empty()) label->setFntFile(getFilePath() + path);
    // The text is set whether or not a font was accepted above.
    label->setString(json->getStringValue(options, "text", "Text Label"));

    setColorPropsFromJsonDictionary(widget, options);
}

// Each value is applied as its child is met, since font and text do not depend on each other here.
// Nothing is begun until all pointers have been checked, so the begin and end calls stay paired.
void TextBMFontReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* label = dynamic_cast<TextBMFont*>(widget);
    if (!label || !loader || !node) return;

    beginSetBasicProperties(widget);
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // A key goes to the common handling first, then to the colours, and reaches the font and
        // text checks only if neither took it.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "fileNameData") {
            BinaryLayoutNode* entries = child->getChildren(loader);
            if (!entries || child->getChildCount(loader) < 3) continue; // no font from a short record
            const int type = valueToInt(entries[2].getValue(loader));
            // The type sits in the third entry, after the length check above. Only type 0 is
            // loaded; with another type the label keeps the font it has.
            if (type == 0) label->setFntFile(getResourcePath(loader, child, type));
        } else if (key == "text") {
            label->setString(value);
        }
    }
    endSetBasicProperties(widget);
}

flatbuffers::Offset<flatbuffers::Table> TextBMFontReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // The common options table is finished first, because the label's table can only hold an
    // offset to it.
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // These values are written when the XML has no matching attribute; an empty path later means
    // that no font is set.
    std::string path, plist, text = "Fnt Text Label";
    bool isLocalized = false;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        if (key == "LabelText")
            text = attribute->Value();
        else if (key == "IsLocalized")
            isLocalized = std::strcmp(attribute->Value(), "True") == 0;
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Only the font element matters here; a second one would overwrite the path and plist of
        // the first.
        if (std::strcmp(child->Name(), "LabelBMFontFile_CNB") != 0) continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                path = attribute->Value();
            else if (key == "Plist")
                plist = attribute->Value();
        }
    }

    // The strings must exist in the buffer before the tables that refer to them. The final 0 is
    // the resource type that setPropsWithFlatBuffers looks for.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto fileNameData = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    auto textOffset = builder->CreateString(text);
    auto options = CreateLybTextBMFontOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o),
                                              fileNameData, textOffset, isLocalized);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Applies the font, then the text, then the common properties. If the node is of another class or
// the table is null, nothing is changed.
void TextBMFontReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* textBMFontOptions) {
    auto* label = dynamic_cast<TextBMFont*>(node);
    auto* options = reinterpret_cast<const LybTextBMFontOptions*>(textBMFontOptions);
    if (!label || !options) return;

    const LybResourceData* data = options->fileNameData();
    // A missing record counts as type 0 but has an empty path, so it sets no font.
    if (!data || data->resourceType() == 0) {
        const std::string path = data ? textOf(data->path()) : std::string();
        // Only a font that loads: a broken file would leave the label without glyphs.
        if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path) &&
            ember::FontAtlasCache::getFontAtlasFNT(path, ember::Vec2::ZERO))
            label->setFntFile(path);
    }

    const std::string text = textOf(options->text());
    // With the flag set, the stored text is what gets looked up in the localization manager, and
    // the result is shown; otherwise it is shown unchanged.
    label->setString(options->isLocalized() ? getCurrentLocalizationManager()->getLocalizedString(text) : text);

    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        label, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    // Set last, so that whatever the common properties did to this switch does not stand.
    label->ignoreContentAdaptWithSize(true);
}

// With null options the label is returned as TextBMFont::create made it; only a failed creation
// gives null.
ember::Node* TextBMFontReader::createNodeWithFlatBuffers(const flatbuffers::Table* textBMFontOptions) {
    TextBMFont* label = TextBMFont::create();
    if (!label) return nullptr;
    setPropsWithFlatBuffers(label, textBMFontOptions);
    return label;
}

// Must be given a table written for a TextBMFont, since the cast itself checks nothing. Null
// counts as valid.
bool TextBMFontReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybTextBMFontOptions*>(options));
}

} // namespace studio
