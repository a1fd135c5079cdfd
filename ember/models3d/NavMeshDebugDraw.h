#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <DebugDraw.h>

#include "ember/core/math/Mat4.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/renderer/GLContextGeneration.h"
#include "ember/renderer/RenderState.h"

namespace ember {

class GLProgram;
class Renderer;

// Collects what the navigation library's debug routines draw (points, lines, triangles)
// and draws it as one custom command.
class NavMeshDebugDraw : public duDebugDraw {
public:
    struct Primitive {
        uint32_t type = 0; // GL primitive: 0 points, 1 lines, 4 triangles
        bool depthMask = true;
        // 32-bit, so that a large mesh's debug geometry cannot wrap its vertex range.
        uint32_t start = 0;
        uint32_t end = 0;
        float size = 1.0f;
    };
    struct Vertex {
        float position[3];
        float color[4];
    };

    NavMeshDebugDraw();
    ~NavMeshDebugDraw() override;

    void depthMask(bool state) override;
    void texture(bool state) override;
    void begin(duDebugDrawPrimitives prim, float size = 1.0f) override;
    void vertex(const float* pos, unsigned int color) override;
    void vertex(const float x, const float y, const float z, unsigned int color) override;
    void vertex(const float* pos, unsigned int color, const float* uv) override;
    void vertex(const float x, const float y, const float z, unsigned int color, const float u, const float v) override;
    void end() override;
    unsigned int areaToCol(unsigned int area) override;

    void clear();
    void draw(Renderer* renderer);

    const std::vector<Vertex>& getVertices() const { return _vertices; }
    const std::vector<std::unique_ptr<Primitive>>& getPrimitives() const { return _primitives; }

private:
    void onDraw(const Mat4& transform, uint32_t flags);
    bool prepare();

    std::vector<Vertex> _vertices;
    std::vector<std::unique_ptr<Primitive>> _primitives;
    std::unique_ptr<Primitive> _currentPrimitive;
    bool _currentDepthMask = true;
    GLProgram* _program = nullptr;
    uint32_t _vbo = 0;
    GLContextGeneration _context; // the context _vbo belongs to
    bool _dirtyBuffer = true;
    RenderState::StateBlock* _stateBlock = nullptr;
    CustomCommand _customCommand;
};

} // namespace ember
