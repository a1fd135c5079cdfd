/*
 * Draws one layer of a tile map from a vertex buffer holding a quad per filled cell, plus an index
 * buffer rewritten for the cells in view. Edits change _tiles and set the dirty flags; the next
 * draw() rebuilds the quads, selects the visible ones, uploads their indices and issues one
 * command per vertex Z group. getTileAt() moves a tile out of this path: its cell becomes 0 and a
 * child sprite, recorded in _tileSprites, shows it instead. buildTiles() supplies the image size
 * from which rebuildQuads() computes texture coordinates.
 */
#include "ember/text-tilemap-particles/FastTMXLayer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ember/core/AffineTransform.h"
#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Primitive.h"
#include "ember/renderer/PrimitiveCommand.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/renderer/VertexIndexBuffer.h"
#include "ember/renderer/VertexIndexData.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"

namespace ember {
namespace experimental {

namespace {

// The flip bits share the 32-bit cell with the tile's gid, so a cell must be masked before it is
// compared as a gid.
constexpr uint32_t kFlipH = kTMXTileHorizontalFlag;
constexpr uint32_t kFlipV = kTMXTileVerticalFlag;
constexpr uint32_t kFlipD = kTMXTileDiagonalFlag;
// A 16-bit index reaches 0 to 65535, which is enough for 16384 quads of four vertices.
constexpr int kMaxShortIndexVertices = 65536;

// The quad's four vertices in drawing order (0 lower-left, 1 upper-left,
// 2 lower-right, 3 upper-right), whatever the struct calls its corners.
TexturedVertex* vertices(TexturedQuad& quad) { return &quad.topLeft; }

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
    safeRelease(_texture);
    safeRelease(_vertexBuffer);
    safeRelease(_vertexData);
    safeRelease(_indexBuffer);
    // Balances the retain in syncPrimitives(); the commands below are plain objects owned by the
    // layer.
    for (auto& entry : _primitives) entry.second->release();
    for (PrimitiveCommand* command : _renderCommands) delete command;
    // Released with free, so the array must come from malloc or a relative of it, not from new[].
    std::free(_tiles);
}

bool TMXLayer::initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (!layerInfo || !mapInfo) return false;
    if (tilesetInfo) {
        _texture = TextureCache::getCurrent()->addImage(tilesetInfo->_sourceImage);
        if (_texture) _texture->retain();
    }
    // Without its image the layer cannot size its quads.
    if (!_texture) {
        logFileFault(tilesetInfo ? tilesetInfo->_sourceImage : "", "FastTMXLayer: cannot load the tileset image \"%s\"",
                     tilesetInfo ? tilesetInfo->_sourceImage.c_str() : "");
        return false;
    }

    _layerName = layerInfo->_name;
    _layerSize = layerInfo->_layerSize;
    // Only the pointer is taken, so edits made through this layer write into the array the layer
    // info points at.
    _tiles = layerInfo->_tiles;
    _quadsDirty = true;
    setOpacity(layerInfo->_opacity);
    _properties = layerInfo->getProperties();
    _tileSet = tilesetInfo;
    if (_tileSet) _tileSet->retain();
    _mapTileSize = mapInfo->getTileSize();
    _layerOrientation = mapInfo->getOrientation();
    _staggerAxis = mapInfo->getStaggerAxis();
    _staggerIndex = mapInfo->getStaggerIndex();
    _hexSideLength = mapInfo->getHexSideLength();

    const float scale = kContentScaleFactor;
    const float tw = _mapTileSize.width;
    const float th = _mapTileSize.height;
    const Vec2& offset = layerInfo->_offset;
    Vec2 pixels;
    // The layer offset counts tiles, and each orientation turns it into pixels. Y is negated
    // because rows run down while node coordinates run up. With 32 by 32 tiles, an orthogonal
    // offset of (2, 1) gives (64, -32); with 64 by 32 tiles, an isometric offset of (1, 0) gives
    // (32, -16).
    if (_layerOrientation == TMXOrientationOrtho)
        pixels = Vec2(offset.x * tw, -offset.y * th);
    else if (_layerOrientation == TMXOrientationIso)
        pixels = Vec2(tw / 2 * (offset.x - offset.y), th / 2 * (-offset.x - offset.y));
    else if (_layerOrientation == TMXOrientationStaggered)
        pixels = Vec2(offset.x * tw + ((static_cast<int>(std::fabs(offset.y)) & 1) ? tw * 0.5f : 0.0f),
                      -offset.y * th * 0.5f);
    else if (_layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X)
        pixels = Vec2(offset.x * (tw - (tw - _hexSideLength) * 0.5f),
                      -offset.y * th + (_staggerIndex == TMXStaggerIndex_Odd ? static_cast<int>(th * 0.5f) : 0.0f));
    else if (_layerOrientation == TMXOrientationHex)
        pixels = Vec2(offset.x * tw + (_staggerIndex == TMXStaggerIndex_Even ? static_cast<int>(tw * 0.5f) : 0.0f),
                      -offset.y * (th - (th - _hexSideLength) * 0.5f));
    setPosition(Vec2(pixels.x / scale, pixels.y / scale));
    setContentSize(Size(_layerSize.width * tw / scale, _layerSize.height * th / scale));

