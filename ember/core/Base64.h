#pragma once

#include <cstddef>
#include <string>

namespace ember {
namespace utils {

// Standard Base64 with '=' padding, the form base64Decode reads back.
std::string base64Encode(const unsigned char* in, size_t length);

// Decodes standard Base64 into out (room for inLength / 4 * 3 bytes). Characters
// outside the alphabet are skipped. Returns 0 on success, 1 when a lone 6-bit
// value stands before the '='.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char* out, unsigned int* outLength);

// Decodes into a new malloc block stored in *out (the caller frees it); returns
// its length, or 0 with *out null on error.
int base64DecodeToNewBuffer(const unsigned char* in, unsigned int inLength, unsigned char** out);

} // namespace utils
} // namespace ember
