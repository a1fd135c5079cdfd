#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// With EMBER_FUZZ_SEEDS set, keeps a copy of a fixture the tests feed to a reader, as a
// seed for the fuzz target of that name: $EMBER_FUZZ_SEEDS/<target>/<content hash>.
// Without it, does nothing. scripts/fuzz runs the tests this way.
void recordFuzzSeed(const std::string& target, const void* bytes, size_t size);

inline void recordFuzzSeed(const std::string& target, const std::string& text) {
    recordFuzzSeed(target, text.data(), text.size());
}

template <class Byte>
void recordFuzzSeed(const std::string& target, const std::vector<Byte>& bytes) {
    static_assert(sizeof(Byte) == 1, "bytes");
    recordFuzzSeed(target, bytes.data(), bytes.size());
}

// For targets whose first byte picks, modulo a table of at most 32 entries, what reads the
// rest (its top bit set: the reply completed): the bytes after each of those first bytes.
// `flags` (0x20 or 0x40) is set in each first byte too, for a target's own choices.
void recordFuzzSeedForEachSelector(const std::string& target, const std::string& rest, unsigned char flags = 0);

// For RelayFrameFuzz, whose input is records of (connection, chunk length, chunk): a client
// frame (its first byte and payload) sent on a test's connection, masked with a zero key so
// that the fuzzer's word insertions land in the payload as they are. The frames of the
// connections open at one time make one conversation: each frame adds a seed of the
// conversation so far, read once as PvP players and once as chat members, and a seed of the
// frame alone, a byte at a time. `connection` only tells the connections apart.
void recordRelayFrameSeed(const void* connection, int firstByte, const std::string& payload);
void endRelayFrameSeeds(const void* connection);

// The file's content, when it is at most maxSize bytes (seeds are best small).
void recordFuzzSeedFile(const std::string& target, const std::string& path, size_t maxSize = 64 * 1024);

// The fuzz target for a fixture file, by its extension ("" when none takes it).
std::string fuzzTargetForFile(const std::string& name);

} // namespace testing_support