    // Reads the tile size, layer size, orientation and stagger fields, so it has to come after
    // their assignment.
    computeTileToNodeTransform();
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_COLOR, _texture));
    _useAutomaticVertexZ = false;
    _vertexZValue = 0;
    return true;
}

// Builds the matrix from tile coordinates to the lower-left corner of a cell in points. Elements 0
// and 1 are the step for one column, 4 and 5 the step for one row, and 12 and 13 the position of
// cell (0, 0). updateVisibleIndices() uses its inverse, so the steps must not be zero.
void TMXLayer::computeTileToNodeTransform() {
    const float scale = kContentScaleFactor;
    const float w = _mapTileSize.width / scale;
    const float h = _mapTileSize.height / scale;
    const float W = _layerSize.width;
    const float H = _layerSize.height;
    Mat4 m = Mat4::IDENTITY;
    switch (_layerOrientation) {
        case TMXOrientationOrtho:
            m.m[0] = w;
            m.m[5] = -h;
            // Row 0 is the top one: with 10 rows of height 32 it lies at y 288, and row 9 at 0.
            m.m[13] = h * (H - 1);
            break;
        case TMXOrientationIso:
            // One column goes half a tile right and down, one row half a tile left and down. On a
            // 10 by 10 map of 64 by 32 tiles, cell (0, 0) lies at (288, 288) and cell (9, 9) at
            // (288, 0).
            m.m[0] = w / 2;
            m.m[4] = -w / 2;
            m.m[12] = w * (W - 1) / 2;
            m.m[1] = -h / 2;
            m.m[5] = -h / 2;
            m.m[13] = h * (H - 1);
            break;
        case TMXOrientationHex:
        case TMXOrientationStaggered: {
            // The rows (or columns) without their stagger shift: what culling maps the view
            // through; cellPosition adds the shift, and culling a margin for it.
            const float side = _hexSideLength / scale;
            const bool hex = _layerOrientation == TMXOrientationHex;
            if (hex && _staggerAxis == TMXStaggerAxis_X) {
                // Neighbouring columns overlap by the slanted part of the hexagon: width 64 and
                // side 32 give a step of 48.
                m.m[0] = w - (w - side) * 0.5f;
                m.m[5] = -h;
                m.m[13] = h * (H - 1);
            } else {
                const float rowStep = hex ? h - (h - side) * 0.5f : h / 2;
                m.m[0] = w;
                m.m[5] = -rowStep;
                m.m[13] = rowStep * (H - 1);
            }
            break;
        }
        default:
            break;
    }
    _tileToNodeTransform = m;
}

Vec2 TMXLayer::cellPosition(float x, float y) const {
    Vec3 p;
    _tileToNodeTransform.transformVector(x, y, 0.0f, 1.0f, &p);
    const float scale = kContentScaleFactor;
    const float w = _mapTileSize.width / scale;
    const float h = _mapTileSize.height / scale;
    // The shift depends on whole cells, so fractions in the coordinates are dropped for the parity
    // test.
    const bool oddRow = (static_cast<int>(y) & 1) != 0;
    const bool oddColumn = (static_cast<int>(x) & 1) != 0;
    if (_layerOrientation == TMXOrientationStaggered && oddRow) p.x += w / 2;
    if (_layerOrientation == TMXOrientationHex) {
        // Moving odd rows left under stagger index even matches the half tile to the right that
        // initWithTilesetInfo() adds to the layer position in that case. The column stagger below
        // pairs with its vertical shift in the same way, under index odd.
        if (_staggerAxis == TMXStaggerAxis_Y && oddRow) p.x += _staggerIndex == TMXStaggerIndex_Even ? -w / 2 : w / 2;
        if (_staggerAxis == TMXStaggerAxis_X && oddColumn)
            p.y += _staggerIndex == TMXStaggerIndex_Even ? h / 2 : -h / 2;
    }
    if (_tileSet) {
        p.x += _tileSet->_tileOffset.x / scale;
        // Subtracted because the tileset's offset counts downwards while node y grows upwards.
        p.y -= _tileSet->_tileOffset.y / scale;
    }
    return Vec2(p.x, p.y);
}

