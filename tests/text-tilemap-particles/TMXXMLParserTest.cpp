/*
 * Feeds small documents to the TMX reader and compares the layers, tilesets, objects and
 * properties it leaves behind. Helpers build the input: cells become little-endian bytes, may be
 * deflated, and are then base64 encoded, so the encodings can be held against the same numbers.
 * Many tests parse text in memory; those for external tilesets first write files to a temporary
 * folder, as the lookup of tilesets and images is what they check. One test calls the element and
 * text handlers directly to reach layer sizes that a parse refuses.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/TMXXMLParser.h"
#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {

// A Ref is reference counted, so unique_ptr has to give up its share through release; the default
// delete would ignore other holders.
struct Releaser {
    void operator()(Ref* ref) const { ref->release(); }
};
using MapPtr = std::unique_ptr<TMXMapInfo, Releaser>;

// Returns null when the reader refuses the text; MapPtr releases the half-filled object on that
// path. Each text is also recorded as a fuzz seed, so a case added to these tests reaches the
// fuzzer too.
MapPtr parseXML(const std::string& xml, const std::string& resourcePath = "") {
    testing_support::recordFuzzSeed("TMXFuzz", xml);
    MapPtr info(new TMXMapInfo());
    if (!info->initWithXML(xml, resourcePath)) return nullptr;
    return info;
}

MapPtr parseFile(const std::string& path) {
    MapPtr info(new TMXMapInfo());
    if (!info->initWithTMXFile(path)) return nullptr;
    return info;
}

void writeFile(const std::string& path, const std::string& text) {
    testing_support::recordFuzzSeed(testing_support::fuzzTargetForFile(path), text);
    // Binary mode keeps line ends as given. The stream closes when the function returns, so the
    // file is complete before a test parses it.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The attributes go into the map's own tag, so a test can leave one out to see the reader's
// default.
std::string mapXML(const std::string& attributes, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<map version=\"1.0\" " + attributes + ">\n" + body + "\n</map>\n";
}

// A 20 x 10 orthogonal map of 32-pixel tiles around the body.
std::string plainMap(const std::string& body) {
    return mapXML("orientation=\"orthogonal\" width=\"20\" height=\"10\" tilewidth=\"32\" tileheight=\"32\"", body);
}

// Writes four bytes per cell, lowest first, the order TMX uses whatever the machine's own:
// 0x80000002 becomes 02 00 00 80.
std::string littleEndian(const std::vector<uint32_t>& cells) {
    std::string bytes;
    for (uint32_t c : cells)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((c >> shift) & 0xFF));
    return bytes;
}

std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes become four characters of six bits each. The bound is written as i + 2 < size
    // because size - 2 would wrap around for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts keep a byte such as 0xFF from being sign-extended over its neighbours' bits.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
    }
    // One byte left over gives two characters and two = signs, two bytes give three and one. Eight
    // bytes are two full groups and a rest of two: twelve characters ending in a single =.
    if (i + 1 == bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// windowBits 15 writes a zlib stream, 15 + 16 a gzip one.
std::string deflateBytes(const std::string& bytes, int windowBits) {
    z_stream stream{};
    // EXPECT rather than ASSERT, which may only be used in functions returning void.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflate is called once with Z_FINISH, so the whole result must fit: deflateBound gives the
    // worst case and 32 bytes are added as a margin. Any result but Z_STREAM_END would mean an
    // unfinished stream.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused end of the buffer, whose zeros would otherwise be encoded as payload.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint32_t> tilesOf(const TMXLayerInfo* layer) {
    // Undecoded data leaves a null array, which becomes an empty vector here and so cannot match
    // an expected list of cells.
    if (!layer->_tiles) return {};
    // The reader keeps the array at width * height cells, so the layer size gives its length.
    // Copying lets the result outlive the map.
    size_t n = static_cast<size_t>(layer->_layerSize.width * layer->_layerSize.height);
    return std::vector<uint32_t>(layer->_tiles, layer->_tiles + n);
}

const ValueMap& objectAt(TMXMapInfo* info, size_t group, size_t index) {
    // Returns a reference into the map's own data, valid only while info lives.
    return info->getObjectGroups().at(group)->getObjects().at(index).asValueMap();
}

class TMXXMLParserTest : public ::testing::Test {
protected:
    // The expected positions are unscaled numbers, which hold only for a content scale factor of
    // 1. A failure here keeps the test body from running.
    void SetUp() override { ASSERT_FLOAT_EQ(Director::getInstance()->getContentScaleFactor(), 1.0f); }
};

// ---------------------------------------------------------------------------

TEST_F(TMXXMLParserTest, ReadsOrientationAndStagger) {
    // Stagger axis 0 is x and 1 is y; stagger index 0 is odd and 1 is even. The first row shows
    // the defaults: orthogonal, y, even, side length 0. A fraction in the hex side is dropped, so
    // 12.7 reads as 12.
    struct Case {
        const char* attributes;
        int orientation, staggerAxis, staggerIndex, hexSideLength;
    };
    const Case cases[] = {
        {"", TMXOrientationOrtho, 1, 1, 0},
        {"orientation=\"orthogonal\"", TMXOrientationOrtho, 1, 1, 0},
        {"orientation=\"isometric\"", TMXOrientationIso, 1, 1, 0},
        {"orientation=\"staggered\" staggeraxis=\"x\" staggerindex=\"odd\"", TMXOrientationStaggered, 0, 0, 0},
        {"orientation=\"staggered\"", TMXOrientationStaggered, 1, 1, 0},
        {"orientation=\"hexagonal\" staggeraxis=\"y\" staggerindex=\"even\" hexsidelength=\"12.7\"", TMXOrientationHex,
         1, 1, 12},
        {"orientation=\"hexagonal\" staggeraxis=\"x\" staggerindex=\"even\" hexsidelength=\"8\"", TMXOrientationHex, 0,
         1, 8},
        {"orientation=\"hexagonal\" staggeraxis=\"y\" staggerindex=\"odd\"", TMXOrientationHex, 1, 0, 0},
        // Unknown words keep what was there; case matters.
        {"orientation=\"Isometric\" staggeraxis=\"z\" staggerindex=\"ODD\"", TMXOrientationOrtho, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        MapPtr info = parseXML(
            mapXML(std::string(c.attributes) + " width=\"4\" height=\"3\" tilewidth=\"64\" tileheight=\"32\"", ""));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getOrientation(), c.orientation);
        EXPECT_EQ(info->getStaggerAxis(), c.staggerAxis);
        EXPECT_EQ(info->getStaggerIndex(), c.staggerIndex);
        EXPECT_EQ(info->getHexSideLength(), c.hexSideLength);
        EXPECT_EQ(info->getMapSize().width, 4);
        EXPECT_EQ(info->getMapSize().height, 3);
        EXPECT_EQ(info->getTileSize().width, 64);
        EXPECT_EQ(info->getTileSize().height, 32);
    }
}

TEST_F(TMXXMLParserTest, DecodesEveryLayerEncodingWithFlags) {
    // Several cells carry flip bits, so each encoding has to return the full 32 bits untouched.
    // The eight cells fill the 4 by 2 layer used below.
    const std::vector<uint32_t> cells = {
        1,  2 | kTMXTileHorizontalFlag, 0, 7 | kTMXTileVerticalFlag, kTMXFlippedMask | kTMXFlippedAll,
        65, 3 | kTMXTileDiagonalFlag,   4};
    const std::string raw = littleEndian(cells);
    std::string xmlTiles, csv;
    for (size_t i = 0; i < cells.size(); ++i) {
        xmlTiles += "<tile gid=\"" + std::to_string(cells[i]) + "\"/>";
        csv += std::to_string(cells[i]) + ((i % 4 == 3) ? ",\n" : ",");
    }
    // Index 7 also ends a row, as 7 % 4 is 3, so the text closes with a comma and a line break and
    // two characters have to go.
    csv.pop_back(); // the last line has no trailing comma
    csv.pop_back();

    // Encoded text broken into indented lines, as editors write it.
    auto wrapped = [](const std::string& text) {
        // Breaks after each seventh character fall inside base64's groups of four, so a decoder
        // that trimmed only the ends would fail.
        std::string out = "\n   ";
        for (size_t i = 0; i < text.size(); ++i) {
            out.push_back(text[i]);
            if (i % 7 == 6) out += "\n   ";
        }
        return out + "\n  ";
    };
    // The XML flag is expected in each row, with encoding and compression flags added to it, so a
    // compressed layer shows three. Window bits 31 are 15 + 16, the gzip form.
    struct Case {
        const char* label;
        std::string data;
        int flags;
    };
    const Case cases[] = {
        {"xml", "<data>" + xmlTiles + "</data>", TMXLayerDataXML},
        {"csv", "<data encoding=\"csv\">\n" + csv + "\n</data>", TMXLayerDataXML | TMXLayerDataCSV},
        {"base64", "<data encoding=\"base64\">" + wrapped(base64(raw)) + "</data>",
         TMXLayerDataXML | TMXLayerDataBase64},
        {"zlib", "<data encoding=\"base64\" compression=\"zlib\">" + wrapped(base64(deflateBytes(raw, 15))) + "</data>",
         TMXLayerDataXML | TMXLayerDataBase64 | TMXLayerDataZlib},
        {"gzip", "<data encoding=\"base64\" compression=\"gzip\">" + base64(deflateBytes(raw, 31)) + "</data>",
         TMXLayerDataXML | TMXLayerDataBase64 | TMXLayerDataGzip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MapPtr info = parseXML(plainMap("<layer name=\"ground\" width=\"4\" height=\"2\">" + c.data + "</layer>"));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getLayerDataFlags(), c.flags);
        ASSERT_EQ(info->getLayers().size(), 1u);
        TMXLayerInfo* layer = info->getLayers().at(0);
        EXPECT_EQ(layer->_name, "ground");
        EXPECT_EQ(tilesOf(layer), cells);
        // Text left over, or gathering left switched on, would run into whatever is read next.
        EXPECT_TRUE(info->getCurrentText().empty());
        EXPECT_FALSE(info->isStoringText());
    }
}

TEST_F(TMXXMLParserTest, EachLayerIsDecodedByItsOwnEncoding) {
    // One map mixing encodings: each layer must still come out right.
    const std::vector<uint32_t> a = {5, 6}, b = {7, 8}, c = {9, 10};
    // A flag left set by one layer would make the next be decoded the wrong way. Layer d is the
    // sharpest case: plain base64 after an earlier zlib layer, with the cells of b again.
    std::string body =
        "<layer name=\"a\" width=\"2\" height=\"1\"><data encoding=\"base64\" compression=\"zlib\">" +
        base64(deflateBytes(littleEndian(a), 15)) + "</data></layer>" +
        "<layer name=\"b\" width=\"2\" height=\"1\"><data encoding=\"csv\">7,8</data></layer>"
        "<layer name=\"c\" width=\"2\" height=\"1\"><data><tile gid=\"9\"/><tile gid=\"10\"/></data></layer>"
        "<layer name=\"d\" width=\"2\" height=\"1\"><data encoding=\"base64\">" +
        base64(littleEndian(b)) + "</data></layer>";
    MapPtr info = parseXML(plainMap(body));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->getLayers().size(), 4u);
    EXPECT_EQ(tilesOf(info->getLayers().at(0)), a);
    EXPECT_EQ(tilesOf(info->getLayers().at(1)), b);
    EXPECT_EQ(tilesOf(info->getLayers().at(2)), c);
    EXPECT_EQ(tilesOf(info->getLayers().at(3)), b);
}

TEST_F(TMXXMLParserTest, PayloadOfTheWrongLengthIsPaddedOrCut) {
    // The layer has 3 * 2 = 6 cells. Missing cells read as 0 and surplus ones are dropped,
    // whatever the encoding. An empty CSV token still takes a cell, so 1,,2 gives 1, 0, 2 and
    // later numbers keep their places.
    struct Case {
        const char* label;
        std::string data;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"csv short", "<data encoding=\"csv\">1,2,\n3</data>", {1, 2, 3, 0, 0, 0}},
        {"csv long", "<data encoding=\"csv\">1,2,3,\n4,5,6,\n7,8,9</data>", {1, 2, 3, 4, 5, 6}},
        {"csv empty middle token", "<data encoding=\"csv\">1,,2,3,4,5</data>", {1, 0, 2, 3, 4, 5}},
        {"base64 short", "<data encoding=\"base64\">" + base64(littleEndian({4, 5})) + "</data>", {4, 5, 0, 0, 0, 0}},
        {"base64 long",
         "<data encoding=\"base64\">" + base64(littleEndian({1, 2, 3, 4, 5, 6, 7, 8, 9})) + "</data>",
         {1, 2, 3, 4, 5, 6}},
        {"base64 partial cell",
         "<data encoding=\"base64\">" + base64(littleEndian({9}) + "\x01") + "</data>",
         {9, 0, 0, 0, 0, 0}},
        {"zlib long",
         "<data encoding=\"base64\" compression=\"zlib\">" +
             base64(deflateBytes(littleEndian(std::vector<uint32_t>(5000, 3)), 15)) + "</data>",
         {3, 3, 3, 3, 3, 3}},
        {"xml extra tiles",
         "<data><tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"3\"/><tile gid=\"4\"/>"
         "<tile gid=\"5\"/><tile gid=\"6\"/><tile gid=\"7\"/><tile gid=\"8\"/></data>",
         {1, 2, 3, 4, 5, 6}},
        {"xml short", "<data><tile gid=\"1\"/><tile/></data>", {1, 0, 0, 0, 0, 0}},
    };
    // In the partial case five bytes arrive: four make the 9, and the fifth is dropped instead of
    // becoming a cell of 1. The long zlib payload inflates to 5000 * 4 = 20000 bytes where the
    // layer takes 24.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MapPtr info = parseXML(plainMap("<layer width=\"3\" height=\"2\">" + c.data + "</layer>"));
        ASSERT_TRUE(info);
        EXPECT_EQ(tilesOf(info->getLayers().at(0)), c.expected);
    }
}

TEST_F(TMXXMLParserTest, UndecodablePayloadLeavesTheLayerWithoutTiles) {
    // The payloads fail at different stages: no base64 characters at all, bytes that are no zlib
    // stream, and a gzip stream cut to 12 bytes, just past its 10-byte header. An unknown encoding
    // and an absent data element end the same way.
    struct Case {
        const char* label;
        std::string data;
    };
    const Case cases[] = {
        {"base64 nothing", "<data encoding=\"base64\">\n  ====\n</data>"},
        {"zlib garbage", "<data encoding=\"base64\" compression=\"zlib\">" + base64("not a zlib stream") + "</data>"},
        {"gzip truncated", "<data encoding=\"base64\" compression=\"gzip\">" +
                               base64(deflateBytes(littleEndian({1, 2, 3, 4}), 31).substr(0, 12)) + "</data>"},
        {"unknown encoding", "<data encoding=\"hex\">01020304</data>"},
        {"no data", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MapPtr info = parseXML(plainMap("<layer width=\"2\" height=\"2\">" + c.data +
                                        "</layer>"
                                        "<layer name=\"next\" width=\"1\" height=\"1\">"
                                        "<data encoding=\"csv\">5</data></layer>"));
        // Bad layer data does not fail the parse: the map is returned with a null tile array for
        // that layer, so users must test _tiles before reading it.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getLayers().at(0)->_tiles, nullptr);
        // The failed layer's text does not leak into the next one.
        EXPECT_EQ(tilesOf(info->getLayers().at(1)), std::vector<uint32_t>({5}));
    }
}

TEST_F(TMXXMLParserTest, ReadsLayerAttributes) {
    // Opacity is scaled to 255 and cut to an integer, so 0.5 gives 127 from 127.5, and it is
    // clamped: 7 becomes 255 and -3 becomes 0. For visible, 0 and false hide the layer, while an
    // unknown word such as no leaves it shown.
    struct Case {
        const char* attributes;
        bool visible;
        int opacity;
    };
    const Case cases[] = {
        {"", true, 255},
        {"opacity=\"0.5\"", true, 127},
        {"opacity=\"0\" visible=\"0\"", false, 0},
        {"visible=\"false\"", false, 255},
        {"visible=\"1\" opacity=\"1\"", true, 255},
        {"visible=\"no\" opacity=\"7\"", true, 255},
        {"opacity=\"-3\"", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        MapPtr info = parseXML(plainMap(std::string("<layer name=\"l\" width=\"3\" height=\"2\" x=\"2\" y=\"-1\" ") +
                                        c.attributes + "/>"));
        ASSERT_TRUE(info);
        TMXLayerInfo* layer = info->getLayers().at(0);
        EXPECT_EQ(layer->_visible, c.visible);
        EXPECT_EQ(layer->_opacity, c.opacity);
        EXPECT_EQ(layer->_offset, Vec2(2, -1));
        EXPECT_EQ(layer->_layerSize.width, 3);
        EXPECT_EQ(layer->_layerSize.height, 2);
        EXPECT_TRUE(layer->_ownsTiles);
    }
}

TEST_F(TMXXMLParserTest, RefusesBadMapAndLayerSizes) {
    // The large sizes would overflow: 65536 * 65536 is 2^32, which is 0 in 32 bits, and 4294967296
    // is that same number in a single attribute. 1e39 is beyond the range of a float. A missing
    // width or height is refused like a zero.
    const char* cases[] = {
        "<map width=\"0\" height=\"10\" tilewidth=\"32\" tileheight=\"32\"/>",
        "<map width=\"10\" height=\"-2\" tilewidth=\"32\" tileheight=\"32\"/>",
        "<map tilewidth=\"32\" tileheight=\"32\"/>",
        "<map width=\"70000\" height=\"70000\" tilewidth=\"32\" tileheight=\"32\"/>",
        "<map width=\"1e30\" height=\"1\" tilewidth=\"32\" tileheight=\"32\"/>",
        "<map width=\"10\" height=\"10\" tilewidth=\"-32\" tileheight=\"32\"/>",
        "<map width=\"10\" height=\"10\" tilewidth=\"32\" tileheight=\"1e9\"/>",
        "<map width=\"4\" height=\"4\"><tileset firstgid=\"1\" tilewidth=\"1e39\" tileheight=\"8\"/></map>",
        "<map width=\"4\" height=\"4\"><tileset firstgid=\"1\" tilewidth=\"8\" tileheight=\"-8\"/></map>",
        "<map width=\"4\" height=\"4\"><layer width=\"0\" height=\"4\"><data/></layer></map>",
        "<map width=\"4\" height=\"4\"><layer width=\"4\"><data encoding=\"csv\">1</data></layer></map>",
        "<map width=\"4\" height=\"4\"><layer width=\"-1\" height=\"-1\"><data/></layer></map>",
        "<map width=\"4\" height=\"4\"><layer width=\"65536\" height=\"65536\"><data/></layer></map>",
        "<map width=\"4\" height=\"4\"><layer width=\"4294967296\" height=\"1\"><data/></layer></map>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(parseXML(xml));
    }
    // A fractional size counts whole cells only, so width * height is the array length.
    MapPtr info = parseXML(plainMap("<layer width=\"2.9\" height=\"2\"><data encoding=\"csv\">1,2,3,4</data></layer>"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getLayers().at(0)->_layerSize.width, 2);
    EXPECT_EQ(tilesOf(info->getLayers().at(0)), std::vector<uint32_t>({1, 2, 3, 4}));
}

// A layer handed in through setLayers, or changed while its data is read, may have a size no
// parse accepts: its data is refused with a log line, and nothing is allocated for its size.
TEST_F(TMXXMLParserTest, DataForALayerOfNoUsableSizeIsRefused) {
    const std::string payload = base64(littleEndian({1, 2}));
    // The last two rows start with a usable 2 by 1 size and change it after the start tag, so a
    // check made only when the element opens would miss them.
    const struct {
        const char* encoding; // null: tile elements
        std::string text;
        Size size;
        bool changedWhileReading; // else the size is bad from the start
    } cases[] = {
        {"csv", "1,2", Size(0, 0), false},
        {"base64", payload, Size(-1, 3), false},
        {nullptr, "", Size(70000, 70000), false},
        {"csv", "1,2", Size(0, 2), true},
        {"base64", payload, Size(1e30f, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding ? c.encoding : "xml") + (c.changedWhileReading ? ", changed" : ""));
        MapPtr info(new TMXMapInfo());
        TMXLayerInfo* layer = new TMXLayerInfo();
        layer->_name = "outside";
        layer->_layerSize = c.changedWhileReading ? Size(2, 1) : c.size;
        Vector<TMXLayerInfo*> layers;
        layers.pushBack(layer);
        // Gives up only the reference from new. The vector, and then the map info, hold their own,
        // so the raw pointer stays valid for the checks below.
        layer->release();
        info->setLayers(layers);
        // Puts the reader in the state a layer's start tag leaves behind; outside a layer, data
        // elements are ignored.
        info->setCurrentSection(TMXSectionLayer);

        // Attributes are passed as name and value pairs ended by a null pointer. The row without
        // an encoding passes no array at all.
        const char* attributes[] = {"encoding", c.encoding, nullptr};
        // Capture begins before the start tag, so a refusal logged at either end of the element is
        // seen. Each capture must be ended by GetCapturedStderr before the next round starts one.
        testing::internal::CaptureStderr();
        info->startElement(nullptr, "data", c.encoding ? attributes : nullptr);
        if (c.changedWhileReading) layer->_layerSize = c.size;
        info->textHandler(nullptr, c.text.data(), static_cast<int>(c.text.size()));
        info->endElement(nullptr, "data");
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find("layer 'outside' has a size that is not positive or too large"), std::string::npos)
            << logged;
        EXPECT_EQ(layer->_tiles, nullptr);
    }
}

TEST_F(TMXXMLParserTest, RejectsTextThatIsNotAMapDocument) {
    // Empty text, an unclosed map, plain words and crossed tags must be refused by both entry
    // points, initWithXML and the static createWithXML.
    const char* cases[] = {"", "<map width=\"2\" height=\"2\">", "not xml at all", "<map><layer></map>"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseXML(text));
        EXPECT_EQ(TMXMapInfo::createWithXML(text, ""), nullptr);
    }
    EXPECT_EQ(TMXMapInfo::create("/nonexistent/dir/map.tmx"), nullptr);
    // Only objects made with new go into a MapPtr; the test does not own what createWithXML
    // returns and must not release it.
    TMXMapInfo* created = TMXMapInfo::createWithXML(plainMap(""), "");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getMapSize().width, 20);
}

TEST_F(TMXXMLParserTest, ElementsOutsideTheirContainersAreIgnored) {
    // Nearly all of these lack the parent that gives them meaning: image without tileset, data
    // without layer, polygon without object. The reader must not reach for a last tileset, layer
    // or object that does not exist. The property inside the group does have an owner and is
    // stored, even with no properties element around it.
    MapPtr info = parseXML(plainMap(
        "<tile id=\"1\"/><tileoffset x=\"1\" y=\"1\"/><image source=\"a.png\"/>"
        "<data encoding=\"csv\">1,2</data><tile gid=\"3\"/>"
        "<object x=\"1\" y=\"1\"/><polygon points=\"0,0 1,1\"/><polyline points=\"0,0\"/>"
        "<objectgroup name=\"g\"><polygon points=\"0,0 1,1\"/><property name=\"p\" value=\"v\"/></objectgroup>"));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->getTilesets().empty());
    EXPECT_TRUE(info->getTileProperties().empty());
    ASSERT_EQ(info->getObjectGroups().size(), 1u);
    EXPECT_TRUE(info->getObjectGroups().at(0)->getObjects().empty());
    EXPECT_EQ(info->getObjectGroups().at(0)->getProperties().at("p").asString(), "v");
}

// ---------------------------------------------------------------------------

TEST_F(TMXXMLParserTest, ReadsTilesetsAndTheirTiles) {
    MapPtr info = parseXML(
        plainMap("<tileset firstgid=\"1\" name=\"terrain\" tilewidth=\"32\" tileheight=\"16\" spacing=\"2\" "
                 "margin=\"1\"><tileoffset x=\"3.5\" y=\"-4\"/><image source=\"img/terrain.png\" width=\"9\"/>"
                 "<tile id=\"0\"><properties><property name=\"kind\" value=\"grass\"/></properties></tile>"
                 "</tileset>"
                 "<tileset firstgid=\"-5\" name=\"neg\"/>"
                 "<tileset firstgid=\"65\" name=\"units\"><image source=\"units.png\"/>"
                 "<tile id=\"3\"><property name=\"hp\" value=\"10\"/><property name=\"hp\" value=\"12\"/></tile>"
                 "</tileset>"),
        "res");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->getTilesets().size(), 3u);
    TMXTilesetInfo* terrain = info->getTilesets().at(0);
    EXPECT_EQ(terrain->_name, "terrain");
    EXPECT_EQ(terrain->_firstGid, 1);
    EXPECT_EQ(terrain->_tileSize.width, 32);
    EXPECT_EQ(terrain->_tileSize.height, 16);
    EXPECT_EQ(terrain->_spacing, 2);
    EXPECT_EQ(terrain->_margin, 1);
    EXPECT_EQ(terrain->_tileOffset, Vec2(3.5f, -4.0f));
    // The path as written is kept beside the resolved one, which has the resource path in front.
    EXPECT_EQ(terrain->_declaredSourceImage, "img/terrain.png");
    EXPECT_EQ(terrain->_sourceImage, "res/img/terrain.png");
    // The image element's width of 9 is not taken over; the size is still 0 after parsing.
    EXPECT_EQ(terrain->_imageSize.width, 0);
    // A negative firstgid is raised to 0.
    EXPECT_EQ(info->getTilesets().at(1)->_firstGid, 0);
    EXPECT_EQ(info->getTilesets().at(2)->_firstGid, 65);

    // Tile properties are keyed by the tileset's first GID plus the tile's local id: 1 + 0 = 1 and
    // 65 + 3 = 68.
    const ValueMapIntKey& tiles = info->getTileProperties();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles.at(1).asValueMap().at("kind").asString(), "grass");
    EXPECT_EQ(tiles.at(65 + 3).asValueMap().at("hp").asString(), "12"); // the last one wins on a tile
}

TEST_F(TMXXMLParserTest, ResolvesImagePaths) {
    // An empty resource path must not add a slash, as /a.png would name a file in the root folder.
    struct Case {
        std::string resourcePath, expected;
    };
    const Case cases[] = {{"", "a.png"}, {"maps", "maps/a.png"}, {"/abs/maps", "/abs/maps/a.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resourcePath);
        MapPtr info = parseXML(plainMap("<tileset firstgid=\"1\"><image source=\"a.png\"/></tileset>"), c.resourcePath);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getTilesets().at(0)->_sourceImage, c.expected);
    }
}

TEST_F(TMXXMLParserTest, ComputesTileRectangles) {
    // GID 10 is index 9. The image fits (136 - 2 * 1 + 2) / (32 + 2) = 4 columns, since the last
    // tile needs no spacing after it. Index 9 is thus column 1 of row 2: x = 1 * 34 + 1 = 35 and y
    // = 2 * 34 + 1 = 69. Flip bits must be stripped first or the index would be huge.
    struct Case {
        uint32_t gid;
        int firstGid, spacing, margin;
        float imageWidth;
        Rect expected;
    };
    const Case cases[] = {
        {10, 1, 2, 1, 136, Rect(35, 69, 32, 32)},
        {10 | kTMXFlippedAll, 1, 2, 1, 136, Rect(35, 69, 32, 32)},
        {10 | kTMXTileHorizontalFlag, 1, 2, 1, 136, Rect(35, 69, 32, 32)},
        {1, 1, 0, 0, 128, Rect(0, 0, 32, 32)},
        {6, 1, 0, 0, 128, Rect(32, 32, 32, 32)},
        {3, 1, 0, 0, 0, Rect(64, 0, 32, 32)},    // image narrower than a tile: one row
        {2, 1, 0, 40, 16, Rect(72, 40, 32, 32)}, // margin wider than the image: one row too
    };
    // When no column fits, the index itself serves as the column: GID 3 gives x = 2 * 32 = 64, and
    // GID 2 with margin 40 gives x = 32 + 40 = 72.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gid);
        TMXTilesetInfo tileset;
        tileset._firstGid = c.firstGid;
        tileset._tileSize = Size(32, 32);
        tileset._spacing = c.spacing;
        tileset._margin = c.margin;
        tileset._imageSize = Size(c.imageWidth, 256);
        Rect r = tileset.getTileRect(c.gid);
        EXPECT_TRUE(r.equals(c.expected)) << r.origin.x << "," << r.origin.y << " " << r.size.width;
    }
    TMXTilesetInfo empty;
    EXPECT_TRUE(empty.getTileRect(5).equals(Rect(0, 0, 0, 0))); // zero tiles and image: no division by zero
}

// ---------------------------------------------------------------------------

TEST_F(TMXXMLParserTest, PropertiesFollowFirstAndLastWins) {
    // The rule depends on the owner: map, layers and object groups keep the first value of a
    // repeated name, objects the last. The stray property at the end follows the closed object
    // group and must not reach the map.
    MapPtr info = parseXML(plainMap(
        "<properties><property name=\"name\" value=\"first\"/><property name=\"name\" value=\"second\"/>"
        "<property name=\"novalue\"/></properties>"
        "<layer width=\"1\" height=\"1\"><properties><property name=\"p\" value=\"1\"/>"
        "<property name=\"p\" value=\"2\"/></properties></layer>"
        "<objectgroup name=\"g\"><properties><property name=\"q\" value=\"a\"/><property name=\"q\" value=\"b\"/>"
        "</properties><object id=\"4\" x=\"1\" y=\"2\"><properties><property name=\"r\" value=\"x\"/>"
        "<property name=\"r\" value=\"y\"/><property name=\"x\" "
        "value=\"override\"/></properties></object></objectgroup>"
        "<property name=\"after\" value=\"dropped\"/>"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getProperties().at("name").asString(), "first");
    // A property without a value is stored as an empty string, not as null or left out.
    EXPECT_EQ(info->getProperties().at("novalue").getType(), Value::Type::STRING);
    EXPECT_EQ(info->getProperties().at("novalue").asString(), "");
    EXPECT_EQ(info->getProperties().count("after"), 0u);
    EXPECT_EQ(info->getLayers().at(0)->getProperties().at("p").asString(), "1");
    EXPECT_EQ(info->getObjectGroups().at(0)->getProperties().at("q").asString(), "a");
    const ValueMap& object = objectAt(info.get(), 0, 0);
    EXPECT_EQ(object.at("r").asString(), "y");
    // Properties share one ValueMap with the object's own attributes, so a property named x
    // replaces the parsed number with its text.
    EXPECT_EQ(object.at("x").asString(), "override");
}

TEST_F(TMXXMLParserTest, ReadsObjectsIntoEngineAxes) {
    // TMX counts y downwards, so y is turned over within the map's height of 10 * 32 = 320 and
    // moved to the object's lower edge. A group's offset is given in tiles: 1 and 2 become 32 and
    // 64.
    MapPtr info = parseXML(plainMap(
        "<objectgroup name=\"spawns\" x=\"1\" y=\"2\">"
        "<object id=\"7\" name=\"hq\" type=\"base\" x=\"10.9\" y=\"20\" width=\"40\" height=\"30\" rotation=\"45.5\"/>"
        "<object gid=\"3\" x=\"0\" y=\"320\"/></objectgroup>"
        "<objectgroup name=\"plain\"><object x=\"10\" y=\"20\" height=\"30\"/></objectgroup>"));
    ASSERT_TRUE(info);
    TMXObjectGroup* spawns = info->getObjectGroups().at(0);
    EXPECT_EQ(spawns->getGroupName(), "spawns");
    EXPECT_EQ(spawns->getPositionOffset(), Vec2(32, 64));

    const ValueMap& hq = objectAt(info.get(), 0, 0);
    EXPECT_EQ(hq.at("name").asString(), "hq");
    EXPECT_EQ(hq.at("type").asString(), "base");
    EXPECT_EQ(hq.at("id").asString(), "7");
    // The missing gid is kept as a null value, so finding the key does not yet mean there is a
    // tile.
    EXPECT_TRUE(hq.at("gid").isNull());
    EXPECT_EQ(hq.at("x").getType(), Value::Type::FLOAT);
    EXPECT_FLOAT_EQ(hq.at("x").asFloat(), 10 + 32); // x reads as an integer
    EXPECT_FLOAT_EQ(hq.at("y").asFloat(), 320 - 20 - 64 - 30);
    EXPECT_FLOAT_EQ(hq.at("width").asFloat(), 40);
    EXPECT_FLOAT_EQ(hq.at("height").asFloat(), 30);
    EXPECT_EQ(hq.at("rotation").getType(), Value::Type::DOUBLE);
    EXPECT_DOUBLE_EQ(hq.at("rotation").asDouble(), 45.5);

    const ValueMap& tileObject = objectAt(info.get(), 0, 1);
    EXPECT_EQ(tileObject.at("gid").asString(), "3");
    // Without a height the object counts as 0 high, and the group's offset alone puts it at -64,
    // below the map.
    EXPECT_FLOAT_EQ(tileObject.at("y").asFloat(), 320 - 320 - 64);
    EXPECT_DOUBLE_EQ(tileObject.at("rotation").asDouble(), 0.0);

    const ValueMap& plain = objectAt(info.get(), 1, 0);
    EXPECT_FLOAT_EQ(plain.at("x").asFloat(), 10);
    // This group has no offset, so 320 - 20 - 30 = 270; the offset of the group before must not
    // carry over.
    EXPECT_FLOAT_EQ(plain.at("y").asFloat(), 270);
}

TEST_F(TMXXMLParserTest, ReadsPolygonAndPolylinePoints) {
    auto point = [](const Value& v, const char* key) { return v.asValueMap().at(key).asInt(); };
    MapPtr info = parseXML(mapXML("width=\"4\" height=\"4\" tilewidth=\"16\" tileheight=\"16\"",
                                  "<objectgroup x=\"2\">"
                                  "<object x=\"0\" y=\"0\"><polygon points=\"0,0 32,0 32,-16\"/></object>"
                                  "<object x=\"0\" y=\"0\"><polyline points=\"5,6 7\"/></object>"
                                  "<object x=\"0\" y=\"0\"><polygon points=\"\"/></object>"
                                  "</objectgroup>"));
    ASSERT_TRUE(info);
    const ValueVector& polygon = objectAt(info.get(), 0, 0).at("points").asValueVector();
    ASSERT_EQ(polygon.size(), 3u);
    // The group's offset of 2 tiles of 16 pixels adds 32 to each x. Unlike an object's own y, a
    // point's y is not turned over: -16 stays -16.
    const int expected[3][2] = {{32, 0}, {64, 0}, {64, -16}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(point(polygon[i], "x"), expected[i][0]);
        EXPECT_EQ(point(polygon[i], "y"), expected[i][1]);
    }
    const ValueMap& line = objectAt(info.get(), 0, 1);
    // Polylines have a key of their own, which lets users tell an open line from a polygon.
    EXPECT_EQ(line.count("points"), 0u);
    const ValueVector& polyline = line.at("polylinePoints").asValueVector();
    ASSERT_EQ(polyline.size(), 2u);
    EXPECT_EQ(point(polyline[0], "x"), 5 + 32);
    EXPECT_EQ(point(polyline[0], "y"), 6);
    EXPECT_EQ(point(polyline[1], "x"), 7 + 32);
    EXPECT_EQ(polyline[1].asValueMap().count("y"), 0u); // a missing part leaves its key out
    // An empty points attribute leaves no entry at all, not an empty list.
    EXPECT_EQ(objectAt(info.get(), 0, 2).count("points"), 0u);
}

// ---------------------------------------------------------------------------

class TMXExternalTilesetTest : public TMXXMLParserTest {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so the scale check has to be called here. The
        // wrapper also ends this method on a fatal failure, which would otherwise end only the
        // base one.
        ASSERT_NO_FATAL_FAILURE(TMXXMLParserTest::SetUp());
        dir = testing_support::makeTempDir("TMXExternalTileset");
        // Opening a file for writing does not create its folder, so sets must exist before
        // writeFile is called.
        std::filesystem::create_directories(dir + "/sets");
    }
    std::string dir;
};

TEST_F(TMXExternalTilesetTest, ReadsExternalTilesetsWithTheMapsFirstGid) {
    // The file claims 500 as its first GID, but numbering belongs to the map that uses the
    // tileset, so 9 must win.
    writeFile(dir + "/sets/units.tsx",
              "<?xml version=\"1.0\"?><tileset firstgid=\"500\" name=\"units\" tilewidth=\"16\" tileheight=\"16\">"
              "<image source=\"units.png\"/><tile id=\"2\"><property name=\"k\" value=\"v\"/></tile></tileset>");
    writeFile(dir + "/map.tmx", plainMap("<tileset firstgid=\"9\" source=\"sets/units.tsx\"/>"
                                         "<tileset firstgid=\"40\" name=\"inline\"/>"
                                         "<tileset firstgid=\"-3\" source=\"sets/units.tsx\"/>"
                                         "<tileset firstgid=\"50\" source=\"sets/missing.tsx\"/>"
                                         "<tileset firstgid=\"60\" name=\"after missing\"/>"));
    MapPtr info = parseFile(dir + "/map.tmx");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getTMXFileName(), dir + "/map.tmx");
    // Five tilesets are named; the one in a missing file is left out and reading goes on with the
    // next.
    ASSERT_EQ(info->getTilesets().size(), 4u);
    TMXTilesetInfo* units = info->getTilesets().at(0);
    EXPECT_EQ(units->_name, "units");
    EXPECT_EQ(units->_firstGid, 9);
    EXPECT_EQ(units->_tileSize.width, 16);
    // Resolved against the map's folder, not the tileset file's.
    EXPECT_EQ(units->_sourceImage, dir + "/units.png");
    // 9 + 2 = 11: the map's first GID, not the file's 500, must be in effect when the external
    // file's tiles are read.
    EXPECT_EQ(info->getTileProperties().at(11).asValueMap().at("k").asString(), "v");
    EXPECT_EQ(info->getTilesets().at(1)->_firstGid, 40);
    EXPECT_EQ(info->getTilesets().at(2)->_firstGid, 0);
    EXPECT_EQ(info->getTilesets().at(3)->_firstGid, 60);
    // The last external name asked for stays, although it was not found and an inline tileset
    // followed.
    EXPECT_EQ(info->getExternalTilesetSource(), "sets/missing.tsx");
}

TEST_F(TMXExternalTilesetTest, RefusesCyclesAndNestedTilesetFiles) {
    // Each of these would recurse without end, or chain further than one file.
    writeFile(dir + "/self.tsx", "<tileset name=\"self\"><tileset source=\"self.tsx\"/></tileset>");
    writeFile(dir + "/bare.tsx", "<tileset source=\"bare.tsx\"/>");
    writeFile(dir + "/a.tsx", "<tileset name=\"a\"><tileset source=\"b.tsx\"/></tileset>");
    writeFile(dir + "/b.tsx", "<tileset name=\"b\"><tileset source=\"a.tsx\"/></tileset>");
    // Two of the five references yield a tileset. self and a count, but the references nested in
    // them are not followed; bare holds nothing except another reference; and the map naming
    // itself is refused, also when spelled ./map.tmx. The closing layer shows that the reader came
    // back to the map.
    writeFile(dir + "/map.tmx", plainMap("<tileset firstgid=\"1\" source=\"self.tsx\"/>"
                                         "<tileset firstgid=\"2\" source=\"bare.tsx\"/>"
                                         "<tileset firstgid=\"3\" source=\"a.tsx\"/>"
                                         "<tileset firstgid=\"4\" source=\"map.tmx\"/>"
                                         "<tileset firstgid=\"5\" source=\"./map.tmx\"/>"
                                         "<layer name=\"only\" width=\"1\" height=\"1\"/>"));
    MapPtr info = parseFile(dir + "/map.tmx");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->getTilesets().size(), 2u);
    EXPECT_EQ(info->getTilesets().at(0)->_name, "self");
    EXPECT_EQ(info->getTilesets().at(0)->_firstGid, 1);
    EXPECT_EQ(info->getTilesets().at(1)->_name, "a");
    EXPECT_EQ(info->getTilesets().at(1)->_firstGid, 3);
    EXPECT_EQ(info->getLayers().size(), 1u);
}

// A resource folder searched ahead of the bundle holds a copy of only some of the files a map
// names: those come from it, the rest from beside the map, whether the map was asked for by its
// bare name (found through a search path) or by a path.
TEST_F(TMXExternalTilesetTest, FilesTheMapNamesAreSearchedForAsEveryOtherFile) {
    const std::string overlay = dir + "/overlay/", bundle = dir + "/bundle/";
    for (const std::string& root : {overlay, bundle}) std::filesystem::create_directories(root + "tilemap/sets");
    writeFile(bundle + "tilemap/map.tmx", plainMap("<tileset firstgid=\"1\" source=\"sets/units.tsx\"/>"
                                                   "<tileset firstgid=\"20\"><image source=\"tiles.png\"/></tileset>"
                                                   "<tileset firstgid=\"30\"><image source=\"own.png\"/></tileset>"
                                                   "<tileset firstgid=\"40\"><image source=\"none.png\"/></tileset>"));
    writeFile(overlay + "tilemap/sets/units.tsx", "<tileset name=\"overlaid\"/>");
    writeFile(bundle + "tilemap/sets/units.tsx", "<tileset name=\"bundled\"/>");
    // The overlay has tiles.png but not own.png, and none.png exists nowhere, so the three images
    // resolve in three ways. A few bytes of text serve as a picture because only the path is
    // compared.
    for (const std::string& picture : {overlay + "tilemap/tiles.png", bundle + "tilemap/tiles.png",
                                       bundle + "tilemap/own.png"})
        std::ofstream(picture) << "png";
    // The search paths live in a shared FileUtils object, so a destructor puts them back, even
    // when an ASSERT returns early. It must be constructed before the new paths are set, as it
    // copies the current ones.
    struct KeptSearchPaths {
        std::vector<std::string> before = FileUtils::getInstance()->getSearchPaths();
        ~KeptSearchPaths() { FileUtils::getInstance()->setSearchPaths(before); }
    } kept;
    // Earlier entries win, so the overlay is preferred. map.tmx is found through the last entry
    // and tilemap/map.tmx through the third; neither is in the overlay, yet the files they name
    // must be looked for there first.
    FileUtils::getInstance()->setSearchPaths({overlay, overlay + "tilemap", bundle, bundle + "tilemap"});
    for (const char* asked : {"map.tmx", "tilemap/map.tmx"}) {
        SCOPED_TRACE(asked);
        MapPtr info = parseFile(asked);
        ASSERT_TRUE(info);
        ASSERT_EQ(info->getTilesets().size(), 4u);
        EXPECT_EQ(info->getTilesets().at(0)->_name, "overlaid");
        EXPECT_EQ(info->getTilesets().at(1)->_sourceImage, overlay + "tilemap/tiles.png");
        EXPECT_EQ(info->getTilesets().at(2)->_sourceImage, bundle + "tilemap/own.png");
        EXPECT_EQ(info->getTilesets().at(3)->_sourceImage, bundle + "tilemap/none.png") << "beside the map";
    }
}

TEST_F(TMXExternalTilesetTest, TextMapsResolveTilesetsAgainstTheResourcePath) {
    writeFile(dir + "/sets/t.tsx", "<tileset name=\"t\"><image source=\"t.png\"/></tileset>");
    // A map given as text has no folder of its own, so the resource path takes that role for t.tsx
    // and for the image named inside it.
    MapPtr info = parseXML(plainMap("<tileset firstgid=\"3\" source=\"t.tsx\"/>"), dir + "/sets");
    ASSERT_TRUE(info);
    ASSERT_EQ(info->getTilesets().size(), 1u);
    EXPECT_EQ(info->getTilesets().at(0)->_firstGid, 3);
    EXPECT_EQ(info->getTilesets().at(0)->_sourceImage, dir + "/sets/t.png");
}

} // namespace
