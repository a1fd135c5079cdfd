/*
 * Reads a TMX map and the tileset files it names, through SAX events, into layer, tileset and
 * object group records. The create methods lead through prepare to runParser, which drives
 * startElement, textHandler and endElement; _currentSection decides which record a property or
 * tile element belongs to. Layer cells arrive as tile elements, or as text gathered in
 * _currentText until endData decodes it and storeTiles gives the array to the layer. An external
 * tileset is a nested parse on the same object and shares this state. Once fail sets _failed,
 * later events are ignored and the load returns false.
 */
#include "ember/text-tilemap-particles/TMXXMLParser.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "ember/core/Base64.h"
#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/core/Utils.h"
#include "ember/core/ZipUtils.h"
#include "ember/platform/FileUtils.h"

#include <zstd.h>

namespace ember {

namespace {

// A missing attribute gives the shared null value, so callers need no test of their own. The
// reference points into the map passed in and must not outlive it.
const Value& attribute(const ValueMap& attributes, const char* name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? Value::Null : it->second;
}

// Needed where a missing attribute means something other than an empty one, as with a layer's
// visible and opacity.
bool hasAttribute(const ValueMap& attributes, const char* name) { return attributes.find(name) != attributes.end(); }

// atoi that clamps instead of overflowing.
long long clampedInteger(const std::string& text) {
    // strtoll saturates at its own limits and gives 0 for text without a leading number, so "abc"
    // becomes 0, "12.7" becomes 12 and "99999999999" is clamped to 2147483647.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::min<long long>(std::max<long long>(value, std::numeric_limits<int>::min()),
                               std::numeric_limits<int>::max());
}

int saturatedInt(long long value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Empty text counts as blank. The cast matters: isspace is undefined for the negative values a
// plain char may hold.
bool isBlank(const std::string& text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// Whole cells of a layer, or -1 when its size is not a usable one.
long long cellCountOf(const Size& size) {
    // The sides are checked one by one before they are multiplied, so neither the casts nor the
    // product can overflow. Fractions are cut per side: 10.7 by 2 gives 20 cells, while 0.5 by 40
    // gives -1.
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return -1;
    if (size.width < 1.0f || size.height < 1.0f) return -1;
    if (size.width > TMXMapInfo::kMaxCells || size.height > TMXMapInfo::kMaxCells) return -1;
    long long cells = static_cast<long long>(size.width) * static_cast<long long>(size.height);
    return cells > TMXMapInfo::kMaxCells ? -1 : cells;
}

// The places of a layer's tile array; 0 for a size no parse accepts, as a layer handed in
// through setLayers or the SAX calls may have.
size_t placesOf(const TMXLayerInfo* layer) {
    const long long cells = cellCountOf(layer->_layerSize);
    return cells > 0 ? static_cast<size_t>(cells) : 0;
}

// The same file under two spellings ("a/./map.tmx", "a/map.tmx") must compare equal.
bool isSameFile(const std::string& a, const std::string& b) {
    // Equal strings match without touching the disk. Otherwise both paths must resolve, so a file
    // that does not exist equals no differently spelled path.
    if (a == b) return true;
    char resolvedA[PATH_MAX];
    char resolvedB[PATH_MAX];
    return realpath(a.c_str(), resolvedA) && realpath(b.c_str(), resolvedB) && strcmp(resolvedA, resolvedB) == 0;
}

// The zstd frames of `data`, decompressed into a malloc'd buffer; null when they do not decode.
unsigned char* unzstd(const unsigned char* data, size_t length, size_t hint, size_t* produced) {
    ZSTD_DStream* stream = ZSTD_createDStream();
    if (!stream) return nullptr;
    // The hint is the byte size the layer should have, so a well-formed layer normally fits
    // without growing; 64 is the floor for tiny layers.
    size_t capacity = std::max<size_t>(hint, 64);
    auto* out = static_cast<unsigned char*>(malloc(capacity));
    ZSTD_inBuffer in = {data, length, 0};
    ZSTD_outBuffer buffer = {out, capacity, 0};
    // Starts as "not finished", so a failed malloc, which skips the loop, ends in the null return
    // below. ZSTD_decompressStream gives 0 when a frame is complete.
    size_t status = 1;
    while (out && status != 0) {
        status = ZSTD_decompressStream(stream, &buffer, &in);
        if (ZSTD_isError(status)) break;
        // Input used up with room left in the output means the frame can make no more progress;
        // without this break the loop would not end.
        if (status != 0 && in.pos == in.size && buffer.pos < buffer.size) break; // cut short
        if (buffer.pos == buffer.size) {
            // Twice the layer's cells at most: what lies beyond is dropped (and said) anyway.
            if (capacity >= 2 * std::max<size_t>(hint, 64)) {
                // Reaching the cap counts as success, and the bytes so far are returned. With a
                // hint of 400 the buffer grows once, to 800, and a frame that fills it stops here;
                // storeTiles then trims it to the layer's size.
                status = 0;
                break;
            }
            capacity *= 2;
            auto* grown = static_cast<unsigned char*>(realloc(out, capacity));
            // When realloc fails the old block is still valid and stays in out, to be freed or
            // returned below.
            if (!grown) break;
            out = grown;
            // The block may have moved, so zstd is pointed at the new one; buffer.pos stays, and
            // output goes on where it stopped.
            buffer.dst = out;
            buffer.size = capacity;
        }
    }
    ZSTD_freeDStream(stream);
    if (status != 0 || buffer.pos == 0) {
        free(out);
        return nullptr;
    }
    *produced = buffer.pos;
    return out;
}

// Zero is accepted here, which is why getTileRect has to cope with a zero step.
bool isTilePixelSize(float value) {
    return std::isfinite(value) && value >= 0.0f && value <= TMXMapInfo::kMaxTilePixels;
}

} // namespace

// ---------------------------------------------------------------------------

TMXLayerInfo::TMXLayerInfo() {}

TMXLayerInfo::~TMXLayerInfo() {
    // The array comes from the malloc family (calloc, realloc, the decoders), so it is released
    // with free and not delete. Whoever takes the array over must clear _ownsTiles first.
    if (_ownsTiles && _tiles) free(_tiles);
    _tiles = nullptr;
}

// ---------------------------------------------------------------------------

TMXTilesetInfo::TMXTilesetInfo() {}

TMXTilesetInfo::~TMXTilesetInfo() {}

// Finds the tile's pixel rectangle by laying ids out row by row. For an image 265 wide, margin 2,
// spacing 1, tiles 32 by 32 and first GID 1, there are (265 - 2 + 1) / 33 = 8 columns; GID 11 is
// id 10, so column 2, row 1, at x = 2 + 2 * 33 = 68 and y = 35. The GID without its flags must not
// be below _firstGid, as the subtraction is unsigned.
Rect TMXTilesetInfo::getTileRect(uint32_t gid) const {
    uint32_t id = (gid & kTMXFlippedMask) - static_cast<uint32_t>(_firstGid);
    // A tile wider than the image, or a zero step, gives no columns: every id is then in row 0.
    double step = static_cast<double>(_tileSize.width) + _spacing;
    // Spacing is added back because the last column has none after it.
    double across = (static_cast<double>(_imageSize.width) - _margin + _spacing) / step;
    uint32_t columns = 0;
    // The range test comes before the cast, since converting a double outside the uint32_t range
    // is undefined; it also turns away the infinity or NaN of a zero step.
    if (step > 0.0 && across >= 1.0 && across < 4294967296.0) columns = static_cast<uint32_t>(across);
    uint32_t column = columns ? id % columns : id;
    uint32_t row = columns ? id / columns : 0;
    float x = _margin + static_cast<float>(column) * (_tileSize.width + _spacing);
    float y = _margin + static_cast<float>(row) * (_tileSize.height + _spacing);
    return Rect(x, y, _tileSize.width, _tileSize.height);
}

// ---------------------------------------------------------------------------

TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile) {
    // The new reader carries one reference: success passes it to the autorelease pool, failure
    // drops it with release.
    TMXMapInfo* info = new TMXMapInfo();
    if (info->initWithTMXFile(tmxFile)) {
        info->autorelease();
        return info;
    }
    info->release();
    return nullptr;
}

TMXMapInfo* TMXMapInfo::createWithXML(const std::string& tmxString, const std::string& resourcePath) {
    TMXMapInfo* info = new TMXMapInfo();
    if (info->initWithXML(tmxString, resourcePath)) {
        info->autorelease();
        return info;
    }
    info->release();
    return nullptr;
}

TMXMapInfo::TMXMapInfo() {}

TMXMapInfo::~TMXMapInfo() {}

// Resets the parse state before a load. _tmxAskedFor keeps the name as the caller gave it and
// _tmxFileName the path it was found at; searchedFromMap needs both. An empty argument leaves the
// matching member as it was.
void TMXMapInfo::prepare(const std::string& tmxFile, const std::string& resourcePath) {
    if (!tmxFile.empty()) {
        _tmxAskedFor = tmxFile;
        _tmxFileName = FileUtils::getInstance()->fullPathForFilename(tmxFile);
    }
    if (!resourcePath.empty()) _resourcePath = resourcePath;
    _objectGroups.reserve(4);
    _currentText = "";
    _storingText = false;
    _layerDataFlags = TMXLayerDataXML;
    _currentSection = TMXSectionNone;
    _pendingFirstGid = -1;
    _dataEncoding = 0;
    _nestingDepth = 0;
    _failed = false;
}

bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile) {
    prepare(tmxFile, "");
    if (_tmxFileName.empty()) {
        logFileFault(tmxFile, "TMX: map file '%s' not found", tmxFile.c_str());
        return false;
    }
    return parseFile(_tmxFileName);
}

