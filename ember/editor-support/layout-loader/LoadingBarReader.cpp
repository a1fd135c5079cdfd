/*
 * Fills loading bars from JSON dictionaries, binary node trees and FlatBuffers tables, and
 * converts editor XML into such tables. The JSON and binary paths run the inherited widget steps
 * first and then set texture, scale 9, direction and percent. The FlatBuffers path works the other
 * way round: the bar's own fields come first and the nested widget options are applied last,
 * through the shared WidgetReader. When no percent is given, JSON uses 100, the binary path keeps
 * the bar's current value and the XML conversion writes 80.
 */
#include "ember/editor-support/layout-loader/LoadingBarReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/ButtonReader.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/BarOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/LoadingBar.h"

namespace studio {

using ember::ui::LoadingBar;
using ember::ui::Widget;

LoadingBarReader::~LoadingBarReader() = default;

// Created on first use and then shared by later calls. If the allocation fails the result is null,
// and the next call tries again.
LoadingBarReader* LoadingBarReader::getInstance() {
    static LoadingBarReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) LoadingBarReader();
    return s_instance;
}

// Hands out the shared reader rather than a fresh object, so repeated calls give the same pointer.
ember::Ref* LoadingBarReader::createInstance() { return getInstance(); }

int LoadingBarReader::parseResourceType(const std::string& typeName) {
    return ButtonReader::parseResourceType(typeName);
}

// The inherited widget properties are applied before the type check, so a widget that is not a
// loading bar still gets those and nothing more.
void LoadingBarReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* bar = dynamic_cast<LoadingBar*>(widget);
    if (!bar) return;
    auto* json = JsonDictionaryHelper::getInstance();

    const rapidjson::Value& data = json->getSubDictionary(options, "textureData");
    // The same number selects how the path is resolved and how the texture is loaded, so both
    // calls must receive the same value.
    const int type = json->getIntValue(data, "resourceType");
    bar->loadTexture(getResourcePath(data, "path", type), static_cast<Widget::TextureResType>(type));

    const bool scale9 = json->getBooleanValue(options, "scale9Enable");
    bar->setScale9Enabled(scale9);
    // Cap insets are read only when scale 9 is on. A missing width or height counts as 1, not 0.
    if (scale9)
        bar->setCapInsets(ember::Rect(
            json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
            json->getFloatValue(options, "capInsetsWidth", 1), json->getFloatValue(options, "capInsetsHeight", 1)));
    // Comes after the texture and scale 9 steps, so the size given in the options is the one set
    // last.
    bar->setContentSize(ember::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    bar->setDirection(static_cast<LoadingBar::Direction>(json->getIntValue(options, "direction")));
    bar->setPercent(static_cast<float>(json->getIntValue(options, "percent", 100)));

    setColorPropsFromJsonDictionary(widget, options);
}

// Unlike the JSON path, this checks the type before doing anything, so a widget of another class
// is left untouched.
void LoadingBarReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* bar = dynamic_cast<LoadingBar*>(widget);
    if (!bar || !loader || !node) return;
    WidgetReader::setPropsFromBinary(widget, loader, node);

    beginSetBasicProperties(widget);
    // Starts from the bar's present value, so a node without a "percent" entry leaves the progress
    // as it was.
    int percent = static_cast<int>(bar->getPercent());
    float capsX = 0, capsY = 0, capsWidth = 0, capsHeight = 0;

    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    // Entries may come in any order. Values that depend on others are therefore collected here and
    // applied after the loop.
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // The shared handlers see each entry first; a key that one of them accepts never reaches
        // the chain below.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "scale9Enable") {
            bar->setScale9Enabled(valueToBool(value));
        } else if (key == "textureData") {
            // A record short of its three entries is read as a file.
            BinaryLayoutNode* entries = child->getChildren(loader);
            // The resource type is the third entry of the record, so the count is checked before
            // index 2 is read.
            const int type =
                (entries && child->getChildCount(loader) >= 3) ? valueToInt(entries[2].getValue(loader)) : 0;
            bar->loadTexture(getResourcePath(loader, child, type), static_cast<Widget::TextureResType>(type));
        } else if (key == "capInsetsX") {
            capsX = valueToFloat(value);
        } else if (key == "capInsetsY") {
            capsY = valueToFloat(value);
        } else if (key == "capInsetsWidth") {
            capsWidth = valueToFloat(value);
        } else if (key == "capInsetsHeight") {
            capsHeight = valueToFloat(value);
        } else if (key == "direction") {
            bar->setDirection(static_cast<LoadingBar::Direction>(valueToInt(value)));
        } else if (key == "percent") {
            percent = valueToInt(value);
        }
    }
    // The four insets arrive as separate entries, and "scale9Enable" may follow them, so they can
    // be applied only once the whole node has been read.
    if (bar->isScale9Enabled()) bar->setCapInsets(ember::Rect(capsX, capsY, capsWidth, capsHeight));
    bar->setPercent(static_cast<float>(percent));
    endSetBasicProperties(widget);
}

