#pragma once

#include <cstddef>

// Allocation hooks of the skeleton runtime. Every runtime allocation goes through
// these so that a debug allocator can attribute memory to a module and line.
namespace skel {

using MallocFunction = void* (*)(size_t size);
using ReallocFunction = void* (*)(void* pointer, size_t size);
using FreeFunction = void (*)(void* pointer);
using DebugMallocFunction = void* (*)(size_t size, const char* module, int line);

// The debug function's result when one is installed, else the malloc function's.
void* skelMalloc(size_t size, const char* module, int line);
// As skelMalloc for count * size bytes, zero-filled.
void* skelCalloc(size_t count, size_t size, const char* module, int line);
void* skelRealloc(void* pointer, size_t size);
void skelFree(void* pointer);

// nullptr restores the system function (for the debug hook: none).
void setMallocFunction(MallocFunction function);
void setReallocFunction(ReallocFunction function);
void setFreeFunction(FreeFunction function);
void setDebugMallocFunction(DebugMallocFunction function);

// A copy of text in runtime memory (nullptr for nullptr); freed with skelFree.
char* skelStrdup(const char* text, const char* module, int line);

} // namespace skel

// The debug hook is told the allocating source file and line.
#define SKEL_MALLOC(TYPE, COUNT) \
    (static_cast<TYPE*>(::skel::skelMalloc(sizeof(TYPE) * static_cast<size_t>(COUNT), __FILE__, __LINE__)))
#define SKEL_CALLOC(TYPE, COUNT) \
    (static_cast<TYPE*>(::skel::skelCalloc(static_cast<size_t>(COUNT), sizeof(TYPE), __FILE__, __LINE__)))
#define SKEL_NEW(TYPE) SKEL_CALLOC(TYPE, 1)
#define SKEL_REALLOC(PTR, TYPE, COUNT) \
    (static_cast<TYPE*>(::skel::skelRealloc(PTR, sizeof(TYPE) * static_cast<size_t>(COUNT))))
#define SKEL_FREE(PTR) ::skel::skelFree(const_cast<void*>(static_cast<const void*>(PTR)))
#define SKEL_STRDUP(TEXT) ::skel::skelStrdup(TEXT, __FILE__, __LINE__)
