#pragma once

#include <cstddef>
#include <cstdint>

// What the model readers (binary, JSON, OBJ) accept and write alike.
namespace ember {

// Deeper node or bone trees are taken as malformed rather than risk the stack.
constexpr int kMaxDepth = 256;
// A vertex with 16-bit indices cannot have more than this many.
constexpr size_t kMaxVertices = 65536;
// GL_FLOAT, the type of every attribute the readers build.
constexpr uint32_t kGLFloat = 0x1406;

} // namespace ember