bool TMXMapInfo::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    prepare("", resourcePath);
    return parseText(tmxString);
}

// Serves the map and its tileset files alike. It leaves _tmxFileName alone, so names inside a
// tileset file are still resolved against the map's folder.
bool TMXMapInfo::parseFile(const std::string& fileName) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
    Data data = fullPath.empty() ? Data() : FileUtils::getInstance()->getDataFromFile(fullPath);
    if (data.isNull()) {
        logFileFault(fullPath.empty() ? fileName : fullPath, "TMX: cannot read '%s'", fileName.c_str());
        return false;
    }
    return runParser(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()), fileName);
}

bool TMXMapInfo::parseText(const std::string& text) {
    if (text.empty()) {
        log("TMX: empty map text");
        return false;
    }
    return runParser(text.data(), text.size(), "map text");
}

bool TMXMapInfo::runParser(const char* data, size_t length, const std::string& what) {
    SAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    // The counter runs on through nested parses, so this document's elements are judged by the
    // change and not by the total.
    int elementsBefore = _elementCount;
    bool ok = parser.parse(data, length);
    // The parser keeps nothing of a malformed document, so it reports no element at all.
    if (ok && _elementCount == elementsBefore) {
        // A map file is named once, however often its battle is built.
        if (_tmxFileName.empty())
            log("TMX: '%s' is not well-formed XML", what.c_str());
        else
            logFileFault(what, "TMX: '%s' is not well-formed XML", what.c_str());
        ok = false;
    }
    // The parser runs to the end even after fail, whose handlers merely ignore what follows, so
    // the flag has to be tested here as well.
    return ok && !_failed;
}

