/*
 * Builds the input that layout reader tests feed to the code under test. A reader's XML-to-table
 * step is run by writeOptions, whose result convert turns into a buffer of its own and layoutFile
 * into a one-node layout. The fixture adds images and sprite frames, and LegacyOptions lays out
 * the older binary format byte by byte and loads it at once. Most helpers check their own steps
 * with gtest macros, so bad input is reported as a failure of the calling test.
 */
#pragma once

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <initializer_list>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "editor-support/layout-loader/LayoutFixture.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/LocalizationManager.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"
#include "ember/editor-support/layout-loader/schema/Language_generated.h"

namespace reader_test {

using layout_test::Builder;

// Makes these key-text pairs the loaded language.
inline void loadLanguage(const std::vector<std::pair<std::string, std::string>>& items) {
    Builder b;
    std::vector<flatbuffers::Offset<studio::LybLanguageItem>> offsets;
    for (const auto& item : items)
        offsets.push_back(studio::CreateLybLanguageItem(b, b.CreateString(item.first), b.CreateString(item.second)));
    b.Finish(studio::CreateLybLanguageSet(b, b.CreateVector(offsets)));
    // ASSERT_TRUE returns from this helper alone, which is why it returns void. The calling test
    // carries on unless it checks for fatal failures itself.
    ASSERT_TRUE(studio::BinLocalizationManager::getInstance()->loadLanguageData(b.GetBufferPointer(), b.GetSize()));
}

// What a reader writes for an editor element, finished as a buffer of its own.
struct Converted {
    // Owns the buffer that table() and as() point into, so their results are valid only as long as
    // this object and its bytes are.
    std::vector<uint8_t> bytes;
    const flatbuffers::Table* table() const { return flatbuffers::GetRoot<flatbuffers::Table>(bytes.data()); }
    template <class T>
    const T* as() const {
        // A cast without any check: T has to be the options type that the reader wrote.
        return flatbuffers::GetRoot<T>(bytes.data());
    }
};

// Writes the reader's table into b but leaves b unfinished, so the caller can put the table inside
// something larger. The XML document ends with this call, and the returned offset is meaningful
// only together with b.
inline layout_test::Table writeOptions(studio::NodeReaderProtocol* reader, Builder& b, const std::string& xml) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    // Without a root element there is nothing to hand to the reader. The null offset goes with the
    // parse failure already recorded above.
    if (!doc.RootElement()) return 0;
    return reader->createOptionsWithFlatBuffers(doc.RootElement(), &b);
}

inline Converted convert(studio::NodeReaderProtocol* reader, const std::string& xml) {
    Builder b;
    b.Finish(writeOptions(reader, b, xml));
    // Copied out, as the builder's memory goes away on return.
    return {std::vector<uint8_t>(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize())};
}

// A layout file whose only node is the element converted by the reader.
inline std::vector<uint8_t> layoutFile(studio::NodeReaderProtocol* reader, const std::string& classname,
                                       const std::string& xml) {
    // A flatbuffers table does not record its own type, so classname has to be the one that
    // belongs to the reader that wrote the options.
    Builder b;
    auto options = writeOptions(reader, b, xml);
    return layout_test::finish(b, layout_test::node(b, classname, options));
}

