/*
 * Counts tries per key and works out how long the next must wait; tried sets the time that wait
 * later reads, both on the caller's clock in seconds.
 */
#include "TryLimits.h"

#include <algorithm>

namespace skirmora {

namespace {

// Keys kept at most; past it the forgotten ones go, then those still within their free tries.
constexpr size_t kMaxKeys = 100000;

} // namespace

int64_t TryLimits::wait(const std::string& key, int64_t now) const {
    auto found = _entries.find(key);
    if (found == _entries.end()) return 0;
    const Entry& entry = found->second;
    if (now - entry.last >= _forgetAfter || entry.tries < _freeTries) return 0;
    return std::max<int64_t>(0, entry.next - now);
}

bool TryLimits::hasTries(const std::string& key, int64_t now) const {
    auto found = _entries.find(key);
    return found != _entries.end() && found->second.tries > 0 && now - found->second.last < _forgetAfter;
}

void TryLimits::tried(const std::string& key, int64_t now) {
    if (_entries.size() >= kMaxKeys) prune(now);
    Entry& entry = _entries[key];
    // A forgotten key may still have its entry, so its count is reset here before the new try is
    // added.
    if (now - entry.last >= _forgetAfter) entry = Entry();
    entry.last = now;
    ++entry.tries;
    if (entry.tries < _freeTries) return;
    // With 3 free tries, a first delay of 2 and a maximum of 60, the third try sets a wait of 2,
    // the fourth 4 and the eighth 60 instead of 64. The cap of 30 bounds the shift.
    const int doublings = std::min(entry.tries - _freeTries, 30);
    entry.next = now + std::min<int64_t>(_maxDelay, _firstDelay << doublings);
}

void TryLimits::prune(int64_t now) {
    for (auto it = _entries.begin(); it != _entries.end();)
        it = now - it->second.last >= _forgetAfter ? _entries.erase(it) : std::next(it);
    // Keys past their free tries stay even if the map is still full, so their delays hold.
    if (_entries.size() < kMaxKeys) return;
    for (auto it = _entries.begin(); it != _entries.end();)
        it = it->second.tries < _freeTries ? _entries.erase(it) : std::next(it);
}

} // namespace skirmora
