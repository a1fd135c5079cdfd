/*
 * Pins down how the Base64 functions treat clean, broken and incomplete text. A small wrapper runs
 * the allocating decoder and gathers length, bytes and nullness, so tests can tell an empty result
 * from a failed one. Encoding is compared with a separate bit-by-bit encoder written in the test,
 * then decoded again. Error cases also capture stderr, since the messages are part of what is
 * checked.
 */
#include "ember/core/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ember::utils::base64Decode;
using ember::utils::base64DecodeToNewBuffer;
using ember::utils::base64Encode;

struct Decoded {
    int length;
    std::string bytes;
    bool null;
};

Decoded decode(const std::string& text) {
    // Starts non-null, so a null result can only have been written by the decoder.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    int length = base64DecodeToNewBuffer(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<unsigned int>(text.size()), &out);
    Decoded result{length, out ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)) : "",
                   out == nullptr};
    // The decoder's block is the caller's to free; the string above already holds a copy.
    free(out);
    return result;
}

TEST(Base64, Decodes) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    // Line breaks are skipped, and empty text succeeds with a non-null block of length 0. For
    // "+/+/" the values 62, 63, 62, 63 join into the bits 11111011 11111111 10111111, which are FB
    // FF BF.
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDRA", "ABC"}, // leftover letters without '=' are dropped
        {"QU\nJD\r\n", "ABC"},
        {"QUJD\nRA==", "ABCD"},
        {"", ""},
        {"+/+/", "\xFB\xFF\xBF"},
        {"AAEC", std::string("\x00\x01\x02", 3)},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.text);
        EXPECT_FALSE(d.null) << c.text;
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
    }
}

TEST(Base64, EncodesPaddedAndRoundTripsAllByteValues) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The lengths cover each remainder modulo 3, and so each amount of padding, for both short and
    // long input.
    for (size_t length : {0u, 1u, 2u, 3u, 256u, 257u, 258u}) {
        std::string bytes;
        // 7 shares no factor with 256, so 256 consecutive steps produce each byte value once.
        for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
        std::string text;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            // The cast to uint8_t stops bytes from 0x80 up being sign-extended into the other bits
            // of the group.
            uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
            size_t n = bytes.size() - i;
            if (n > 1) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
            if (n > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
            text += alphabet[(group >> 18) & 63];
            text += alphabet[(group >> 12) & 63];
            text += n > 1 ? alphabet[(group >> 6) & 63] : '=';
            text += n > 2 ? alphabet[group & 63] : '=';
        }
        EXPECT_EQ(base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), text) << length;
        EXPECT_EQ(decode(text).bytes, bytes) << length;
    }
}

TEST(Base64, LoneValueBeforePadFails) {
    testing::internal::CaptureStderr();
    Decoded d = decode("Q===");
    // One letter carries 6 bits and a byte needs 8, hence the 2 missing. The two messages follow
    // each other without a line break.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "base64Decode: encoding incomplete: at least 2 bits missingBase64Utils: error decoding");
    EXPECT_TRUE(d.null);
    EXPECT_EQ(d.length, 0);

    // The caller-buffer form reports the bytes decoded before the error.
    unsigned char out[8];
    unsigned int length = 99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(base64Decode(reinterpret_cast<const unsigned char*>("QUJDR="), 6, out, &length), 1);
    testing::internal::GetCapturedStderr();
    // "QUJD" yields three bytes before the lone R fails, and the count replaces the 99 set
    // beforehand.
    EXPECT_EQ(length, 3u);
}

} // namespace
