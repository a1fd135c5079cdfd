#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

namespace skirmora {

// The addresses each account was last seen at with its secret. Bounded in both ways a caller can
// grow it: past `most` pairs the one seen longest ago is forgotten, and an account keeps its
// `perAccount` latest addresses, so one secret sent from many addresses forgets only its own.
// A pair not seen for `forgetAfter` seconds is forgotten. Every call is O(1). Not thread-safe.
class KnownAddresses {
public:
    KnownAddresses(size_t most, size_t perAccount, int64_t forgetAfter)
        : _most(most), _perAccount(perAccount), _forgetAfter(forgetAfter) {}

    void know(int64_t account, const std::string& address, int64_t now);
    bool knows(int64_t account, const std::string& address, int64_t now) const;
    size_t size() const { return _entries.size(); }

private:
    using Order = std::list<std::string>;
    struct Entry {
        int64_t account = 0;
        int64_t seen = 0;
        Order::iterator inAll;     // in _all
        Order::iterator inAccount; // in _ofAccount[account]
    };
    static std::string key(int64_t account, const std::string& address);
    // By value: the key may be one of the lists' own, which the forgetting erases.
    void forget(std::string key);

    size_t _most;
    size_t _perAccount;
    int64_t _forgetAfter;
    std::unordered_map<std::string, Entry> _entries;
    // Keys, the one seen longest ago first: of every account, and of each.
    Order _all;
    std::unordered_map<int64_t, Order> _ofAccount;
};

} // namespace skirmora
