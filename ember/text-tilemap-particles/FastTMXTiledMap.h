/*
 * Declares a map node that is filled once from a TMX description and then mostly read. The static
 * creators run one of the init methods, which fills the protected members and adds the layers as
 * children. Layers are therefore found through the node's child list, and the members hold only
 * map-wide data.
 */
#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Value.h"
#include "ember/core/Vector.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/TMXObjectGroup.h"

namespace ember {

class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

namespace experimental {

class TMXLayer;

// The map editor's tile map: the classic map's interface, with layers that
// draw from their own buffers and cull to the camera.
class TMXTiledMap : public Node {
public:
    // Gives null when the map cannot be read, otherwise an autoreleased node that the caller must
    // retain or add to a parent to keep.
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    ~TMXTiledMap() override;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    // Null when no child layer has this name, which includes layers marked invisible in the map,
    // as no node is built for them.
    TMXLayer* getLayer(const std::string& layerName) const;
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
    Value getProperty(const std::string& propertyName) const;

    const Size& getMapSize() const { return _mapSize; }
    const Size& getTileSize() const { return _tileSize; }
    int getMapOrientation() const { return _mapOrientation; }
    const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
    // Hands out the map's own list, so changes made through it show up in later getObjectGroup
    // calls.
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    const ValueMap& getProperties() const { return _properties; }
    const ValueMapIntKey& getTileProperties() const { return _tileProperties; }

    std::string getDescription() const override;

protected:
    TMXTiledMap() = default;

    void buildFromMapInfo(TMXMapInfo* mapInfo);
    TMXLayer* makeLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    TMXTilesetInfo* findTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) const;

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
};

} // namespace experimental
} // namespace ember
