#pragma once

#include <cstdint>

namespace ember {

class Mat4;

// A unit of drawing queued by a node during its visit. The node owns it and
// re-initialises it each frame; the renderer only points at it until render().
class RenderCommand {
public:
    enum class Type : int32_t {
        Generic = 0,
        Custom = 2,
        Batch = 3,
        Group = 4,
        Mesh = 5,
        Primitive = 6,
        Triangles = 7,
    };

    // Visit-flag bit asking a node's commands to be drawn as 3D.
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 1u << 3;

    virtual ~RenderCommand();

    void init(float globalOrder, const Mat4& modelView, uint32_t flags);

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool skip) { _skipBatching = skip; }
    bool is3D() const { return _is3D; }
    void set3D(bool value) { _is3D = value; }
    float getDepth() const { return _depth; }

protected:
    RenderCommand();

    Type _type = Type::Generic;
    float _globalOrder = 0.f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.f;
};

} // namespace ember
