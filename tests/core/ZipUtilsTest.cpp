/*
 * Checks inflating of zlib and gzip data and of EMZ buffers, which have a 16-byte header before a
 * zlib stream, plain or encrypted. The compressed inputs are built here with zlib from generated
 * content, so results can be compared byte by byte. Output pointers start at a non-null marker, so
 * a null afterwards proves that the failing call set it. The encryption key is state shared by the
 * whole process, so the order of setting it, encrypting and inflating matters.
 */
#include "ember/core/ZipUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ember::utils;
using Bytes = std::vector<unsigned char>;

// The generator starts from a fixed state and wraps modulo 2^32, so the same length gives the same
// bytes on every run.
Bytes patterned(size_t length) {
    Bytes content(length);
    uint32_t state = 12345;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Mostly repetitive so that it compresses, with some noise.
        content[i] = static_cast<unsigned char>((i % 97) ^ ((state >> 24) & 3));
    }
    return content;
}

// windowBits 15 makes a zlib stream, 31 a gzip one.
Bytes deflateWith(const Bytes& content, int windowBits) {
    z_stream stream;
    // Null allocator fields make zlib use its own default allocation.
    memset(&stream, 0, sizeof(stream));
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is an upper limit for the output, so one deflate call with Z_FINISH can
    // complete the stream and return Z_STREAM_END.
    Bytes out(deflateBound(&stream, content.size()) + 32);
    stream.next_in = const_cast<Bytef*>(content.data());
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A failure and a valid empty result both have length 0 and no bytes, so the null flag is kept
// separately.
struct Inflated {
    ssize_t length;
    Bytes bytes;
    bool null;
};

// A hint of 0 selects the call without a hint. The returned buffer belongs to the caller, who
// releases it with free() once the bytes are copied.
Inflated inflateBytes(const Bytes& input, size_t hint = 0) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    ssize_t length = hint ? inflateMemoryWithHint(input.data(), input.size(), &out, hint)
                          : inflateMemory(input.data(), input.size(), &out);
    Inflated result{length, out ? Bytes(out, out + length) : Bytes(), out == nullptr};
    free(out);
    return result;
}

TEST(ZipUtils, InflatesZlibAndGzip) {
    struct Case {
        size_t length;
        int windowBits;
        size_t hint;
    };
    // 600000 bytes outgrow the default 256 KiB block twice; a hint of 1 grows many times.
    const Case cases[] = {{1000, 15, 0}, {1000, 31, 0}, {600000, 31, 0}, {600000, 15, 0}, {5000, 15, 1}, {0, 31, 0}};
    for (const Case& c : cases) {
        Bytes content = patterned(c.length);
        Inflated result = inflateBytes(deflateWith(content, c.windowBits), c.hint);
        // Holds for the empty content too: success with length 0 still returns a buffer.
        EXPECT_FALSE(result.null);
        EXPECT_EQ(result.length, static_cast<ssize_t>(c.length));
        EXPECT_TRUE(result.bytes == content) << c.length << " " << c.windowBits;
    }
}

