#include "support/FuzzSeeds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace testing_support {

namespace {
// A larger fixture makes every run of its target slow and raises the input length libFuzzer
// mutates to, so the target hardly moves; scripts/fuzz drops corpus inputs over the same size.
// Above 64 KB, so that relay frames with a 64-bit payload length still seed their target.
constexpr size_t kMaxSeedSize = 128 * 1024;
} // namespace

void recordFuzzSeed(const std::string& target, const void* bytes, size_t size) {
    const char* root = std::getenv("EMBER_FUZZ_SEEDS");
    if (!root || !*root || target.empty() || size > kMaxSeedSize || (size > 0 && !bytes)) return;
    // FNV-1a: the same fixture recorded twice is one seed.
    uint64_t hash = 1469598103934665603ull;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    const std::filesystem::path dir = std::filesystem::path(root) / target;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(hash));
    if (FILE* file = std::fopen((dir / name).c_str(), "wb")) {
        if (size > 0) std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
}

void recordFuzzSeedForEachSelector(const std::string& target, const std::string& rest, unsigned char flags) {
    if (!std::getenv("EMBER_FUZZ_SEEDS")) return;
    for (int selector = 0; selector < 32; ++selector)
        recordFuzzSeed(target, std::string(1, char(0x80 | (flags & 0x60) | selector)) + rest);
}

namespace {

struct RelayConversation {
    std::mutex mutex;
    // The connections with frames, in order of their first; null for one that has gone, so a
    // new connection at the same address counts as another.
    std::vector<const void*> connections;
    std::vector<std::pair<size_t, std::string>> frames; // connection index, frame
};

RelayConversation& relayConversation() {
    static RelayConversation conversation;
    return conversation;
}

// The records of the fuzz target for one connection's bytes, in chunks of at most `chunk`.
std::string relayRecords(int connection, const std::string& bytes, size_t chunk) {
    std::string records;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t length = std::min(chunk, bytes.size() - at);
        records += char(connection);
        records += char(length);
        records.append(bytes, at, length);
    }
    return records;
}

// A long conversation (a flood test) seeds little more than its start.
constexpr size_t kMaxRelayFrames = 48;

} // namespace

void recordRelayFrameSeed(const void* connection, int firstByte, const std::string& payload) {
    if (!std::getenv("EMBER_FUZZ_SEEDS") || payload.size() > 4096) return;
    std::string frame(1, char(firstByte));
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else {
        frame += char(0x80 | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size() & 0xff);
    }
    frame.append(4, '\0');
    frame += payload;
    RelayConversation& conversation = relayConversation();
    std::lock_guard<std::mutex> lock(conversation.mutex);
    auto known = std::find(conversation.connections.begin(), conversation.connections.end(), connection);
    const size_t index = size_t(known - conversation.connections.begin());
    if (known == conversation.connections.end()) conversation.connections.push_back(connection);
    recordFuzzSeed("RelayFrameFuzz", relayRecords(int(index % 3), frame, 1));
    if (conversation.frames.size() >= kMaxRelayFrames) return;
    conversation.frames.emplace_back(index, frame);
    for (int chat = 0; chat < 2; ++chat) {
        std::string seed;
        for (const auto& [at, bytes] : conversation.frames) seed += relayRecords(int(3 * chat + at % 3), bytes, 255);
        recordFuzzSeed("RelayFrameFuzz", seed);
    }
}

void endRelayFrameSeeds(const void* connection) {
    RelayConversation& conversation = relayConversation();
    std::lock_guard<std::mutex> lock(conversation.mutex);
    auto known = std::find(conversation.connections.begin(), conversation.connections.end(), connection);
    if (known == conversation.connections.end()) return;
    *known = nullptr;
    for (const void* other : conversation.connections)
        if (other) return;
    conversation.connections.clear();
    conversation.frames.clear();
}

void recordFuzzSeedFile(const std::string& target, const std::string& path, size_t maxSize) {
    if (!std::getenv("EMBER_FUZZ_SEEDS")) return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    std::string bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && bytes.size() <= maxSize) bytes.append(buffer, n);
    std::fclose(file);
    if (bytes.size() <= maxSize) recordFuzzSeed(target, bytes.data(), bytes.size());
}

std::string fuzzTargetForFile(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (extension == "fnt") return "BitmapFontFuzz";
    if (extension == "plist") return "PlistFuzz";
    if (extension == "atlas") return "SkeletonAtlasFuzz";
    if (extension == "wav" || extension == "ogg" || extension == "mp3" || extension == "caf") return "AudioDecoderFuzz";
    if (extension == "lyb") return "LayoutFuzz";
    if (extension == "e3t") return "E3tFuzz";
    if (extension == "e3b") return "E3bFuzz";
    if (extension == "obj") return "ObjFuzz";
    if (extension == "tmx") return "TMXFuzz";
    if (extension == "pu" || extension == "material") return "ParticleScriptFuzz";
    return "";
}

} // namespace testing_support
