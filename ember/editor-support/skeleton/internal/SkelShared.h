#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

// Constants and small helpers that several files of the skeleton runtime use alike.
namespace skel {

constexpr float kPi = 3.1415927f;
constexpr float kPi2 = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegRad = 0.017453292f;
constexpr float kRadDeg = 57.295776f;

// Both batches make this many commands up front, enough for a busy frame without growing.
constexpr int kInitialCommands = 10000;

inline float signOf(float value) { return value > 0 ? 1.0f : (value < 0 ? -1.0f : 0.0f); }
inline float length(float x, float y) { return std::sqrt(x * x + y * y); }

// The capacity an array grows to when it is full: three quarters more, at least 8.
inline int grownCapacity(int size) {
    int grown = static_cast<int>(static_cast<float>(size) * 1.75f);
    return grown < 8 ? 8 : grown;
}

// The index of an item in a pool of size items, or -1 when it lies outside it. The pointers are
// ordered by std::less, which holds across allocations as the built-in comparison does not.
template <class T>
std::ptrdiff_t placeInPool(const T* item, const T* pool, size_t size) {
    if (!item || !pool || std::less<const T*>()(item, pool) || !std::less<const T*>()(item, pool + size)) return -1;
    return item - pool;
}

} // namespace skel
