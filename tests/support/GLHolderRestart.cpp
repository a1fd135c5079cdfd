#include "support/GLHolderRestart.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ember/director/Director.h"
#include "ember/platform/GLExtensions.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/EMDirectorCaller.h"
#include "ember/renderer/GLStateCache.h"
#include "support/HeadlessEngine.h"

using namespace ember;

namespace {

// The kinds of GL names; programs and shaders share one.
enum Space { BUFFERS, TEXTURES, PROGRAMS, FRAMEBUFFERS, VERTEX_ARRAYS, SPACES };
const char* const kSpaceNames[SPACES] = {"buffer", "texture", "program or shader", "frame buffer", "vertex array"};

// Far above what an engine start and a few holders use.
constexpr GLuint kScanLimit = 4096;

PFNGLISVERTEXARRAYOESPROC isVertexArray() {
    return reinterpret_cast<PFNGLISVERTEXARRAYOESPROC>(eglGetProcAddress("glIsVertexArrayOES"));
}

// 0 where the name is no object; a buffer also tells its store's size, and a program or shader
// whether it is marked for deletion.
int objectState(Space space, GLuint name) {
    switch (space) {
        case BUFFERS: {
            if (!glIsBuffer(name)) return 0;
            GLint previous = 0, size = 0;
            glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
            glBindBuffer(GL_ARRAY_BUFFER, name);
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
            return 1 + size;
        }
        case TEXTURES:
            return glIsTexture(name) ? 1 : 0;
        case PROGRAMS: {
            // One deleted while in use or attached lives on, marked for deletion.
            GLint deleted = GL_FALSE;
            if (glIsProgram(name)) {
                glGetProgramiv(name, GL_DELETE_STATUS, &deleted);
                return deleted ? -1 : 1;
            }
            if (!glIsShader(name)) return 0;
            glGetShaderiv(name, GL_DELETE_STATUS, &deleted);
            return deleted ? -2 : 2;
        }
        case FRAMEBUFFERS:
            return glIsFramebuffer(name) ? 1 : 0;
        case VERTEX_ARRAYS: {
            PFNGLISVERTEXARRAYOESPROC is = isVertexArray();
            return is && is(name) ? 1 : 0;
        }
        default:
            return 0;
    }
}

GLuint highestInUse(Space space) {
    GLuint highest = 0;
    for (GLuint name = 1; name < kScanLimit; ++name) {
        if (objectState(space, name)) highest = name;
    }
    return highest;
}

using Snapshot = std::array<std::vector<int>, SPACES>;

Snapshot snapshot(const std::array<GLuint, SPACES>& highest) {
    Snapshot states;
    for (int space = 0; space < SPACES; ++space) {
        for (GLuint name = 1; name <= highest[space]; ++name)
            states[space].push_back(objectState(static_cast<Space>(space), name));
    }
    return states;
}

std::string changes(const Snapshot& before, const Snapshot& after) {
    std::string text;
    for (int space = 0; space < SPACES; ++space) {
        for (size_t i = 0; i < before[space].size(); ++i) {
            if (before[space][i] == after[space][i]) continue;
            text += std::string(kSpaceNames[space]) + " " + std::to_string(i + 1) + ": " +
                    std::to_string(before[space][i]) + " -> " + std::to_string(after[space][i]) + "; ";
        }
    }
    return text;
}

// Gives every free name up to the highest an object of the current context. Buffers, textures
// and frame buffers come into being when a free name is bound; programs and vertex arrays
// only take names handed out, so those are asked for until none up to the highest is free.
void fillNames(const std::array<GLuint, SPACES>& highest) {
    for (GLuint name = 1; name <= highest[BUFFERS]; ++name) {
        if (objectState(BUFFERS, name)) continue;
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, 16 + name, nullptr, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (GLuint name = 1; name <= highest[TEXTURES]; ++name) {
        if (!objectState(TEXTURES, name)) glBindTexture(GL_TEXTURE_2D, name);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    for (GLuint name = 1; name <= highest[FRAMEBUFFERS]; ++name) {
        if (!objectState(FRAMEBUFFERS, name)) glBindFramebuffer(GL_FRAMEBUFFER, name);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    auto anyFree = [](Space space, GLuint upTo) {
        for (GLuint name = 1; name <= upTo; ++name) {
            if (!objectState(space, name)) return true;
        }
        return false;
    };
    // Programs rather than shaders: a program's name given to glDeleteProgram must be one.
    for (GLuint made = 0; made < kScanLimit && anyFree(PROGRAMS, highest[PROGRAMS]); ++made) glCreateProgram();
    if (GLExtensions::hasVertexArrays()) {
        for (GLuint made = 0; made < kScanLimit && anyFree(VERTEX_ARRAYS, highest[VERTEX_ARRAYS]); ++made) {
            GLuint array = 0;
            GLExtensions::genVertexArrays(1, &array);
            GLExtensions::bindVertexArray(array);
        }
        GLExtensions::bindVertexArray(0);
    }
    // The state cache did not see these binds.
    glStateInvalidateCache();
}

// One start of the engine on its own host, with its own GL context.
class EngineStart {
public:
    EngineStart() {
        host::Host::set(&_host);
        if (!_host.openScreen(HeadlessEngine::kWidth, HeadlessEngine::kHeight)) return;
        _app.run();
    }
    ~EngineStart() { HeadlessEngine::stopEngine(); }
    bool running() const { return Director::getInstance()->getOpenGLView() != nullptr; }

private:
    host::HeadlessHost _host{host::HeadlessHost::Clock::MANUAL};
    TestApplication _app;
};

} // namespace

void expectHoldersLetGoAcrossRestart(const std::vector<GLHolderKind>& kinds) {
    std::vector<GLHolderKind::Held> held;
    std::array<GLuint, SPACES> highest{};
    {
        EngineStart first;
        ASSERT_TRUE(first.running());
        for (const GLHolderKind& kind : kinds) held.push_back(kind.make());
        for (int space = 0; space < SPACES; ++space) highest[space] = highestInUse(static_cast<Space>(space));
    }

    EngineStart second;
    ASSERT_TRUE(second.running());
    fillNames(highest);
    Snapshot before = snapshot(highest);
    for (int space = 0; space < SPACES; ++space) {
        for (size_t i = 0; i < before[space].size(); ++i)
            ASSERT_GT(before[space][i], 0) << "no live object of the new context under " << kSpaceNames[space] << " "
                                           << i + 1 << ", a name the old one had in use";
    }
    // Each step is held against the state just before it, so a change is laid to its holder.
    auto expectUnchanged = [&](const char* step) {
        const Snapshot after = snapshot(highest);
        EXPECT_EQ(changes(before, after), "") << step;
        before = after;
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].what);
        if (held[i].useAgain) {
            held[i].useAgain();
            expectUnchanged("using the old holder again");
        }
        held[i].holder.reset();
        expectUnchanged("destroying the old holder");
    }
}
