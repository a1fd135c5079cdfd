/*
 * Turns bytes into Base64 text and back. Encoding takes three bytes as one 24-bit number and
 * writes four 6-bit letters; decoding gathers four letters into 24 bits and writes three bytes.
 * The new-buffer form sizes and allocates a block, then lets base64Decode fill it.
 */
#include "ember/core/Base64.h"

#include <cstdio>
#include <cstdlib>

namespace ember {
namespace utils {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string base64Encode(const unsigned char* in, size_t length) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < length; i += 3) {
        const unsigned int n = (unsigned(in[i]) << 16) | (unsigned(in[i + 1]) << 8) | unsigned(in[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes remain. The single byte 65 becomes 65 << 16, whose top two 6-bit values are
    // 16 and 16, giving "QQ==".
    if (i < length) {
        unsigned int n = unsigned(in[i]) << 16;
        if (i + 1 < length) n |= unsigned(in[i + 1]) << 8;
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < length ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength) {
    // Filled on every call so that concurrent callers never see it half built.
    signed char values[256];
    for (int i = 0; i < 256; ++i) values[i] = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);

    unsigned int written = 0;
    unsigned int pending = 0;
    unsigned int bits = 0;
    bool sawPad = false;
    for (unsigned int i = 0; i < inLength; ++i) {
        unsigned char c = in[i];
        // Padding ends the data: whatever follows the first '=' is ignored.
        if (c == '=') {
            sawPad = true;
            break;
        }
        if (values[c] < 0) continue;
        bits = (bits << 6) | static_cast<unsigned int>(values[c]);
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            pending = 0;
            bits = 0;
        }
    }
    int result = 0;
    // An unfinished group is written out only when padding was seen. For "QQ==" two values of 16
    // give bits = 16 * 64 + 16 = 1040, and 1040 >> 4 is the byte 65.
    if (sawPad) {
        if (pending == 1) {
            fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing");
            result = 1;
        } else if (pending == 2) {
            out[written++] = static_cast<unsigned char>(bits >> 4);
        } else if (pending == 3) {
            out[written++] = static_cast<unsigned char>(bits >> 10);
            out[written++] = static_cast<unsigned char>(bits >> 2);
        }
    }
    *outLength = written;
    return result;
}

int base64DecodeToNewBuffer(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    // The extra byte keeps the request above zero when the input is shorter than four characters.
    unsigned int capacity = inLength / 4 * 3 + 1;
    *out = static_cast<unsigned char*>(malloc(capacity));
    if (!*out) return 0;
    unsigned int outLength = 0;
    if (base64Decode(in, inLength, *out, &outLength) != 0) {
        fprintf(stderr, "Base64Utils: error decoding");
        free(*out);
        *out = nullptr;
        return 0;
    }
    // Empty input also returns 0, but with a block in *out that the caller must free; a null *out
    // is what marks an error.
    return static_cast<int>(outLength);
}

} // namespace utils
} // namespace ember
