/*
 * Shows one layer of a tile map as a sprite batch, where a tile is just a quad in the atlas until
 * getTileAt makes a Sprite for it. Three stores work together: _tiles holds GID and flip bits by
 * row-major cell, _atlasIndexArray holds a sorted order key per quad, and the atlas holds the
 * quads in that same order. After creation, buildTiles has to run to make the quads. Later changes
 * go through setTileGID and removeTileAt, which find a quad by binary search on its key and shift
 * the atlas indices of child sprites.
 */
#include "ember/text-tilemap-particles/TMXLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

namespace ember {

namespace {

constexpr int kOrthogonal = TMXOrientationOrtho;
constexpr int kHexagonal = TMXOrientationHex;
constexpr int kIsometric = TMXOrientationIso;
constexpr int kStaggered = TMXOrientationStaggered;
constexpr int kStaggerAxisX = TMXStaggerAxis_X;
constexpr int kStaggerAxisY = TMXStaggerAxis_Y;
constexpr int kStaggerIndexOdd = TMXStaggerIndex_Odd;
constexpr int kStaggerIndexEven = TMXStaggerIndex_Even;

constexpr uint32_t kFlipH = kTMXTileHorizontalFlag;
constexpr uint32_t kFlipV = kTMXTileVerticalFlag;
constexpr uint32_t kFlipD = kTMXTileDiagonalFlag;
constexpr uint32_t kFlags = kTMXFlippedAll;
constexpr uint32_t kGidMask = kTMXFlippedMask;

bool isOdd(float v) { return (static_cast<int>(v) & 1) != 0; }

} // namespace

TMXLayer* TMXLayer::create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    auto* layer = new (std::nothrow) TMXLayer();
    if (layer && layer->initWithTilesetInfo(tilesetInfo, layerInfo, mapInfo)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

TMXLayer::~TMXLayer() {
    safeRelease(_tileSet);
    safeRelease(_reusedTile);
    std::free(_tiles);
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (!tilesetInfo || !layerInfo || !mapInfo) return false;
    Texture2D* texture = TextureCache::getCurrent()->addImage(tilesetInfo->_sourceImage);
    if (!texture) {
        logFileFault(tilesetInfo->_sourceImage, "TMXLayer: cannot load the tileset image \"%s\"",
                     tilesetInfo->_sourceImage.c_str());
        return false;
    }
    const Size size = layerInfo->_layerSize;
    const float cells = size.width * size.height;
    // Asks for fewer quads than cells, since a cell of 0 needs none: 100 by 100 cells give 3501.
    if (!initWithTexture(texture, static_cast<int64_t>(cells * 0.35f + 1))) return false;

    _layerName = layerInfo->_name;
    _layerSize = size;
    // The array is taken over, not copied: the destructor releases it with free, so nobody else
    // may. As this follows the failure returns, a failed init leaves it with layerInfo.
    _tiles = layerInfo->_tiles;
    _opacity = layerInfo->_opacity;
    _properties = layerInfo->getProperties();
    _contentScaleFactor = kContentScaleFactor;
    _tileSet = tilesetInfo;
    _tileSet->retain();
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();
    _hexSideLength = mapInfo->getHexSideLength();

    // The tile size, orientation and stagger fields must be set before this call, which reads
    // them. It answers in pixels, while the position is in points.
    const Vec2 offset = computeLayerOffset(layerInfo->_offset);
    setPosition(Vec2(offset.x / _contentScaleFactor, offset.y / _contentScaleFactor));

    const auto totalCells = static_cast<size_t>(cells);
    _atlasIndexArray.reserve(totalCells == 0 ? 7 : totalCells);

    const float tw = _mapTileSize.width;
    const float th = _mapTileSize.height;
    Size pixels(_layerSize.width * tw, _layerSize.height * th);
    if (_layerOrientation == kHexagonal) {
        const int width = static_cast<int>(_layerSize.width);
        const int height = static_cast<int>(_layerSize.height);
        if (_staggerAxis == kStaggerAxisY) {
            // A pair of rows takes th plus the side length, and an odd last row adds a tile
            // height. With th 32, side 16 and 5 rows the height is 48 * 2 + 32 = 128. The extra
            // half width holds the shifted rows.
            pixels = Size((_layerSize.width + 0.5f) * tw,
                          (th + _hexSideLength) * static_cast<int>(_layerSize.height * 0.5f) + th * (height % 2));
        } else {
            pixels = Size((tw + _hexSideLength) * static_cast<int>(_layerSize.width * 0.5f) + tw * (width % 2),
                          (_layerSize.height + 0.5f) * th);
        }
    }
    setContentSize(Size(pixels.width / _contentScaleFactor, pixels.height / _contentScaleFactor));

    _useAutomaticVertexZ = false;
    _vertexZValue = 0;
    return true;
}

Vec2 TMXLayer::computeLayerOffset(const Vec2& offset) const {
    const float tw = _mapTileSize.width;
    const float th = _mapTileSize.height;
    switch (_layerOrientation) {
        case kOrthogonal:
            // Map rows count downwards and node y grows upwards, hence the minus sign.
            return Vec2(offset.x * tw, -offset.y * th);
        case kIsometric:
            return Vec2(tw / 2 * (offset.x - offset.y), th / 2 * (-offset.x - offset.y));
        case kHexagonal:
            if (_staggerAxis == kStaggerAxisX) {
                // For this stagger index getHexPositionAt lowers the odd columns by half a tile,
                // and raising the layer by the same half makes up for it. The column step equals
                // (tw + side) / 2, so 48 for a width of 64 and a side of 32.
                const float shift = _staggerIndex == kStaggerIndexOdd ? static_cast<int>(th * 0.5f) : 0.0f;
                return Vec2(offset.x * (tw - (tw - _hexSideLength) * 0.5f), -offset.y * th + shift);
            } else {
                const float shift = _staggerIndex == kStaggerIndexEven ? static_cast<int>(tw * 0.5f) : 0.0f;
                return Vec2(offset.x * tw + shift, -offset.y * (th - (th - _hexSideLength) * 0.5f));
            }
        case kStaggered: {
            const float shift = (static_cast<int>(std::fabs(offset.y)) & 1) ? tw * 0.5f : 0.0f;
            return Vec2(offset.x * tw + shift, -offset.y * th * 0.5f);
        }
        default:
            return Vec2::ZERO;
    }
}

void TMXLayer::buildTiles() {
    Texture2D* texture = getTexture();
    if (!texture || !_tileSet) return;
    _tileSet->_imageSize = texture->getContentSizeInPixels();
    texture->setAliasTexParameters();
    // Must run before the tiles are made, because configureTileSprite takes their depth from the
    // fields set here.
    applyLayerProperties();
    if (!_tiles) return;

    const int width = static_cast<int>(_layerSize.width);
    const int height = static_cast<int>(_layerSize.height);
    // The visiting order must match the rising keys of getOrderKeyAt, because appendTile adds at
    // the end of a sorted array. Five columns with odd stagger are visited as 0, 2, 4, 1, 3, and
    // with even stagger as 1, 3, 0, 2, 4.
    const bool permuted = _layerOrientation == kHexagonal && _staggerAxis == kStaggerAxisX;
    const int half = width / 2;
    const int halfUp = (width + 1) / 2;
    for (int y = 0; y < height; ++y) {
        for (int step = 0; step < width; ++step) {
            int x = step;
            if (permuted) {
                // The shifted half of the columns goes first, so it is drawn under the other.
                if (_staggerIndex == kStaggerIndexEven)
                    x = step < half ? 2 * step + 1 : 2 * (step - half);
                else
                    x = step < halfUp ? 2 * step : 2 * (step - halfUp) + 1;
            }
            const uint32_t gid = _tiles[x + y * width];
            if (gid != 0) appendTile(gid, Vec2(float(x), float(y)));
        }
    }
}

void TMXLayer::applyLayerProperties() {
    auto vertexZ = _properties.find("em_vertexz");
    if (vertexZ == _properties.end()) return;
    if (vertexZ->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        auto alpha = _properties.find("em_alpha_func");
        const float alphaValue = alpha == _properties.end() ? 0.0f : alpha->second.asFloat();
        // With tiles at different depths, a transparent pixel that writes depth would hide what
        // lies behind it, so a shader with an alpha test is used. Its value is 0 when
        // em_alpha_func is missing.
        GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(
            GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, getTexture());
        if (state) {
            state->setUniformFloat(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE, alphaValue);
            setGLProgramState(state);
        }
    } else {
        _vertexZValue = vertexZ->second.asInt();
    }
}

bool TMXLayer::isInside(const Vec2& pos) const {
    // The upper bounds are exclusive: in a layer 10 wide, x 9 is the last column. The public tile
    // methods check this before they index _tiles.
    return pos.x >= 0 && pos.y >= 0 && pos.x < _layerSize.width && pos.y < _layerSize.height;
}

Vec2 TMXLayer::getPositionAt(const Vec2& pos) const {
    const float tw = _mapTileSize.width;
    const float th = _mapTileSize.height;
    const float W = _layerSize.width;
    const float H = _layerSize.height;
    Vec2 result;
    switch (_layerOrientation) {
        case kOrthogonal:
            // Row 0 is the top of the map: in 10 rows of 32 pixel tiles it lies at y 288, and row
            // 9 at 0.
            result = Vec2(pos.x * tw, (H - pos.y - 1) * th);
            break;
        case kIsometric:
            // With 10 by 10 cells of 64 by 32, cell (0, 0) lands at (288, 288), the top of the
            // diamond. A step in x goes right and down, a step in y left and down.
            result = Vec2(tw / 2 * (W + pos.x - pos.y - 1), th / 2 * (2 * H - pos.x - pos.y - 2));
            break;
        case kStaggered:
            result = Vec2(pos.x * tw + (isOdd(pos.y) ? tw / 2 : 0.0f), (H - pos.y - 1) * th / 2);
            break;
        case kHexagonal:
            result = getHexPositionAt(pos);
            break;
        default:
            break;
    }
    // The tileset's drawing offset (x right, y down, in pixels) holds on every orientation; the
    // hexagonal position has it already.
    if (_tileSet && _layerOrientation != kHexagonal) {
        result.x += _tileSet->_tileOffset.x;
        result.y -= _tileSet->_tileOffset.y;
    }
    return Vec2(result.x / _contentScaleFactor, result.y / _contentScaleFactor);
}

Vec2 TMXLayer::getHexPositionAt(const Vec2& pos) const {
    const float tw = _mapTileSize.width;
    const float th = _mapTileSize.height;
    const float H = _layerSize.height;
    const Vec2 offset = _tileSet ? _tileSet->_tileOffset : Vec2::ZERO;
    if (_staggerAxis == kStaggerAxisY) {
        float shift = 0;
        if (isOdd(pos.y)) shift = _staggerIndex == kStaggerIndexEven ? -tw / 2 : tw / 2;
        // Rows are (th + side) / 2 apart, which is 24 for a height of 32 and a side of 16. The
        // result is still in pixels; getPositionAt divides it by the content scale.
        return Vec2(offset.x + pos.x * tw + shift, (H - pos.y - 1) * (th - (th - _hexSideLength) * 0.5f) - offset.y);
    }
    float shift = 0;
    if (isOdd(pos.x)) shift = _staggerIndex == kStaggerIndexEven ? th / 2 : -th / 2;
    return Vec2(pos.x * (tw - (tw - _hexSideLength) * 0.5f) + offset.x, (H - pos.y - 1) * th + shift - offset.y);
}

int TMXLayer::getVertexZAt(const Vec2& pos) const {
    if (!_useAutomaticVertexZ) return _vertexZValue;
    const float W = _layerSize.width;
    const float H = _layerSize.height;
    switch (_layerOrientation) {
        case kIsometric:
            // Depth rises towards the lower end of the map and stays below 0: with 10 by 10 cells,
            // (0, 0) gives -20 and (9, 9) gives -2.
            return static_cast<int>(pos.x + pos.y - std::floor(W + H));
        case kOrthogonal:
        case kHexagonal:
        case kStaggered:
            return static_cast<int>(pos.y - H);
        default:
            return 0;
    }
}

// The key decides where a quad sits in the atlas, and so the drawing order. It is the plain cell
// index, except on hexagonal maps staggered along x, where k puts one half of a row's columns
// behind the other. In row 0 of 5 columns with even stagger, x 2 gets key 2 / 2 + 2 = 3.
intptr_t TMXLayer::getOrderKeyAt(const Vec2& pos) const {
    const int W = static_cast<int>(_layerSize.width);
    if (_layerOrientation == kHexagonal && _staggerAxis == kStaggerAxisX) {
        const int x = static_cast<int>(pos.x);
        int k = 0;
        if (_staggerIndex == kStaggerIndexEven && x % 2 == 0) k = W / 2;
        if (_staggerIndex == kStaggerIndexOdd && x % 2 == 1) k = (W + 1) / 2;
        return static_cast<intptr_t>(pos.y * W + x / 2 + k);
    }
    return static_cast<intptr_t>(pos.y * W + pos.x);
}

// Order keys are a permutation of each row's cells: undone here.
intptr_t TMXLayer::cellIndexForKey(intptr_t key) const {
    const int W = static_cast<int>(_layerSize.width);
    // The width test also guards the division below. With even stagger and 5 columns, key 7 is
    // place 2 in row 1; the two odd columns come first, so x is 0 and the cell is 5.
    if (!(_layerOrientation == kHexagonal && _staggerAxis == kStaggerAxisX) || W <= 0) return key;
    const intptr_t row = key / W;
    const int inRow = static_cast<int>(key % W);
    int x;
    if (_staggerIndex == kStaggerIndexEven) {
        const int odd = W / 2; // odd columns come first
        x = inRow < odd ? 2 * inRow + 1 : 2 * (inRow - odd);
    } else {
        const int even = (W + 1) / 2;
        x = inRow < even ? 2 * inRow : 2 * (inRow - even) + 1;
    }
    return row * W + x;
}

Rect TMXLayer::tileRect(uint32_t gid, float scale) const {
    Rect rect = _tileSet->getTileRect(gid);
    return Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
}

// One sprite is shared to write the quads of plain tiles. It is retained here, released in the
// destructor and not added as a child. A caller must be done with it before the next call, which
// changes its rectangle.
Sprite* TMXLayer::reuseTileSprite(const Rect& rect) {
    if (!_reusedTile) {
        _reusedTile = Sprite::createWithTexture(getTexture(), rect);
        if (!_reusedTile) return nullptr;
        _reusedTile->setBatchNode(this);
        _reusedTile->retain();
        return _reusedTile;
    }
    // Out of batch mode while the rectangle changes, so no stale quad is written.
    _reusedTile->setBatchNode(nullptr);
    _reusedTile->setTextureRect(rect, false, rect.size);
    _reusedTile->setBatchNode(this);
    return _reusedTile;
}

void TMXLayer::configureTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid) {
    sprite->setPosition(getPositionAt(pos));
    sprite->setPositionZ(static_cast<float>(getVertexZAt(pos)));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setOpacity(_opacity);
    // The shared sprite may still carry the flips and rotation of the previous tile, so they are
    // cleared first.
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);

