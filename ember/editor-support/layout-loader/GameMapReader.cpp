/*
 * Writes the options of a tiled map element from XML into a FlatBuffers table and later builds the
 * scene node from that table. The common options are left to NodeReader in both directions; this
 * code adds the map's file. Before a map node is built, the map is parsed and its layers are
 * checked, and a map that fails is replaced by a plain node with an error label. A missing file
 * gives a plain node without a label.
 */
#include "ember/editor-support/layout-loader/GameMapReader.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

namespace studio {

namespace {

// A visible layer must hold at least one tile that some tile set can draw.
bool layerPasses(const ember::TMXLayerInfo* layer, const ember::Vector<ember::TMXTilesetInfo*>& tilesets) {
    // Hidden layers pass unchecked, so missing tile data in one of them does not fail the map.
    if (!layer->_visible) return true;
    if (!layer->_tiles) return false;
    const auto width = static_cast<size_t>(layer->_layerSize.width);
    const auto height = static_cast<size_t>(layer->_layerSize.height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // The tiles are stored row by row: in a layer 10 wide, the tile at x 3, y 2 has index
            // 23.
            const uint32_t gid = layer->_tiles[x + width * y];
            // A gid of 0 is an empty cell in TMX.
            if (gid == 0) continue;
            // TMX keeps the flip flags in the highest bits of a gid. Left in, they would make the
            // number so large that it passes the comparison below.
            const uint32_t id = gid & ember::kTMXFlippedMask;
            // The i-- > 0 form counts down to index 0 without wrapping the unsigned counter, and
            // also copes with an empty list. One tile that matches is enough for the whole layer.
            for (size_t i = tilesets.size(); i-- > 0;) {
                const ember::TMXTilesetInfo* tileset = tilesets.at(i);
                if (tileset && id >= static_cast<uint32_t>(tileset->_firstGid)) return true;
            }
        }
    }
    return false;
}

} // namespace

// Created on the first call and shared from then on. If the allocation fails the result is null,
// and the next call tries again.
GameMapReader* GameMapReader::getInstance() {
    static GameMapReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) GameMapReader();
    return s_instance;
}

// Hands out the shared reader and not a fresh object, so a caller must not treat it as its own.
ember::Ref* GameMapReader::createInstance() { return getInstance(); }

flatbuffers::Offset<flatbuffers::Table> GameMapReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // The nested options are finished first, because the outer table can only refer to an offset
    // that already exists.
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string path, plistFile;
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "FileData") != 0) continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            if (std::strcmp(attribute->Name(), "Path") == 0)
                path = attribute->Value();
            else if (std::strcmp(attribute->Name(), "Plist") == 0)
                plistFile = attribute->Value();
        }
    }

    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plistFile);
    // The resource type is always written as 0, the one value for which createNodeWithFlatBuffers
    // loads a map.
    auto fileNameData = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    auto options =
        CreateLybGameMapOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(nodeOptions.o), fileNameData);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void GameMapReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* gameMapOptions) {
    auto* options = reinterpret_cast<const LybGameMapOptions*>(gameMapOptions);
    if (!node || !options) return;
    NodeReader::getInstance()->setPropsWithFlatBuffers(
        node, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
}

// Stops at the first layer that fails and reports its name. A map without layers fails too, but
// then failedLayer is empty. The map info must not be null.
bool GameMapReader::checkTiles(const ember::TMXMapInfo* mapInfo, std::string& failedLayer) {
    failedLayer.clear();
    const auto& layers = mapInfo->getLayers();
    if (layers.empty()) return false;
    for (const ember::TMXLayerInfo* layer : layers) {
        if (!layer) continue;
        if (!layerPasses(layer, mapInfo->getTilesets())) {
            failedLayer = layer->_name;
            return false;
        }
    }
    return true;
}

ember::Node* GameMapReader::createNodeWithFlatBuffers(const flatbuffers::Table* gameMapOptions) {
    auto* options = reinterpret_cast<const LybGameMapOptions*>(gameMapOptions);
    if (!options) return nullptr;

    const LybResourceData* file = options->fileNameData();
    const std::string path = (file && file->path()) ? file->path()->str() : std::string();
    // Without a usable file the element still becomes a plain node with its common options, so its
    // place in the layout is kept.
    if (!file || file->resourceType() != 0 || path.empty() || !ember::FileUtils::getInstance()->isFileExist(path)) {
        ember::Node* node = ember::Node::create();
        if (node) setPropsWithFlatBuffers(node, gameMapOptions);
        return node;
    }

    // This parse serves the check alone; the map node below is created from the path again.
    ember::TMXMapInfo* mapInfo = ember::TMXMapInfo::create(path);
    if (!mapInfo) {
        ember::log("GameMapReader: %s is not a readable TMX map", path.c_str());
        return nullptr;
    }

    std::string failedLayer;
    if (checkTiles(mapInfo, failedLayer)) {
        ember::TMXTiledMap* map = ember::TMXTiledMap::create(path);
        if (!map) return nullptr;
        // The common options may not resize a map: its size comes from its tiles.
        const ember::Size size = map->getContentSize();
        setPropsWithFlatBuffers(map, gameMapOptions);
        // Has to come after the options are applied, since they carry a size of their own.
        map->setContentSize(size);
        return map;
    }

    ember::Node* node = ember::Node::create();
    if (!node) return nullptr;
    setPropsWithFlatBuffers(node, gameMapOptions);
    // Undoes the scale the options have just set, so it must follow them. Otherwise the label
    // would be drawn at the scale meant for the map.
    node->setScale(1.0f);
    if (ember::Label* label = ember::Label::create()) {
        // For a map without layers the quotes in this message are empty.
        label->setString("Some error of gid are in TMX Layer '" + failedLayer + "'");
        node->addChild(label);
    }
    return node;
}

// Checks that the table and what it refers to lie within the buffer. The methods above read the
// table without such checks, so this belongs before them; a null table passes.
bool GameMapReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybGameMapOptions*>(options));
}

} // namespace studio