// The format must take exactly one string. The first failure is final for this load: nothing but
// prepare clears the flag, and a failure inside a tileset file therefore rejects the map too.
void TMXMapInfo::fail(const char* format, const char* detail) {
    log(format, detail);
    _failed = true;
    _storingText = false;
}

std::string TMXMapInfo::mapName() const {
    if (!_tmxAskedFor.empty()) return _tmxAskedFor;
    return _tmxFileName.empty() ? std::string("map text") : _tmxFileName;
}

void TMXMapInfo::refuse(const std::string& feature) {
    // The whole sentence goes in as the detail of a "%s" format, so a percent sign in a map or
    // layer name is not read as a conversion.
    fail("%s", ("TMX: map '" + mapName() + "' is refused: " + feature + ", which this engine does not read").c_str());
}

// With the map at "/res/maps/a.tmx", "tiles.png" becomes "/res/maps/tiles.png". A file name
// without a slash, or map text, falls back to the resource path: "maps" gives "maps/tiles.png".
// The flag matters only when that path is empty too, and then decides whether a slash is put in
// front.
std::string TMXMapInfo::resolveAgainstMap(const std::string& source, bool slashWithoutResourcePath) const {
    size_t slash = _tmxFileName.find_last_of('/');
    if (slash != std::string::npos) return _tmxFileName.substr(0, slash + 1) + source;
    if (slashWithoutResourcePath || !_resourcePath.empty()) return _resourcePath + "/" + source;
    return source;
}

// A file the map names is asked for as every other file is, by its name relative to the map's, so
// that a copy in an earlier search path (a resource folder ahead of the bundle) is found first;
// one the search does not find, or one named outside the map's folder, is looked for beside the map.
std::string TMXMapInfo::searchedFromMap(const std::string& source, bool slashWithoutResourcePath) const {
    const std::string besideMap = resolveAgainstMap(source, slashWithoutResourcePath);
    // Map text has no folder to search from. The ".." test looks at the whole string, so a name
    // such as "a..b.png" also goes straight to the path beside the map.
    if (_tmxFileName.empty() || source.empty() || source[0] == '/' || source.find("..") != std::string::npos)
        return besideMap;
    const size_t slash = _tmxAskedFor.find_last_of('/');
    // The folder comes from the name as asked for: a map requested as "maps/a.tmx" that names
    // "img/t.png" leads to a search for "maps/img/t.png".
    const std::string asked = (slash == std::string::npos ? "" : _tmxAskedFor.substr(0, slash + 1)) + source;
    const std::string found = FileUtils::getInstance()->fullPathForFilename(asked);
    return found.empty() ? besideMap : found;
}

// ---------------------------------------------------------------------------