    if (gid & kFlipD) {
        const Size& size = sprite->getContentSize();
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        // A quarter turn swaps width and height, so the centre lies half a height to the right and
        // half a width up: (24, 16) for a 32 by 48 tile.
        sprite->setPosition(getPositionAt(pos) + Vec2(size.height / 2, size.width / 2));
        const uint32_t flips = gid & (kFlipH | kFlipV);
        if (flips == kFlipV) {
            sprite->setRotation(270.0f);
        } else if (flips == kFlipH) {
            sprite->setRotation(90.0f);
        } else if (flips == (kFlipH | kFlipV)) {
            sprite->setRotation(90.0f);
            sprite->setFlippedX(true);
        } else {
            // A diagonal flip alone is a mirror plus a turn: flipping x sends the top left corner
            // to the top right and 270 degrees brings it back, while top right and bottom left
            // change places.
            sprite->setRotation(270.0f);
            sprite->setFlippedX(true);
        }
    } else {
        if (gid & kFlipH) sprite->setFlippedX(true);
        if (gid & kFlipV) sprite->setFlippedY(true);
    }
}

void TMXLayer::appendTile(uint32_t gid, const Vec2& pos) {
    const uint32_t bare = gid & kGidMask;
    // A number below the tileset's first GID is not drawn here. Its cell keeps the value in _tiles
    // but has no quad, which getTileAt and replaceTile allow for.
    if (bare == 0 || bare < static_cast<uint32_t>(_tileSet->_firstGid)) return;
    Sprite* tile = reuseTileSprite(tileRect(gid, kContentScaleFactor));
    if (!tile) return;
    configureTileSprite(tile, pos, gid);
    // The quad goes last, so calls must come in rising key order or later binary searches fail.
    const auto position = static_cast<int64_t>(_atlasIndexArray.size());
    const int64_t before = _textureAtlas->getTotalQuads();
    insertQuadFromSprite(tile, position);
    if (_textureAtlas->getTotalQuads() == before) return; // atlas full: keep array and atlas in step
    _atlasIndexArray.insert(_atlasIndexArray.begin() + position, getOrderKeyAt(pos));
}

