#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Value.h"
#include "ember/core/math/Vec2.h"
#include "ember/scene/SpriteBatchNode.h"

namespace ember {

class Sprite;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;

// One tile layer drawn as a single sprite batch: every non-empty cell is a
// quad of the batch atlas; a cell becomes a real Sprite child only when asked.
class TMXLayer : public SpriteBatchNode {
public:
    // Answer of getTileGIDAt for a coordinate outside the layer.
    static constexpr uint32_t kInvalidGID = 0xFFFFFFFFu;

    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    ~TMXLayer() override;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    // Fills the batch; called once by the map after creation.
    void buildTiles();

    uint32_t getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags = nullptr) const;
    Sprite* getTileAt(const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate, uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    // Lower-left corner of the cell, in points.
    Vec2 getPositionAt(const Vec2& tileCoordinate) const;
    Value getProperty(const std::string& propertyName) const;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& name) { _layerName = name; }
    const Size& getLayerSize() const { return _layerSize; }
    const Size& getMapTileSize() const { return _mapTileSize; }
    uint32_t* getTiles() const { return _tiles; }
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    int getLayerOrientation() const { return _layerOrientation; }
    const ValueMap& getProperties() const { return _properties; }
    // Cell keys of the quads, in atlas order.
    const std::vector<intptr_t>& getAtlasIndexArray() const { return _atlasIndexArray; }

    std::string getDescription() const override;
    using SpriteBatchNode::addChild;
    // Layers take no foreign children.
    void addChild(Node* child, int localZOrder, int tag) override;
    void removeChild(Node* child, bool cleanup = true) override;

protected:
    TMXLayer() = default;

    Vec2 computeLayerOffset(const Vec2& offsetInTiles) const;
    Vec2 getHexPositionAt(const Vec2& tileCoordinate) const;
    int getVertexZAt(const Vec2& tileCoordinate) const;
    intptr_t getOrderKeyAt(const Vec2& tileCoordinate) const;
    intptr_t cellIndexForKey(intptr_t key) const;
    void applyLayerProperties();
    Rect tileRect(uint32_t gid, float scale) const;
    Sprite* reuseTileSprite(const Rect& rect);
    void configureTileSprite(Sprite* sprite, const Vec2& tileCoordinate, uint32_t gid);
    void appendTile(uint32_t gid, const Vec2& tileCoordinate);
    void insertTile(uint32_t gid, const Vec2& tileCoordinate);
    void replaceTile(uint32_t gid, const Vec2& tileCoordinate);
    // Atlas position of the quad with that key, or -1 when the cell has none.
    intptr_t atlasPositionForKey(intptr_t key) const;
    bool isInside(const Vec2& tileCoordinate) const;
    void shiftChildAtlasIndices(intptr_t from, int by);

    std::string _layerName;
    uint8_t _opacity = 0;
    int _vertexZValue = 0;
    bool _useAutomaticVertexZ = false;
    Sprite* _reusedTile = nullptr;
    std::vector<intptr_t> _atlasIndexArray;
    float _contentScaleFactor = 1.0f;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;
    TMXTilesetInfo* _tileSet = nullptr;
    int _layerOrientation = 0;
    int _staggerAxis = 1;
    int _staggerIndex = 1;
    int _hexSideLength = 0;
    ValueMap _properties;
};

} // namespace ember
