/*
 * Declares a Bullet debug drawer that stores lines as vertices on the CPU and keeps the GL objects
 * needed to draw them later.
 */
#pragma once

#include <cstdint>
#include <vector>

#include <LinearMath/btIDebugDraw.h>

#include "ember/core/Types.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GLContextGeneration.h"

namespace ember {

// Forward declarations are enough, as only pointers to these classes appear here.
class GLProgram;
class Renderer;

// Collects the physics engine's debug lines and draws them as one custom command.
class Physics3DDebugDrawer : public btIDebugDraw {
public:
    // onDraw() describes this layout to GL by byte offset, so a change to the members needs a
    // matching change there.
    struct Vertex {
        float position[3];
        float color[4];
    };

    Physics3DDebugDrawer();
    ~Physics3DDebugDrawer() override;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    void reportErrorWarning(const char* warningString) override;
    void draw3dText(const btVector3& location, const char* textString) override;
    // The mode is only stored here; Bullet reads it back through getDebugMode() to choose what to
    // report.
    void setDebugMode(int debugMode) override { _debugMode = debugMode; }
    int getDebugMode() const override { return _debugMode; }

    void clear();
    void draw(Renderer* renderer);
    // Counts vertices, not lines: three lines give 6.
    size_t getVertexCount() const { return _buffer.size(); }

private:
    void onDraw(const Mat4& transform, uint32_t flags);

    std::vector<Vertex> _buffer;
    // Starts true so that the first draw gives the new buffer its storage.
    bool _dirty = true;
    uint32_t _vbo = 0;
    GLContextGeneration _context; // the context _vbo belongs to
    // Retained when fetched in onDraw() and released in the destructor.
    GLProgram* _program = nullptr;
    // The result is source + destination * (1 - alpha). The lines have alpha 1, so they replace
    // what is behind them.
    BlendFunc _blendFunc = {1 /* GL_ONE */, 0x0303 /* GL_ONE_MINUS_SRC_ALPHA */};
    CustomCommand _customCommand;
    int _debugMode = DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits;
};

} // namespace ember