intptr_t TMXLayer::atlasPositionForKey(intptr_t key) const {
    auto it = std::lower_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), key);
    if (it == _atlasIndexArray.end() || *it != key) return -1;
    return it - _atlasIndexArray.begin();
}

void TMXLayer::shiftChildAtlasIndices(intptr_t from, int by) {
    // Plain tiles store no index of their own, but the sprites made by getTileAt do and must
    // follow their quads.
    for (Sprite* sprite : _descendants) {
        if (sprite->getAtlasIndex() >= from) sprite->setAtlasIndex(sprite->getAtlasIndex() + by);
    }
}

uint32_t TMXLayer::getTileGIDAt(const Vec2& pos, uint32_t* flags) const {
    // On this path flags is not written, so the caller has to give it a starting value.
    if (!isInside(pos) || !_tiles) return kInvalidGID;
    const int index = static_cast<int>(static_cast<int>(pos.y) * _layerSize.width + static_cast<int>(pos.x));
    const uint32_t cell = _tiles[index];
    if (flags) *flags = cell & kFlags;
    return cell & kGidMask;
}

Sprite* TMXLayer::getTileAt(const Vec2& pos) {
    if (!isInside(pos) || !_tiles) return nullptr;
    const uint32_t gid = getTileGIDAt(pos);
    if (gid == 0) return nullptr;
    const int index = static_cast<int>(pos.y * _layerSize.width + pos.x);
    // The tag is the row-major cell index, not the order key, so a second request finds the sprite
    // made by the first.
    if (auto* existing = dynamic_cast<Sprite*>(getChildByTag(index))) return existing;

    const intptr_t atlasPosition = atlasPositionForKey(getOrderKeyAt(pos));
    if (atlasPosition < 0) return nullptr; // a GID this layer's tileset does not draw
    Sprite* tile = Sprite::createWithTexture(getTexture(), tileRect(gid, kContentScaleFactor));
    if (!tile) return nullptr;
    tile->setBatchNode(this);
    tile->setPosition(getPositionAt(pos));
    tile->setPositionZ(static_cast<float>(getVertexZAt(pos)));
    tile->setAnchorPoint(Vec2::ZERO);
    tile->setOpacity(_opacity);
    // The tile's quad is in the atlas already, so the sprite is tied to that slot and no second
    // quad is added.
    addSpriteWithoutQuad(tile, static_cast<int>(atlasPosition), index);
    return tile;
}

