#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace ember {
namespace utils {

// Nothing larger is ever inflated: a stream or a header that claims more is
// treated as corrupt rather than trusted with the allocation.
constexpr size_t kMaxInflatedLength = 256u * 1024u * 1024u;

// Inflates a zlib or gzip stream into a new malloc block stored in *out (the
// caller frees it). Returns the inflated length, or 0 with *out null.
ssize_t inflateMemoryWithHint(const unsigned char* in, size_t inLength, unsigned char** out, size_t outLengthHint);
ssize_t inflateMemory(const unsigned char* in, size_t inLength, unsigned char** out);

// "EMZ!" (plain) or "EMZp" (encrypted) with a whole header.
bool isEMZBuffer(const unsigned char* buffer, size_t length);
bool isGZipBuffer(const unsigned char* buffer, size_t length);

// Decompresses an EMZ buffer into a new malloc block stored in *out. Returns
// the content length, or -1 with *out null. The input is left unchanged.
int inflateEMZBuffer(const unsigned char* buffer, size_t length, unsigned char** out);

// The 128-bit key of encrypted EMZ buffers; the default is all zero words.
// Set it before the first encrypted buffer is decoded.
void setEMZEncryptionKey(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);

// XORs the words with the keystream made from the key (its own inverse).
void decryptEMZBuffer(uint32_t* words, size_t count);

} // namespace utils
} // namespace ember
