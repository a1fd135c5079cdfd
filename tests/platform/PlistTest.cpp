/*
 * Exercises property lists from XML text to Value trees and back, along with the path handling of
 * the file utilities. Most tests wrap a body in the plist header, or write a Value tree to a file,
 * and then look at the type and text of what is read back. Readers report failure as an empty
 * container and writers as false, so the tests pair bad input with good input to show where an
 * empty result comes from. The fixture supplies the file utilities object, the scratch directory
 * and the helper that puts files in place.
 */
#include "platform/FileUtilsFixture.h"

#include "ember/platform/host/PropertyList.h"
#include "support/FuzzSeeds.h"

#include <cstdlib>

using ember::FileUtils;
using ember::FileUtilsApple;
using ember::Value;
using ember::ValueMap;
using ember::ValueMapIntKey;
using ember::ValueVector;
using Type = ember::Value::Type;

namespace {

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">" +
           body + "</plist>";
}

// Passes the length explicitly and records each text as a fuzz seed, so a new case that goes
// through here also feeds the PlistFuzz seeds.
ValueMap mapFrom(FileUtils* fu, const std::string& text) {
    testing_support::recordFuzzSeed("PlistFuzz", text);
    return fu->getValueMapFromData(text.data(), static_cast<int>(text.size()));
}

} // namespace

class PlistTest : public FileUtilsFixture {};

TEST_F(PlistTest, ReadingGivesEachObjectItsValueType) {
    ValueMap map = mapFrom(fu, plist("<dict>"
                                     "<key>name</key><string>A &amp; B</string>"
                                     "<key>empty</key><string/>"
                                     "<key>yes</key><true/>"
                                     "<key>no</key><false/>"
                                     "<key>count</key><integer>-42</integer>"
                                     "<key>huge</key><integer>4294967301</integer>"
                                     "<key>ratio</key><real>0.25</real>"
                                     "<key>blob</key><data>AAEC</data>"
                                     "<key>when</key><date>2020-01-01T00:00:00Z</date>"
                                     "<key>list</key><array><integer>1</integer><string>two</string></array>"
                                     "<key>inner</key><dict><key>k</key><real>1e3</real></dict>"
                                     "</dict>"));
    // Expected type and text for the scalar entries; the two containers are checked separately
    // below. Data and date elements are accepted but carry no value: their keys stay in the map
    // with type NONE, which is why the map still has 11 entries.
    struct Case {
        const char* key;
        Type type;
        std::string text;
    } cases[] = {
        {"name", Type::STRING, "A & B"},
        {"empty", Type::STRING, ""},
        {"yes", Type::BOOLEAN, "true"},
        {"no", Type::BOOLEAN, "false"},
        {"count", Type::INTEGER, "-42"},
        // Read through the 32-bit integer view: 2^32 + 5 keeps its low bits.
        {"huge", Type::INTEGER, "5"},
        {"ratio", Type::DOUBLE, "0.2500000000000000"},
        {"blob", Type::NONE, ""},
        {"when", Type::NONE, ""},
    };
    ASSERT_EQ(map.size(), 11u);
    for (const Case& c : cases) {
        // Must come before the lookups: operator[] would insert a missing key as an empty value
        // and hide the loss.
        ASSERT_EQ(map.count(c.key), 1u) << c.key;
        EXPECT_EQ(map[c.key].getType(), c.type) << c.key;
        EXPECT_EQ(map[c.key].asString(), c.text) << c.key;
    }
    ASSERT_EQ(map["list"].getType(), Type::VECTOR);
    const ValueVector& list = map["list"].asValueVector();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_EQ(list[1].asString(), "two");
    ASSERT_EQ(map["inner"].getType(), Type::MAP);
    EXPECT_EQ(map["inner"].asValueMap().at("k").asDouble(), 1000.0);
}

// Covers damaged XML, a root that is not a dict, a key without a value, a value without a key,
// numbers with stray characters and an unknown element. None of them may throw or leave a partly
// filled map.
TEST_F(PlistTest, BadDataGivesAnEmptyMap) {
    const std::string good = plist("<dict><key>a</key><integer>1</integer></dict>");
    std::string cases[] = {
        "",
        "not xml at all",
        good.substr(0, good.size() / 2),
        plist("<array><integer>1</integer></array>"),
        plist("<dict><key>a</key></dict>"),
        plist("<dict><string>no key</string><integer>1</integer></dict>"),
        plist("<dict><key>a</key><integer>12abc</integer></dict>"),
        plist("<dict><key>a</key><real>fast</real></dict>"),
        plist("<dict><key>a</key><mystery/></dict>"),
        plist("<dict><key>a</key>" + std::string(300, '[') + "</dict>"),
        std::string(2000, '<'),
    };
    for (const std::string& text : cases) EXPECT_TRUE(mapFrom(fu, text).empty()) << text.substr(0, 80);
    // Null data is refused even with a positive length. The empty string above does not cover
    // this, as its data pointer is not null.
    EXPECT_TRUE(fu->getValueMapFromData(nullptr, 10).empty());
    // The undamaged text still parses after all the failures, so the empty results come from the
    // damage and not from the wrapper or from leftover state.
    EXPECT_EQ(mapFrom(fu, good).size(), 1u);
}

