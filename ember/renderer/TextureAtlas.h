#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/renderer/GLContextGeneration.h"

namespace ember {

class Texture2D;

// A texture plus a growable array of quads kept in a GL vertex buffer, drawn with one
// call. Indices are 16-bit, so the capacity never exceeds kMaxQuads. Used again after its
// context has gone, it makes its buffers again from the quads it keeps.
class TextureAtlas : public Ref {
public:
    static constexpr int64_t kMaxQuads = 16384;

    TextureAtlas() = default;
    ~TextureAtlas() override;

    bool initWithTexture(Texture2D* texture, int64_t capacity);

    int64_t getTotalQuads() const { return _totalQuads; }
    int64_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // The caller may write quads directly, so the atlas counts as changed.
    TexturedQuad* getQuads();
    const uint16_t* getIndices() const { return _indices; }
    bool isDirty() const { return _dirty; }

    void updateQuad(const TexturedQuad* quad, int64_t index);
    void insertQuad(const TexturedQuad* quad, int64_t index);
    void removeQuadAtIndex(int64_t index);
    void removeAllQuads();
    void increaseTotalQuadsWith(int64_t amount);
    bool resizeCapacity(int64_t newCapacity);

    void drawQuads();
    void drawNumberOfQuads(int64_t count, int64_t start);

    virtual std::string getDescription() const;

protected:
    void fillIndices();
    void makeBuffers();
    void remakeBuffersIfLost();
    void createBuffersWithVertexArray();
    void uploadBuffers();
    void setupVertexAttribs();

    uint16_t* _indices = nullptr;
    uint32_t _vao = 0;
    uint32_t _buffers[2] = {0, 0};
    GLContextGeneration _context; // the context _vao and _buffers belong to
    bool _dirty = false;
    int64_t _totalQuads = 0;
    int64_t _capacity = 0;
    Texture2D* _texture = nullptr;
    TexturedQuad* _quads = nullptr;
};

} // namespace ember