void TMXMapInfo::startElement(void* /*ctx*/, const char* name, const char** atts) {
    // Counted before the _failed test, so runParser's check for malformed text depends only on
    // whether the parser reported elements.
    ++_elementCount;
    if (_failed) return;

    ValueMap attributes;
    if (atts) {
        // The array alternates names and values and ends with a null.
        for (int i = 0; atts[i] && atts[i + 1]; i += 2) attributes.emplace(atts[i], Value(atts[i + 1]));
    }
    const std::string element = name ? name : "";

    if (element == "map") {
        // An unknown or missing orientation leaves the member as it was, and the same holds for
        // the two stagger attributes below.
        std::string orientation = attribute(attributes, "orientation").asString();
        if (orientation == "orthogonal")
            _orientation = TMXOrientationOrtho;
        else if (orientation == "hexagonal")
            _orientation = TMXOrientationHex;
        else if (orientation == "isometric")
            _orientation = TMXOrientationIso;
        else if (orientation == "staggered")
            _orientation = TMXOrientationStaggered;

        std::string axis = attribute(attributes, "staggeraxis").asString();
        if (axis == "x")
            _staggerAxis = TMXStaggerAxis_X;
        else if (axis == "y")
            _staggerAxis = TMXStaggerAxis_Y;

        std::string index = attribute(attributes, "staggerindex").asString();
        if (index == "odd")
            _staggerIndex = TMXStaggerIndex_Odd;
        else if (index == "even")
            _staggerIndex = TMXStaggerIndex_Even;

        _hexSideLength =
            utils::truncateToward0<int>(static_cast<double>(attribute(attributes, "hexsidelength").asFloat()));
        _mapSize = Size(attribute(attributes, "width").asFloat(), attribute(attributes, "height").asFloat());
        _tileSize = Size(attribute(attributes, "tilewidth").asFloat(), attribute(attributes, "tileheight").asFloat());
        // Checked before anything else is read, since object groups and objects turn their
        // positions into pixels with these sizes.
        if (cellCountOf(_mapSize) < 0) {
            fail("TMX: map size must be positive and at most %s cells", std::to_string(kMaxCells).c_str());
            return;
        }
        if (!isTilePixelSize(_tileSize.width) || !isTilePixelSize(_tileSize.height)) {
            fail("TMX: map tile size out of range in %s", _tmxFileName.empty() ? "map text" : _tmxFileName.c_str());
            return;
        }
        if (attribute(attributes, "infinite").asBool()) {
            refuse("it is an infinite map (its layers are stored as chunks)");
            return;
        }
        _currentSection = TMXSectionMap;
    } else if (element == "chunk") {
        refuse("a layer stored as chunks (an infinite map's)");
        return;
    } else if (element == "tileset") {
        std::string source = attribute(attributes, "source").asString();
        if (!source.empty())
            startExternalTileset(attributes, source);
        else
            startTileset(attributes);
    } else if (element == "tile") {
        startTile(attributes);
    } else if (element == "layer") {
        startLayer(attributes);
    } else if (element == "objectgroup") {
        TMXObjectGroup* group = new TMXObjectGroup();
        group->setGroupName(attribute(attributes, "name").asString());
        // The group's x and y count tiles and are stored in pixels: x = 2 on a map with tiles 32
        // wide gives 64. The map element must have been read before.
        group->setPositionOffset(Vec2(attribute(attributes, "x").asFloat() * _tileSize.width,
                                      attribute(attributes, "y").asFloat() * _tileSize.height));
        _objectGroups.pushBack(group);
        // The list holds its own reference, so the one from new is given up; layers and tilesets
        // are added the same way.
        group->release();
        _currentSection = TMXSectionObjectGroup;
    } else if (element == "tileoffset") {
        if (_tilesets.empty()) return;
        _tilesets.back()->_tileOffset = Vec2(static_cast<float>(attribute(attributes, "x").asDouble()),
                                             static_cast<float>(attribute(attributes, "y").asDouble()));
    } else if (element == "image") {
        if (_tilesets.empty()) {
            log("TMX: image outside a tileset ignored");
            return;
        }
        TMXTilesetInfo* tileset = _tilesets.back();
        // An image directly in the tileset is its atlas; one inside a tile element belongs to that
        // tile alone, which the one-image tileset record cannot hold.
        if (_inTilesetTile) {
            refuse("tileset '" + tileset->_name + "' is an image collection (one picture for each tile)");
            return;
        }
        std::string source = attribute(attributes, "source").asString();
        // The name as written is kept beside the resolved path.
        tileset->_declaredSourceImage = source;
        tileset->_sourceImage = searchedFromMap(source, false);
    } else if (element == "data") {
        startData(attributes);
    } else if (element == "object") {
        startObject(attributes);
    } else if (element == "property") {
        startProperty(attributes);
    } else if (element == "polygon") {
        startPoints(attributes, "points");
    } else if (element == "polyline") {
        startPoints(attributes, "polylinePoints");
    }
}

void TMXMapInfo::startExternalTileset(const ValueMap& attributes, const std::string& source) {
    // A tileset file is read only from the map itself: that refuses cycles and deeper chains.
    if (_nestingDepth > 0) {
        log("TMX: tileset '%s' inside a tileset file refused", source.c_str());
        return;
    }
    std::string path = FileUtils::getInstance()->fullPathForFilename(searchedFromMap(source, true));
    if (!path.empty() && !_tmxFileName.empty() && isSameFile(path, _tmxFileName)) {
        log("TMX: tileset '%s' names the map itself; refused", source.c_str());
        return;
    }
    _externalTilesetSource = source;
    // The first GID stands in the map and not in the tileset file, so it is parked here for the
    // startTileset call that the nested parse makes. A negative value becomes 0.
    _pendingFirstGid = std::max(attribute(attributes, "firstgid").asInt(), 0);
    _firstGidFromAttribute = false;
    // The depth is raised only around the nested parse, so a tileset file that names another one
    // meets the test at the top.
    ++_nestingDepth;
    // A file that is missing or malformed costs only its tileset and the map goes on loading; a
    // call to fail within the file still ends the load.
    if (path.empty() || !parseFile(path)) log("TMX: tileset file '%s' could not be read", source.c_str());
    --_nestingDepth;
}

