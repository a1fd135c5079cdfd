/*
 * Keeps an array of textured quads and their indices in main memory, mirrors both in two GL
 * buffers, and draws any run of the quads as indexed triangles with a single call. Edits change
 * only the memory copy and raise the dirty flag; the next draw then uploads the quads and lowers
 * it. Indices depend on the capacity alone, so they are uploaded when the buffers are made or
 * resized, not while drawing. The GL names belong to one context, and drawing or resizing under
 * another one first makes new buffers from the memory copy. A successful initWithTexture has to
 * come before the other calls.
 */
#include "ember/renderer/TextureAtlas.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ember/platform/Configuration.h"
#include "ember/core/Log.h"
#include "ember/platform/GLExtensions.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/internal/VertexArrays.h"

namespace ember {

namespace {

constexpr size_t kQuadBytes = sizeof(TexturedQuad);
// A quad is two triangles, so it takes six 16-bit indices, 12 bytes.
constexpr size_t kIndexBytes = 6 * sizeof(uint16_t);

// Both checks must pass before drawNumberOfQuads maps the vertex buffer; otherwise it copies with
// glBufferSubData.
bool useMapBuffer() { return Configuration::getInstance()->supportsMapBuffer() && GLExtensions::hasMapBuffer(); }

// Past this count 16-bit indices would wrap onto the first quads' vertices.
bool capacityFits(int64_t capacity) {
    // At 16384 quads of four vertices there are 65536 vertices, and the last index, 65535, is the
    // largest a uint16_t holds.
    if (capacity <= TextureAtlas::kMaxQuads) return true;
    log("TextureAtlas: capacity %lld exceeds the %lld quads 16-bit indices can address",
        static_cast<long long>(capacity), static_cast<long long>(TextureAtlas::kMaxQuads));
    return false;
}

} // namespace

TextureAtlas::~TextureAtlas() {
    std::free(_quads);
    std::free(_indices);
    // GL names mean something only in the context that made them. Under another context the same
    // numbers could name unrelated objects, so nothing is deleted then.
    if (_context.isCurrent()) {
        if (_buffers[0] || _buffers[1]) glDeleteBuffers(2, _buffers);
        if (useVertexArrays()) {
            if (_vao) GLExtensions::deleteVertexArrays(1, &_vao);
            glStateBindVAO(0);
        }
    }
    safeRelease(_texture);
}

// A negative or too large capacity is refused before any member changes. Zero is accepted and
// gives an atlas that can be grown later with resizeCapacity.
bool TextureAtlas::initWithTexture(Texture2D* texture, int64_t capacity) {
    if (capacity < 0 || !capacityFits(capacity)) return false;
    _capacity = capacity;
    _totalQuads = 0;
    assignRetained(_texture, texture);

    _quads = static_cast<TexturedQuad*>(std::calloc(static_cast<size_t>(capacity), kQuadBytes));
    _indices = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(capacity), kIndexBytes));
    // calloc may return null for a zero size, so null counts as a failure only when quads were
    // asked for. Clearing both pointers keeps the destructor from freeing them again.
    if (capacity > 0 && (!_quads || !_indices)) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        safeRelease(_texture);
        return false;
    }

    // The indices must be filled first, because makeBuffers copies them into GL and no draw
    // uploads them again.
    fillIndices();
    makeBuffers();
    return true;
}

void TextureAtlas::setTexture(Texture2D* texture) { assignRetained(_texture, texture); }

// The flag is raised at the time of this call. Quads written through a pointer kept across a draw
// are not uploaded until something raises it again, and resizeCapacity can move the array and
// leave the pointer stale.
TexturedQuad* TextureAtlas::getQuads() {
    _dirty = true;
    return _quads;
}

