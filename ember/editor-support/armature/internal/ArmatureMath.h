#pragma once

// The angle constants the armature's data readers and transforms share.
namespace studio {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesToRadians = 0.017453292f;

} // namespace studio
