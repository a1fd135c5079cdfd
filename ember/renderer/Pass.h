/*
 * Declares the unit of drawing that a technique holds; callers bind it, issue the draw and unbind
 * it, as MeshCommand does for each pass.
 */
#pragma once

#include "ember/renderer/RenderState.h"

namespace ember {

class GLProgramState;
class Mat4;
class Technique;
class VertexAttribBinding;

// One draw of a technique: a program state, its attribute binding and the render state.
class Pass : public RenderState {
public:
    static Pass* createWithGLProgramState(Technique* technique, GLProgramState* programState);
    ~Pass() override;

    // Returns only the pass's own program state, so it may be null even when bind finds one
    // through the material.
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    void setVertexAttribBinding(VertexAttribBinding* binding);
    VertexAttribBinding* getVertexAttribBinding() const { return _vertexAttribBinding; }

    void bind(const Mat4& modelView);
    void bind(const Mat4& modelView, bool bindAttributes);
    void unbind();

    Pass* clone() const;

protected:
    Pass() = default;
    bool initWithGLProgramState(Technique* technique, GLProgramState* programState);
    void setGLProgramState(GLProgramState* programState);

    GLProgramState* _glProgramState = nullptr;
    // Shared with clones of this pass.
    VertexAttribBinding* _vertexAttribBinding = nullptr;

    friend class Technique;
};

} // namespace ember
