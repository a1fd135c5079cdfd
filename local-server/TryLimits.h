#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace skirmora {

// Tries counted per key (an address, an account): a key's first `freeTries` go at once; the next
// waits `firstDelay` seconds and each one after it twice as long as the one before, up to `maxDelay`. A key quiet for
// `forgetAfter` seconds, or one that succeeded, starts again. Not thread-safe.
class TryLimits {
public:
    TryLimits(int freeTries, int64_t firstDelay, int64_t maxDelay, int64_t forgetAfter)
        : _freeTries(freeTries), _firstDelay(firstDelay), _maxDelay(maxDelay), _forgetAfter(forgetAfter) {}

    // 0 when a try may go now, else the seconds until it may.
    int64_t wait(const std::string& key, int64_t now) const;
    void tried(const std::string& key, int64_t now);
    void succeeded(const std::string& key) { _entries.erase(key); }
    // Whether the key has tries counted that are not forgotten.
    bool hasTries(const std::string& key, int64_t now) const;

private:
    struct Entry {
        int tries = 0;
        int64_t next = 0;
        int64_t last = 0;
    };
    void prune(int64_t now);

    int _freeTries;
    int64_t _firstDelay;
    int64_t _maxDelay;
    int64_t _forgetAfter;
    std::unordered_map<std::string, Entry> _entries;
};

} // namespace skirmora
