/*
 * Keeps shared objects alive for as long as they are stored, by pairing one retain with each entry
 * of an unordered_map. Lookups and iteration give out the plain pointer and leave the count alone,
 * so a caller who keeps a result beyond the entry's life must retain it. A release can run a
 * destructor that reaches back into the same map, so erasing, clearing and copy assignment settle
 * the table first and release afterwards. Stored values must not be null: inserting and releasing
 * call through them unchecked.
 */
#pragma once

#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

// A hash map whose values are Ref pointers that it retains: inserting
// retains the new value, then releases one stored under the same key;
// erasing, clearing and destruction release. Iteration order is unspecified.
template <class K, class V>
class Map {
    static_assert(std::is_pointer<V>::value, "Map holds Ref pointers");
    static_assert(std::is_convertible<V, const Ref*>::value, "Map holds Ref pointers");

    using Table = std::unordered_map<K, V>;

public:
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    Map() = default;
    explicit Map(size_t capacity) { _data.reserve(capacity); }
    // Copying the table copies bare pointers; the new map then takes its own reference to each.
    Map(const Map& other) : _data(other._data) { retainAll(); }
    // The references change hands uncounted. A moved-from table has unspecified contents, so it is
    // emptied lest the source's destructor release what now belongs here.
    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Map() { clear(); }

    Map& operator=(const Map& other) {
        if (this != &other) {
            // Old entries are released last, so `other` stays readable even if one of them owns
            // it.
            Table old;
            old.swap(_data);
            _data = other._data;
            retainAll();
            for (auto& entry : old) entry.second->release();
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    std::vector<K> keys() const {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) result.push_back(entry.first);
        return result;
    }
    // Scans the whole table, since one object may be stored under several keys.
    std::vector<K> keys(V object) const {
        std::vector<K> result;
        for (const auto& entry : _data)
            if (entry.second == object) result.push_back(entry.first);
        return result;
    }

    // Null for a missing key.
    V at(const K& key) const {
        // find adds nothing for a missing key; operator[] would leave a null value that clear
        // would later call through.
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    iterator find(const K& key) { return _data.find(key); }
    const_iterator find(const K& key) const { return _data.find(key); }

    void insert(const K& key, V object) {
        // Retained before the erase: re-inserting an object under its own key with a count of 1
        // goes 1, 2, 1 instead of reaching 0 and deleting it.
        object->retain();
        erase(key);
        _data.emplace(key, object);
    }

    iterator erase(const_iterator position) {
        V object = position->second;
        auto next = _data.erase(position);
        object->release();
        return next;
    }
    size_t erase(const K& key) {
        auto it = _data.find(key);
        if (it == _data.end()) return 0;
        V object = it->second;
        _data.erase(it);
        object->release();
        return 1;
    }
    void erase(const std::vector<K>& keys) {
        for (const K& key : keys) erase(key);
    }

    void clear() {
        Table old;
        // Swapped out first, so a destructor run by a release sees an empty map and cannot disturb
        // this loop.
        old.swap(_data);
        for (auto& entry : old) entry.second->release();
    }

private:
    void retainAll() {
        for (auto& entry : _data) entry.second->retain();
    }

    Table _data;
};

template <class V>
using RefMap = Map<std::string, V>;

} // namespace ember
