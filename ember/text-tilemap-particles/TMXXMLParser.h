#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/Value.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Vec2.h"
#include "ember/platform/SAXParser.h"
#include "ember/text-tilemap-particles/TMXObjectGroup.h"

namespace ember {

// A cell's 32 bits: three flip flags above a 29-bit tile identifier (0 = empty).
constexpr uint32_t kTMXTileHorizontalFlag = 0x80000000u;
constexpr uint32_t kTMXTileVerticalFlag = 0x40000000u;
constexpr uint32_t kTMXTileDiagonalFlag = 0x20000000u;
constexpr uint32_t kTMXFlippedAll = 0xE0000000u;
constexpr uint32_t kTMXFlippedMask = 0x1FFFFFFFu;
// Tiled's 120-degree turn of a hexagonal tile: maps that use it are refused, not drawn.
constexpr uint32_t kTMXHexRotatedFlag = 0x10000000u;

enum {
    TMXOrientationOrtho = 0,
    TMXOrientationHex = 1,
    TMXOrientationIso = 2,
    TMXOrientationStaggered = 3,
};

enum {
    TMXStaggerAxis_X = 0,
    TMXStaggerAxis_Y = 1,
};

enum {
    TMXStaggerIndex_Odd = 0,
    TMXStaggerIndex_Even = 1,
};

// Bits of TMXMapInfo::getLayerDataFlags.
enum {
    TMXLayerDataXML = 1,
    TMXLayerDataBase64 = 2,
    TMXLayerDataGzip = 4,
    TMXLayerDataZlib = 8,
    TMXLayerDataCSV = 16,
    TMXLayerDataZstd = 32,
};

// What a following property element belongs to.
enum {
    TMXSectionNone = 0,
    TMXSectionMap = 1,
    TMXSectionLayer = 2,
    TMXSectionObjectGroup = 3,
    TMXSectionObject = 4,
    TMXSectionTile = 5,
};

// One tile layer as read. When _tiles is not null it holds exactly
// _layerSize.width * _layerSize.height cells (malloc'd), top row first.
class TMXLayerInfo : public Ref {
public:
    TMXLayerInfo();
    ~TMXLayerInfo() override;

    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }

    ValueMap _properties;
    std::string _name;
    Size _layerSize;
    uint32_t* _tiles = nullptr;
    bool _visible = true;
    unsigned char _opacity = 255;
    // A layer node that takes _tiles over clears this.
    bool _ownsTiles = true;
    Vec2 _offset;
};

// One tileset. _imageSize is filled by the layer that loads the texture.
class TMXTilesetInfo : public Ref {
public:
    TMXTilesetInfo();
    ~TMXTilesetInfo() override;

    // Pixel rectangle of the tile in the image, from its top-left corner; flip flags are ignored.
    Rect getTileRect(uint32_t gid) const;

    std::string _name;
    int _firstGid = 0;
    Size _tileSize;
    int _spacing = 0;
    int _margin = 0;
    Vec2 _tileOffset;
    std::string _sourceImage;
    Size _imageSize;
    std::string _declaredSourceImage;
};

// The description of one TMX map, filled as the SAX events of its document arrive.
class TMXMapInfo : public Ref, public SAXDelegator {
public:
    // Bounds on what a map may declare; larger or non-positive sizes fail the parse.
    static constexpr int kMaxCells = 1 << 24;
    static constexpr float kMaxTilePixels = 65536.0f;