void TMXLayer::buildTiles() {
    if (!_texture) return;
    if (_tileSet) _tileSet->_imageSize = _texture->getContentSizeInPixels();
    // Nearest-texel sampling keeps the colours of neighbouring tiles in the image from bleeding in
    // at tile edges.
    _texture->setAliasTexParameters();
    applyLayerProperties();
}

void TMXLayer::applyLayerProperties() {
    auto vertexZ = _properties.find("em_vertexz");
    if (vertexZ == _properties.end()) return;
    // The property holds either the word "automatic", for a depth computed per cell, or a number
    // used for the whole layer.
    if (vertexZ->second.asString() == "automatic") {
        _useAutomaticVertexZ = true;
        auto alpha = _properties.find("em_alpha_func");
        const float alphaValue = alpha == _properties.end() ? 0.0f : alpha->second.asFloat();
        // With depth in play, transparent texels have to be discarded, or they would write depth
        // and hide tiles behind them. Without em_alpha_func the threshold is 0.
        GLProgram* program =
            GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST);
        if (program) {
            setGLProgram(program);
            if (getGLProgramState())
                getGLProgramState()->setUniformFloat(GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE, alphaValue);
        }
    } else {
        _vertexZValue = vertexZ->second.asInt();
    }
}

// In automatic mode lower rows get higher values and so lie nearer. An orthogonal map of 10 rows
// gives -10 for the top row and -1 for the bottom one; a 10 by 10 isometric map runs from -20 to
// -2. Each distinct value becomes a separate group with its own draw command.
int TMXLayer::getVertexZAt(int x, int y) const {
    if (!_useAutomaticVertexZ) return _vertexZValue;
    const float W = _layerSize.width;
    const float H = _layerSize.height;
    if (_layerOrientation == TMXOrientationOrtho) return static_cast<int>(y - H);
    if (_layerOrientation == TMXOrientationIso) return static_cast<int>(x + y - std::floor(W + H));
    return 0;
}

bool TMXLayer::isInside(const Vec2& pos) const {
    // Fractions are accepted below the size: with width 10, x 9.5 passes and callers cut it to 9.
    // A layer without a tile array has no inside, so callers may index _tiles after this test.
    return _tiles && pos.x >= 0 && pos.y >= 0 && pos.x < _layerSize.width && pos.y < _layerSize.height;
}

// Turns the tileset's pixel rectangle into points for sprites. It uses _tileSet unchecked, so
// callers must have one.
Rect TMXLayer::tileRectInPoints(uint32_t gid) const {
    const float scale = kContentScaleFactor;
    const Rect rect = _tileSet->getTileRect(gid);
    return Rect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
}

