/*
 * Checks that ComAudio::serialize() sets up a sound from legacy scene data, given either as a JSON
 * object or as a list of binary nodes with their loader. The fixture writes a small real WAV file
 * first, so that the name in the data resolves to a full path. Each case then goes through
 * check(), which compares the return value, name, file and loop flag together, for refused data as
 * well as accepted data.
 */
#include "ember/editor-support/layout-loader/ComAudio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "ReaderFixture.h"
#include "ember/audio/SimpleAudioEngine.h"
#include "ember/editor-support/layout-loader/LegacySceneData.h"
#include "ember/platform/FileUtils.h"

using reader_test::Entry;
using reader_test::LegacyOptions;
using studio::ComAudio;
using studio::LegacySceneData;

namespace {

// A short silent 16-bit mono WAV.
void writeWav(const std::string& path) {
    // Each sample takes two bytes, so 64 samples make 128 bytes of sound data.
    const uint32_t samples = 64, rate = 22050, data = samples * 2;
    std::vector<uint8_t> bytes;
    // Copies exactly four characters, so each tag must be four long. That is why "fmt " keeps its
    // trailing space.
    auto text = [&](const char* s) { bytes.insert(bytes.end(), s, s + 4); };
    auto u32 = [&](uint32_t v) {
        // WAV numbers are little-endian. Shifting out the low byte first gives that order whatever
        // the byte order of the machine.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    // The RIFF size counts what follows the first 8 bytes: 36 bytes of headers plus 128 of data
    // make 164.
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    // The format block is 16 bytes long: PCM, one channel, the sample rate, the bytes per second
    // (22050 * 2 = 44100), the bytes per sample frame and the bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    text("data");
    u32(data);
    bytes.resize(bytes.size() + data, 0);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything opens it. Binary mode keeps the bytes from being translated as text.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

struct Expected {
    bool result;
    std::string name;
    bool hasFile;
    bool loop;
};

} // namespace

class ComAudioTest : public reader_test::ReaderFixture {
protected:
    void SetUp() override {
        // The base set-up must run first, as the WAV is written into its directory.
        ReaderFixture::SetUp();
        writeWav(dir + "/boom.wav");
        fullPath = ember::FileUtils::getInstance()->fullPathForFilename("boom.wav");
        ASSERT_FALSE(fullPath.empty());
    }
    void TearDown() override {
        // Background cases start playing, so the engine is ended before the base class cleans up.
        ember::simpleaudio::SimpleAudioEngine::end();
        ReaderFixture::TearDown();
    }
    void check(ComAudio* audio, bool result, const Expected& e, const std::string& what) {
        EXPECT_EQ(result, e.result) << what;
        EXPECT_EQ(audio->getName(), e.name) << what;
        // The audio stores the resolved path, not the short name from the data. Without a file it
        // must hold an empty string.
        EXPECT_EQ(audio->getFile(), e.hasFile ? fullPath : std::string()) << what;
        EXPECT_EQ(audio->isLoop(), e.loop) << what;
    }

    std::string fullPath;
};

// Scene data of the legacy scene files: an effect is only preloaded (and never loops), a
// background sound starts at once with its loop flag; anything missing or of another
// resource type sets up no sound.
TEST_F(ComAudioTest, LegacyJsonSceneDataSetsUpTheSoundItNames) {
    // The name shows what a refused component keeps. With no class name or unusable file data it
    // stays "EMComAudio", but with an empty path or an unknown class the name from the data has
    // been taken although the result is false.
    const struct {
        const char* json;
        Expected expected;
    } cases[] = {
        {R"({"classname": "EMComAudio", "name": "boom", "loop": 1,
             "fileData": {"path": "boom.wav", "resourceType": 0}})",
         {true, "boom", true, false}},
        {R"({"classname": "EMBackgroundAudio", "name": "theme", "loop": 1,
             "fileData": {"path": "boom.wav", "resourceType": 0}})",
         {true, "theme", true, true}},
        {R"({"classname": "EMComAudio", "fileData": {"path": "boom.wav", "resourceType": 0}})",
         {true, "EMComAudio", true, false}},
        {R"({"classname": "EMComAudio", "name": "boom", "fileData": {"path": "boom.wav"}})",
         {false, "EMComAudio", false, false}},
        {R"({"classname": "EMComAudio", "name": "boom", "fileData": {"path": "boom.wav", "resourceType": 1}})",
         {false, "EMComAudio", false, false}},
        {R"({"classname": "EMComAudio", "name": "boom", "fileData": null})", {false, "EMComAudio", false, false}},
        {R"({"classname": "EMComAudio", "name": "boom", "fileData": {"resourceType": 0}})",
         {false, "EMComAudio", false, false}},
        {R"({"name": "boom", "fileData": {"path": "boom.wav", "resourceType": 0}})",
         {false, "EMComAudio", false, false}},
        {R"({"classname": "EMComAudio", "name": "quiet", "fileData": {"path": "", "resourceType": 0}})",
         {false, "quiet", false, false}},
        {R"({"classname": "EMSomething", "name": "odd", "fileData": {"path": "boom.wav", "resourceType": 0}})",
         {false, "odd", false, false}},
    };
    for (const auto& c : cases) {
        rapidjson::Document json = reader_test::json(c.json);
        ComAudio* audio = ComAudio::create();
        LegacySceneData data;
        // The scene data only points at the document, so the document has to live until
        // serialize() returns.
        data.json = &json;
        check(audio, audio->serialize(&data), c.expected, c.json);
    }
}