// Builds bottom up, because FlatBuffers does not allow a string or table to be started while
// another table is open: widget options first, then the strings, the texture record and last the
// bar's table.
flatbuffers::Offset<flatbuffers::Table> LoadingBarReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string path, plist;
    // These values are written when the element lacks the matching attribute.
    int resourceType = 0, percent = 80, direction = 0;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const std::string value = attribute->Value();
        // Just the exact text "Left_To_Right" gives 0; any other value gives 1. An element without
        // the attribute keeps 0.
        if (key == "ProgressType")
            direction = value == "Left_To_Right" ? 0 : 1;
        else if (key == "ProgressInfo")
            percent = std::atoi(value.c_str());
    }
    // Other child elements are skipped. With several "ImageFileData" elements, a later one
    // overwrites the attributes it repeats.
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::string(child->Name()) != "ImageFileData") continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                path = attribute->Value();
            else if (key == "Plist")
                plist = attribute->Value();
            else if (key == "Type")
                resourceType = parseResourceType(attribute->Value());
        }
        // Called after the attribute loop because "Type" and "Plist" can stand in either order and
        // both are needed here.
        recordSpriteSheet(builder, resourceType, plist);
    }

    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto textureData = CreateLybResourceData(*builder, pathOffset, plistOffset, resourceType);
    // The generic widget offset is only given its real type again; the position it holds in the
    // buffer does not change.
    auto options = CreateLybLoadingBarOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o),
                                              textureData, percent, direction);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// The cast does no checking, so the table must already have passed verifyOptions. A null table or
// a node of another class changes nothing.
void LoadingBarReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* loadingBarOptions) {
    auto* bar = dynamic_cast<LoadingBar*>(node);
    auto* options = reinterpret_cast<const LybLoadingBarOptions*>(loadingBarOptions);
    if (!bar || !options) return;

    if (auto* data = options->textureData()) {
        const std::string path = textOf(data->path());
        // An empty path is never looked up in the frame cache.
        const bool isFrame = !path.empty() && ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path);
        // Type 0 prefers a file and falls back to a sprite frame of the same name. For "bar.png"
        // with no such file but a cached frame, the bar loads the frame as PLIST; with neither, it
        // keeps its texture.
        if (data->resourceType() == 0) {
            if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path))
                bar->loadTexture(path, Widget::TextureResType::LOCAL);
            else if (isFrame)
                bar->loadTexture(path, Widget::TextureResType::PLIST);
        } else if (data->resourceType() == 1 && isFrame) {
            // Type 1 accepts a cached frame only, so the sprite sheet holding it must have been
            // loaded before this runs.
            bar->loadTexture(path, Widget::TextureResType::PLIST);
        }
    }
    bar->setDirection(static_cast<LoadingBar::Direction>(options->direction()));
    bar->setPercent(static_cast<float>(options->percent()));

    // The common options go last, so they have the final say over a property that the texture step
    // also touched.
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        bar, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
}

// A null table still yields a bar, with its default properties, because setPropsWithFlatBuffers
// returns early.
ember::Node* LoadingBarReader::createNodeWithFlatBuffers(const flatbuffers::Table* loadingBarOptions) {
    LoadingBar* bar = LoadingBar::create();
    if (!bar) return nullptr;
    setPropsWithFlatBuffers(bar, loadingBarOptions);
    return bar;
}

// Checks against the bar's own table type, the same one setPropsWithFlatBuffers casts to; the two
// must stay in step. VerifyTable accepts a null pointer.
bool LoadingBarReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybLoadingBarOptions*>(options));
}

} // namespace studio