// Image files and sprite frames of the test's own making.
class ReaderFixture : public layout_test::LayoutFixture {
protected:
    // A solid square PNG in the test folder; returns its bare name.
    std::string png(const std::string& name, int size = 8) {
        writePng(name, size, size, [](int, int) { return std::array<uint8_t, 4>{200, 40, 40, 255}; });
        return name;
    }
    // A 4 x 4 frame of a generated sheet, registered in the sprite-frame cache.
    void addFrame(const std::string& frameName) {
        // The sheet is 8 x 8 and the frame its 4 x 4 corner at the origin, so a test can tell the
        // frame from the whole image by its width.
        png("sheet.png", 8);
        auto i = [](int v) { return "<integer>" + std::to_string(v) + "</integer>"; };
        // The stream is a temporary and closes at the end of this statement, so the plist is
        // complete before the cache reads it below. A second call overwrites both sheet files.
        std::ofstream(dir + "/sheet.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>frames</key><dict><key>" << frameName << "</key><dict>"
            << "<key>x</key>" << i(0) << "<key>y</key>" << i(0) << "<key>width</key>" << i(4) << "<key>height</key>"
            << i(4) << "<key>offsetX</key>" << i(0) << "<key>offsetY</key>" << i(0) << "<key>originalWidth</key>"
            << i(4) << "<key>originalHeight</key>" << i(4) << "</dict></dict><key>metadata</key><dict><key>format</key>"
            << i(0) << "</dict></dict></plist>\n";
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist", "sheet.png");
        // A failure here ends just this helper. A test that relies on the frame should wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName), nullptr);
    }
};

inline rapidjson::Document json(const char* text) {
    rapidjson::Document doc;
    doc.Parse(text);
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// A legacy binary layout of one options object: keys with texts, or nested objects.
struct Entry {
    // The object flag is kept apart from children, so an object with no entries is still written
    // as an object and not as an empty text.
    Entry(std::string key_, std::string value_, std::vector<Entry> children_ = {}, bool object_ = false)
        : key(std::move(key_)), value(std::move(value_)), children(std::move(children_)), object(object_) {}

    std::string key, value;
    std::vector<Entry> children;
    bool object = false;
};
inline Entry object(const std::string& key, std::vector<Entry> children) {
    return {key, "", std::move(children), true};
}

// Encodes the entries in the constructor and reads them back through a real loader. Each object
// gets a type of its own listing its keys, and each entry becomes a record that names its key by
// position in that type.
class LegacyOptions {
public:
    LegacyOptions(std::initializer_list<Entry> entries) : LegacyOptions(std::vector<Entry>(entries)) {}
    explicit LegacyOptions(const std::vector<Entry>& entries) {
        // Slot 0 is reserved for the root before place() appends anything, so the root is the
        // first record of the node pool.
        _records.push_back({});
        const int type = addType("options", entries);
        const size_t first = place(entries, type);
        // Filled in by index after place(), which may have moved the vector's storage. With the
        // root alone in front, first is 1 and the children start at byte 16. Attribute -1 marks a
        // record that is no entry of a parent. The count is one byte, so an object can hold at
        // most 255 entries.
        _records[0] = {int16_t(type), -1, uint8_t(entries.size()), str(""), uint32_t(first * 16)};
        const std::vector<uint8_t> bytes = file();
        EXPECT_TRUE(_loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Points at a member, so this object must outlive the use of the loader.
    studio::BinaryLayoutLoader* loader() { return &_loader; }
    studio::BinaryLayoutNode* root() { return _loader.getRootNode(); }

private:
    // One node before encoding. value is an offset into the string pool and children a byte offset
    // into the node pool, not an index.
    struct Record {
        int16_t objectType = 0, attribute = 0;
        uint8_t count = 0;
        uint32_t value = 0, children = 0;
    };
    // name and the number in each attribute pair are offsets into the string pool. The char tells
    // an object, Q, from a text, S.
    struct Type {
        uint32_t name;
        std::vector<std::pair<char, uint32_t>> attributes;
    };

    // Returns where the text starts. The closing zero ends it in the pool, and equal texts are
    // stored again rather than shared.
    uint32_t str(const std::string& text) {
        const auto at = uint32_t(_strings.size());
        _strings += text;
        _strings += '\0';
        return at;
    }
    int addType(const std::string& name, const std::vector<Entry>& entries) {
        Type type{str(name), {}};
        // Attributes keep the order of the entries, because place() uses the entry's position as
        // the attribute number.
        for (const Entry& e : entries) type.attributes.push_back({e.object ? 'Q' : 'S', str(e.key)});
        _types.push_back(type);
        return int(_types.size()) - 1;
    }
    // An object's children are contiguous records.
    size_t place(const std::vector<Entry>& entries, int type) {
        const size_t first = _records.size();
        // The whole block is reserved before any recursion, so nested children land behind it and
        // cannot split it. For a text followed by an object with one text, the root is record 0,
        // the block is 1 and 2, and the nested text is 3, giving the object a children offset of
        // 48.
        _records.resize(first + entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.object) {
                const int childType = addType(e.key, e.children);
                const size_t at = place(e.children, childType);
                // Indexed afresh instead of through a reference, since the recursive call may have
                // reallocated _records.
                _records[first + i] = {int16_t(type), int16_t(i), uint8_t(e.children.size()), str(""),
                                       uint32_t(at * 16)};
            } else {
                _records[first + i] = {int16_t(type), int16_t(i), 0, str(e.value), 0};
            }
        }
        return first;
    }
    // Writes the lowest byte first, whatever the byte order of the machine. The four bytes at that
    // position must already exist in out.
    static void put(std::vector<uint8_t>& out, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
    }
    std::vector<uint8_t> file() const {
        // The body holds 12 bytes per type, 8 per attribute, 16 per record, then the strings. One
        // type with two attributes and three records puts the attributes at 12, the node pool at
        // 12 + 16 = 28 and the string pool at 28 + 48 = 76.
        const auto attributeArea = uint32_t(_types.size() * 12);
        uint32_t attributes = 0;
        for (const Type& t : _types) attributes += uint32_t(t.attributes.size() * 8);
        const uint32_t nodePool = attributeArea + attributes;
        const auto stringPool = uint32_t(nodePool + _records.size() * 16);
        std::vector<uint8_t> body(stringPool + _strings.size(), 0);
        uint32_t list = 0;
        for (size_t i = 0; i < _types.size(); ++i) {
            put(body, i * 12 + 4, _types[i].name);
            // list runs on across the types and counts from the start of the attribute area, so
            // each type stores where its own attributes begin there.
            put(body, i * 12 + 8, list);
            for (const auto& a : _types[i].attributes) {
                body[attributeArea + list] = uint8_t(a.first);
                put(body, attributeArea + list + 4, a.second);
                list += 8;
            }
        }
        for (size_t i = 0; i < _records.size(); ++i) {
            const size_t p = nodePool + i * 16;
            const Record& r = _records[i];
            // The two 16-bit numbers are split by hand, low byte first. The root's attribute of -1
            // becomes two bytes of 255.
            body[p] = uint8_t(r.objectType);
            body[p + 1] = uint8_t(uint16_t(r.objectType) >> 8);
            body[p + 2] = uint8_t(r.attribute);
            body[p + 3] = uint8_t(uint16_t(r.attribute) >> 8);
            body[p + 4] = r.count;
            put(body, p + 8, r.value);
            put(body, p + 12, r.children);
        }
        std::copy(_strings.begin(), _strings.end(), body.begin() + stringPool);
        // The header takes 88 bytes. The area offsets written into it count from the start of the
        // body, not of the file.
        std::vector<uint8_t> out(88, 0);
        put(out, 64, uint32_t(body.size()));
        put(out, 76, attributeArea);
        put(out, 80, nodePool);
        put(out, 84, stringPool);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    std::vector<Type> _types;
    std::vector<Record> _records;
    std::string _strings;
    studio::BinaryLayoutLoader _loader;
};

} // namespace reader_test