void TMXMapInfo::startTileset(const ValueMap& attributes) {
    std::string name = attribute(attributes, "name").asString();
    Size tileSize(attribute(attributes, "tilewidth").asFloat(), attribute(attributes, "tileheight").asFloat());
    if (!isTilePixelSize(tileSize.width) || !isTilePixelSize(tileSize.height)) {
        fail("TMX: tileset '%s' has a tile size out of range", name.c_str());
        return;
    }
    TMXTilesetInfo* tileset = new TMXTilesetInfo();
    tileset->_name = name;
    // Within an external file the GID parked by startExternalTileset is used and then zeroed, so
    // it serves one tileset. endElement switches back to the attribute when a tileset closes.
    if (_firstGidFromAttribute) {
        tileset->_firstGid = std::max(attribute(attributes, "firstgid").asInt(), 0);
    } else {
        tileset->_firstGid = _pendingFirstGid;
        _pendingFirstGid = 0;
    }
    tileset->_spacing = attribute(attributes, "spacing").asInt();
    tileset->_margin = attribute(attributes, "margin").asInt();
    tileset->_tileSize = tileSize;
    _tilesets.pushBack(tileset);
    tileset->release();
}

void TMXMapInfo::startTile(const ValueMap& attributes) {
    // The same element name has two meanings: inside a layer it is one cell of XML data, elsewhere
    // it describes a tile of the latest tileset.
    if (_currentSection == TMXSectionLayer) {
        if (_layers.empty()) return;
        TMXLayerInfo* layer = _layers.back();
        uint32_t gid = attribute(attributes, "gid").asUnsignedInt();
        long long cells = cellCountOf(layer->_layerSize);
        // Cells are filled in document order from the index startData set to 0. Elements beyond
        // the layer's size are dropped, and cells without an element keep their 0.
        if (layer->_tiles && _xmlTileIndex >= 0 && _xmlTileIndex < cells) {
            layer->_tiles[_xmlTileIndex] = gid;
            ++_xmlTileIndex;
        }
        return;
    }
    if (_tilesets.empty()) {
        log("TMX: tile outside a tileset ignored");
        return;
    }
    // Added as long long so that the sum cannot overflow before the range test. A first GID of 101
    // and id 4 give 105.
    long long gid = static_cast<long long>(_tilesets.back()->_firstGid) + attribute(attributes, "id").asInt();
    if (gid < 0 || gid > static_cast<long long>(kTMXFlippedMask)) {
        log("TMX: tile id gives GID %s, out of range; its properties are dropped", std::to_string(gid).c_str());
        // With no section set, startProperty ignores the properties that follow, instead of adding
        // them to the tile before.
        _currentSection = TMXSectionNone;
        return;
    }
    _currentTileGid = static_cast<int>(gid);
    _inTilesetTile = true;
    // A tile declared again starts with an empty map, and its earlier properties are lost.
    _tileProperties[_currentTileGid] = Value(ValueMap());
    _currentSection = TMXSectionTile;
}

void TMXMapInfo::startLayer(const ValueMap& attributes) {
    std::string name = attribute(attributes, "name").asString();
    Size size(attribute(attributes, "width").asFloat(), attribute(attributes, "height").asFloat());
    if (cellCountOf(size) < 0) {
        fail("TMX: layer '%s' has a size that is not positive or too large", name.c_str());
        return;
    }
    TMXLayerInfo* layer = new TMXLayerInfo();
    layer->_name = name;
    // Whole cells only, so that width * height is always the length of the tile array.
    layer->_layerSize = Size(std::floor(size.width), std::floor(size.height));
    layer->_visible = !hasAttribute(attributes, "visible") || attribute(attributes, "visible").asBool();
    if (hasAttribute(attributes, "opacity")) {
        double opacity = attribute(attributes, "opacity").asDouble();
        // A value that is not finite counts as fully opaque, and others are held to 0 to 1 before
        // the conversion: 0.5 becomes 127, 1.7 becomes 255.
        opacity = std::isfinite(opacity) ? std::min(std::max(opacity, 0.0), 1.0) : 1.0;
        layer->_opacity = static_cast<unsigned char>(static_cast<int>(opacity * 255.0));
    } else {
        layer->_opacity = 255;
    }
    layer->_offset = Vec2(attribute(attributes, "x").asFloat(), attribute(attributes, "y").asFloat());
    _layers.pushBack(layer);
    layer->release();
    _currentSection = TMXSectionLayer;
}