    static TMXMapInfo* create(const std::string& tmxFile);
    static TMXMapInfo* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXMapInfo();
    ~TMXMapInfo() override;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);
    void prepare(const std::string& tmxFile, const std::string& resourcePath);
    bool parseFile(const std::string& fileName);
    bool parseText(const std::string& text);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, int len) override;

    int getOrientation() const { return _orientation; }
    void setOrientation(int orientation) { _orientation = orientation; }
    int getStaggerAxis() const { return _staggerAxis; }
    void setStaggerAxis(int staggerAxis) { _staggerAxis = staggerAxis; }
    int getStaggerIndex() const { return _staggerIndex; }
    void setStaggerIndex(int staggerIndex) { _staggerIndex = staggerIndex; }
    int getHexSideLength() const { return _hexSideLength; }
    void setHexSideLength(int hexSideLength) { _hexSideLength = hexSideLength; }
    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& mapSize) { _mapSize = mapSize; }
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& tileSize) { _tileSize = tileSize; }

    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    const Vector<TMXLayerInfo*>& getLayers() const { return _layers; }
    void setLayers(const Vector<TMXLayerInfo*>& layers) { _layers = layers; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    const Vector<TMXTilesetInfo*>& getTilesets() const { return _tilesets; }
    void setTilesets(const Vector<TMXTilesetInfo*>& tilesets) { _tilesets = tilesets; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }

    int getCurrentSection() const { return _currentSection; }
    void setCurrentSection(int section) { _currentSection = section; }
    int getCurrentTileGid() const { return _currentTileGid; }
    void setCurrentTileGid(int gid) { _currentTileGid = gid; }
    int getLayerDataFlags() const { return _layerDataFlags; }
    void setLayerDataFlags(int flags) { _layerDataFlags = flags; }
    bool isStoringText() const { return _storingText; }
    void setStoringText(bool storingText) { _storingText = storingText; }

    ValueMap& getProperties() { return _properties; }
    const ValueMap& getProperties() const { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    const ValueMapIntKey& getTileProperties() const { return _tileProperties; }
    void setTileProperties(const ValueMapIntKey& tileProperties) { _tileProperties = tileProperties; }

    const std::string& getTMXFileName() const { return _tmxFileName; }
    void setTMXFileName(const std::string& fileName) { _tmxFileName = fileName; }
    const std::string& getResourcePath() const { return _resourcePath; }
    void setResourcePath(const std::string& resourcePath) { _resourcePath = resourcePath; }
    const std::string& getCurrentText() const { return _currentText; }
    void setCurrentText(const std::string& text) { _currentText = text; }
    const std::string& getExternalTilesetSource() const { return _externalTilesetSource; }
    // The map as its lines name it: the file asked for, or "map text".
    std::string mapName() const;

protected:
    // Runs one document through the handlers; false when it is missing or not XML.
    bool runParser(const char* data, size_t length, const std::string& what);
    // Logs, and makes the running parse fail and ignore the rest of the document.
    void fail(const char* format, const char* detail);
    // Refuses the map for something of the file the engine does not read, naming both.
    void refuse(const std::string& feature);
    void startTileset(const ValueMap& attributes);
    void startExternalTileset(const ValueMap& attributes, const std::string& source);
    void startTile(const ValueMap& attributes);
    void startLayer(const ValueMap& attributes);
    void startData(const ValueMap& attributes);
    void startObject(const ValueMap& attributes);
    void startProperty(const ValueMap& attributes);
    void startPoints(const ValueMap& attributes, const char* key);
    void endData();
    // Hands the malloc'd cells (taken over) to the last layer, padded or cut to its size.
    bool storeTiles(uint32_t* cells, size_t count);
    std::string resolveAgainstMap(const std::string& source, bool slashWithoutResourcePath) const;
    std::string searchedFromMap(const std::string& source, bool slashWithoutResourcePath) const;

    int _orientation = TMXOrientationOrtho;
    int _staggerAxis = TMXStaggerAxis_Y;
    int _staggerIndex = TMXStaggerIndex_Even;
    int _hexSideLength = 0;
    Size _mapSize;
    Size _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroup*> _objectGroups;
    int _currentSection = TMXSectionNone;
    int _currentTileGid = 0;
    int _layerDataFlags = TMXLayerDataXML;
    bool _storingText = false;
    ValueMap _properties;
    int _xmlTileIndex = 0;
    std::string _tmxFileName;
    // The map's name as it was asked for, before the search found it.
    std::string _tmxAskedFor;
    std::string _resourcePath;
    std::string _currentText;
    ValueMapIntKey _tileProperties;
    int _pendingFirstGid = -1;
    bool _firstGidFromAttribute = true;
    std::string _externalTilesetSource;

    // Encoding of the data element being read (one of the TMXLayerData bits, 0 for none).
    int _dataEncoding = 0;
    // External tileset files being read inside the map's parse.
    int _nestingDepth = 0;
    int _elementCount = 0;
    bool _failed = false;
    // Inside a tileset's own tile element (not a layer's).
    bool _inTilesetTile = false;
};

} // namespace ember
