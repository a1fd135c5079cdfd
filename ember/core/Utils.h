#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/LanguageType.h"
#include "ember/core/math/Vec2.h"

namespace ember {

namespace utils {

// A number cut toward zero to an integer type. A plain cast of NaN or of a value past the
// type's range is undefined, and files may hold any number: NaN gives 0, and values past the
// range stop at its ends, as the devices' own conversion does.
template <typename Int>
Int truncateToward0(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}
// Smallest power of two >= x for x >= 1; 0 gives 0.
int nextPowerOfTwo(int x);

// atof that uses at most 7 digits after the point and the first 256 characters,
// so that numbers read from text round the same way everywhere. Null gives 0.
double atofTruncated(const char* text);

// Wall-clock time.
double getTime();
int64_t getTimeInMilliseconds();
// Replaces the millisecond clock, so that tests can drive time-based input such as
// drag velocities; null restores the wall clock.
void setTimeInMillisecondsSourceForTesting(int64_t (*source)());

// Byte length of the built-in PNG holding the statistics digits.
int getFpsImagesLength();

// ENGLISH for any code that is not known.
LanguageType getLanguageTypeByIso2(const char* code);

// Every random draw of the engine and the game starts from one seed, so that a session can
// be played again frame for frame: set it before the first draw (it also seeds the C
// library's generator), or it is taken once from the system's random device.
void setRandomSeed(unsigned seed);
unsigned getRandomSeed();

// The process-wide generator, seeded from getRandomSeed().
std::mt19937& getRandomEngine();

// Brace notation of property lists: {x,y}, {w,h} and {{x,y},{w,h}}; zero when malformed.
bool splitBracedPair(const std::string& text, std::vector<std::string>& pieces);
Vec2 pointFromString(const std::string& text);
Size sizeFromString(const std::string& text);
Rect rectFromString(const std::string& text);

} // namespace utils
} // namespace ember