void TMXMapInfo::startData(const ValueMap& attributes) {
    // Cleared first, so that data ignored or left undecoded by the returns and branches below
    // finds no decoder in endData.
    _dataEncoding = 0;
    if (_layers.empty()) {
        log("TMX: data outside a layer ignored");
        return;
    }
    TMXLayerInfo* layer = _layers.back();
    const size_t places = placesOf(layer);
    if (places == 0) {
        fail("TMX: layer '%s' has a size that is not positive or too large; its data is refused", layer->_name.c_str());
        return;
    }
    std::string encoding = attribute(attributes, "encoding").asString();
    std::string compression = attribute(attributes, "compression").asString();
    if (encoding.empty()) {
        // _layerDataFlags gathers the encodings met in the whole map, while _dataEncoding
        // describes the current data element alone and is what endData goes by.
        _layerDataFlags |= TMXLayerDataXML;
        _dataEncoding = TMXLayerDataXML;
        // Zeroed, because 0 means an empty cell and there may be fewer tile elements than places.
        uint32_t* tiles = static_cast<uint32_t*>(calloc(places, sizeof(uint32_t)));
        if (!tiles) {
            fail("TMX: no memory for the tiles of layer '%s'", layer->_name.c_str());
            return;
        }
        // A second data element for the same layer replaces the first. The old array is freed only
        // once the new one exists.
        if (layer->_ownsTiles && layer->_tiles) free(layer->_tiles);
        layer->_tiles = tiles;
        layer->_ownsTiles = true;
        _xmlTileIndex = 0;
    } else if (encoding == "base64") {
        _dataEncoding = TMXLayerDataBase64;
        if (compression == "gzip") {
            _dataEncoding |= TMXLayerDataGzip;
        } else if (compression == "zlib") {
            _dataEncoding |= TMXLayerDataZlib;
        } else if (compression == "zstd") {
            _dataEncoding |= TMXLayerDataZstd;
        } else if (!compression.empty()) {
            refuse("layer '" + layer->_name + "' is compressed with " + quoted(compression));
            return;
        }
        _layerDataFlags |= _dataEncoding;
        // From here textHandler collects characters; the buffer is cleared so that text left by an
        // earlier layer is not decoded again.
        _storingText = true;
        _currentText.clear();
    } else if (encoding == "csv") {
        _dataEncoding = TMXLayerDataCSV;
        _layerDataFlags |= TMXLayerDataCSV;
        _storingText = true;
        _currentText.clear();
    } else {
        // The layer is left without tiles.
        log("TMX: map '%s': layer '%s' is encoded as %s, which this engine does not read; it is left empty",
            mapName().c_str(), layer->_name.c_str(), quoted(encoding).c_str());
    }
}

void TMXMapInfo::startObject(const ValueMap& attributes) {
    if (_objectGroups.empty()) {
        log("TMX: object outside an object group ignored");
        return;
    }
    TMXObjectGroup* group = _objectGroups.back();
    ValueMap object;
    // These are copied as read, and a missing one is stored as null. Width and height are
    // overwritten below with scaled numbers.
    for (const char* key : {"name", "type", "width", "height", "gid", "id"}) object[key] = attribute(attributes, key);

    int x = attribute(attributes, "x").asInt();
    int y = attribute(attributes, "y").asInt();
    int w = attribute(attributes, "width").asInt();
    int h = attribute(attributes, "height").asInt();
    float scale = kContentScaleFactor;
    // Written as a negation so that NaN is caught too; the scale is a divisor below.
    if (!(scale > 0.0f)) scale = 1.0f;
    const Vec2& offset = group->getPositionOffset();
    // TMX measures y down from the map's top; the engine up from its bottom, to the object's lower edge.
    double mapHeight = static_cast<double>(_mapSize.height) * _tileSize.height;
    object["x"] = Value(static_cast<float>((x + static_cast<double>(offset.x)) / scale));
    // On a map 10 tiles of 32 pixels high, an object at y = 64 with height 32, no group offset and
    // scale 2 gets (320 - 64 - 32) / 2 = 112.
    object["y"] = Value(static_cast<float>((mapHeight - y - offset.y - h) / scale));
    object["width"] = Value(static_cast<float>(w / scale));
    object["height"] = Value(static_cast<float>(h / scale));
    object["rotation"] = Value(attribute(attributes, "rotation").asDouble());

    group->getObjects().push_back(Value(std::move(object)));
    _currentSection = TMXSectionObject;
}

// Values are stored as strings, whatever type the map declares for them. For the map, layers and
// groups emplace keeps the first of two equal names; for objects and tiles the last one wins.
void TMXMapInfo::startProperty(const ValueMap& attributes) {
    const Value& found = attribute(attributes, "value");
    Value value(found.isNull() ? std::string() : found.asString());
    std::string name = attribute(attributes, "name").asString();

    switch (_currentSection) {
        case TMXSectionMap:
            _properties.emplace(name, std::move(value));
            break;
        case TMXSectionLayer:
            if (!_layers.empty()) _layers.back()->getProperties().emplace(name, std::move(value));
            break;
        case TMXSectionObjectGroup:
            if (!_objectGroups.empty()) _objectGroups.back()->getProperties().emplace(name, std::move(value));
            break;
        case TMXSectionObject:
            if (!_objectGroups.empty()) {
                ValueVector& objects = _objectGroups.back()->getObjects();
                // Object properties share one map with the object's own fields, so a property
                // named "x" replaces the coordinate startObject computed.
                if (!objects.empty() && objects.back().getType() == Value::Type::MAP)
                    objects.back().asValueMap()[name] = std::move(value);
            }
            break;
        case TMXSectionTile: {
            Value& tile = _tileProperties[_currentTileGid];
            if (tile.getType() != Value::Type::MAP) tile = Value(ValueMap());
            tile.asValueMap()[name] = std::move(value);
            break;
        }
        default:
            break;
    }
}

