/*
 * Matches the vertex attributes a program reads with their places in a mesh part's vertex buffer
 * and makes that layout current for drawing. create shares one object per pair, found through a
 * process-wide list of plain pointers. init gathers the program's attributes, gives them offsets
 * from the mesh layout and, where vertex array objects are usable, records the result in one. bind
 * then binds that object or sets buffers and pointers by hand, and unbind follows the same choice.
 * Setting up, binding and unbinding need a current GL context.
 */
#include "ember/renderer/VertexAttribBinding.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "ember/platform/Configuration.h"
#include "ember/core/Log.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/MeshVertexData.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/VertexIndexBuffer.h"

namespace ember {

const char* const VertexAttribBinding::AttributeName[11] = {
    "a_position", "a_color",       "a_texCoord",   "a_texCoord1", "a_texCoord2", "a_texCoord3",
    "a_normal",   "a_blendWeight", "a_blendIndex", "a_tangent",   "a_binormal",
};

namespace {

// Never owns its entries: a binding removes itself when destroyed.
std::vector<VertexAttribBinding*>& liveBindings() {
    static std::vector<VertexAttribBinding*> bindings;
    return bindings;
}

// Asked from GL once and kept for later bindings; 0 means not known yet.
GLint s_maxVertexAttribs = 0;

bool useVAO() { return Configuration::getInstance()->supportsVertexArrayObject() && GLExtensions::hasVertexArrays(); }

} // namespace

size_t VertexAttribBinding::getLiveBindingCount() { return liveBindings().size(); }

VertexAttribBinding* VertexAttribBinding::create(MeshIndexData* meshIndexData, GLProgramState* glProgramState) {
    if (!meshIndexData || !glProgramState) return nullptr;
    // A hit is returned without an extra reference, so a caller that keeps the binding has to
    // retain it.
    for (VertexAttribBinding* binding : liveBindings()) {
        if (binding->_meshIndexData == meshIndexData && binding->_glProgramState == glProgramState) return binding;
    }
    auto* binding = new (std::nothrow) VertexAttribBinding();
    if (!binding) return nullptr;
    if (!binding->init(meshIndexData, glProgramState)) {
        delete binding;
        return nullptr;
    }
    binding->autorelease();
    // Listed only after init has succeeded, so create cannot hand out a half-built binding.
    liveBindings().push_back(binding);
    return binding;
}

VertexAttribBinding::~VertexAttribBinding() {
    auto& bindings = liveBindings();
    // Without this, create would go on comparing against a destroyed object.
    bindings.erase(std::remove(bindings.begin(), bindings.end(), this), bindings.end());
    if (_meshIndexData) _meshIndexData->release();
    if (_glProgramState) _glProgramState->release();
    // An id means something only in the context that made it; in a later one the same number may
    // name another object.
    if (_handle && _context.isCurrent()) {
        glStateBindVAO(0);
        if (GLExtensions::deleteVertexArrays) GLExtensions::deleteVertexArrays(1, &_handle);
    }
    _handle = 0;
}

bool VertexAttribBinding::init(MeshIndexData* meshIndexData, GLProgramState* glProgramState) {
    if (!meshIndexData || !glProgramState || !glProgramState->getGLProgram()) return false;
    MeshVertexData* vertexData = meshIndexData->getMeshVertexData();
    // Without its vertex data a part has nothing to bind.
    if (!vertexData || !vertexData->getVertexBuffer() || !meshIndexData->getIndexBuffer()) {
        log("VertexAttribBinding: mesh part has no vertex or index buffer");
        return false;
    }
    if (s_maxVertexAttribs == 0) {
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &s_maxVertexAttribs);
        if (s_maxVertexAttribs <= 0) {
            s_maxVertexAttribs = 0;
            log("VertexAttribBinding: GL reports no vertex attributes");
            return false;
        }
    }

    // Retained only after the last failure return, so the destructor of a refused binding finds
    // null pointers and releases nothing.
    meshIndexData->retain();
    glProgramState->retain();
    _meshIndexData = meshIndexData;
    _glProgramState = glProgramState;

    // The order matters: parseAttributes fills only entries that collectProgramAttributes has
    // made, and the vertex array is recorded from the pointers and flags both leave behind.
    collectProgramAttributes();
    parseAttributes();
    if (useVAO()) makeVertexArray(vertexData);
    return true;
}

