#pragma once

#include <cmath>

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

} // namespace skel
