#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/renderer/GLContextGeneration.h"
#include "ember/renderer/GLProgramState.h"

namespace ember {

class MeshIndexData;
class MeshVertexData;

// Connects a mesh part's buffers to a program state's attributes, recorded in a vertex
// array object when the platform has them. Shared per (mesh part, program state) pair.
class VertexAttribBinding : public Ref {
public:
    // The eleven attribute names, indexed by semantic (attribute location).
    static const char* const AttributeName[11];

    // The live binding of the same pair, or a new one. Autoreleased; null on failure.
    static VertexAttribBinding* create(MeshIndexData* meshIndexData, GLProgramState* glProgramState);

    ~VertexAttribBinding() override;

    void bind();
    void unbind();
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    // 0 once the context that made it has gone (bind() makes one again).
    uint32_t getVAO() const { return _context.isCurrent() ? _handle : 0; }
    MeshIndexData* getMeshIndexData() const { return _meshIndexData; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    VertexAttribValue* getVertexAttribValue(const std::string& name);

    // Live bindings, in creation order (for tests and diagnostics).
    static size_t getLiveBindingCount();

private:
    VertexAttribBinding() = default;
    bool init(MeshIndexData* meshIndexData, GLProgramState* glProgramState);
    void makeVertexArray(MeshVertexData* vertexData);
    void collectProgramAttributes();
    void setVertexAttribPointer(const std::string& name, int32_t size, uint32_t type, bool normalized, int32_t stride,
                                void* pointer);
    void parseAttributes();

    uint32_t _handle = 0;
    GLContextGeneration _context; // the context _handle belongs to
    MeshIndexData* _meshIndexData = nullptr;
    GLProgramState* _glProgramState = nullptr;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    uint32_t _vertexAttribsFlags = 0;
};

} // namespace ember