void TMXLayer::setTileGID(uint32_t gid, const Vec2& pos) { setTileGID(gid, pos, 0); }

// gid is the bare number and the flip bits come apart; they are joined for storage. A gid of 0
// removes the tile, an empty cell gets a new quad, a cell with a sprite is changed through it, and
// otherwise the quad is overwritten.
void TMXLayer::setTileGID(uint32_t gid, const Vec2& pos, uint32_t flags) {
    if (!isInside(pos) || !_tiles) return;
    uint32_t currentFlags = 0;
    const uint32_t current = getTileGIDAt(pos, &currentFlags);
    if (current == gid && currentFlags == flags) return;
    if (gid == 0) {
        removeTileAt(pos);
        return;
    }
    const uint32_t value = gid | flags;
    const int index = static_cast<int>(pos.y * _layerSize.width + pos.x);
    if (current == 0) {
        insertTile(value, pos);
        return;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(index))) {
        const Rect rect = tileRect(gid, kContentScaleFactor);
        sprite->setTextureRect(rect, false, rect.size);
        if (flags != 0) configureTileSprite(sprite, pos, value);
        _tiles[index] = value;
        return;
    }
    replaceTile(value, pos);
}

void TMXLayer::insertTile(uint32_t gid, const Vec2& pos) {
    const uint32_t bare = gid & kGidMask;
    if (bare == 0 || bare < static_cast<uint32_t>(_tileSet->_firstGid)) return;
    Sprite* tile = reuseTileSprite(tileRect(gid, kContentScaleFactor));
    if (!tile) return;
    configureTileSprite(tile, pos, gid);

    const intptr_t key = getOrderKeyAt(pos);
    // The first larger key marks the slot, which keeps the array sorted: key 3 in 0, 1, 5 goes to
    // position 2.
    auto it = std::upper_bound(_atlasIndexArray.begin(), _atlasIndexArray.end(), key);
    const intptr_t position = it - _atlasIndexArray.begin();
    const int64_t before = _textureAtlas->getTotalQuads();
    // Children at or after the slot move up before the new quad is written there.
    shiftChildAtlasIndices(position, +1);
    insertQuadFromSprite(tile, position);
    if (_textureAtlas->getTotalQuads() == before) {
        // No quad went in, so the move is undone. The children moved before now start at position
        // + 1, and shifting from there catches exactly those.
        shiftChildAtlasIndices(position + 1, -1);
        return;
    }
    _atlasIndexArray.insert(_atlasIndexArray.begin() + position, key);
    _tiles[static_cast<int>(pos.y * _layerSize.width + pos.x)] = gid;
}