void TMXLayer::rebuildQuads() {
    if (!_quadsDirty) return;
    _quadsDirty = false;
    const int W = static_cast<int>(_layerSize.width);
    const int H = static_cast<int>(_layerSize.height);
    const size_t cells = static_cast<size_t>(std::max(0, W)) * static_cast<size_t>(std::max(0, H));
    // An entry of -1 marks a cell without a quad, which culling and getQuadAt() skip.
    _tileToQuadIndex.assign(cells, -1);
    // Room for every cell, though quads are packed from the front. The unused tail is uploaded
    // too, but no index refers to it.
    _totalQuads.resize(cells);
    // Decided by the layer's size and not by its filled cells: 128 by 128 cells need exactly 65536
    // vertices and still fit 16 bits, while one more row needs 32.
    _wideIndices = cells * 4 > static_cast<size_t>(kMaxShortIndexVertices);
    if (_wideIndices)
        _indices32.resize(cells * 6);
    else
        _indices16.resize(cells * 6);
    // Cleared before the early return, so a layer without tiles has no groups left to draw.
    _zOffsets.clear();
    if (!_tiles || !_tileSet || cells == 0) return;

    const float scale = kContentScaleFactor;
    const float tileW = _tileSet->_tileSize.width / scale;
    const float tileH = _tileSet->_tileSize.height / scale;
    const float imageW = _tileSet->_imageSize.width;
    const float imageH = _tileSet->_imageSize.height;

    int n = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const int index = x + y * W;
            const uint32_t cell = _tiles[index];
            // A cell of an earlier tileset has no tile in this layer's image, as in the classic layer.
            if (cell == 0 || (cell & kTMXFlippedMask) < static_cast<uint32_t>(_tileSet->_firstGid)) continue;
            _tileToQuadIndex[static_cast<size_t>(index)] = n;

            const Vec2 p = cellPosition(float(x), float(y));
            const int z = getVertexZAt(x, y);
            // Counts the quads of each depth for now; the loop at the end turns the counts into
            // start positions.
            ++_zOffsets[z];

            float a = tileW;
            float b = tileH;
            // A diagonal flip exchanges the axes, so a 32 by 48 tile covers 48 by 32.
            if (cell & kFlipD) std::swap(a, b);
            const bool h = (cell & kFlipH) != 0;
            const bool v = (cell & kFlipV) != 0;
            // Flips swap the edges of the quad and leave the texture coordinates alone.
            const float xa = h ? p.x + a : p.x;
            const float xb = h ? p.x : p.x + a;
            const float yt = v ? p.y : p.y + b;
            const float yb = v ? p.y + b : p.y;

            TexturedVertex* vertex = vertices(_totalQuads[static_cast<size_t>(n)]);
            vertex[0].position = Vec3(xa, yb, float(z));
            vertex[1].position = Vec3(xa, yt, float(z));
            vertex[2].position = Vec3(xb, yb, float(z));
            vertex[3].position = Vec3(xb, yt, float(z));
            // Vertices 0 and 3 trade places while 1 and 2 stay, which mirrors the picture across
            // the line from upper left to lower right. Any horizontal or vertical flip is already
            // in the edges.
            if (cell & kFlipD) {
                vertex[0].position = Vec3(xb, yt, float(z));
                vertex[3].position = Vec3(xa, yb, float(z));
            }

            const Rect r = _tileSet->getTileRect(cell);
            // An image size of 0 gives coordinate 0 instead of a division by zero.
            const float s0 = imageW > 0 ? r.origin.x / imageW : 0.0f;
            const float t0 = imageH > 0 ? r.origin.y / imageH : 0.0f;
            const float s1 = imageW > 0 ? (r.origin.x + r.size.width) / imageW : 0.0f;
            const float t1 = imageH > 0 ? (r.origin.y + r.size.height) / imageH : 0.0f;
            // Texture rows count from the top of the image, so the lower vertices take the larger
            // coordinate t1.
            vertex[0].texCoord = TexCoord(s0, t1);
            vertex[1].texCoord = TexCoord(s0, t0);
            vertex[2].texCoord = TexCoord(s1, t1);
            vertex[3].texCoord = TexCoord(s1, t0);
            for (int i = 0; i < 4; ++i) vertex[i].color = Color4B(255, 255, 255, 255);
            ++n;
        }
    }

    // Turns the counts into running starts, measured in quads: counts of 3 and 5 become starts 0
    // and 3, so each depth owns its own stretch of the index array.
    int start = 0;
    for (auto& entry : _zOffsets) {
        const int count = entry.second;
        entry.second = start;
        start += count;
    }
    uploadVertices();
}

void TMXLayer::uploadVertices() {
    if (_totalQuads.empty()) return;
    // Created once with room for all cells; later rebuilds overwrite its contents.
    if (!_vertexBuffer) {
        _vertexBuffer = VertexBuffer::create(static_cast<int32_t>(sizeof(TexturedVertex)),
                                             static_cast<int32_t>(4 * _totalQuads.size()), GL_STATIC_DRAW);
        _vertexData = VertexData::create();
        if (!_vertexBuffer || !_vertexData) {
            log("FastTMXLayer: cannot create the vertex buffer of %d quads", static_cast<int>(_totalQuads.size()));
            // Nothing has been retained yet, so the fields are cleared to keep the destructor from
            // releasing objects the layer does not own.
            _vertexBuffer = nullptr;
            _vertexData = nullptr;
            return;
        }
        _vertexBuffer->retain();
        _vertexData->retain();
        // The byte offsets 0, 12 and 16 must match TexturedVertex: three floats of position, four
        // colour bytes, then two floats of texture coordinates.
        _vertexData->setStream(_vertexBuffer, VertexStreamAttribute(0, GLProgram::VERTEX_ATTRIB_POSITION, GL_FLOAT, 3));
        _vertexData->setStream(_vertexBuffer,
                               VertexStreamAttribute(12, GLProgram::VERTEX_ATTRIB_COLOR, GL_UNSIGNED_BYTE, 4, true));
        _vertexData->setStream(_vertexBuffer,
                               VertexStreamAttribute(16, GLProgram::VERTEX_ATTRIB_TEX_COORD, GL_FLOAT, 2));
    }
    _vertexBuffer->updateVertices(_totalQuads.data(), static_cast<int>(4 * _totalQuads.size()), 0);
}

