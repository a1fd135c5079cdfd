/*
 * Builds a tile map node from parsed TMX data, read either from a file or from a string. Both
 * entry points reset the content size, get a TMXMapInfo and hand it to buildFromMapInfo, which
 * copies the map-wide data and adds one child node per visible layer that can be built. The layers
 * live on only as children of the node, so a lookup by name walks the child list, while object
 * groups and properties are served from the copied members.
 */
#include "ember/text-tilemap-particles/FastTMXTiledMap.h"

#include <algorithm>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/text-tilemap-particles/FastTMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

namespace ember {
namespace experimental {

// Returns an autoreleased map, or null when allocation or loading fails; a half-initialised map is
// deleted here and does not reach the caller.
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
    // The build step only ever grows the size, so it has to start from zero.
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    if (!mapInfo) {
        // The reader named the file and why.
        logDebug("FastTMXTiledMap: cannot read the map \"%s\"", tmxFile.c_str());
        return false;
    }
    buildFromMapInfo(mapInfo);
    return true;
}

bool TMXTiledMap::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    setContentSize(Size::ZERO);
    TMXMapInfo* mapInfo = TMXMapInfo::createWithXML(tmxString, resourcePath);
    if (!mapInfo) {
        log("FastTMXTiledMap: cannot parse the map text");
        return false;
    }
    buildFromMapInfo(mapInfo);
    return true;
}

// Forwards to the classic map's lookup, so both map classes pick the same tileset for a layer.
TMXTilesetInfo* TMXTiledMap::findTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) const {
    return ember::TMXTiledMap::findTilesetForLayer(layerInfo, mapInfo);
}

// Returns null when the layer has no tileset or its creation fails; the caller then adds no child
// for it.
TMXLayer* TMXTiledMap::makeLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    TMXTilesetInfo* tileset = findTilesetForLayer(layerInfo, mapInfo);
    if (!tileset) return nullptr;
    TMXLayer* layer = TMXLayer::create(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    // Cleared only once the layer exists, so that after a failed create the tile array still
    // belongs to its info.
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

    // Serves as both z order and tag. Hidden layers use up no number, but a visible layer that
    // fails to build does: with A visible, B hidden and C visible, A gets 0 and C gets 1.
    int index = 0;
    for (TMXLayerInfo* layerInfo : mapInfo->getLayers()) {
        if (!layerInfo->_visible) continue;
        if (TMXLayer* child = makeLayer(layerInfo, mapInfo)) {
            addChild(child, index, index);
            const Size& childSize = child->getContentSize();
            const Size& current = getContentSize();
            // The map takes the largest width and height separately: layers of 320x100 and 200x240
            // give 320x240.
            setContentSize(Size(std::max(current.width, childSize.width), std::max(current.height, childSize.height)));
        }
        ++index;
    }
}

TMXLayer* TMXTiledMap::getLayer(const std::string& layerName) const {
    for (Node* child : _children) {
        // Children of other node types are skipped by the cast; with duplicate names the first
        // match in child order wins.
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
    // A missing name yields a default-constructed Value, not an error.
    return it == _properties.end() ? Value() : it->second;
}

std::string TMXTiledMap::getDescription() const {
    return StringUtils::formatString("<FastTMXTiledMap | Tag = %d, Layers = %d", _tag,
                                     static_cast<int>(_children.size()));
}

} // namespace experimental
} // namespace ember
