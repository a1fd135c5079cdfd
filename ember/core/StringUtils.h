#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ember {
namespace StringUtils {

// printf-style formatting into a std::string.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Strict conversions (well-formed UTF-8 as RFC 3629 defines it). On any error
// they return false and leave out as it was.
bool utf8ToUtf32(const std::string& text, std::u32string& out);
bool utf32ToUtf8(const std::u32string& text, std::string& out);

// Code points in the text; 0 when it is empty or not well formed.
long countUtf8Characters(const std::string& text);

// The longest head of the text of at most `maxBytes` bytes that does not split a character.
std::string truncateUtf8(const std::string& text, size_t maxBytes);

bool isUnicodeSpace(char32_t c);
bool isCJKUnicode(char32_t c);
bool isUnicodeNonBreaking(char32_t c);

enum ConversionResult {
    conversionOK = 0,
    sourceExhausted = 1,
    targetExhausted = 2,
    sourceIllegal = 3,
};

enum ConversionFlags {
    strictConversion = 0,
    lenientConversion = 1,
};

// Cursor-advancing conversion cores behind utf8ToUtf32 and utf32ToUtf8.
ConversionResult convertUtf8ToUtf32(const unsigned char** sourceStart, const unsigned char* sourceEnd,
                                    char32_t** targetStart, char32_t* targetEnd, ConversionFlags flags);
ConversionResult convertUtf32ToUtf8(const char32_t** sourceStart, const char32_t* sourceEnd,
                                    unsigned char** targetStart, unsigned char* targetEnd, ConversionFlags flags);

bool isLegalUtf8Sequence(const unsigned char* bytes, int length);
// Bytes of the sequence that starts with this lead byte (1 to 6; only 1 to 4 can be legal).
int utf8SequenceLength(unsigned char leadByte);
// Sequences up to the terminating NUL; 0 when empty or not well formed.
long utf8StringLength(const unsigned char* text);

// Character-indexed editable text; each element holds one UTF-8 character.
class StringUTF8 {
public:
    StringUTF8() = default;
    explicit StringUTF8(const std::string& text);
    ~StringUTF8() = default;

    void replace(const std::string& text);
    std::size_t length() const { return _characters.size(); }
    std::string toString() const;
    std::string toString(std::size_t pos, std::size_t count) const;
    bool deleteChar(std::size_t pos);
    bool insert(std::size_t pos, const std::string& text);

    const std::vector<std::string>& getString() const { return _characters; }

private:
    static std::vector<std::string> splitCharacters(const std::string& text);

    std::vector<std::string> _characters;
};

} // namespace StringUtils
} // namespace ember
