/*
 * Fills TextAtlas widgets from three layout formats: a JSON dictionary, a binary node tree and a
 * FlatBuffers table, the last of which it also writes from the editor's XML. In each case
 * WidgetReader handles the properties common to widgets, and the code here adds the string, the
 * character map image, the cell size and the start character. The atlas takes these five together
 * in one setProperty call, so they are gathered before it is made. Only resource type 0, a plain
 * file, is accepted as a character map.
 */
#include "ember/editor-support/layout-loader/TextAtlasReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/core/Utils.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/TextOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/widgets/TextAtlas.h"

namespace studio {

using ember::ui::TextAtlas;
using ember::ui::Widget;

TextAtlasReader::~TextAtlasReader() = default;

// The reader is created on first use and then shared. If the allocation fails the result is null,
// and the next call tries again.
TextAtlasReader* TextAtlasReader::getInstance() {
    static TextAtlasReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TextAtlasReader();
    return s_instance;
}

ember::Ref* TextAtlasReader::createInstance() { return getInstance(); }

// The common properties are applied before the type check, so a widget of another class still
// receives those and nothing more.
void TextAtlasReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* atlas = dynamic_cast<TextAtlas*>(widget);
    if (!atlas) return;
    auto* json = JsonDictionaryHelper::getInstance();

    const rapidjson::Value& data = json->getSubDictionary(options, "charMapFileData");
    if (json->getIntValue(data, "resourceType") == 0) {
        // No path would name the layout's directory, which is no image.
        const std::string path = json->getStringValue(data, "path", "");
        // The directory and the path are joined with no separator between them, so the directory
        // has to end in one.
        atlas->setProperty(json->getStringValue(options, "stringValue", "12345678"),
                           path.empty() ? path : getFilePath() + path, json->getIntValue(options, "itemWidth", 24),
                           json->getIntValue(options, "itemHeight", 32),
                           json->getStringValue(options, "startCharMap", ""));
    }

    setColorPropsFromJsonDictionary(widget, options);
}

// The children may come in any order, so the atlas values are collected in locals during the loop
// and applied once after it. The early return stands before beginSetBasicProperties, which keeps
// the begin and end calls paired.
void TextAtlasReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* atlas = dynamic_cast<TextAtlas*>(widget);
    if (!atlas || !loader || !node) return;

    beginSetBasicProperties(widget);
    std::string stringValue, charMapFile, startCharMap;
    float itemWidth = 24, itemHeight = 32;
    // A node without a charMapFileData child keeps type 0, so the string and sizes are still
    // applied, with an empty image path.
    int resourceType = 0;

    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // Keys claimed by the common or the colour handling go no further; only the rest are
        // compared with the atlas names below.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "stringValue") {
            stringValue = value;
        } else if (key == "charMapFileData") {
            BinaryLayoutNode* entries = child->getChildren(loader);
            // The resource type is the third entry, so a record needs at least three before
            // entries[2] may be read. With two entries the type becomes -1 and the setProperty
            // call after the loop is skipped.
            if (entries && child->getChildCount(loader) >= 3) {
                resourceType = valueToInt(entries[2].getValue(loader));
                charMapFile = getResourcePath(loader, child, resourceType);
            } else {
                resourceType = -1; // no character map from a short record
            }
        } else if (key == "itemWidth") {
            itemWidth = valueToFloat(value);
        } else if (key == "itemHeight") {
            itemHeight = valueToFloat(value);
        } else if (key == "startCharMap") {
            startCharMap = value;
        }
    }
    if (resourceType == 0)
        atlas->setProperty(stringValue, charMapFile, ember::utils::truncateToward0<int>(itemWidth),
                           ember::utils::truncateToward0<int>(itemHeight), startCharMap);
    endSetBasicProperties(widget);
}

flatbuffers::Offset<flatbuffers::Table> TextAtlasReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // The common options are a table of their own and have to be complete before the atlas table
    // that refers to them is started.
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string path, plist, stringValue = "0123456789", startCharMap;
    int itemWidth = 0, itemHeight = 0;

    // Attributes that are absent leave the defaults above in place. A size that is not a number
    // becomes 0 through atoi.
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (key == "LabelText")
            stringValue = value;
        else if (key == "CharWidth")
            itemWidth = std::atoi(value);
        else if (key == "CharHeight")
            itemHeight = std::atoi(value);
        else if (key == "StartChar")
            startCharMap = value;
    }
    // Other child elements are passed over. If the image element occurs twice, the later one's
    // attributes replace the earlier ones.
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "LabelAtlasFileImage_CNB") != 0) continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                path = attribute->Value();
            else if (key == "Plist")
                plist = attribute->Value();
        }
    }

    // Strings are written first because a FlatBuffers table can only store offsets to finished
    // objects. The resource type is written as 0, the one value setPropsWithFlatBuffers accepts.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto charMapFileData = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    auto stringOffset = builder->CreateString(stringValue);
    auto startOffset = builder->CreateString(startCharMap);
    auto options = CreateLybTextAtlasOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o),
                                             charMapFileData, stringOffset, startOffset, itemWidth, itemHeight);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void TextAtlasReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* textAtlasOptions) {
    auto* atlas = dynamic_cast<TextAtlas*>(node);
    auto* options = reinterpret_cast<const LybTextAtlasOptions*>(textAtlasOptions);
    if (!atlas || !options) return;

    const LybResourceData* data = options->charMapFileData();
    // A missing record is treated like type 0 but gives an empty path, so it ends in the same
    // place as a record without a path.
    if (!data || data->resourceType() == 0) {
        const std::string path = data ? textOf(data->path()) : std::string();
        // Without an existing image the whole call is skipped, so the atlas keeps its previous
        // string and cell size too.
        if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path))
            atlas->setProperty(textOf(options->stringValue()), path, options->itemWidth(), options->itemHeight(),
                               textOf(options->startCharMap()));
    }

    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        atlas, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    // This comes after the common properties so that their handling cannot override it.
    atlas->ignoreContentAdaptWithSize(true);
}

// A null options table still yields a node, with the defaults of TextAtlas::create, because
// setPropsWithFlatBuffers returns early. Null is returned only when creation fails.
ember::Node* TextAtlasReader::createNodeWithFlatBuffers(const flatbuffers::Table* textAtlasOptions) {
    TextAtlas* atlas = TextAtlas::create();
    if (!atlas) return nullptr;
    setPropsWithFlatBuffers(atlas, textAtlasOptions);
    return atlas;
}

// The table carries no type tag of its own, so the cast is valid only for options written for a
// text atlas. A null table passes the check.
bool TextAtlasReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybTextAtlasOptions*>(options));
}

} // namespace studio
