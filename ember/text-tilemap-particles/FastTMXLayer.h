#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/Value.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/scene/Node.h"

namespace ember {

class IndexBuffer;
class Primitive;
class PrimitiveCommand;
class Sprite;
class Texture2D;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTilesetInfo;
class VertexBuffer;
class VertexData;

namespace experimental {

// A tile layer with a prebuilt quad per non-empty cell in one vertex buffer;
// each draw rewrites only the indices of the cells in view and submits one
// primitive per vertex-z group.
class TMXLayer : public Node {
public:
    static constexpr uint32_t kInvalidGID = 0xFFFFFFFFu;

    struct TileSprite {
        Sprite* sprite = nullptr;
        uint32_t gid = 0;
    };

    // Null only when the tileset image cannot be loaded: such a layer could
    // not size its quads.
    static TMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    ~TMXLayer() override;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    void buildTiles();

    uint32_t getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags = nullptr) const;
    Sprite* getTileAt(const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate, uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    Value getProperty(const std::string& propertyName) const;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(const std::string& name) { _layerName = name; }
    const Size& getLayerSize() const { return _layerSize; }
    const Size& getMapTileSize() const { return _mapTileSize; }
    uint32_t* getTiles() const { return _tiles; }
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    int getLayerOrientation() const { return _layerOrientation; }
    const ValueMap& getProperties() const { return _properties; }
    Texture2D* getTexture() const { return _texture; }
    const Mat4& getTileToNodeTransform() const { return _tileToNodeTransform; }
    // Quads of the last culling, by vertex z.
    const std::unordered_map<int, int>& getVisibleCounts() const { return _zVisibleCounts; }
    const std::map<int, Primitive*>& getPrimitives() const { return _primitives; }
    // The prebuilt quad of a cell, or null for a cell without one (valid
    // after the next draw when cells changed).
    const TexturedQuad* getQuadAt(const Vec2& tileCoordinate) const;

    std::string getDescription() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    using Node::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    TMXLayer() = default;

    void computeTileToNodeTransform();

    // The lower-left corner of a cell's tile in points, as the classic layer places it: staggered and

    // hexagonal rows or columns shifted, the tileset's drawing offset applied.

    Vec2 cellPosition(float x, float y) const;
    void applyLayerProperties();
    int getVertexZAt(int x, int y) const;
    void rebuildQuads();
    void uploadVertices();
    void updateVisibleIndices(const Rect& cullRect);
    void uploadIndices();
    void syncPrimitives();
    void configureTileSprite(Sprite* sprite, const Vec2& tileCoordinate, uint32_t gid);
    Rect tileRectInPoints(uint32_t gid) const;
    bool isInside(const Vec2& tileCoordinate) const;
    void writeIndices(int slot, int quad);

    std::string _layerName;
    Size _layerSize;
    Size _mapTileSize;
    uint32_t* _tiles = nullptr;
    TMXTilesetInfo* _tileSet = nullptr;
    int _layerOrientation = 0;
    int _staggerAxis = 1;
    int _staggerIndex = 1;
    int _hexSideLength = 0;
    ValueMap _properties;
    Texture2D* _texture = nullptr;
    std::map<int, TileSprite> _tileSprites;
    int _vertexZValue = 0;
    bool _useAutomaticVertexZ = false;
    Mat4 _tileToNodeTransform;
    bool _quadsDirty = true;
    std::vector<int> _tileToQuadIndex;
    std::vector<TexturedQuad> _totalQuads;
    // 16-bit while the layer's vertices fit, 32-bit past 65536 vertices.
    bool _wideIndices = false;
    std::vector<uint16_t> _indices16;
    std::vector<uint32_t> _indices32;
    std::map<int, int> _zOffsets;
    std::unordered_map<int, int> _zVisibleCounts;
    std::vector<PrimitiveCommand*> _renderCommands;
    bool _dirty = true;
    VertexBuffer* _vertexBuffer = nullptr;
    VertexData* _vertexData = nullptr;
    IndexBuffer* _indexBuffer = nullptr;
    std::map<int, Primitive*> _primitives;
};

} // namespace experimental
} // namespace ember
