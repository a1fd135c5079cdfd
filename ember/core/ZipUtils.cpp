/*
 * Inflates zlib and gzip streams of unknown length, and EMZ buffers whose header states the
 * length. The first kind goes through a loop that doubles its output block up to
 * kMaxInflatedLength; an EMZ buffer is checked, decrypted in a copy when its tag is EMZp, and
 * inflated in one call into a block of the stated size. Decryption draws on one process-wide
 * keystream, which is derived from the key on first use, dropped when the key is set again, and
 * guarded by a mutex.
 */
#include "ember/core/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ember/core/Log.h"

namespace ember {
namespace utils {

namespace {

constexpr size_t kDefaultInflateHint = 256 * 1024;
constexpr size_t kEMZHeaderLength = 16;
constexpr size_t kKeystreamWords = 1024;
constexpr size_t kFullyEncryptedWords = 512;
constexpr size_t kSparseStride = 64;
constexpr uint32_t kXXTEADelta = 0x9e3779b9u;

struct EMZKeystream {
    std::mutex mutex;
    uint32_t key[4] = {0, 0, 0, 0};
    std::vector<uint32_t> table;
};

EMZKeystream& emzKeystream() {
    static EMZKeystream keystream;
    return keystream;
}

// Corrected block TEA of Wheeler and Needham.
void xxteaEncrypt(uint32_t* v, size_t n, const uint32_t key[4]) {
    // n must not be 0. The 1024 words of the keystream get 6 + 52 / 1024 = 6 rounds; short blocks
    // get more, 32 for 2 words.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    uint32_t y = 0;
    auto mx = [&](size_t p, uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    };
    do {
        sum += kXXTEADelta;
        uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mx(p, e);
        }
        // p is now n - 1: the last word takes the first as its right neighbour, closing the ring.
        y = v[0];
        z = v[n - 1] += mx(p, e);
    } while (--rounds);
}

uint32_t readBigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint16_t readBigEndian16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

} // namespace

ssize_t inflateMemoryWithHint(const unsigned char* in, size_t inLength, unsigned char** out, size_t outLengthHint) {
    *out = nullptr;
    // zlib counts input in a uInt, so a longer input would be cut by the cast below.
    if (!in || inLength == 0 || inLength > UINT_MAX) return 0;
    // A hint of 0 becomes 1 byte, since doubling could not grow a capacity of 0.
    size_t capacity = std::min(std::max<size_t>(outLengthHint, 1), kMaxInflatedLength);
    unsigned char* block = static_cast<unsigned char*>(malloc(capacity));
    if (!block) return 0;

    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inLength);
    stream.next_out = block;
    stream.avail_out = static_cast<uInt>(capacity);
    // 15 window bits plus 32: detect a zlib or a gzip header.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        free(block);
        return 0;
    }

    bool ok = false;
    for (;;) {
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR) break;
        if (stream.avail_out == 0) {
            if (capacity >= kMaxInflatedLength) {
                log("inflateMemory: content larger than %zu bytes", kMaxInflatedLength);
                break;
            }
            size_t grown = std::min(capacity * 2, kMaxInflatedLength);
            unsigned char* bigger = static_cast<unsigned char*>(realloc(block, grown));
            if (!bigger) break;
            block = bigger;
            // realloc may have moved the block, so the output pointer is rebuilt from its start
            // plus the bytes already filled. From the default hint of 256 KiB, ten doublings reach
            // the limit of 256 MiB.
            stream.next_out = block + capacity;
            stream.avail_out = static_cast<uInt>(grown - capacity);
            capacity = grown;
            continue;
        }
        // Input used up before the end of the stream: truncated.
        if (status == Z_BUF_ERROR || stream.avail_in == 0) break;
    }
    size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (!ok) {
        free(block);
        return 0;
    }
    *out = block;
    // A valid stream with empty content also returns 0, but with a block in *out that the caller
    // must free.
    return static_cast<ssize_t>(produced);
}

ssize_t inflateMemory(const unsigned char* in, size_t inLength, unsigned char** out) {
    return inflateMemoryWithHint(in, inLength, out, kDefaultInflateHint);
}

