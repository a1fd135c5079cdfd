/*
 * Gathers small helpers: rounding up to powers of two, clocks, language codes, the random seed,
 * and reading numbers and braced geometry from text. The text readers build on one another:
 * rectFromString cuts its text into two pairs, splitBracedPair breaks each pair into two pieces,
 * and atofTruncated turns the pieces into numbers. The seed, the random engine and the replaceable
 * millisecond clock are process-wide state that later calls share.
 */
#include "ember/core/Utils.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/core/AffineTransform.h"
#include "ember/core/Base64.h"
#include "ember/core/Log.h"

namespace ember {
namespace utils {

namespace {

constexpr size_t kAtofMaxCharacters = 256;
// 248 + 7 + 1 = 256, so a cut behind a point before this position always falls inside the copy.
constexpr size_t kAtofMaxPointPosition = 248;
constexpr size_t kAtofDigitsAfterPoint = 7;
constexpr int kFpsImagesLength = 28127;

} // namespace

int nextPowerOfTwo(int x) {
    // Taking 1 off first keeps exact powers as they are: 8 becomes 7 and returns to 8. The shifts
    // then fill every bit below the highest one: 5 gives 4, then 6, then 7, and the result is 8.
    // For 0 the unsigned value wraps to all ones and back to 0.
    uint32_t v = static_cast<uint32_t>(x) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1u);
}

double atofTruncated(const char* text) {
    if (!text) return 0.0;
    char copy[kAtofMaxCharacters + 1];
    // The text is copied because the cut below writes into it; strnlen stops at the limit, and the
    // array has one spare byte for the terminator.
    size_t length = strnlen(text, kAtofMaxCharacters);
    memcpy(copy, text, length);
    copy[length] = '\0';
    const char* point = strchr(copy, '.');
    if (point) {
        size_t position = static_cast<size_t>(point - copy);
        // For "1.23456789" the point is at 1 and the cut at 9, which leaves "1.2345678": further
        // digits are dropped, not rounded.
        size_t cut = position + kAtofDigitsAfterPoint + 1;
        if (position < kAtofMaxPointPosition && cut < length) copy[cut] = '\0';
    }
    return atof(copy);
}

double getTime() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

namespace {
// While null, getTimeInMilliseconds() reads the wall clock; getTime() never looks at this.
int64_t (*s_millisecondsSource)() = nullptr;
}

void setTimeInMillisecondsSourceForTesting(int64_t (*source)()) { s_millisecondsSource = source; }

int64_t getTimeInMilliseconds() {
    if (s_millisecondsSource) return s_millisecondsSource();
    struct timeval now;
    gettimeofday(&now, nullptr);
    // Widened before multiplying, as the seconds times 1000 do not fit in 32 bits.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

int getFpsImagesLength() { return kFpsImagesLength; }

LanguageType getLanguageTypeByIso2(const char* code) {
    struct Entry {
        const char* iso2;
        LanguageType type;
    };
    static const Entry kLanguages[] = {
        {"zh", LanguageType::CHINESE},    {"ja", LanguageType::JAPANESE}, {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN},    {"de", LanguageType::GERMAN},   {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH},      {"ru", LanguageType::RUSSIAN},  {"hu", LanguageType::HUNGARIAN},
        {"pt", LanguageType::PORTUGUESE}, {"ko", LanguageType::KOREAN},   {"ar", LanguageType::ARABIC},
        {"nb", LanguageType::NORWEGIAN},  {"pl", LanguageType::POLISH},   {"tr", LanguageType::TURKISH},
        {"uk", LanguageType::UKRAINIAN},  {"ro", LanguageType::ROMANIAN}, {"bg", LanguageType::BULGARIAN},
        {"be", LanguageType::BELARUSIAN},
    };
    if (!code) return LanguageType::ENGLISH;
    for (const Entry& entry : kLanguages) {
        // Only the first two characters count, so "zh-Hans" matches "zh". Case matters: "ZH" falls
        // through to English.
        if (strncmp(code, entry.iso2, 2) == 0) return entry.type;
    }
    return LanguageType::ENGLISH;
}

namespace {
bool s_seedChosen = false;
unsigned s_seed = 0;
} // namespace

void setRandomSeed(unsigned seed) {
    // Seed and flag are set before getRandomEngine() is called, because its first call builds the
    // engine from getRandomSeed(), which would otherwise draw from the device.
    s_seed = seed;
    s_seedChosen = true;
    std::srand(seed);
    getRandomEngine().seed(seed);
}

unsigned getRandomSeed() {
    if (!s_seedChosen) {
        std::random_device device("/dev/urandom");
        s_seed = device();
        s_seedChosen = true;
    }
    return s_seed;
}

std::mt19937& getRandomEngine() {
    // Built on the first call only; a later setRandomSeed() reseeds this same engine.
    static std::mt19937 engine(getRandomSeed());
    return engine;
}

bool splitBracedPair(const std::string& text, std::vector<std::string>& pieces) {
    pieces.clear();
    if (text.empty()) return false;
    size_t open = text.find('{');
    size_t close = text.find('}');
    // Text outside the first pair of braces is ignored, but a closing brace ahead of the opening
    // one is an error.
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string inner = text.substr(open + 1, close - open - 1);
    if (inner.empty()) return false;
    // A brace left inside means nesting, as in "{{1,2}", which is not a pair.
    if (inner.find_first_of("{}") != std::string::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(inner.substr(start));
            break;
        }
        pieces.push_back(inner.substr(start, comma - start));
        start = comma + 1;
    }
    // "{1,2}" passes; "{1}", "{1,2,3}" and "{1,}" fail. On failure pieces is left empty, so
    // callers must test the result before indexing it.
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) {
        pieces.clear();
        return false;
    }
    return true;
}

