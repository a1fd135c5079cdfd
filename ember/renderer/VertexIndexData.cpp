/*
 * Keeps a table from attribute location to vertex buffer and layout, and applies the whole table
 * to GL in use. Each entry holds its own reference, so a buffer that feeds three attributes is
 * retained three times and released as often. use needs a current context and leaves index buffers
 * to the caller.
 */
#include "ember/renderer/VertexIndexData.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <new>

#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/VertexIndexBuffer.h"

namespace ember {

VertexData* VertexData::create() {
    auto* data = new (std::nothrow) VertexData();
    if (data) data->autorelease();
    return data;
}

VertexData::~VertexData() {
    for (auto& entry : _vertexStreams) entry.second._buffer->release();
    _vertexStreams.clear();
}

bool VertexData::setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream) {
    if (!buffer) return false;
    // Retain first: the new buffer may be the one being replaced.
    buffer->retain();
    auto it = _vertexStreams.find(stream._semantic);
    if (it != _vertexStreams.end()) {
        it->second._buffer->release();
        it->second._buffer = buffer;
        it->second._stream = stream;
    } else {
        _vertexStreams[stream._semantic] = BufferAttribute{buffer, stream};
    }
    return true;
}

void VertexData::removeStream(int semantic) {
    auto it = _vertexStreams.find(semantic);
    if (it == _vertexStreams.end()) return;
    it->second._buffer->release();
    _vertexStreams.erase(it);
}

// The pointer leads into the table: a later setStream for the same semantic changes what it shows,
// and removeStream ends its life.
const VertexStreamAttribute* VertexData::getStreamAttribute(int semantic) const {
    auto it = _vertexStreams.find(semantic);
    return it == _vertexStreams.end() ? nullptr : &it->second._stream;
}

VertexBuffer* VertexData::getStreamBuffer(int semantic) const {
    auto it = _vertexStreams.find(semantic);
    return it == _vertexStreams.end() ? nullptr : it->second._buffer;
}

void VertexData::use() {
    uint32_t flags = 0;
    for (const auto& entry : _vertexStreams) {
        // Semantics 0 and 2 give the mask 5; those outside 0 to 31 have no bit.
        if (entry.first >= 0 && entry.first < 32) flags |= 1u << entry.first;
    }
    glStateEnableVertexAttribs(flags);

    uint32_t lastVBO = 0;
    bool first = true;
    for (const auto& entry : _vertexStreams) {
        const VertexStreamAttribute& stream = entry.second._stream;
        const uint32_t vbo = entry.second._buffer->getVBO();
        // Attributes interleaved in one buffer share a single bind. The first flag covers a buffer
        // id of 0, which would otherwise equal the starting lastVBO.
        if (first || vbo != lastVBO) {
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            lastVBO = vbo;
            first = false;
        }
        // With a buffer bound, GL reads the pointer argument as a byte offset into it; the stride
        // is the buffer's whole vertex size.
        glVertexAttribPointer(static_cast<GLuint>(stream._semantic), stream._size, stream._type,
                              stream._normalize ? GL_TRUE : GL_FALSE, entry.second._buffer->getSizePerVertex(),
                              reinterpret_cast<const void*>(static_cast<intptr_t>(stream._offset)));
    }
}

} // namespace ember