TEST_F(PlistTest, FilesAreFoundThroughTheSearchPaths) {
    put("res/sheet.plist", plist("<dict><key>frames</key><dict/></dict>"));
    put("res/order.plist", plist("<array><string>b</string><string>a</string></array>"));
    fu->setSearchPaths({"res"});

    EXPECT_EQ(fu->getValueMapFromFile("sheet.plist").count("frames"), 1u);
    ValueVector order = fu->getValueVectorFromFile("order.plist");
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].asString(), "b");
    // The file exists but its root is the wrong kind. That looks the same to the caller as a
    // missing file: an empty container.
    EXPECT_TRUE(fu->getValueVectorFromFile("sheet.plist").empty());
    EXPECT_TRUE(fu->getValueVectorFromFile("missing.plist").empty());
    EXPECT_TRUE(fu->getValueMapFromFile("order.plist").empty());
    EXPECT_TRUE(fu->getValueMapFromFile("missing.plist").empty());
}

// A plist has one integer and one real element, so the narrower types are lost on the way: byte
// and unsigned come back as INTEGER, float as DOUBLE.
TEST_F(PlistTest, WrittenMapsReadBackWithPlistNumberTypes) {
    ValueMap inner;
    inner["deep"] = Value("x<y>&z");
    ValueMap map;
    map["byte"] = Value(static_cast<unsigned char>(200));
    map["int"] = Value(-7);
    map["unsigned"] = Value(4000000000u);
    map["float"] = Value(1.5f);
    map["double"] = Value(0.1);
    map["bool"] = Value(true);
    map["text"] = Value("héllo");
    map["lines"] = Value("a\r\nb\rc");
    map["list"] = Value(ValueVector{Value(1), Value("a")});
    map["inner"] = Value(inner);
    std::string path = dir + "/out.plist";
    ASSERT_TRUE(fu->writeToFile(map, path));

    ValueMap back = fu->getValueMapFromFile(path);
    struct Case {
        const char* key;
        Type type;
        std::string text;
    } cases[] = {
        {"byte", Type::INTEGER, "200"},
        {"int", Type::INTEGER, "-7"},
        // Beyond 32 bits signed: it comes back through the 32-bit integer view.
        {"unsigned", Type::INTEGER, "-294967296"},
        {"float", Type::DOUBLE, "1.5000000000000000"},
        {"double", Type::DOUBLE, "0.1000000000000000"},
        {"bool", Type::BOOLEAN, "true"},
        {"text", Type::STRING, "héllo"},
    };
    // Comparing sizes catches dropped entries that the table below does not list.
    ASSERT_EQ(back.size(), map.size());
    for (const Case& c : cases) {
        EXPECT_EQ(back[c.key].getType(), c.type) << c.key;
        EXPECT_EQ(back[c.key].asString(), c.text) << c.key;
    }
    // The text form shows only 16 decimals, so this exact comparison is what proves that the file
    // keeps enough digits to restore the same double.
    EXPECT_EQ(back["double"].asDouble(), 0.1);
    // XML parsers turn a raw carriage return, alone or before a newline, into a single newline.
    // The text survives only if the writer escapes the carriage returns.
    EXPECT_EQ(back["lines"].asString(), "a\r\nb\rc");
    EXPECT_EQ(back["inner"].asValueMap().at("deep").asString(), "x<y>&z");
    EXPECT_EQ(back["list"].asValueVector().size(), 2u);
}

// Inside a map, NONE values are dropped at every depth, including from vectors held by the map.
// Later elements then move up: {NONE, 2, NONE, 3} is read back as {2, 3}, so indices are not kept.
TEST_F(PlistTest, NoneValuesAreCompactedFromMapsButFailVectors) {
    ValueMap inner;
    inner["gone"] = Value();
    inner["kept"] = Value(1);
    ValueMap map;
    map["text"] = Value("s");
    map["none"] = Value();
    map["inner"] = Value(inner);
    map["list"] = Value(ValueVector{Value(), Value(2), Value(), Value(3)});
    std::string path = dir + "/compact.plist";
    ASSERT_TRUE(fu->writeValueMapToFile(map, path));
    ValueMap back = fu->getValueMapFromFile(path);
    EXPECT_EQ(back.size(), 3u);
    EXPECT_EQ(back.count("none"), 0u);
    EXPECT_EQ(back["inner"].asValueMap().size(), 1u);
    const ValueVector& list = back["list"].asValueVector();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].asInt(), 2);
    EXPECT_EQ(list[1].asInt(), 3);

    // Reuses the path of the map, so the write must replace the whole file; the array root is then
    // readable as a vector.
    EXPECT_TRUE(fu->writeValueVectorToFile(ValueVector{Value(1), Value("a")}, path));
    EXPECT_EQ(fu->getValueVectorFromFile(path).size(), 2u);
}