void TMXLayer::replaceTile(uint32_t gid, const Vec2& pos) {
    const intptr_t position = atlasPositionForKey(getOrderKeyAt(pos));
    if (position < 0) {
        // The cell held a GID without a quad: it gets one now.
        _tiles[static_cast<int>(pos.y * _layerSize.width + pos.x)] = 0;
        // insertTile stores the GID once the quad is in; if that fails, the cell stays 0.
        insertTile(gid, pos);
        return;
    }
    Sprite* tile = reuseTileSprite(tileRect(gid, _contentScaleFactor));
    if (!tile) return;
    configureTileSprite(tile, pos, gid);
    // Pointing the shared sprite at the existing slot makes its update overwrite that quad. The
    // key depends on the cell and not on the GID, so _atlasIndexArray stays as it is.
    tile->setAtlasIndex(position);
    tile->setDirty(true);
    tile->updateTransform();
    _tiles[static_cast<int>(pos.y * _layerSize.width + pos.x)] = gid;
}

void TMXLayer::removeTileAt(const Vec2& pos) {
    if (!isInside(pos) || !_tiles) return;
    if (getTileGIDAt(pos) == 0) return;
    const int index = static_cast<int>(pos.y * _layerSize.width + pos.x);
    const intptr_t position = atlasPositionForKey(getOrderKeyAt(pos));
    _tiles[index] = 0;
    if (position < 0) return; // nothing drawn for it
    _atlasIndexArray.erase(_atlasIndexArray.begin() + position);

    if (auto* sprite = dynamic_cast<Sprite*>(getChildByTag(index))) {
        // The base version is called directly, because removeChild of this class would erase a
        // second entry from _atlasIndexArray.
        SpriteBatchNode::removeChild(sprite, true);
        return;
    }
    _textureAtlas->removeQuadAtIndex(position);
    // Quads behind the gap have moved down by one: when quad 4 goes, a child at 6 becomes 5.
    shiftChildAtlasIndices(position, -1);
}