TEST(ZipUtils, InflateRejectsBrokenStreams) {
    Bytes gzip = deflateWith(patterned(20000), 31);
    // Half a stream starts out valid but never reaches its end. That has to be a failure and not a
    // shorter result.
    Bytes truncated(gzip.begin(), gzip.begin() + static_cast<long>(gzip.size() / 2));
    Bytes corrupt = deflateWith(patterned(20000), 15);
    corrupt[0] ^= 0xFF; // bad zlib header
    Bytes garbage(64, 0xAB);
    for (const Bytes* input : {&truncated, &corrupt, &garbage}) {
        Inflated result = inflateBytes(*input);
        EXPECT_EQ(result.length, 0);
        EXPECT_TRUE(result.null);
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(inflateMemory(nullptr, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(ZipUtils, BufferSignatures) {
    // The right signature is not enough: 15 bytes are refused because the header takes 16.
    Bytes emz(16, 0);
    memcpy(emz.data(), "EMZ!", 4);
    EXPECT_TRUE(isEMZBuffer(emz.data(), 16));
    EXPECT_FALSE(isEMZBuffer(emz.data(), 15));
    memcpy(emz.data(), "EMZp", 4);
    EXPECT_TRUE(isEMZBuffer(emz.data(), 16));
    memcpy(emz.data(), "EMZx", 4);
    EXPECT_FALSE(isEMZBuffer(emz.data(), 16));

    const unsigned char gzip[] = {0x1F, 0x8B};
    EXPECT_TRUE(isGZipBuffer(gzip, 2));
    EXPECT_FALSE(isGZipBuffer(gzip, 1));
    EXPECT_FALSE(isGZipBuffer(emz.data(), 16));
}

// Writes the highest byte first: 0x1234 with width 2 shifts by 8 and then 0, giving 0x12, 0x34.
// The caller must provide room for width bytes at the offset.
void putBigEndian(Bytes& bytes, size_t offset, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
}

// Puts the signature at byte 0, compression at 4, version at 6 and the stated length at 12, with
// the stream from 16; bytes 8 to 11 stay zero. The length is passed apart from the content so that
// a test can state a wrong one.
Bytes makeEMZ(const char* signature, uint16_t compression, uint16_t version, uint32_t statedLength,
              const Bytes& content) {
    Bytes zlib = deflateWith(content, 15);
    Bytes buffer(16);
    memcpy(buffer.data(), signature, 4);
    putBigEndian(buffer, 4, compression, 2);
    putBigEndian(buffer, 6, version, 2);
    putBigEndian(buffer, 12, statedLength, 4);
    buffer.insert(buffer.end(), zlib.begin(), zlib.end());
    return buffer;
}

// The keystream is its own inverse, so applying it encrypts.
Bytes encryptEMZ(Bytes buffer) {
    // Encryption starts at byte 12, so it covers the stated length as well as the stream. Only
    // whole 32-bit words count, which leaves up to three bytes at the end unchanged.
    size_t count = (buffer.size() - 12) / 4;
    std::vector<uint32_t> words(count);
    memcpy(words.data(), buffer.data() + 12, count * 4);
    decryptEMZBuffer(words.data(), count);
    memcpy(buffer.data() + 12, words.data(), count * 4);
    return buffer;
}

struct EMZResult {
    int length;
    Bytes bytes;
    bool null;
};

EMZResult inflateEMZ(const Bytes& buffer) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    int length = inflateEMZBuffer(buffer.data(), buffer.size(), &out);
    // Failure is reported as -1, so the length must be checked before it is used as the end of a
    // range.
    EMZResult result{length, out && length > 0 ? Bytes(out, out + length) : Bytes(), out == nullptr};
    free(out);
    return result;
}

TEST(ZipUtils, InflatesPlainEMZ) {
    Bytes content = patterned(70000);
    for (uint16_t version : {0, 1, 2}) {
        EMZResult result = inflateEMZ(makeEMZ("EMZ!", 0, version, 70000, content));
        EXPECT_EQ(result.length, 70000);
        EXPECT_TRUE(result.bytes == content);
    }
}

TEST(ZipUtils, RejectsBadEMZ) {
    Bytes content = patterned(3000);
    Bytes truncated = makeEMZ("EMZ!", 0, 0, 3000, content);
    // Cuts off the closing checksum and some data before it, so the stream never reaches its end.
    truncated.resize(truncated.size() - 10);
    const Bytes cases[] = {
        makeEMZ("EMZ!", 0, 3, 3000, content), // unknown version
        makeEMZ("EMZ!", 1, 0, 3000, content), // unknown compression
        makeEMZ("EMZp", 0, 1, 3000, content), // encrypted buffers have version 0
        makeEMZ("EMZx", 0, 0, 3000, content), // not a signature
        truncated,
        makeEMZ("EMZ!", 0, 0, 2999, content),        // states less than it holds
        makeEMZ("EMZ!", 0, 0, 3001, content),        // states more than it holds
        makeEMZ("EMZ!", 0, 0, 0xFFFFFFFFu, content), // a length never trusted with an allocation
        Bytes(15, 'E'),
    };
    // Capturing keeps the expected messages out of the test output and lets the text be searched
    // below. It has to be ended by GetCapturedStderr() before another capture starts.
    testing::internal::CaptureStderr();
    for (const Bytes& buffer : cases) {
        EMZResult result = inflateEMZ(buffer);
        EXPECT_EQ(result.length, -1);
        EXPECT_TRUE(result.null);
    }
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("inflateEMZBuffer"), std::string::npos);
}

TEST(ZipUtils, InflatesEncryptedEMZUnderItsKey) {
    // Long enough for the sparse part beyond the first 512 words.
    Bytes content = patterned(200000);
    Bytes plain = makeEMZ("EMZp", 0, 0, 200000, content);
    Bytes encrypted = encryptEMZ(plain);
    // Stops here if encryption changed nothing, since the checks below would then prove little.
    ASSERT_NE(encrypted, plain);
    const Bytes given = encrypted;

    EMZResult result = inflateEMZ(encrypted);
    EXPECT_EQ(result.length, 200000);
    EXPECT_TRUE(result.bytes == content);
    EXPECT_EQ(encrypted, given); // the caller's bytes are not decrypted in place

    // Takes effect for the whole process, so the buffer encrypted before this call no longer
    // inflates.
    setEMZEncryptionKey(0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(inflateEMZ(encrypted).length, -1);
    testing::internal::GetCapturedStderr();
    // decryptEMZBuffer() works with the current key, so the same plain buffer now gives other
    // bytes.
    Bytes underNewKey = encryptEMZ(plain);
    EXPECT_NE(underNewKey, encrypted);
    EXPECT_EQ(inflateEMZ(underNewKey).length, 200000);

    setEMZEncryptionKey(0, 0, 0, 0);
    EXPECT_EQ(inflateEMZ(encrypted).length, 200000);
}

TEST(ZipUtils, KeystreamCoversFirst512WordsThenEvery64th) {
    // Starting from zeros makes the keystream visible: a word is nonzero afterwards only where the
    // keystream changed it.
    std::vector<uint32_t> words(700, 0u);
    decryptEMZBuffer(words.data(), words.size());
    for (size_t i = 512; i < words.size(); ++i) {
        // Of the 188 words past the first 512, just 512, 576 and 640 are covered.
        bool covered = (i - 512) % 64 == 0;
        EXPECT_EQ(words[i] != 0, covered) << i;
    }
    size_t nonZero = 0;
    for (size_t i = 0; i < 512; ++i) nonZero += words[i] != 0;
    // A keystream word may happen to be zero, so the count is not required to reach 512.
    EXPECT_GT(nonZero, 500u);
}

} // namespace