// Writes two triangles for one quad. The slot is a position counted in quads, so slot 3 begins at
// index entry 18. Quad 2 begins at vertex 8 and yields 8, 9, 10 and 11, 10, 9, both triangles
// sharing the edge between 9 and 10.
void TMXLayer::writeIndices(int slot, int quad) {
    const uint32_t base = static_cast<uint32_t>(quad) * 4;
    const uint32_t pattern[6] = {base, base + 1, base + 2, base + 3, base + 2, base + 1};
    const size_t at = static_cast<size_t>(slot) * 6;
    if (_wideIndices) {
        std::copy(pattern, pattern + 6, _indices32.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        for (int i = 0; i < 6; ++i) _indices16[at + static_cast<size_t>(i)] = static_cast<uint16_t>(pattern[i]);
    }
}

// Picks the cells that may be in view and packs their indices by depth group. The rectangle is in
// the layer's node space and is taken back to tile coordinates through the inverse matrix.
// Afterwards _zVisibleCounts holds the number of visible quads per depth, which syncPrimitives()
// reads.
void TMXLayer::updateVisibleIndices(const Rect& cullRect) {
    const float scale = kContentScaleFactor;
    const int W = static_cast<int>(_layerSize.width);
    const int H = static_cast<int>(_layerSize.height);
    const Mat4 nodeToTile = _tileToNodeTransform.getInversed();
    const Rect r = rectApplyTransform(
        Rect(cullRect.origin.x, cullRect.origin.y, cullRect.size.width * scale, cullRect.size.height * scale),
        nodeToTile);

    // On an orthogonal map a cell's position is its lower edge, so a point inside row y maps to
    // between y - 1 and y. Adding 1 makes floor give y.
    const Vec2 o(r.origin.x, r.origin.y + 1);
    const int startX = static_cast<int>(std::floor(o.x));
    const int startY = static_cast<int>(std::floor(o.y));
    // Counts the cells touched, including partly covered ones: from 1.5 with a size of 2 it gives
    // 4 - 1 = 3.
    const int extentX = static_cast<int>(std::ceil(o.x + r.size.width) - std::floor(o.x));
    const int extentY = static_cast<int>(std::ceil(o.y + r.size.height) - std::floor(o.y));

    int marginX = 0;
    int marginY = 0;
    if (_tileSet) {
        // Tiles larger than the map's cells reach into neighbouring ones, so the range grows by
        // the larger tile side. On an orthogonal map, 64-point tiles over 32-point cells need a
        // margin of 1.
        const float m = std::max(_tileSet->_tileSize.width, _tileSet->_tileSize.height) / scale;
        const float mapW = _mapTileSize.width / scale;
        const float mapH = _mapTileSize.height / scale;
        if (_layerOrientation == TMXOrientationOrtho) {
            if (mapW > 0) marginX = std::max(0, static_cast<int>(std::ceil(m / mapW) - 1));
            if (mapH > 0) marginY = std::max(0, static_cast<int>(std::ceil(m / mapH) - 1));
        } else if (_layerOrientation == TMXOrientationIso) {
            // The excess size is carried into tile space. Only the extent of the result counts, so
            // the matrix's translation drops out.
            const Rect extra =
                rectApplyTransform(Rect(0, 0, std::max(0.0f, m - mapW), std::max(0.0f, m - mapH)), nodeToTile);
            marginX = static_cast<int>(std::ceil(extra.origin.x + extra.size.width) - std::floor(extra.origin.x));
            marginY = static_cast<int>(std::ceil(extra.origin.y + extra.size.height) - std::floor(extra.origin.y));
        } else if (mapW > 0 && mapH > 0) {
            // Staggered and hexagonal cells lie up to half a cell off the unshifted grid.
            marginX = marginY = static_cast<int>(std::ceil(m / std::min(mapW, mapH))) + 1;
        }
        // A drawing offset moves tiles into the view from cells outside it.
        const Vec2& offset = _tileSet->_tileOffset;
        const float side = std::min(mapW, mapH);
        if (side > 0) {
            // Rounded up to whole cells: an offset of 40 points over cells of 32 adds 2.
            const int shift =
                static_cast<int>(std::ceil(std::max(std::fabs(offset.x), std::fabs(offset.y)) / scale / side));
            marginX += shift;
            marginY += shift;
        }
    }

    _zVisibleCounts.clear();
    // Seeded with the group starts, the entries serve as write positions during the loops below
    // and become counts after them.
    for (const auto& entry : _zOffsets) _zVisibleCounts[entry.first] = entry.second;

    // Clamped to the layer; when the view misses it, the range is empty and the loops do nothing.
    const int y0 = std::max(0, startY - marginY);
    const int y1 = std::min(H, startY + extentY + marginY);
    const int x0 = std::max(0, startX - marginX);
    const int x1 = std::min(W, startX + extentX + marginX);
    // On hexagonal maps staggered by column, each row draws the columns of one parity first (the
    // odd ones under stagger index even, the even ones under odd), as the classic layer does.
    const bool byParity = _layerOrientation == TMXOrientationHex && _staggerAxis == TMXStaggerAxis_X;
    const int firstParity = _staggerIndex == TMXStaggerIndex_Even ? 1 : 0;
    for (int y = y0; y < y1; ++y) {
        for (int pass = 0; pass < (byParity ? 2 : 1); ++pass) {
            for (int x = x0; x < x1; ++x) {
                if (byParity && (x & 1) != (pass == 0 ? firstParity : 1 - firstParity)) continue;
                const int index = x + y * W;
                const int quad = _tileToQuadIndex[static_cast<size_t>(index)];
                if (quad < 0) continue;
                // Must give the same depth as during the rebuild, since that decides which stretch
                // of the index array the quad belongs to.
                const int z = getVertexZAt(x, y);
                auto slot = _zVisibleCounts.find(z);
                if (slot == _zVisibleCounts.end()) continue;
                // Within a group the quads keep this loop's order, so lower rows are drawn over
                // upper ones.
                writeIndices(slot->second++, quad);
            }
        }
    }

    for (const auto& entry : _zOffsets) {
        auto it = _zVisibleCounts.find(entry.first);
        // Write position less start is the count: a group that began at 3 and ended at 5 has 2
        // visible quads. Empty groups are erased, which is how syncPrimitives() recognises them;
        // the loop walks _zOffsets, so erasing here does not disturb it.
        it->second -= entry.second;
        if (it->second == 0) _zVisibleCounts.erase(it);
    }
}

void TMXLayer::uploadIndices() {
    const size_t count = _wideIndices ? _indices32.size() : _indices16.size();
    if (count == 0) return;
    if (!_indexBuffer) {
        // The index type is fixed when the buffer is created and has to agree with the array
        // chosen in rebuildQuads().
        _indexBuffer = IndexBuffer::create(
            _wideIndices ? IndexBuffer::IndexType::INDEX_TYPE_UINT_32 : IndexBuffer::IndexType::INDEX_TYPE_SHORT_16,
            static_cast<int32_t>(count), GL_STATIC_DRAW);
        if (!_indexBuffer) {
            log("FastTMXLayer: cannot create the index buffer of %d indices", static_cast<int>(count));
            return;
        }
        _indexBuffer->retain();
    }
    const void* data = _wideIndices ? static_cast<const void*>(_indices32.data()) : _indices16.data();
    // The whole array goes up, including stale entries outside the visible stretches; the
    // primitives' ranges keep those from being drawn.
    _indexBuffer->updateIndices(data, static_cast<int>(count), 0);
}

void TMXLayer::syncPrimitives() {
    // Either buffer may be absent after a failed creation, and no primitives are made in that
    // case.
    if (!_vertexData || !_indexBuffer) return;
    // A group with nothing in view draws nothing: its old range would repeat
    // indices that now belong to other groups.
    for (auto& entry : _primitives) {
        if (_zVisibleCounts.find(entry.first) == _zVisibleCounts.end()) entry.second->setCount(0);
    }
    for (const auto& visible : _zVisibleCounts) {
        const int z = visible.first;
        const int start = _zOffsets[z];
        Primitive*& primitive = _primitives[z];
        if (!primitive) {
            primitive = Primitive::create(_vertexData, _indexBuffer, GL_TRIANGLES);
            if (!primitive) {
                // The lookup above has already inserted a null entry; it must go, because draw()
                // and the destructor use each entry unchecked.
                _primitives.erase(z);
                continue;
            }
            primitive->retain();
        }
        // Groups are measured in quads and primitives in indices: start 3 and count 2 become 18
        // and 12.
        primitive->setStart(6 * start);
        primitive->setCount(6 * visible.second);
    }
}

void TMXLayer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Remembered first, because rebuildQuads() clears the flag and new quads need new indices.
    const bool quadsWereDirty = _quadsDirty;
    rebuildQuads();

    Camera* camera = Camera::getVisitingCamera();
    // With no camera, or one other than the default, the selection is redone on each draw; for the
    // default camera its update flag decides.
    const bool viewChanged = !camera || camera != Camera::getDefaultCamera() || camera->isViewProjectionUpdated();
    if (flags != 0 || _dirty || quadsWereDirty || viewChanged) {
        GLView* view = GLView::getCurrent();
        const Size visible = view ? view->getVisibleSize() : Size::ZERO;
        const Vec2 eye = camera ? camera->getPosition() : Vec2(visible.width / 2, visible.height / 2);
        // Twice the visible size, centred on the camera, so nothing in view is culled.
        const Rect world(eye.x - visible.width, eye.y - visible.height, 2 * visible.width, 2 * visible.height);
        // The steps build on each other: selecting fills the index array and counts, uploading
        // makes sure the buffer exists, and syncing then sets the ranges. The inverse transform
        // takes the world rectangle into node space.
        updateVisibleIndices(rectApplyTransform(world, transform.getInversed()));
        uploadIndices();
        syncPrimitives();
        _dirty = false;
    }

    if (_renderCommands.size() < _primitives.size()) {
        while (_renderCommands.size() < _primitives.size()) _renderCommands.push_back(new PrimitiveCommand());
    }
    if (!_texture) return;
    const BlendFunc blend =
        _texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    size_t next = 0;
    for (const auto& entry : _primitives) {
        // Groups out of view take no command, so the commands in use stay packed at the front of
        // the pool.
        if (entry.second->getCount() < 1) continue;
        PrimitiveCommand* command = _renderCommands[next++];
        command->init(static_cast<float>(entry.first), _texture->getName(), getGLProgramState(), blend, entry.second,
                      transform, flags);
        renderer->addCommand(command);
    }
}

