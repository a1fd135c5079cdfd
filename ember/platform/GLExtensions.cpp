/*
 * Fills static function pointers for OpenGL ES extensions and answers whether the driver lists a
 * given one. Loading consults the extension list or the context's version first and the loader
 * second, so a pointer is set only when both agree. A context must be current, as both strings
 * come from glGetString. A pointer has to be tested for null before it is called.
 */
#include "ember/platform/GLExtensions.h"

#include <cstring>

namespace ember {

PFNGLGENVERTEXARRAYSOESPROC GLExtensions::genVertexArrays = nullptr;
PFNGLBINDVERTEXARRAYOESPROC GLExtensions::bindVertexArray = nullptr;
PFNGLDELETEVERTEXARRAYSOESPROC GLExtensions::deleteVertexArrays = nullptr;
PFNGLMAPBUFFEROESPROC GLExtensions::mapBuffer = nullptr;
PFNGLUNMAPBUFFEROESPROC GLExtensions::unmapBuffer = nullptr;
PFNGLMAPBUFFERRANGEEXTPROC GLExtensions::mapBufferRange = nullptr;
PFNGLDISCARDFRAMEBUFFEREXTPROC GLExtensions::discardFramebuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC GLExtensions::renderbufferStorageMultisample = nullptr;
PFNGLBLITFRAMEBUFFERANGLEPROC GLExtensions::blitFramebuffer = nullptr;
bool GLExtensions::loaded = false;

bool GLExtensions::supports(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // An empty name has length zero, so the search below could stay on one spot forever.
    if (!list || !name || !*name) return false;
    size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        // A hit counts only as a whole word: "GL_EXT_map_buffer" is also found inside
        // "GL_EXT_map_buffer_range", but the underscore behind it rejects that hit and the search
        // moves on.
        bool startsWord = p == list || p[-1] == ' ';
        bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

namespace {
int esMajorVersion() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* prefix = "OpenGL ES ";
    // A missing or differently worded version string counts as 2, which keeps load on the
    // extension path. "OpenGL ES 3.2" gives '3' - '0' = 3; just one digit is read.
    if (!version || std::strncmp(version, prefix, std::strlen(prefix)) != 0) return 2;
    return version[std::strlen(prefix)] - '0';
}

// Tries the names in order and keeps the first the loader resolves, provided at least one of the
// extensions is listed; an empty extension list skips that condition. The slot is cleared first,
// so loading again for a lesser context leaves no pointer from the earlier one.
template <class F>
void loadFirst(F& slot, GLExtensions::GetProcAddress get, void* user, std::initializer_list<const char*> names,
               std::initializer_list<const char*> extensions) {
    slot = nullptr;
    bool listed = extensions.size() == 0;
    for (const char* extension : extensions) listed = listed || GLExtensions::supports(extension);
    if (!listed) return;
    for (const char* name : names) {
        if (void* proc = get(name, user)) {
            slot = reinterpret_cast<F>(proc);
            return;
        }
    }
}
} // namespace

bool GLExtensions::load(GetProcAddress get, void* user) {
    if (!get) return false;
    loadFirst(genVertexArrays, get, user, {"glGenVertexArraysOES", "glGenVertexArrays"},
              {"GL_OES_vertex_array_object"});
    loadFirst(bindVertexArray, get, user, {"glBindVertexArrayOES", "glBindVertexArray"},
              {"GL_OES_vertex_array_object"});
    loadFirst(deleteVertexArrays, get, user, {"glDeleteVertexArraysOES", "glDeleteVertexArrays"},
              {"GL_OES_vertex_array_object"});
    loadFirst(mapBuffer, get, user, {"glMapBufferOES"}, {"GL_OES_mapbuffer"});
    loadFirst(unmapBuffer, get, user, {"glUnmapBufferOES", "glUnmapBuffer"}, {"GL_OES_mapbuffer"});
    loadFirst(mapBufferRange, get, user, {"glMapBufferRangeEXT", "glMapBufferRange"}, {"GL_EXT_map_buffer_range"});
    loadFirst(discardFramebuffer, get, user, {"glDiscardFramebufferEXT"}, {"GL_EXT_discard_framebuffer"});
    // Loaders hand out stubs for any name: core entry points only where the version has them.
    if (esMajorVersion() >= 3) {
        loadFirst(renderbufferStorageMultisample, get, user, {"glRenderbufferStorageMultisample"}, {});
        loadFirst(blitFramebuffer, get, user, {"glBlitFramebuffer"}, {});
    } else {
        loadFirst(renderbufferStorageMultisample, get, user,
                  {"glRenderbufferStorageMultisampleEXT", "glRenderbufferStorageMultisampleANGLE"},
                  {"GL_EXT_multisampled_render_to_texture", "GL_ANGLE_framebuffer_multisample"});
        loadFirst(blitFramebuffer, get, user, {"glBlitFramebufferANGLE", "glBlitFramebufferNV"},
                  {"GL_ANGLE_framebuffer_blit", "GL_NV_framebuffer_blit"});
    }
    // Records that loading has run, even if every pointer stayed null; a null loader returns
    // earlier and leaves the flag alone.
    loaded = true;
    return hasVertexArrays() || hasMapBuffer() || discardFramebuffer || blitFramebuffer;
}

} // namespace ember