// Quad i owns vertices 4i to 4i+3. Quad 2 has base 8 and fills slots 12 to 17 with 8, 9, 10 and
// 11, 10, 9: two triangles that share the edge between vertices 9 and 10.
void TextureAtlas::fillIndices() {
    for (int64_t i = 0; i < _capacity; ++i) {
        const auto base = static_cast<uint16_t>(i * 4);
        uint16_t* slot = _indices + i * 6;
        slot[0] = base;
        slot[1] = static_cast<uint16_t>(base + 1);
        slot[2] = static_cast<uint16_t>(base + 2);
        slot[3] = static_cast<uint16_t>(base + 3);
        slot[4] = static_cast<uint16_t>(base + 2);
        slot[5] = static_cast<uint16_t>(base + 1);
    }
}

// The offsets must match TexturedVertex: three position floats at byte 0, four colour bytes at 12,
// scaled to 0..1, and two texture floats at 16. GL ties them to the buffer bound to
// GL_ARRAY_BUFFER at this moment, so _buffers[0] has to be bound first.
void TextureAtlas::setupVertexAttribs() {
    const auto stride = static_cast<GLsizei>(sizeof(TexturedVertex));
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
}

void TextureAtlas::makeBuffers() {
    if (useVertexArrays()) {
        createBuffersWithVertexArray();
    } else {
        glGenBuffers(2, _buffers);
        uploadBuffers();
    }
    _context.markCurrent();
    _dirty = true;
}

void TextureAtlas::remakeBuffersIfLost() {
    if (_context.isCurrent()) return;
    // The quads and indices are kept here, so the buffers are made again from them.
    _vao = 0;
    // The old names are forgotten, not deleted, since they died with their context. A zero _vao
    // also keeps drawNumberOfQuads off the vertex array path unless makeBuffers sets a new one.
    _buffers[0] = _buffers[1] = 0;
    makeBuffers();
}

void TextureAtlas::createBuffersWithVertexArray() {
    GLExtensions::genVertexArrays(1, &_vao);
    glStateBindVAO(_vao);
    glGenBuffers(2, _buffers);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    setupVertexAttribs();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytes * _capacity), _indices, GL_STATIC_DRAW);
    // The vertex array records the index buffer binding, so it must be unbound before that buffer
    // is. In the other order it would record no index buffer, and draws through it would have no
    // indices to read.
    glStateBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::uploadBuffers() {
    // With no vertex array bound, the index buffer bindings below cannot alter one that is in use.
    glStateBindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytes * _capacity), _indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The index must be below the capacity; it is not checked. Writing past the end raises the count:
// with 3 quads, index 5 makes it 6, and quads 3 and 4 are drawn with whatever they hold.
void TextureAtlas::updateQuad(const TexturedQuad* quad, int64_t index) {
    _quads[index] = *quad;
    if (_totalQuads < index + 1) _totalQuads = index + 1;
    _dirty = true;
}

// Needs one free slot and an index no greater than the count. With 5 quads and index 2, quads 2 to
// 4 move to 3 to 5; an index equal to the count appends.
void TextureAtlas::insertQuad(const TexturedQuad* quad, int64_t index) {
    const int64_t oldTotal = _totalQuads;
    ++_totalQuads;
    if (index < oldTotal)
        std::memmove(_quads + index + 1, _quads + index, static_cast<size_t>(oldTotal - index) * kQuadBytes);
    _quads[index] = *quad;
    _dirty = true;
}

// Closes the gap so the draw order of the rest is kept: with 5 quads and index 1, quads 2 to 4
// move to 1 to 3. The index must be below the count.
void TextureAtlas::removeQuadAtIndex(int64_t index) {
    const int64_t after = _totalQuads - index - 1;
    if (after > 0) std::memmove(_quads + index, _quads + index + 1, static_cast<size_t>(after) * kQuadBytes);
    --_totalQuads;
    _dirty = true;
}

void TextureAtlas::removeAllQuads() { _totalQuads = 0; }

// Changes only the count. The added quads must already be in the array, for instance written
// through getQuads, which also raises the dirty flag.
void TextureAtlas::increaseTotalQuadsWith(int64_t amount) { _totalQuads += amount; }

