/*
 * Builds small legacy layout files in memory and checks how BinaryLayoutLoader reads or refuses
 * them. LegacyLayoutWriter gathers types, records and strings, body() lays them out as one block,
 * and file() puts an 88-byte header in front, with the block stored as it is or compressed with
 * zlib. The tests hand the bytes to readBinaryBuffer, then walk from getRootNode and pass the
 * loader to every node lookup. Damage is made in two ways: by patching finished bytes, which must
 * make the load fail, or by changing the writer's records and strings before file(), which must
 * still load and read as empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/FuzzSeeds.h"
#include "ember/core/Data.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

using studio::BinaryLayoutLoader;
using studio::BinaryLayoutNode;

namespace {

using Bytes = std::vector<unsigned char>;

// Stores v with the lowest byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02
// 01. The four bytes must already exist in out, as the index is not checked.
void putU32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Writes legacy binary layouts: object types, their attribute lists, the node pool
// (records in the order added) and the string pool, in that order in the body.
struct LegacyLayoutWriter {
    // Takes 12 bytes in the body: the name's string offset at 4 and the start of its attribute
    // list at 8. Each attribute takes 8 bytes, its type letter at 0 and its name's string offset
    // at 4.
    struct Type {
        uint32_t name;
        std::vector<std::pair<char, uint32_t>> attributes;
    };
    // Takes 16 bytes in the body. With both indices set, the attribute gives name and type; with
    // attribute -1, the record is an object named by its type. With objectType -1 and an attribute
    // of 0, count is a value type and children is the name's string offset; with both -1, it is an
    // array named by value.
    struct Record {
        int16_t objectType, attribute;
        uint8_t count;
        uint32_t value, children;
    };
    std::vector<Type> types;
    std::vector<Record> nodes;
    std::string strings;

    // Appends without looking for duplicates, so equal texts get separate offsets. In sampleLayout
    // "Root" lands at 0, "name" at 5 and "visible" at 10, each terminator taking one byte.
    uint32_t str(const std::string& s) {
        uint32_t at = uint32_t(strings.size());
        strings += s;
        strings += '\0';
        return at;
    }
    // The index returned is what add() expects as objectType. Attribute indices are positions in
    // the list given here.
    int addType(const std::string& name, const std::vector<std::pair<char, std::string>>& attributes) {
        Type t{str(name), {}};
        for (auto& a : attributes) t.attributes.push_back({a.first, str(a.second)});
        types.push_back(t);
        return int(types.size()) - 1;
    }
    // Returns the record's node-pool offset.
    uint32_t add(int objectType, int attribute, int count, const std::string& value, uint32_t children = 0) {
        // The casts wrap without warning: indices must fit 16 signed bits, and a count of 256
        // would be written as 0.
        nodes.push_back({int16_t(objectType), int16_t(attribute), uint8_t(count), str(value), children});
        return uint32_t(nodes.size() - 1) * 16;
    }
    // Works for records not yet added, so a parent can name its children's place before they
    // exist. The offset counts from the start of the node pool, not of the body.
    static uint32_t at(int index) { return uint32_t(index) * 16; }

    uint32_t attributeArea() const { return uint32_t(types.size() * 12); }
    // For sampleLayout: 2 types take 24 bytes and 9 attributes 72, so the pool starts at 96. Its
    // 15 records take 240 more, which puts the strings at 336.
    uint32_t nodePool() const {
        uint32_t n = 0;
        for (auto& t : types) n += uint32_t(t.attributes.size() * 8);
        return attributeArea() + n;
    }
    uint32_t stringPool() const { return nodePool() + uint32_t(nodes.size() * 16); }

    Bytes body() const {
        // Bytes that no field covers keep the 0xCD filler, so a reader that wrongly used them
        // would not find convenient zeros.
        Bytes out(stringPool() + strings.size(), 0xCD);
        // Runs on across the types and counts bytes from the attribute area: Root's list starts at
        // 0 and, after eight attributes, Child's at 64.
        uint32_t list = 0;
        for (size_t i = 0; i < types.size(); ++i) {
            putU32(out, i * 12 + 4, types[i].name);
            putU32(out, i * 12 + 8, list);
            for (auto& a : types[i].attributes) {
                out[attributeArea() + list] = uint8_t(a.first);
                putU32(out, attributeArea() + list + 4, a.second);
                list += 8;
            }
        }
        for (size_t i = 0; i < nodes.size(); ++i) {
            size_t p = nodePool() + i * 16;
            out[p] = uint8_t(nodes[i].objectType);
            // Going through uint16_t keeps the sign bits well defined: -1 is written as FF FF.
            out[p + 1] = uint8_t(uint16_t(nodes[i].objectType) >> 8);
            out[p + 2] = uint8_t(nodes[i].attribute);
            out[p + 3] = uint8_t(uint16_t(nodes[i].attribute) >> 8);
            out[p + 4] = nodes[i].count;
            putU32(out, p + 8, nodes[i].value);
            putU32(out, p + 12, nodes[i].children);
        }
        std::memcpy(out.data() + stringPool(), strings.data(), strings.size());
        return out;
    }

    Bytes file(bool compress) const {
        Bytes b = body();
        Bytes payload = b;
        if (compress) {
            // compressBound gives the worst-case size. compress() then replaces length with the
            // size really used, and the resize below drops the rest.
            uLongf length = compressBound(uLong(b.size()));
            payload.resize(length);
            // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
            // that returns void.
            EXPECT_EQ(::compress(payload.data(), &length, b.data(), uLong(b.size())), Z_OK);
            payload.resize(length);
        }
        Bytes out(88, 'x');
        // This is the size after inflation, so it is the same for both kinds of file.
        putU32(out, 64, uint32_t(b.size()));
        // Zero marks a stored body; any other value is the compressed size.
        putU32(out, 68, compress ? uint32_t(payload.size()) : 0);
        putU32(out, 76, attributeArea());
        putU32(out, 80, nodePool());
        putU32(out, 84, stringPool());
        out.insert(out.end(), payload.begin(), payload.end());
        // Recorded before the caller can touch the bytes, so later patches to the returned copy do
        // not reach the seed.
        testing_support::recordFuzzSeed("LegacyLayoutFuzz", out);
        return out;
    }
};

// A panel-like tree covering every way a node states its type and name.
LegacyLayoutWriter sampleLayout() {
    // The tests rely on these record numbers: the root's children are records 1 to 8, the list's
    // are 9 to 12, and the last two are single children. Adding a record in the middle shifts
    // every at() and the byte offsets in RefusesDamagedFiles.
    LegacyLayoutWriter w;
    int root = w.addType("Root", {{'S', "name"},
                                  {'O', "visible"},
                                  {'P', "enabled"},
                                  {'T', "width"},
                                  {'N', "extra"},
                                  {'S', "title"},
                                  {'R', "list"},
                                  {'Q', "child"}});
    int child = w.addType("Child", {{'T', "size"}});
    w.add(root, -1, 8, "", w.at(1));       // 0 root
    w.add(root, 0, 0, "panel");            // 1
    w.add(root, 1, 0, "0");                // 2 false
    w.add(root, 2, 0, "false");            // 3 any text but "0" is true
    w.add(root, 3, 0, "12.5");             // 4
    w.add(root, 4, 0, "null");             // 5 null-typed: text untouched
    w.add(root, 5, 0, "null");             // 6 string "null" reads empty
    w.add(root, 6, 4, "", w.at(9));        // 7 list
    w.add(root, 7, 1, "", w.at(13));       // 8 child
    w.add(-1, 0, 5, "a", w.str("first"));  // 9 element typed by its count byte
    w.add(-1, 0, 2, "0", w.str("second")); // 10 "true" byte, text says false
    w.add(-1, 0, 1, "1", w.str("third"));  // 11 "false" byte, text says true
    w.add(-1, -1, 1, "inner", w.at(14));   // 12 nested array
    w.add(child, 0, 0, "3");               // 13
    w.add(child, -1, 0, "");               // 14 object named by its type
    return w;
}

// children is the expected child count, which is 0 for plain values even where the record's count
// byte is not.
struct Expect {
    const char* name;
    rapidjson::Type type;
    const char* value;
    int children;
};

// The ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
// test before they use a null node.
void expectNode(BinaryLayoutLoader& loader, BinaryLayoutNode* node, const Expect& e) {
    ASSERT_NE(node, nullptr) << e.name;
    EXPECT_STREQ(node->getName(&loader), e.name);
    EXPECT_EQ(node->getType(&loader), e.type) << e.name;
    EXPECT_STREQ(node->getValue(&loader), e.value) << e.name;
    EXPECT_EQ(node->getChildCount(&loader), e.children) << e.name;
}

// The parameter goes to file(): false for a stored body, true for a compressed one.
class BinaryLayoutLoaderTest : public testing::TestWithParam<bool> {};

TEST_P(BinaryLayoutLoaderTest, ReadsTheTreeInPlace) {
    LegacyLayoutWriter w = sampleLayout();
    Bytes file = w.file(GetParam());
    BinaryLayoutLoader loader;
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(file.data()), file.size()));

    // A second call to body() gives the same bytes, since it only reads the writer. The comparison
    // comes before any name or value lookup on the nodes.
    Bytes body = w.body();
    ASSERT_EQ(loader.getBodySize(), body.size());
    EXPECT_EQ(std::memcmp(loader.getBody(), body.data(), body.size()), 0);
    EXPECT_EQ(loader.getHeader()->nodePool, w.nodePool());

    BinaryLayoutNode* root = loader.getRootNode();
    ASSERT_NO_FATAL_FAILURE(expectNode(loader, root, {"Root", rapidjson::kObjectType, "", 8}));
    const Expect top[] = {
        {"name", rapidjson::kStringType, "panel", 0},  {"visible", rapidjson::kFalseType, "0", 0},
        {"enabled", rapidjson::kTrueType, "false", 0}, {"width", rapidjson::kNumberType, "12.5", 0},
        {"extra", rapidjson::kNullType, "null", 0},    {"title", rapidjson::kStringType, "", 0},
        {"list", rapidjson::kArrayType, "", 4},        {"child", rapidjson::kObjectType, "", 1},
    };
    // Siblings lie side by side in the pool, so the first child's pointer also serves as an array
    // of all eight.
    BinaryLayoutNode* children = root->getChildren(&loader);
    for (int i = 0; i < 8; ++i) ASSERT_NO_FATAL_FAILURE(expectNode(loader, children + i, top[i]));

    const Expect list[] = {
        {"first", rapidjson::kStringType, "a", 0},
        {"second", rapidjson::kFalseType, "0", 0},
        {"third", rapidjson::kTrueType, "1", 0},
        {"inner", rapidjson::kArrayType, "inner", 1},
    };
    // Child 6 is the list, record 7, whose children start at record 9.
    BinaryLayoutNode* items = children[6].getChildren(&loader);
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(expectNode(loader, items + i, list[i]));
    // A value node's count byte is its type, not a child count.
    EXPECT_EQ(items[0].getChildren(&loader), nullptr);
    // The nested array leads to record 14, which has no attribute and so takes the name Child from
    // its type. Record 13 below uses attribute 0 of that type and is called size.
    ASSERT_NO_FATAL_FAILURE(
        expectNode(loader, items[3].getChildren(&loader), {"Child", rapidjson::kObjectType, "", 0}));
    ASSERT_NO_FATAL_FAILURE(
        expectNode(loader, children[7].getChildren(&loader), {"size", rapidjson::kNumberType, "3", 0}));
}

INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, BinaryLayoutLoaderTest, testing::Bool());

TEST(BinaryLayoutLoader, NullStringStaysEmptyAfterTheFirstRead) {
    Bytes file = sampleLayout().file(false);
    BinaryLayoutLoader loader;
    ASSERT_FALSE(loader.readBinaryBuffer(ember::Data())); // empty data is no layout
    ember::Data data;
    data.copy(file.data(), ssize_t(file.size()));
    ASSERT_TRUE(loader.readBinaryBuffer(data));
    // Child 5 is record 6, a string attribute whose stored text is "null".
    BinaryLayoutNode* title = loader.getRootNode()->getChildren(&loader) + 5;
    EXPECT_STREQ(title->getValue(&loader), "");
    // Asked again on purpose: the first lookup must not change what the second one returns.
    EXPECT_STREQ(title->getValue(&loader), "");
    EXPECT_EQ(title->getType(&loader), rapidjson::kStringType);
}

TEST(BinaryLayoutLoader, SecondReadKeepsTheFirstBody) {
    Bytes first = sampleLayout().file(false);
    LegacyLayoutWriter other;
    other.add(other.addType("Other", {}), -1, 0, "");
    Bytes second = other.file(true);

    BinaryLayoutLoader loader;
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(first.data()), first.size()));
    // The second read reports success although its tree is not taken over; the checks below still
    // find the first one. A caller cannot tell from the result that the new data was ignored.
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(second.data()), second.size()));
    EXPECT_STREQ(loader.getRootNode()->getName(&loader), "Root");
    EXPECT_EQ(loader.getRootNode()->getChildCount(&loader), 8);
}

// Damaged files: every one is refused with a logged error and leaves no tree behind.
TEST(BinaryLayoutLoader, RefusesDamagedFiles) {
    // Each damage function gets a finished file and the writer that made it, so it can work out
    // where a field lies. Body offsets need 88 added for the header.
    struct Case {
        const char* what;
        bool compressed;
        std::function<void(Bytes&, LegacyLayoutWriter&)> damage;
    } cases[] = {
        {"shorter than the header", false, [](Bytes& f, LegacyLayoutWriter&) { f.resize(60); }},
        {"stored body cut short", false, [](Bytes& f, LegacyLayoutWriter&) { f.resize(f.size() - 1); }},
        {"compressed body cut short", true, [](Bytes& f, LegacyLayoutWriter&) { f.resize(f.size() - 3); }},
        {"corrupt zlib stream", true,
         [](Bytes& f, LegacyLayoutWriter&) {
             // Starts at 90 to leave the two-byte zlib header intact, so the failure comes from
             // the data behind it.
             for (size_t i = 90; i < f.size(); i += 3) f[i] ^= 0x5A;
         }},
        {"inflates short of bodyLength", true,
         [](Bytes& f, LegacyLayoutWriter& w) { putU32(f, 64, uint32_t(w.body().size() + 10)); }},
        {"inflates past bodyLength", true,
         [](Bytes& f, LegacyLayoutWriter& w) { putU32(f, 64, uint32_t(w.body().size() - 10)); }},
        {"impossible inflation ratio", true, [](Bytes& f, LegacyLayoutWriter&) { putU32(f, 64, 0xFFFFFFF0u); }},
        {"body too small for a root", false, [](Bytes& f, LegacyLayoutWriter&) { putU32(f, 64, 8); }},
        {"node pool past the body", false, [](Bytes& f, LegacyLayoutWriter&) { putU32(f, 80, 0xFFFFFFF8u); }},
        {"children past the body", false,
         [](Bytes& f, LegacyLayoutWriter& w) { putU32(f, 88 + w.nodePool() + 7 * 16 + 12, 0x7FFFFFF0u); }},
        {"child list loops to the root", false,
         [](Bytes& f, LegacyLayoutWriter& w) { putU32(f, 88 + w.nodePool() + 12 * 16 + 12, 0); }},
        {"two lists share records", false,
         [](Bytes& f, LegacyLayoutWriter& w) { putU32(f, 88 + w.nodePool() + 8 * 16 + 12, w.at(14)); }},
    };
    // Writer, file and loader are new for each case, so no damage carries over to the next.
    for (const Case& c : cases) {
        LegacyLayoutWriter w = sampleLayout();
        Bytes file = w.file(c.compressed);
        c.damage(file, w);
        BinaryLayoutLoader loader;
        EXPECT_FALSE(loader.readBinaryBuffer(reinterpret_cast<const char*>(file.data()), file.size())) << c.what;
        // A refused file must leave neither a root nor a header, even when the header itself could
        // be read.
        EXPECT_EQ(loader.getRootNode(), nullptr) << c.what;
        EXPECT_EQ(loader.getHeader(), nullptr) << c.what;
    }
    BinaryLayoutLoader loader;
    // The length alone would pass the header size check, so the null pointer has to be the reason
    // for refusal.
    EXPECT_FALSE(loader.readBinaryBuffer(nullptr, 200));
}

TEST(BinaryLayoutLoader, RefusesTreesDeeperThanReadersCanWalk) {
    LegacyLayoutWriter w;
    int type = w.addType("Deep", {});
    const int depth = 1100;
    // A single chain: each record has the next as its only child, and the last has count 0, so its
    // offset is not followed. No list is shared or out of bounds, which leaves the depth as the
    // reason to refuse.
    for (int i = 0; i < depth; ++i) w.add(type, -1, i + 1 < depth ? 1 : 0, "", w.at(i + 1));
    Bytes file = w.file(true);
    BinaryLayoutLoader loader;
    EXPECT_FALSE(loader.readBinaryBuffer(reinterpret_cast<const char*>(file.data()), file.size()));
}

// Lookups a sound tree makes through damaged offsets read as empty, never outside the body.
TEST(BinaryLayoutLoader, BadOffsetsInsideATreeReadAsEmpty) {
    // Indices 4000 and 9000 would point 48000 and 72000 bytes into their tables, far past this
    // small body. The child counts and offsets stay sound, so the file still loads.
    LegacyLayoutWriter w;
    int type = w.addType("T", {{'S', "s"}});
    w.add(type, -1, 5, "", w.at(1));
    w.add(type, 0, 0, "ok");
    w.add(4000, -1, 0, "");    // object type past the body
    w.add(type, 9000, 0, "v"); // attribute past the body
    w.add(-1, 0, 9, "v");      // unknown value type byte
    w.add(-1, -1, 0, "");
    w.nodes.back().value = 0xFFFFFF00u; // value text past the body
    w.strings += "unterminated";        // the pool's last bytes hold no terminator
    // "unterminated" has 12 letters and ends the body, so looking for its terminator would run
    // past the end. This must come after the append, and no str() call may follow, or its text
    // would supply a terminator.
    w.nodes[1].value = uint32_t(w.strings.size() - 12);

    Bytes file = w.file(false);
    BinaryLayoutLoader loader;
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(file.data()), file.size()));
    BinaryLayoutNode* n = loader.getRootNode()->getChildren(&loader);
    // One row for each of records 1 to 5. A bad type or attribute loses only what depended on it:
    // the record with attribute 9000 still gives its own text "v". The fourth row is named T
    // because its name offset is 0, the first string in the pool.
    const Expect cases[] = {
        {"s", rapidjson::kStringType, "", 0}, {"", rapidjson::kObjectType, "", 0}, {"", rapidjson::kNullType, "v", 0},
        {"T", rapidjson::kNullType, "v", 0},  {"", rapidjson::kArrayType, "", 0},
    };
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(expectNode(loader, n + i, cases[i]));
}

} // namespace
