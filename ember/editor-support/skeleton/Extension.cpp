/*
 * Sends runtime allocations through replaceable function pointers. Zeroed allocation and string
 * copying are built on skelMalloc, so they reach the debug hook too, while realloc and free have
 * hooks of their own. Installed hooks must match: a block from one allocator may later go to
 * whichever free function is current.
 */
#include "ember/editor-support/skeleton/Extension.h"

#include <cstdlib>
#include <cstring>

namespace skel {
namespace {
MallocFunction mallocFunction = std::malloc;
ReallocFunction reallocFunction = std::realloc;
FreeFunction freeFunction = std::free;
DebugMallocFunction debugMallocFunction = nullptr;
} // namespace

void* skelMalloc(size_t size, const char* module, int line) {
    if (debugMallocFunction) return debugMallocFunction(size, module, line);
    return mallocFunction(size);
}

void* skelCalloc(size_t count, size_t size, const char* module, int line) {
    // Rejects a product that would wrap around and yield too small a block; testing size first
    // avoids dividing by zero.
    if (size != 0 && count > static_cast<size_t>(-1) / size) return nullptr;
    void* pointer = skelMalloc(count * size, module, line);
    if (pointer) std::memset(pointer, 0, count * size);
    return pointer;
}

void* skelRealloc(void* pointer, size_t size) { return reallocFunction(pointer, size); }

void skelFree(void* pointer) { freeFunction(pointer); }

void setMallocFunction(MallocFunction function) { mallocFunction = function ? function : std::malloc; }
void setReallocFunction(ReallocFunction function) { reallocFunction = function ? function : std::realloc; }
void setFreeFunction(FreeFunction function) { freeFunction = function ? function : std::free; }
void setDebugMallocFunction(DebugMallocFunction function) { debugMallocFunction = function; }

char* skelStrdup(const char* text, const char* module, int line) {
    if (!text) return nullptr;
    size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(skelMalloc(length, module, line));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

} // namespace skel
