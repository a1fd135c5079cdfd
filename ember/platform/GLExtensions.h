#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

namespace ember {

// OpenGL ES 2 extension entry points, loaded once when a context is made current.
// A pointer stays null when the driver lacks the extension.
struct GLExtensions {
    using GetProcAddress = void* (*)(const char* name, void* user);

    static PFNGLGENVERTEXARRAYSOESPROC genVertexArrays;
    static PFNGLBINDVERTEXARRAYOESPROC bindVertexArray;
    static PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays;
    static PFNGLMAPBUFFEROESPROC mapBuffer;
    static PFNGLUNMAPBUFFEROESPROC unmapBuffer;
    static PFNGLMAPBUFFERRANGEEXTPROC mapBufferRange;
    static PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer;
    static PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC renderbufferStorageMultisample;
    // Multisample resolve: a blit from the read to the draw frame buffer.
    static PFNGLBLITFRAMEBUFFERANGLEPROC blitFramebuffer;

    // Loads every pointer through the context's loader; returns whether anything was loaded.
    static bool load(GetProcAddress getProcAddress, void* user);
    static bool isLoaded() { return loaded; }
    // Whether the current context lists the extension.
    static bool supports(const char* name);
    static bool hasVertexArrays() { return genVertexArrays && bindVertexArray && deleteVertexArrays; }
    static bool hasMapBuffer() { return mapBuffer && unmapBuffer; }

private:
    static bool loaded;
};

} // namespace ember
