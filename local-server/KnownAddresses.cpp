/*
 * Remembers account and address pairs in a map whose entries hold their own positions in two
 * lists, one global and one per account. Each sighting moves a pair to the back of both, so the
 * fronts are the ones to drop, provided callers pass times that never go backwards.
 */
#include "KnownAddresses.h"

namespace skirmora {

std::string KnownAddresses::key(int64_t account, const std::string& address) {
    return std::to_string(account) + "|" + address;
}

void KnownAddresses::know(int64_t account, const std::string& address, int64_t now) {
    while (!_all.empty() && now - _entries.at(_all.front()).seen >= _forgetAfter) forget(_all.front());
    const std::string pair = key(account, address);
    auto found = _entries.find(pair);
    if (found != _entries.end()) {
        Entry& entry = found->second;
        entry.seen = now;
        // Splicing relinks the node without copying it, so the stored iterators stay valid.
        _all.splice(_all.end(), _all, entry.inAll);
        Order& own = _ofAccount[account];
        own.splice(own.end(), own, entry.inAccount);
        return;
    }
    if (_most == 0 || _perAccount == 0) return;
    auto own = _ofAccount.find(account);
    // The account's own limit goes first, as that may already free the room the total needs.
    if (own != _ofAccount.end() && own->second.size() >= _perAccount) forget(own->second.front());
    if (_entries.size() >= _most) forget(_all.front());
    // Looked up afresh, since forgetting may have erased this account's emptied list.
    Order& mine = _ofAccount[account];
    Entry entry;
    entry.account = account;
    entry.seen = now;
    entry.inAll = _all.insert(_all.end(), pair);
    entry.inAccount = mine.insert(mine.end(), pair);
    _entries.emplace(pair, entry);
}

bool KnownAddresses::knows(int64_t account, const std::string& address, int64_t now) const {
    auto found = _entries.find(key(account, address));
    // Age is tested here because a lookup drops nothing.
    return found != _entries.end() && now - found->second.seen < _forgetAfter;
}

void KnownAddresses::forget(std::string pairKey) {
    auto found = _entries.find(pairKey);
    if (found == _entries.end()) return;
    const Entry& entry = found->second;
    _all.erase(entry.inAll);
    auto own = _ofAccount.find(entry.account);
    if (own != _ofAccount.end()) {
        own->second.erase(entry.inAccount);
        if (own->second.empty()) _ofAccount.erase(own);
    }
    // Last, because `entry` refers into this element.
    _entries.erase(found);
}

} // namespace skirmora