// Adds a polygon or polyline to the latest object. The text "0,0 32,-16" with a group offset of 10
// and 20 gives the points 10,20 and 42,4. Unlike the object's own position, the points keep y
// running down and are not divided by the content scale.
void TMXMapInfo::startPoints(const ValueMap& attributes, const char* key) {
    if (_objectGroups.empty()) return;
    TMXObjectGroup* group = _objectGroups.back();
    ValueVector& objects = group->getObjects();
    if (objects.empty() || objects.back().getType() != Value::Type::MAP) return;
    std::string text = attribute(attributes, "points").asString();
    if (text.empty()) return;

    const int offsetX = utils::truncateToward0<int>(static_cast<double>(group->getPositionOffset().x));
    const int offsetY = utils::truncateToward0<int>(static_cast<double>(group->getPositionOffset().y));
    ValueVector points;
    points.reserve(10);
    std::stringstream pairs(text);
    std::string pair;
    while (std::getline(pairs, pair, ' ')) {
        // Several spaces in a row give empty pieces, which are no points.
        if (pair.empty()) continue;
        ValueMap point;
        std::stringstream parts(pair);
        std::string part;
        // The clamped number and the offset are added as long long, and the sum is then brought
        // back into int range, so extreme coordinates saturate and do not wrap. A pair without a
        // comma gets no y.
        if (std::getline(parts, part, ',')) point["x"] = Value(saturatedInt(clampedInteger(part) + offsetX));
        if (std::getline(parts, part, ',')) point["y"] = Value(saturatedInt(clampedInteger(part) + offsetY));
        points.push_back(Value(std::move(point)));
    }
    objects.back().asValueMap()[key] = Value(std::move(points));
}

// ---------------------------------------------------------------------------

void TMXMapInfo::endElement(void* /*ctx*/, const char* name) {
    if (_failed) return;
    const std::string element = name ? name : "";
    if (element == "data") {
        endData();
    } else if (element == "map" || element == "layer" || element == "objectgroup" || element == "object") {
        // The section is dropped, not set back to the enclosing one. After an object closes, a
        // property belongs to nothing until another section opens, so a group's own properties
        // have to come before its objects.
        _currentSection = TMXSectionNone;
    } else if (element == "tileset") {
        // Runs for the tileset inside an external file and again for the element in the map that
        // named it, so later tilesets read their own firstgid.
        _firstGidFromAttribute = true;
        _inTilesetTile = false;
    } else if (element == "tile") {
        _inTilesetTile = false;
    }
}