Vec2 pointFromString(const std::string& text) {
    std::vector<std::string> pieces;
    if (!splitBracedPair(text, pieces)) return Vec2();
    return Vec2(static_cast<float>(atofTruncated(pieces[0].c_str())),
                static_cast<float>(atofTruncated(pieces[1].c_str())));
}

Size sizeFromString(const std::string& text) {
    std::vector<std::string> pieces;
    if (!splitBracedPair(text, pieces)) return Size();
    return Size(static_cast<float>(atofTruncated(pieces[0].c_str())),
                static_cast<float>(atofTruncated(pieces[1].c_str())));
}

Rect rectFromString(const std::string& text) {
    if (text.empty()) return Rect();
    size_t open = text.find('{');
    size_t close = text.find('}');
    // Moves on to the third closing brace, the one that ends the whole rectangle: in
    // "{{1,2},{3,4}}" from index 5 to 11 to 12.
    for (int i = 0; i < 2 && close != std::string::npos; ++i) close = text.find('}', close + 1);
    if (open == std::string::npos || close == std::string::npos || close < open) return Rect();
    std::string content = text.substr(open + 1, close - open - 1);
    size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos) return Rect();
    // The comma between the pairs is the first one after the point's closing brace. With content
    // "{1,2},{3,4}" the brace is at 4 and the comma at 5, which gives "{1,2}" and "{3,4}".
    pointEnd = content.find(',', pointEnd);
    if (pointEnd == std::string::npos) return Rect();
    std::vector<std::string> origin;
    std::vector<std::string> size;
    if (!splitBracedPair(content.substr(0, pointEnd), origin) || !splitBracedPair(content.substr(pointEnd + 1), size))
        return Rect();
    return Rect(static_cast<float>(atofTruncated(origin[0].c_str())),
                static_cast<float>(atofTruncated(origin[1].c_str())),
                static_cast<float>(atofTruncated(size[0].c_str())), static_cast<float>(atofTruncated(size[1].c_str())));
}

} // namespace utils
} // namespace ember
