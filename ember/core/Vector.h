/*
 * Stores pointers in a std::vector and pairs changes of its contents with the matching retain or
 * release, so that a filled slot stands for one reference. Copies go through retainAll, while
 * moves hand the slots over with their references and touch no count. Single removals take the
 * element out of the array first and release it afterwards, because a release may run a destructor
 * that uses this vector. Reordering and lookup leave the counts alone, and lookup compares
 * pointers, not contents.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

// A vector of Ref pointers that retains what it holds: inserting retains,
// erasing, clearing, overwriting and destruction release; a copy retains
// every element again.
template <class T>
class Vector {
    // Together the two checks reject at compile time anything but pointers to Ref or to a class
    // derived from it, since retain and release are called through every element.
    static_assert(std::is_pointer<T>::value, "Vector holds Ref pointers");
    static_assert(std::is_convertible<T, const Ref*>::value, "Vector holds Ref pointers");

public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    // Only reserves: a Vector made with capacity 8 still has size 0.
    explicit Vector(size_t capacity) { _data.reserve(capacity); }
    Vector(std::initializer_list<T> list) {
        for (T object : list) pushBack(object);
    }
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    // The references travel with the pointers; an emptied source has nothing left to release in
    // its destructor.
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other) {
        if (this != &other) {
            // Retain the new elements before releasing the old ones: they may overlap.
            std::vector<T> old;
            old.swap(_data);
            _data = other._data;
            retainAll();
            for (T object : old) object->release();
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            // Releases the elements held so far before the other's pointers, with their
            // references, take their place.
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
    reverse_iterator rbegin() { return _data.rbegin(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rend() const { return _data.rend(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    void reserve(size_t n) { _data.reserve(n); }
    size_t capacity() const { return _data.capacity(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t max_size() const { return _data.max_size(); }

    // Index of the first occurrence, or -1.
    ptrdiff_t getIndex(T object) const {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? -1 : it - _data.begin();
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    bool contains(T object) const { return find(object) != _data.end(); }

    // No bounds check here or in operator[]: index must be below size().
    T at(size_t index) const { return _data[index]; }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }
    T operator[](size_t index) const { return _data[index]; }
    // Null when empty.
    T getRandomObject() const;

    // Same pointers in the same order; distinct objects with equal contents make it false.
    bool equals(const Vector& other) const { return _data == other._data; }

    void pushBack(T object) {
        _data.push_back(object);
        // Called through the pointer, so null must not be passed in.
        object->retain();
    }
    void pushBack(const Vector& other) {
        for (T object : other._data) pushBack(object);
    }
    void insert(size_t index, T object) {
        _data.insert(_data.begin() + index, object);
        object->retain();
    }

    void popBack() {
        // The vector must not be empty. The pointer is saved because its slot is gone when release
        // runs.
        T last = _data.back();
        _data.pop_back();
        last->release();
    }

    // Removes the first occurrence (every occurrence with removeAll) and
    // releases it; an absent object changes nothing.
    void eraseObject(T object, bool removeAll = false) {
        if (removeAll) {
            for (auto it = _data.begin(); it != _data.end();) {
                if (*it == object) {
                    // erase returns the element after the removed one, so the iterator is advanced
                    // by hand only when nothing was erased. Each occurrence held its own reference
                    // and gives back one.
                    it = _data.erase(it);
                    object->release();
                } else {
                    ++it;
                }
            }
        } else {
            auto it = std::find(_data.begin(), _data.end(), object);
            if (it != _data.end()) {
                _data.erase(it);
                object->release();
            }
        }
    }
    iterator erase(iterator position) {
        T object = *position;
        auto next = _data.erase(position);
        object->release();
        return next;
    }
    iterator erase(iterator first, iterator last) {
        for (auto it = first; it != last; ++it) (*it)->release();
        return _data.erase(first, last);
    }
    iterator erase(size_t index) { return erase(_data.begin() + index); }

    void clear() {
        // Detach first so that a destructor reaching back into this vector sees it empty.
        std::vector<T> old;
        old.swap(_data);
        for (T object : old) object->release();
    }

    void swap(T a, T b) {
        ptrdiff_t ia = getIndex(a), ib = getIndex(b);
        if (ia >= 0 && ib >= 0) std::swap(_data[ia], _data[ib]);
    }
    void swap(size_t a, size_t b) { std::swap(_data[a], _data[b]); }

    void replace(size_t index, T object) {
        // Retaining first matters when object is already in this slot: releasing first could drop
        // its last reference.
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }

    void reverse() { std::reverse(_data.begin(), _data.end()); }
    void shrinkToFit() { _data.shrink_to_fit(); }

private:
    void retainAll() {
        for (T object : _data) object->retain();
    }

    std::vector<T> _data;
};

template <class T>
T Vector<T>::getRandomObject() const {
    if (_data.empty()) return nullptr;
    // One sequence per element type, shared by all vectors of that type and started from a
    // constant, so a run that makes the same calls gets the same picks. The unsigned arithmetic
    // wraps around; with 3 elements a seed of 10 picks index 1.
    static unsigned int seed = 0x2545F491u;
    seed = seed * 1664525u + 1013904223u;
    return _data[seed % _data.size()];
}

template <class T>
using RefVector = Vector<T>;

} // namespace ember