// Shrinking drops the quads past the new end, so 10 quads resized to 8 leave 8. A refused capacity
// changes nothing, but a failed allocation leaves the atlas empty with capacity 0.
bool TextureAtlas::resizeCapacity(int64_t newCapacity) {
    if (newCapacity == _capacity) return true;
    if (newCapacity < 0 || !capacityFits(newCapacity)) return false;
    const int64_t oldCapacity = _capacity;
    _totalQuads = _totalQuads < newCapacity ? _totalQuads : newCapacity;
    _capacity = newCapacity;

    const size_t quadBytes = static_cast<size_t>(newCapacity) * kQuadBytes;
    const size_t indexBytes = static_cast<size_t>(newCapacity) * kIndexBytes;
    TexturedQuad* quads = nullptr;
    uint16_t* indices = nullptr;
    if (!_quads) {
        quads = static_cast<TexturedQuad*>(std::calloc(static_cast<size_t>(newCapacity), kQuadBytes));
    } else {
        quads = static_cast<TexturedQuad*>(std::realloc(_quads, quadBytes));
        if (quads && newCapacity > oldCapacity)
            // Raw storage, as calloc gives it: the new quads start as zero bytes either way.
            std::memset(static_cast<void*>(quads + oldCapacity), 0,
                        static_cast<size_t>(newCapacity - oldCapacity) * kQuadBytes);
    }
    // A failed realloc leaves the old block alive, so its pointer is kept for the cleanup below. A
    // resize to zero bytes may free the block and return null, and then null has to be stored.
    if (quads || quadBytes == 0) _quads = quads;
    if (!_indices) {
        indices = static_cast<uint16_t*>(std::calloc(static_cast<size_t>(newCapacity), kIndexBytes));
    } else {
        indices = static_cast<uint16_t*>(std::realloc(_indices, indexBytes));
        if (indices && newCapacity > oldCapacity)
            std::memset(indices + oldCapacity * 6, 0, static_cast<size_t>(newCapacity - oldCapacity) * kIndexBytes);
    }
    if (indices || indexBytes == 0) _indices = indices;

    if ((!quads || !indices) && newCapacity > 0) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        _totalQuads = 0;
        _capacity = 0;
        return false;
    }

    fillIndices();
    // uploadBuffers needs names valid in this context, so lost buffers are replaced first.
    // Otherwise the names stay the same, and the attribute pointers recorded in a vertex array
    // still hold.
    remakeBuffersIfLost();
    uploadBuffers();
    _dirty = true;
    return true;
}

void TextureAtlas::drawQuads() { drawNumberOfQuads(_totalQuads, 0); }

// Both arguments count quads. A count of 3 from start 2 draws 18 indices beginning at byte 24 of
// the index buffer.
void TextureAtlas::drawNumberOfQuads(int64_t count, int64_t start) {
    if (count <= 0) return;
    remakeBuffersIfLost();
    glStateBindTextureObject(_texture);
    const auto indexCount = static_cast<GLsizei>(count * 6);
    const auto* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(start * kIndexBytes));

    if (_vao && useMapBuffer()) {
        if (_dirty) {
            glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
            // Passing null gives the buffer fresh storage, so the driver need not wait for earlier
            // draws that still read the old contents.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), nullptr, GL_DYNAMIC_DRAW);
            void* mapped = GLExtensions::mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
            if (mapped) {
                std::memcpy(mapped, _quads, static_cast<size_t>(_totalQuads) * kQuadBytes);
                GLExtensions::unmapBuffer(GL_ARRAY_BUFFER);
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            _dirty = false;
        }
        glStateBindVAO(_vao);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, offset);
        glStateBindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
        if (_dirty) {
            // Every quad in use is uploaded, not just the run being drawn, so the flag can be
            // lowered even after a partial draw.
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_totalQuads * kQuadBytes), _quads);
            _dirty = false;
        }
        glStateEnableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        setupVertexAttribs();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, offset);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    if (Renderer* renderer = Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(count * 6);
    }
}

std::string TextureAtlas::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
    return text;
}

} // namespace ember
