#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Value.h"
#include "ember/core/Vector.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/TMXObjectGroup.h"

namespace ember {

class TMXLayer;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

// A TMX map in the scene graph: one TMXLayer child per visible tile layer,
// plus the map-wide data (sizes, orientation, properties, object groups).
class TMXTiledMap : public Node {
public:
    static TMXTiledMap* create(const std::string& tmxFile);
    static TMXTiledMap* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    ~TMXTiledMap() override;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXLayer* getLayer(const std::string& layerName) const;
    TMXObjectGroup* getObjectGroup(const std::string& groupName) const;
    Value getProperty(const std::string& propertyName) const;

    const Size& getMapSize() const { return _mapSize; }
    const Size& getTileSize() const { return _tileSize; }
    int getMapOrientation() const { return _mapOrientation; }
    const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    const ValueMap& getProperties() const { return _properties; }
    const ValueMapIntKey& getTileProperties() const { return _tileProperties; }
    const std::string& getTMXFile() const { return _tmxFile; }
    int getLayerCount() const { return _layerCount; }

    std::string getDescription() const override;

    // The tileset that draws the layer: the last one whose first GID the
    // first qualifying cell reaches. Null for a layer without usable cells.
    static TMXTilesetInfo* findTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

protected:
    TMXTiledMap() = default;

    void buildFromMapInfo(TMXMapInfo* mapInfo);
    TMXLayer* makeLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    Size _mapSize;
    Size _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
    std::string _tmxFile;
    int _layerCount = 0;
};

} // namespace ember