// A write either succeeds completely or leaves the target alone. Maps with integer keys are
// refused at any depth, even when empty, and so is NONE in a vector that is not inside a map.
TEST_F(PlistTest, ContentsWithoutAPlistFormAreNotWritten) {
    std::string path = dir + "/kept.plist";
    ValueMap original;
    original["old"] = Value(1);
    ASSERT_TRUE(fu->writeToFile(original, path));

    ValueMap intKey;
    intKey["table"] = Value(ValueMapIntKey{{1, Value("a")}});
    ValueMap nested;
    nested["deeper"] = Value(ValueVector{Value(ValueMapIntKey{})});

    EXPECT_FALSE(fu->writeToFile(intKey, path));
    EXPECT_FALSE(fu->writeValueMapToFile(nested, path));
    EXPECT_FALSE(fu->writeValueVectorToFile(ValueVector{Value("a"), Value()}, path));
    EXPECT_FALSE(fu->writeValueVectorToFile(ValueVector{Value(ValueVector{Value()})}, path));
    // The explicit length 8 keeps the embedded NUL; without it the string would end at "nul" and
    // be written. XML cannot hold that character, even as a character reference.
    EXPECT_FALSE(fu->writeValueVectorToFile(ValueVector{Value(std::string("nul\0byte", 8))}, path));
    // This map is writable, as shown above, so the failure comes from the missing directory, which
    // the writer does not create.
    EXPECT_FALSE(fu->writeToFile(original, dir + "/no-such-dir/x.plist"));
    // The failed writes left the earlier file whole.
    EXPECT_EQ(fu->getValueMapFromFile(path).at("old").asInt(), 1);
    // Counts direct entries only. A leftover temporary or a newly made no-such-dir would raise the
    // number.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2) << "no temporary left behind";
}

// The text and the map are both valid, so the empty result and the false come from the base class,
// which leaves plist support to its platform subclass.
TEST_F(PlistTest, BaseClassHasNoPropertyLists) {
    struct Bare : FileUtils {
        std::string getWritablePath() const override { return "/"; }
        bool isFileExistInternal(const std::string&) const override { return false; }
    } bare;
    const std::string text = plist("<dict><key>a</key><integer>1</integer></dict>");
    EXPECT_TRUE(bare.getValueMapFromData(text.data(), static_cast<int>(text.size())).empty());
    ValueMap map;
    map["a"] = Value(1);
    EXPECT_FALSE(bare.writeToFile(map, dir + "/bare.plist"));
}

TEST_F(PlistTest, WritablePath) {
    std::string home = dir + "/xdg";
    const char* saved = getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards the pointer
    // serves only to tell whether the variable was set.
    std::string savedValue = saved ? saved : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    EXPECT_EQ(fu->getWritablePath(), home + "/skirmora/");
    // The test never makes this directory, so asking for the path must have created it.
    EXPECT_TRUE(std::filesystem::is_directory(home + "/skirmora"));
    fu->setWritablePath(dir + "/mine");
    // An explicit path is returned exactly as given, with no subfolder or trailing slash added.
    EXPECT_EQ(fu->getWritablePath(), dir + "/mine");
    // The environment is shared by the whole process, so later tests would see the change. An
    // unset variable differs from an empty one, hence the two branches. The checks above are
    // EXPECTs, so a failure cannot skip this.
    if (saved)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(PlistTest, AbsoluteDirectoryIsJoinedAsGiven) {
    // The using declarations make the inherited members callable from the test. The probe is a
    // separate object, so search paths set on the fixture's object do not affect it.
    struct Probe : FileUtilsApple {
        using FileUtilsApple::getFullPathForDirectoryAndFilename;
        using FileUtilsApple::isFileExistInternal;
    } probe;
    put(dir + "/abc");
    // Directory and name are simply joined: "/a" and "bc" find "/abc". A caller must therefore end
    // the directory with a slash.
    EXPECT_EQ(probe.getFullPathForDirectoryAndFilename(dir + "/a", "bc"), dir + "/abc");
    EXPECT_EQ(probe.getFullPathForDirectoryAndFilename(dir + "/", "abc"), dir + "/abc");
    // A name that does not exist gives an empty string, not the joined path.
    EXPECT_EQ(probe.getFullPathForDirectoryAndFilename(dir + "/", "nope"), "");
    put("bare.png");
    put("sub/inner.png");
    EXPECT_TRUE(probe.isFileExistInternal("bare.png"));
    EXPECT_TRUE(probe.isFileExistInternal("sub/inner.png"));
    // Subdirectories are not searched: the file is found only with its "sub/" prefix.
    EXPECT_FALSE(probe.isFileExistInternal("inner.png"));
    EXPECT_FALSE(probe.isFileExistInternal(""));
}