bool isEMZBuffer(const unsigned char* buffer, size_t length) {
    return buffer && length >= kEMZHeaderLength && (memcmp(buffer, "EMZ!", 4) == 0 || memcmp(buffer, "EMZp", 4) == 0);
}

bool isGZipBuffer(const unsigned char* buffer, size_t length) {
    return buffer && length >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

void setEMZEncryptionKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3) {
    EMZKeystream& keystream = emzKeystream();
    std::lock_guard<std::mutex> lock(keystream.mutex);
    keystream.key[0] = k0;
    keystream.key[1] = k1;
    keystream.key[2] = k2;
    keystream.key[3] = k3;
    // An empty table makes the next decryption derive the keystream from the new key.
    keystream.table.clear();
}

void decryptEMZBuffer(uint32_t* words, size_t count) {
    EMZKeystream& keystream = emzKeystream();
    std::lock_guard<std::mutex> lock(keystream.mutex);
    if (keystream.table.empty()) {
        keystream.table.assign(kKeystreamWords, 0u);
        xxteaEncrypt(keystream.table.data(), kKeystreamWords, keystream.key);
    }
    size_t k = 0;
    size_t dense = std::min(count, kFullyEncryptedWords);
    for (size_t i = 0; i < dense; ++i) {
        words[i] ^= keystream.table[k];
        k = (k + 1) % kKeystreamWords;
    }
    // Past the first 512 words just one word in 64 is changed, while k runs on without gaps: with
    // 700 words, words 512, 576 and 640 take table entries 512, 513 and 514. Entry 0 comes round
    // again at word 33280.
    for (size_t i = kFullyEncryptedWords; i < count; i += kSparseStride) {
        words[i] ^= keystream.table[k];
        k = (k + 1) % kKeystreamWords;
    }
}

int inflateEMZBuffer(const unsigned char* buffer, size_t length, unsigned char** out) {
    *out = nullptr;
    if (!isEMZBuffer(buffer, length)) {
        log("inflateEMZBuffer: not an EMZ buffer");
        return -1;
    }
    uint16_t compression = readBigEndian16(buffer + 4);
    uint16_t version = readBigEndian16(buffer + 6);
    std::vector<unsigned char> decrypted;
    const unsigned char* source = buffer;
    if (memcmp(buffer, "EMZ!", 4) == 0) {
        if (version > 2 || compression != 0) {
            log("inflateEMZBuffer: unsupported EMZ version %u or compression %u", version, compression);
            return -1;
        }
    } else {
        if (version != 0 || compression != 0) {
            log("inflateEMZBuffer: unsupported EMZp version %u or compression %u", version, compression);
            return -1;
        }
        // Decrypt a copy: the caller's bytes stay as they were given.
        size_t wordCount = (length - 12) / 4;
        // The words start at byte 12, so the stated length is encrypted too and can be read only
        // after this step. Up to 3 bytes beyond the last whole word stay as they are: a length of
        // 30 gives 4 words, bytes 12 to 27.
        std::vector<uint32_t> words(wordCount);
        memcpy(words.data(), buffer + 12, wordCount * 4);
        decryptEMZBuffer(words.data(), wordCount);
        decrypted.assign(buffer, buffer + length);
        memcpy(decrypted.data() + 12, words.data(), wordCount * 4);
        source = decrypted.data();
    }

    uint32_t stated = readBigEndian32(source + 12);
    if (stated > kMaxInflatedLength) {
        log("inflateEMZBuffer: stated length %u is too large", stated);
        return -1;
    }
    // malloc(0) may return null, which would pass for a failed allocation.
    unsigned char* content = static_cast<unsigned char*>(malloc(stated ? stated : 1));
    if (!content) return -1;
    uLongf produced = stated;
    int status =
        uncompress(content, &produced, source + kEMZHeaderLength, static_cast<uLong>(length - kEMZHeaderLength));
    // uncompress also succeeds on content shorter than the block, so the length is compared
    // separately.
    if (status != Z_OK || produced != stated) {
        log("inflateEMZBuffer: content does not inflate to the stated %u bytes", stated);
        free(content);
        return -1;
    }
    *out = content;
    return static_cast<int>(stated);
}

} // namespace utils
} // namespace ember