// Used by init and again by bind after a context change. The attribute table and flags live in
// ordinary memory, so they can be recorded again without another look at the program.
void VertexAttribBinding::makeVertexArray(MeshVertexData* vertexData) {
    GLExtensions::genVertexArrays(1, &_handle);
    _context.markCurrent();
    glStateBindVAO(_handle);
    glBindBuffer(GL_ARRAY_BUFFER, vertexData->getVertexBuffer()->getVBO());
    // The enabled arrays belong to the vertex array object, not to the cached global state.
    for (int i = 0; i < 32 && i < s_maxVertexAttribs; ++i) {
        if (_vertexAttribsFlags & (1u << i)) glEnableVertexAttribArray(static_cast<GLuint>(i));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _meshIndexData->getIndexBuffer()->getVBO());
    for (auto& attribute : _attributes) attribute.second.apply();
    // The vertex array object goes first: the index buffer binding is part of its state, so
    // clearing that binding while it is bound would record it without indices.
    glStateBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void VertexAttribBinding::collectProgramAttributes() {
    _attributes.clear();
    _vertexAttribsFlags = 0;
    GLProgram* program = _glProgramState->getGLProgram();
    for (const auto& entry : program->getVertexAttribs()) {
        _attributes[entry.first] = VertexAttribValue(program->findVertexAttrib(entry.first));
    }
}

void VertexAttribBinding::parseAttributes() {
    MeshVertexData* vertexData = _meshIndexData->getMeshVertexData();
    const int32_t stride = vertexData->getSizePerVertex();
    intptr_t offset = 0;
    for (const MeshVertexAttribute& attrib : vertexData->getMeshVertexAttribs()) {
        // A semantic outside the name table gets no pointer, but its bytes still count below. With
        // sizes 12, 4 and 8 and the middle one skipped, the third attribute still starts at 16.
        if (attrib.attribute >= 0 && attrib.attribute < 11) {
            setVertexAttribPointer(AttributeName[attrib.attribute], attrib.componentCount, attrib.glType, false, stride,
                                   reinterpret_cast<void*>(offset));
        }
        offset += attrib.byteSize;
    }
}

void VertexAttribBinding::setVertexAttribPointer(const std::string& name, int32_t size, uint32_t type, bool normalized,
                                                 int32_t stride, void* pointer) {
    auto it = _attributes.find(name);
    // The mesh may carry attributes the program does not read; these are passed over.
    if (it == _attributes.end()) return;
    const GLProgram::AttributeInfo* info = it->second.getVertexAttrib();
    it->second.setPointer(size, type, normalized, stride, pointer);
    // One bit per attribute location, so location 2 adds 4; locations from 32 on do not fit the
    // mask.
    if (info && info->index < 32) _vertexAttribsFlags |= 1u << info->index;
}

// The pointer leads into the binding's own table and lasts no longer than the binding. A name the
// program does not use gives null.
VertexAttribValue* VertexAttribBinding::getVertexAttribValue(const std::string& name) {
    auto it = _attributes.find(name);
    return it == _attributes.end() ? nullptr : &it->second;
}

void VertexAttribBinding::bind() {
    if (_handle && _context.isCurrent()) {
        glStateBindVAO(_handle);
        return;
    }
    // The part does not keep its vertex data alive; once that is gone there is nothing to bind.
    MeshVertexData* vertexData = _meshIndexData->getMeshVertexData();
    if (_handle) {
        // Its array object went with an earlier context: one is made in this one.
        _handle = 0;
        if (!vertexData) return;
        // This asks both buffers for their ids, which also makes them again in the new context,
        // zeroed until their owners write them.
        makeVertexArray(vertexData);
        glStateBindVAO(_handle);
        return;
    }
    if (!vertexData) return;
    glBindBuffer(GL_ARRAY_BUFFER, vertexData->getVertexBuffer()->getVBO());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _meshIndexData->getIndexBuffer()->getVBO());
    // Without a vertex array object the enabled set is global state, so it goes through the state
    // cache.
    glStateEnableVertexAttribs(_vertexAttribsFlags);
    for (auto& attribute : _attributes) attribute.second.apply();
}

void VertexAttribBinding::unbind() {
    if (_handle) {
        // The index buffer binding belongs to the vertex array object, so letting go of the object
        // is enough here.
        glStateBindVAO(0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace ember
