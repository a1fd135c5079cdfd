#pragma once

#include <array>
#include <cstdint>

namespace testing_support {

// Pixels as tests write and read them back: red, green, blue, alpha.
using Rgba = std::array<uint8_t, 4>;
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kNone{0, 0, 0, 0};

} // namespace testing_support