// Does nothing, because a child from outside would have no key in _atlasIndexArray. Tile sprites
// come in through getTileAt.
void TMXLayer::addChild(Node*, int, int) {}

void TMXLayer::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    if (child->getParent() != this) return;
    if (auto* sprite = dynamic_cast<Sprite*>(child)) {
        const int64_t atlasIndex = sprite->getAtlasIndex();
        if (atlasIndex >= 0 && atlasIndex < static_cast<int64_t>(_atlasIndexArray.size())) {
            // The key at the sprite's atlas slot leads back to its cell. This has to happen before
            // the base call removes the sprite, while its index still matches the array.
            const intptr_t cell = cellIndexForKey(_atlasIndexArray[static_cast<size_t>(atlasIndex)]);
            if (_tiles && cell >= 0 && cell < static_cast<intptr_t>(_layerSize.width * _layerSize.height))
                _tiles[cell] = 0;
            _atlasIndexArray.erase(_atlasIndexArray.begin() + atlasIndex);
        }
    }
    SpriteBatchNode::removeChild(child, cleanup);
}

Value TMXLayer::getProperty(const std::string& propertyName) const {
    auto it = _properties.find(propertyName);
    // An unknown name gives an empty Value, not an error.
    return it == _properties.end() ? Value() : it->second;
}

std::string TMXLayer::getDescription() const {
    return StringUtils::formatString("<TMXLayer | tag = %d, size = %d,%d>", _tag, static_cast<int>(_mapTileSize.width),
                                     static_cast<int>(_mapTileSize.height));
}

} // namespace ember