// Reflects the last rebuild, so it gives null before the first draw and does not show edits made
// since. The next rebuild may rewrite the quad behind the pointer.
const TexturedQuad* TMXLayer::getQuadAt(const Vec2& pos) const {
    if (!isInside(pos) || _tileToQuadIndex.empty()) return nullptr;
    const auto index =
        static_cast<size_t>(static_cast<int>(pos.y) * static_cast<int>(_layerSize.width) + static_cast<int>(pos.x));
    if (index >= _tileToQuadIndex.size() || _tileToQuadIndex[index] < 0) return nullptr;
    return &_totalQuads[static_cast<size_t>(_tileToQuadIndex[index])];
}

uint32_t TMXLayer::getTileGIDAt(const Vec2& pos, uint32_t* flags) const {
    // Outside the layer nothing is read: the answer marks the coordinate as invalid.
    if (!isInside(pos)) return kInvalidGID;
    const int index = static_cast<int>(static_cast<int>(pos.y) * _layerSize.width + static_cast<int>(pos.x));
    uint32_t cell = _tiles[index];
    // A zero cell may mean that the tile now lives as a sprite, so its record is asked before the
    // cell counts as empty.
    if (cell == 0) {
        auto it = _tileSprites.find(index);
        if (it != _tileSprites.end()) cell = it->second.gid;
    }
    if (flags) *flags = cell & kTMXFlippedAll;
    return cell & kTMXFlippedMask;
}

