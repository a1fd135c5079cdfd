#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// How one battle object refers to another.
//
// Units, buildings, trees, gold mines and projectiles die, fall, are felled and land in the
// middle of a tick, while others still aim at them, walk to them, carry to them or show them.
// So a reference that is kept beyond the function at hand (a member of a battle object, of the
// world, of the HUD, the editor or the base: a target, a mine, a tree, a site, a drop-off, a
// shooter, a selection, the base's chosen building) is never a bare pointer but a
// UnitRef: a handle that resolves to the object while it is in the world, and to null from
// the moment the world lets it go (Movable::leaveWorld: it died, was felled, landed, was taken
// off the map) or it is destroyed, whichever comes first. Every read resolves it anew, so a
// reader sees a gone object as no object, as it sees a target never set: a unit whose target
// is gone picks another or stands.
//
// The world's own lists (ownUnits, enemyUnits, ...) are not references but ownership: they
// retain what they hold and the world erases from them what it lets go. Ids (a network
// message's, a saved battle's, a control group's) name units only when read; a radial keeps a point.
//
// The handle shares a small link with its object: the object clears it when it leaves, and
// the handles, however many and wherever kept, read the cleared link.
class Movable;

struct UnitLink {
    Movable* unit = nullptr;
};

// The link of a unit (made at the first handle to it); an empty one for null or a unit that
// has left the world.
std::shared_ptr<UnitLink> linkOf(Movable* unit);

template <class T>
class WorldRef {
public:
    WorldRef() = default;
    WorldRef(std::nullptr_t) {}
    WorldRef(T* unit) : _link(unit ? linkOf(unit) : nullptr) {}
    WorldRef& operator=(T* unit) {
        _link = unit ? linkOf(unit) : nullptr;
        return *this;
    }
    WorldRef& operator=(std::nullptr_t) {
        _link.reset();
        return *this;
    }

    T* get() const { return _link && _link->unit ? static_cast<T*>(_link->unit) : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    void reset() { _link.reset(); }

private:
    std::shared_ptr<UnitLink> _link;
};

using UnitRef = WorldRef<Movable>;

// Handles kept as a list: a selection, the targets a unit found no way to, the trees it gave up
// on. It reads as the list of its units still in the world, in the order they were added.
template <class T>
class WorldRefs {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        const_iterator(typename std::vector<WorldRef<T>>::const_iterator at,
                       typename std::vector<WorldRef<T>>::const_iterator end)
            : _at(at), _end(end) {
            skipGone();
        }
        T* operator*() const { return _at->get(); }
        const_iterator& operator++() {
            ++_at;
            skipGone();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return _at == other._at; }
        bool operator!=(const const_iterator& other) const { return _at != other._at; }

    private:
        void skipGone() {
            while (_at != _end && !_at->get()) ++_at;
        }
        typename std::vector<WorldRef<T>>::const_iterator _at, _end;
    };

    const_iterator begin() const { return const_iterator(_refs.begin(), _refs.end()); }
    const_iterator end() const { return const_iterator(_refs.end(), _refs.end()); }
    bool contains(const T* unit) const {
        if (!unit) return false;
        for (T* held : *this)
            if (held == unit) return true;
        return false;
    }
    void pushBack(T* unit) {
        if (unit) _refs.emplace_back(unit);
    }
    // Takes the unit out; one that is not held changes nothing.
    void eraseObject(const T* unit) {
        for (auto it = _refs.begin(); it != _refs.end(); ++it)
            if (it->get() == unit) {
                _refs.erase(it);
                return;
            }
    }
    void clear() { _refs.clear(); }
    bool empty() const { return begin() == end(); }
    size_t size() const { return static_cast<size_t>(std::distance(begin(), end())); }
    // The unit at this place among those still in the world; null past the end.
    T* at(size_t index) const {
        for (T* held : *this)
            if (index-- == 0) return held;
        return nullptr;
    }

private:
    std::vector<WorldRef<T>> _refs;
};

using UnitRefs = WorldRefs<Movable>;
