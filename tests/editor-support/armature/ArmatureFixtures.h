/*
 * Shared support for the armature tests: a converter from JSON to the legacy binary layout, and a
 * scene fixture with a small sprite sheet. The converter walks the parsed document recursively,
 * filling three growing pools of types, nodes and strings, and then lays them out behind a header
 * with byte offsets between them. The fixture writes its sheet into the test directory, registers
 * the frames and clears the armature data, so each test starts from the same images and an empty
 * manager.
 */
#pragma once

#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/DataReaderHelper.h"
#include "ember/editor-support/armature/SpriteSheetRegistry.h"
#include "ember/scene/SpriteFrameCache.h"
#include "widgets/WidgetFixture.h"

namespace armature_test {

// Writes a JSON document in the legacy binary layout form: one object type per object,
// children of a node in one block, strings pooled at the end.
class BinaryLayoutWriter {
public:
    // The root of the text must be an object. Its node is reserved before the walk begins, so the
    // root is always the first record in the pool.
    static std::vector<unsigned char> fromJson(const std::string& json) {
        rapidjson::Document document;
        document.Parse(json.c_str());
        BinaryLayoutWriter w;
        w._nodes.resize(1);
        w.fillObject(0, document, -1, "");
        return w.file();
    }

private:
    // The name and each attribute's second value are offsets into the string pool; the char is the
    // code from codeOf().
    struct Type {
        uint32_t name;
        std::vector<std::pair<char, uint32_t>> attributes;
    };
    // One node of the tree. The value is a string pool offset, and children is the byte offset of
    // the first child within the node pool. The count is a single byte, so a node can have at most
    // 255 children.
    struct Record {
        int16_t objectType = 0, attribute = 0;
        uint8_t count = 0;
        uint32_t value = 0, children = 0;
    };