// Hands out a tile as a sprite and takes it out of the quad buffer. A second call for the same
// cell returns the same sprite; an empty cell or a position outside the layer gives null.
Sprite* TMXLayer::getTileAt(const Vec2& pos) {
    if (!isInside(pos)) return nullptr;
    const uint32_t gid = getTileGIDAt(pos);
    if (gid == 0 || !_tileSet) return nullptr;
    const int index = static_cast<int>(static_cast<int>(pos.y) * _layerSize.width + static_cast<int>(pos.x));
    auto it = _tileSprites.find(index);
    if (it != _tileSprites.end()) return it->second.sprite;

    Sprite* sprite = Sprite::createWithTexture(_texture, tileRectInPoints(gid));
    if (!sprite) return nullptr;
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(cellPosition(pos.x, pos.y));
    sprite->setPositionZ(static_cast<float>(getVertexZAt(static_cast<int>(pos.x), static_cast<int>(pos.y))));
    sprite->setOpacity(getOpacity());
    sprite->setTag(index);
    // The cell index serves as both drawing order and tag; removeChild() finds the record by that
    // tag.
    addChild(sprite, index, index);
    _tileSprites[index] = TileSprite{sprite, gid};
    // Emptied so that the tile is not drawn twice, once as a quad and once as a sprite.
    _tiles[index] = 0;
    _quadsDirty = true;
    _dirty = true;
    return sprite;
}

void TMXLayer::setTileGID(uint32_t gid, const Vec2& pos) { setTileGID(gid, pos, 0); }

