/*
 * Turns a parsed TMX map into a scene node with layer children. Both init methods obtain a
 * TMXMapInfo and pass it to buildFromMapInfo, which takes over the map-wide data and calls
 * makeLayer for the visible layers; makeLayer needs a tileset from findTilesetForLayer before it
 * can create anything. The content size starts at zero and grows to cover the layers added. The
 * lookups at the end search those children and the stored groups and properties.
 */
#include "ember/text-tilemap-particles/TMXTiledMap.h"

#include <algorithm>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

namespace ember {

// A map that fails to load has not been autoreleased yet, so it is deleted here; a loaded one
// belongs to the autorelease pool, and a caller that keeps it must retain it.
TMXTiledMap* TMXTiledMap::create(const std::string& tmxFile) {
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map && map->initWithTMXFile(tmxFile)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

TMXTiledMap* TMXTiledMap::createWithXML(const std::string& tmxString, const std::string& resourcePath) {
    auto* map = new (std::nothrow) TMXTiledMap();
    if (map && map->initWithXML(tmxString, resourcePath)) {
        map->autorelease();
        return map;
    }
    delete map;
    return nullptr;
}

TMXTiledMap::~TMXTiledMap() = default;

bool TMXTiledMap::initWithTMXFile(const std::string& tmxFile) {
    _tmxFile = tmxFile;
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    if (!mapInfo) {
        // The reader named the file and why.
        logDebug("TMXTiledMap: cannot read the map \"%s\"", tmxFile.c_str());
        return false;
    }
    buildFromMapInfo(mapInfo);
    return true;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    _tmxFile = tmxString;
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::createWithXML(tmxString, resourcePath);
    if (!mapInfo) {
        log("TMXTiledMap: cannot parse the map text");
        return false;
    }
    buildFromMapInfo(mapInfo);
    return true;
}

// Tilesets are tried from last to first, which relies on the list being in rising order of first
// GID. With first GIDs 1 and 101 and cells 5, 120, 0, the second tileset is tried first: 5 falls
// short, 120 qualifies, and the one cell below 101 is reported as left out. With cells 5 and 7 the
// first tileset is returned.
TMXTilesetInfo* TMXTiledMap::findTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    const Size size = layerInfo->_layerSize;
    const auto width = static_cast<uint32_t>(size.width);
    const auto height = static_cast<uint32_t>(size.height);
    const uint32_t* tiles = layerInfo->_tiles;
    const auto& tilesets = mapInfo->getTilesets();
    if (!tiles || width == 0 || height == 0) return nullptr;
    const uint64_t cells = uint64_t(width) * height;
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        TMXTilesetInfo* tileset = *it;
        if (!tileset) continue;
        const auto firstGid = static_cast<uint32_t>(tileset->_firstGid);
        for (uint64_t i = 0; i < cells; ++i) {
            // The flag bits are stripped first; a flipped cell would otherwise compare as a huge
            // GID.
            const uint32_t gid = tiles[i] & kTMXFlippedMask;
            if (gid != 0 && gid >= firstGid) {
                // A layer draws from one tileset image; cells of an earlier tileset are left out,
                // and the developer who drew them is told which.
                uint64_t leftOut = 0;
                for (uint64_t j = 0; j < cells; ++j) {
                    const uint32_t other = tiles[j] & kTMXFlippedMask;
                    if (other != 0 && other < firstGid) ++leftOut;
                }
                if (leftOut > 0)
                    log("TMX: map '%s': layer '%s' takes tiles from more than one tileset; it draws only from "
                        "tileset '%s', and its %llu cells of earlier tilesets are left out",
                        mapInfo->mapName().c_str(), layerInfo->_name.c_str(), tileset->_name.c_str(),
                        static_cast<unsigned long long>(leftOut));
                return tileset;
            }
        }
    }
    return nullptr;
}

TMXLayer* TMXTiledMap::makeLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    TMXTilesetInfo* tileset = findTilesetForLayer(layerInfo, mapInfo);
    if (!tileset) return nullptr;
    TMXLayer* layer = TMXLayer::create(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    // From here ~TMXLayerInfo no longer frees the tile array. The flag is cleared only once the
    // layer exists, so on the earlier returns the info still frees it.
    layerInfo->_ownsTiles = false;
    layer->buildTiles();
    return layer;
}

void TMXTiledMap::buildFromMapInfo(TMXMapInfo* mapInfo) {
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _objectGroups = mapInfo->getObjectGroups();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();

    // The index serves as both z order and tag. Hidden layers take no index, but a visible layer
    // that yields no child does: with A, hidden B, empty C and D, A gets 0, C uses up 1, D gets 2
    // and _layerCount is 3.
    int index = 0;
    for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
        if (!layerInfo->_visible) continue;
        if (TMXLayer* child = makeLayer(layerInfo, mapInfo)) {
            addChild(child, index, index);
            const Size& childSize = child->getContentSize();
            const Size& current = getContentSize();
            setContentSize(Size(std::max(current.width, childSize.width), std::max(current.height, childSize.height)));
        }
        ++index;
    }
    _layerCount = index;
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const {
    for (Node* child : _children) {
        auto* layer = dynamic_cast<TMXLayer*>(child);
        if (layer && layer->getLayerName() == layerName) return layer;
    }
    return nullptr;
}

TMXObjectGroup* TMXTiledMap::getObjectGroup(const std::string& groupName) const {
    for (TMXObjectGroup* group : _objectGroups) {
        if (group && group->getGroupName() == groupName) return group;
    }
    return nullptr;
}

Value TMXTiledMap::getProperty(const std::string& propertyName) const {
    auto it = _properties.find(propertyName);
    return it == _properties.end() ? Value() : it->second;
}

std::string TMXTiledMap::getDescription() const {
    return StringUtils::formatString("<TMXTiledMap | Tag = %d, Layers = %d", _tag, static_cast<int>(_children.size()));
}

} // namespace ember