void TMXMapInfo::endData() {
    // Each data element is decoded by its own encoding, so a map may mix them across layers.
    int encoding = _dataEncoding;
    _dataEncoding = 0;
    if (_layers.empty()) return;
    TMXLayerInfo* layer = _layers.back();
    const size_t places = placesOf(layer);
    if (places == 0) {
        // The layer's size was changed under the parse since its data began.
        _storingText = false;
        _currentText.clear();
        log("TMX: layer '%s' has a size that is not positive or too large; its data is dropped", layer->_name.c_str());
        return;
    }

    // Base64 data passes through at most two buffers, decoded and inflated. Once decompression is
    // done just one of them is alive, and each early return frees what it still holds.
    if (encoding & TMXLayerDataBase64) {
        _storingText = false;
        unsigned char* decoded = nullptr;
        int decodedLength = utils::base64DecodeToNewBuffer(reinterpret_cast<const unsigned char*>(_currentText.data()),
                                                           static_cast<unsigned int>(_currentText.size()), &decoded);
        if (decodedLength <= 0 || !decoded) {
            free(decoded);
            log("TMX: layer '%s' has no base64 data", layer->_name.c_str());
            return;
        }
        size_t length = static_cast<size_t>(decodedLength);
        unsigned char* inflated = nullptr;
        if (encoding & (TMXLayerDataGzip | TMXLayerDataZlib)) {
            const size_t hint = places * sizeof(uint32_t);
            ssize_t inflatedLength = utils::inflateMemoryWithHint(decoded, length, &inflated, hint);
            free(decoded);
            decoded = nullptr;
            if (inflatedLength <= 0 || !inflated) {
                free(inflated);
                log("TMX: layer '%s' data does not inflate", layer->_name.c_str());
                return;
            }
            length = static_cast<size_t>(inflatedLength);
        } else if (encoding & TMXLayerDataZstd) {
            // The input length is passed by value, and length is overwritten through the pointer
            // only on success, so the one variable can serve both ways.
            inflated = unzstd(decoded, length, places * sizeof(uint32_t), &length);
            free(decoded);
            decoded = nullptr;
            if (!inflated) {
                log("TMX: layer '%s' data does not decompress (zstd)", layer->_name.c_str());
                return;
            }
        }
        // Only a warning: 4003 bytes give 1000 cells and the last 3 bytes are ignored.
        if (length % 4) log("TMX: layer '%s' data ends in a partial cell", layer->_name.c_str());
        // Little-endian cells, turned into native ones in place; the buffer is then handed over.
        size_t count = length / 4;
        unsigned char* block = inflated ? inflated : decoded;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* p = block + i * 4;
            // Built from single bytes, so the result does not depend on the machine's byte order:
            // 5, 1, 0, 0 gives 5 + 256 = 261. All four bytes are read before the same four are
            // overwritten.
            uint32_t cell = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
            memcpy(block + i * 4, &cell, sizeof(cell));
        }
        // storeTiles owns the block from this call on, even when it returns false, so it must not
        // be freed here.
        if (storeTiles(reinterpret_cast<uint32_t*>(block), count)) _currentText.clear();
    } else if (encoding & TMXLayerDataCSV) {
        _storingText = false;
        uint32_t* cells = static_cast<uint32_t*>(calloc(places, sizeof(uint32_t)));
        if (!cells) {
            fail("TMX: no memory for the tiles of layer '%s'", layer->_name.c_str());
            return;
        }
        size_t count = 0;
        std::stringstream lines(_currentText);
        std::string line;
        while (std::getline(lines, line, '\n')) {
            std::stringstream tokens(line);
            std::string token;
            // The line "1,2,3," followed by a carriage return gives three cells, and a blank line
            // gives none. An empty token between two commas does count and reads as 0, an empty
            // cell.
            while (std::getline(tokens, token, ',')) {
                // Whitespace after a line's last comma is layout, not a cell.
                if (tokens.eof() && isBlank(token)) break;
                // Cells beyond the array are counted but not written, so that storeTiles can
                // report how many there were.
                if (count < places) cells[count] = static_cast<uint32_t>(std::strtoul(token.c_str(), nullptr, 10));
                ++count;
            }
        }
        storeTiles(cells, count);
        _currentText.clear();
    } else if (encoding & TMXLayerDataXML) {
        // The cells are already in the layer, put there one by one by startTile, so only the index
        // is reset.
        _xmlTileIndex = 0;
    }
    // On a hexagonal map the fourth flag bit is Tiled's 120-degree turn of the tile, no part of
    // its id; elsewhere the id keeps its 29 bits.
    if (layer->_tiles && _orientation == TMXOrientationHex) {
        for (size_t i = 0; i < places; ++i) {
            // Checked on the finished array, so the test is the same for each encoding. One such
            // cell rejects the whole map.
            if (layer->_tiles[i] & kTMXHexRotatedFlag) {
                refuse("layer '" + layer->_name + "' turns tiles by 120 degrees (the hexagonal rotation flag)");
                return;
            }
        }
    }
}

// Takes ownership of cells in every case: they are freed on failure and otherwise become the
// layer's. The layer list must not be empty, which endData checks first. On success the array has
// exactly one entry for each place of the layer.
bool TMXMapInfo::storeTiles(uint32_t* cells, size_t count) {
    TMXLayerInfo* layer = _layers.back();
    const size_t capacity = placesOf(layer);
    if (capacity == 0) {
        free(cells);
        log("TMX: layer '%s' has a size that is not positive or too large; its data is dropped", layer->_name.c_str());
        return false;
    }
    if (count != capacity) {
        log("TMX: layer '%s' has %zu cells for %zu places; %s", layer->_name.c_str(), count, capacity,
            count < capacity ? "the rest are empty" : "the extra cells are dropped");
        // A 10 by 10 layer given 90 cells is resized to 400 bytes and its last 10 cells are
        // zeroed, since realloc leaves new memory unset. For CSV data with too many cells the
        // block already has this size, as the surplus was never written.
        uint32_t* resized = static_cast<uint32_t*>(realloc(cells, capacity * sizeof(uint32_t)));
        if (!resized) {
            // A failed realloc leaves the old block allocated, so it has to be freed here.
            free(cells);
            fail("TMX: no memory for the tiles of layer '%s'", layer->_name.c_str());
            return false;
        }
        cells = resized;
        if (count < capacity) memset(cells + count, 0, (capacity - count) * sizeof(uint32_t));
    }
    if (layer->_ownsTiles && layer->_tiles) free(layer->_tiles);
    layer->_tiles = cells;
    layer->_ownsTiles = true;
    return true;
}

void TMXMapInfo::textHandler(void* /*ctx*/, const char* s, int len) {
    // The text of one element may come in several pieces, hence the append, and a piece need not
    // end in a null, hence the length.
    if (_storingText && !_failed && s && len > 0) _currentText.append(s, static_cast<size_t>(len));
}

} // namespace ember