TEST_F(ComAudioTest, LegacyBinarySceneDataIsReadByChildPosition) {
    // The order of these entries is what matters, not their keys. "unread" holds a place between
    // the name and the file data, and "plist" does the same between the path and the type, so
    // removing either would shift what follows.
    auto component = [](const std::string& className, const std::string& type, const std::string& loop) {
        return std::vector<Entry>{
            {"__type", "ignored"},
            {"classname", className},
            {"name", "boom"},
            {"unread", "x"},
            reader_test::object("fileData", {{"path", "boom.wav"}, {"plist", ""}, {"type", type}}),
            {"loop", loop}};
    };
    const struct {
        std::vector<Entry> children;
        Expected expected;
    } cases[] = {
        {component("EMBackgroundAudio", "0", "1"), {true, "boom", true, true}},
        {component("EMBackgroundAudio", "0", "0"), {true, "boom", true, false}},
        {component("EMComAudio", "0", "1"), {true, "boom", true, false}},
        {component("EMComAudio", "1", "1"), {false, "EMComAudio", false, false}},
        {component("", "0", "1"), {false, "EMComAudio", false, false}},
        // Without its file data the component is refused instead of read past its children.
        {std::vector<Entry>{{"__type", ""}, {"classname", "EMComAudio"}, {"name", "boom"}},
         {false, "EMComAudio", false, false}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The children belong to this object and the scene data merely points at them, so it must
        // outlive the serialize() call.
        LegacyOptions legacy{cases[i].children};
        ComAudio* audio = ComAudio::create();
        LegacySceneData data;
        data.nodes = legacy.root()->getChildren(legacy.loader());
        // The count tells the reader where the children end, which is what lets it refuse the
        // short last case.
        data.nodeCount = legacy.root()->getChildCount(legacy.loader());
        data.loader = legacy.loader();
        check(audio, audio->serialize(&data), cases[i].expected, "case " + std::to_string(i));
    }

    ComAudio* audio = ComAudio::create();
    LegacySceneData empty;
    // Scene data with neither JSON nor nodes, and a null pointer, are both answered with false.
    EXPECT_FALSE(audio->serialize(&empty));
    EXPECT_FALSE(audio->serialize(nullptr));
}