    // Appends the text with its terminator and returns where it starts. Equal strings are stored
    // again each time, not shared.
    uint32_t str(const std::string& s) {
        uint32_t at = uint32_t(_strings.size());
        _strings += s;
        _strings += '\0';
        return at;
    }
    static char codeOf(const rapidjson::Value& v) {
        if (v.IsString()) return 'S';
        if (v.IsNumber()) return 'T';
        if (v.IsTrue()) return 'P';
        if (v.IsFalse()) return 'O';
        if (v.IsObject()) return 'Q';
        if (v.IsArray()) return 'R';
        return 'N';
    }
    static std::string textOf(const rapidjson::Value& v) {
        char buffer[64];
        if (v.IsString()) return v.GetString();
        if (v.IsBool()) return v.GetBool() ? "1" : "0";
        // Ints are printed exactly, so values such as 2147483647 survive the trip. Other numbers
        // get nine significant digits, enough to restore a float.
        if (v.IsInt()) return std::to_string(v.GetInt());
        if (v.IsNumber()) {
            std::snprintf(buffer, sizeof buffer, "%.9g", v.GetDouble());
            return buffer;
        }
        return "";
    }
    // Reserves consecutive nodes and returns their byte offset, at 16 bytes each: with one node
    // present the result is 16, and dividing by 16 gives slot 1 again. Growing the vector may move
    // its contents, so callers hold slot numbers, never references to nodes.
    uint32_t block(size_t count) {
        const size_t at = _nodes.size();
        _nodes.resize(at + count);
        return uint32_t(at * 16);
    }
    // An object node (root or array element) whose own type lists its members.
    void fillObject(size_t slot, const rapidjson::Value& object, int, const std::string& name) {
        Type type{str("obj"), {}};
        for (auto& m : object.GetObject()) type.attributes.push_back({codeOf(m.value), str(m.name.GetString())});
        _types.push_back(type);
        // Taken before the recursion, which may append further types.
        const int t = int(_types.size()) - 1;
        // The whole block is reserved before any child is filled in. Grandchildren therefore land
        // behind it and the siblings stay adjacent, as a single offset and a count require.
        const uint32_t children = block(object.MemberCount());
        _nodes[slot] = Record{int16_t(t), -1, uint8_t(object.MemberCount()), str(name), children};
        int i = 0;
        for (auto& m : object.GetObject()) fillMember(children / 16 + size_t(i), t, i, m.value), ++i;
    }
    // A member's record refers to the type of the enclosing object and to its position there,
    // which is where its name and code are found. A nested object still needs a type of its own,
    // used by its members and not by its own record.
    void fillMember(size_t slot, int type, int attribute, const rapidjson::Value& v) {
        if (v.IsObject()) {
            Type inner{str("obj"), {}};
            for (auto& m : v.GetObject()) inner.attributes.push_back({codeOf(m.value), str(m.name.GetString())});
            _types.push_back(inner);
            const int t = int(_types.size()) - 1;
            const uint32_t children = block(v.MemberCount());
            _nodes[slot] = Record{int16_t(type), int16_t(attribute), uint8_t(v.MemberCount()), str(""), children};
            int i = 0;
            for (auto& m : v.GetObject()) fillMember(children / 16 + size_t(i), t, i, m.value), ++i;
        } else if (v.IsArray()) {
            const uint32_t children = block(v.Size());
            _nodes[slot] = Record{int16_t(type), int16_t(attribute), uint8_t(v.Size()), str(""), children};
            for (rapidjson::SizeType i = 0; i < v.Size(); ++i) fillElement(children / 16 + i, v[i]);
        } else {
            _nodes[slot] = Record{int16_t(type), int16_t(attribute), 0, str(textOf(v)), 0};
        }
    }
    void fillElement(size_t slot, const rapidjson::Value& v) {
        if (v.IsObject()) {
            fillObject(slot, v, -1, "");
        } else if (v.IsArray()) {
            const uint32_t children = block(v.Size());
            _nodes[slot] = Record{-1, -1, uint8_t(v.Size()), str(""), children};
            for (rapidjson::SizeType i = 0; i < v.Size(); ++i) fillElement(children / 16 + i, v[i]);
        } else {
            // Plain array elements have no attribute entry to give their kind, so the count field
            // carries the JSON type number and the children field the offset of an empty string.
            _nodes[slot] = Record{-1, 0, uint8_t(v.GetType()), str(textOf(v)), str("")};
        }
    }
    // Writes the low byte first whatever the host's byte order. The four bytes must already exist
    // in the vector.
    static void putU32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    }
    // Lays out types (12 bytes each), attributes (8), nodes (16) and strings, in that order. One
    // type with two attributes and three nodes puts the attributes at 12, the nodes at 12 + 16 =
    // 28 and the strings at 28 + 48 = 76.
    std::vector<unsigned char> file() const {
        const uint32_t attributeArea = uint32_t(_types.size() * 12);
        uint32_t lists = 0;
        for (auto& t : _types) lists += uint32_t(t.attributes.size() * 8);
        const uint32_t nodePool = attributeArea + lists;
        const uint32_t stringPool = nodePool + uint32_t(_nodes.size() * 16);
        std::vector<unsigned char> body(stringPool + _strings.size(), 0);
        uint32_t list = 0;
        for (size_t i = 0; i < _types.size(); ++i) {
            putU32(body, i * 12 + 4, _types[i].name);
            // Counted from the start of the attribute area and carried on across types, so each
            // list begins where the one before it ended.
            putU32(body, i * 12 + 8, list);
            for (auto& a : _types[i].attributes) {
                body[attributeArea + list] = uint8_t(a.first);
                putU32(body, attributeArea + list + 4, a.second);
                list += 8;
            }
        }
        for (size_t i = 0; i < _nodes.size(); ++i) {
            const size_t p = nodePool + i * 16;
            const Record& r = _nodes[i];
            // Both indices are written as two bytes, low one first; the -1 for "none" becomes two
            // bytes of 0xFF.
            body[p] = uint8_t(r.objectType);
            body[p + 1] = uint8_t(uint16_t(r.objectType) >> 8);
            body[p + 2] = uint8_t(r.attribute);
            body[p + 3] = uint8_t(uint16_t(r.attribute) >> 8);
            body[p + 4] = r.count;
            putU32(body, p + 8, r.value);
            putU32(body, p + 12, r.children);
        }
        std::memcpy(body.data() + stringPool, _strings.data(), _strings.size());
        // The offsets in the header count from the end of its 88 bytes, not from the start of the
        // file. Header bytes that are not set below keep the filler 'x'.
        std::vector<unsigned char> out(88, 'x');
        putU32(out, 64, uint32_t(body.size()));
        putU32(out, 68, 0);
        putU32(out, 76, attributeArea);
        putU32(out, 80, nodePool);
        putU32(out, 84, stringPool);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    std::vector<Type> _types;
    std::vector<Record> _nodes;
    std::string _strings;
};

// A running scene with a fresh data manager and a sheet of three 8 x 8 images:
// red.png, green.png and blue.png.
class ArmatureSceneFixture : public widget_test::WidgetSceneFixture {
protected:
    // One GL context for the whole program: a context made and dropped per suite loads the
    // driver again each time, and enough of those leave the leak checker unable to scan at exit.
    static void SetUpTestSuite() {
        static bool made = false;
        if (!made) WidgetSceneFixture::SetUpTestSuite();
        made = true;
    }
    // Hides the base version, which would otherwise end the context that later suites still rely
    // on.
    static void TearDownTestSuite() {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        writePng("sheet.png", 24, 8, [](int x, int) {
            // Splits the 24 pixels into three stripes: x from 0 to 7 is red, 8 to 15 green, 16 to
            // 23 blue. The names below follow the same order, so frame i starts at i * 8.
            const int i = x / 8;
            return std::array<uint8_t, 4>{uint8_t(i == 0 ? 255 : 0), uint8_t(i == 1 ? 255 : 0),
                                          uint8_t(i == 2 ? 255 : 0), 255};
        });
        std::string plist =
            R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>frames</key><dict>)";
        const char* names[3] = {"red.png", "green.png", "blue.png"};
        for (int i = 0; i < 3; ++i)
            plist += std::string("<key>") + names[i] + "</key><dict><key>frame</key><string>{{" +
                     std::to_string(i * 8) +
                     ",0},{8,8}}</string><key>offset</key><string>{0,0}</string>"
                     "<key>rotated</key><false/><key>sourceSize</key><string>{8,8}</string></dict>";
        plist +=
            "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
            "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>";
        write("sheet.plist", plist);
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist", "sheet.png");
        studio::ArmatureDataManager::destroyInstance();
        studio::DataReaderHelper::purge();
    }

    void TearDown() override {
        // Armature data goes first, while the scene and the rest of the base fixture are still up.
        studio::ArmatureDataManager::destroyInstance();
        studio::DataReaderHelper::purge();
        WidgetSceneFixture::TearDown();
    }

    // Returns the bare name rather than the full path, as that is what loaders are given. The
    // temporary stream closes at the end of its statement, so the file is complete on return.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return name;
    }
    std::string writeBytes(const std::string& name, const std::vector<unsigned char>& bytes) const {
        std::ofstream(dir + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return name;
    }
};

} // namespace armature_test