// Writes to wherever the tile currently lives: its sprite if it has one, otherwise the cell. An
// unchanged tile costs no rebuild, and gid 0 removes the tile.
void TMXLayer::setTileGID(uint32_t gid, const Vec2& pos, uint32_t flags) {
    if (!isInside(pos)) return;
    uint32_t currentFlags = 0;
    const uint32_t current = getTileGIDAt(pos, &currentFlags);
    if (current == gid && currentFlags == flags) return;
    if (gid == 0) {
        removeTileAt(pos);
        return;
    }
    const uint32_t value = gid | flags;
    const int index = static_cast<int>(static_cast<int>(pos.y) * _layerSize.width + static_cast<int>(pos.x));
    auto it = _tileSprites.find(index);
    if (current != 0 && it != _tileSprites.end()) {
        Sprite* sprite = it->second.sprite;
        const Rect rect = tileRectInPoints(gid);
        sprite->setTextureRect(rect, false, rect.size);
        reorderChild(sprite, index);
        if (flags != 0) configureTileSprite(sprite, pos, value);
        it->second.gid = value;
        // The quad buffer holds nothing for this cell, so no dirty flag is needed.
        return;
    }
    if (_tiles[index] != value) {
        _tiles[index] = value;
        _quadsDirty = true;
        _dirty = true;
    }
}

void TMXLayer::removeTileAt(const Vec2& pos) {
    if (!isInside(pos)) return;
    if (getTileGIDAt(pos) == 0) return;
    const int index = static_cast<int>(static_cast<int>(pos.y) * _layerSize.width + static_cast<int>(pos.x));
    // The tile is either in the cell or in a sprite. Only a change to the cell calls for a
    // rebuild.
    if (_tiles[index] != 0) {
        _tiles[index] = 0;
        _quadsDirty = true;
        _dirty = true;
    }
    auto it = _tileSprites.find(index);
    // The removeChild() override also drops the record, after which the cell reads as empty.
    if (it != _tileSprites.end()) removeChild(it->second.sprite, true);
}

void TMXLayer::configureTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid) {
    const Vec2 position = cellPosition(pos.x, pos.y);
    sprite->setPosition(position);
    sprite->setPositionZ(static_cast<float>(getVertexZAt(static_cast<int>(pos.x), static_cast<int>(pos.y))));
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setOpacity(getOpacity());
    // An earlier tile may have left flips or a rotation on the sprite, so these are reset before
    // the new ones are applied.
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    sprite->setRotation(0.0f);
    if (gid & kFlipD) {
        const Size& size = sprite->getContentSize();
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        // Rotation turns around the centre, so the sprite is placed by it, with the half sizes
        // exchanged: a 32 by 48 tile has its centre at (24, 16) from the cell position.
        sprite->setPosition(position + Vec2(size.height / 2, size.width / 2));
        // A sprite cannot exchange its axes directly, so each diagonal case is made from a quarter
        // turn, with a mirror added when both other flips are set or neither is.
        const uint32_t flips = gid & (kFlipH | kFlipV);
        if (flips == kFlipV) {
            sprite->setRotation(270.0f);
        } else if (flips == kFlipH) {
            sprite->setRotation(90.0f);
        } else if (flips == (kFlipH | kFlipV)) {
            sprite->setRotation(90.0f);
            sprite->setFlippedX(true);
        } else {
            sprite->setRotation(270.0f);
            sprite->setFlippedX(true);
        }
    } else {
        if (gid & kFlipH) sprite->setFlippedX(true);
        if (gid & kFlipV) sprite->setFlippedY(true);
    }
}

void TMXLayer::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = _tileSprites.find(child->getTag());
    // The sprite is compared as well, because another child may carry the same tag. The cell stays
    // 0, so the removed tile does not return as a quad.
    if (it != _tileSprites.end() && it->second.sprite == child) _tileSprites.erase(it);
    // Comes last because it may destroy the child, whose tag is needed above.
    Node::removeChild(child, cleanup);
}

void TMXLayer::removeAllChildrenWithCleanup(bool cleanup) {
    // The records hold plain sprite pointers, so they are dropped before the children go.
    _tileSprites.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

Value TMXLayer::getProperty(const std::string& propertyName) const {
    auto it = _properties.find(propertyName);
    // An unknown name gives a default-constructed Value, not an error.
    return it == _properties.end() ? Value() : it->second;
}

std::string TMXLayer::getDescription() const {
    return StringUtils::formatString("<FastTMXLayer | tag = %d, size = %d,%d>", _tag,
                                     static_cast<int>(_mapTileSize.width), static_cast<int>(_mapTileSize.height));
}

} // namespace experimental
} // namespace ember
