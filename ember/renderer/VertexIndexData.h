#pragma once

#include <cstdint>
#include <map>

#include "ember/core/Ref.h"

namespace ember {

class VertexBuffer;

// Where one attribute sits inside a vertex of a stream.
struct VertexStreamAttribute {
    VertexStreamAttribute() = default;
    VertexStreamAttribute(int32_t offset_, int32_t semantic_, uint32_t type_, int32_t size_, bool normalize_ = false)
        : _normalize(normalize_), _offset(offset_), _semantic(semantic_), _type(type_), _size(size_) {}

    bool _normalize = false;
    int32_t _offset = 0;
    // The attribute location the stream feeds.
    int32_t _semantic = 0;
    uint32_t _type = 0;
    // Number of components.
    int32_t _size = 0;
};

// Attribute semantics mapped to the vertex-buffer streams that feed them.
class VertexData : public Ref {
public:
    static VertexData* create();

    VertexData() = default;
    ~VertexData() override;

    // Replaces any stream of the same semantic. False for a null buffer.
    bool setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream);
    void removeStream(int semantic);
    const VertexStreamAttribute* getStreamAttribute(int semantic) const;
    VertexBuffer* getStreamBuffer(int semantic) const;
    bool hasStream(int semantic) const { return _vertexStreams.count(semantic) != 0; }
    int getVertexStreamCount() const { return static_cast<int>(_vertexStreams.size()); }

    // Enables exactly the stored semantics and points each at its buffer.
    void use();

private:
    struct BufferAttribute {
        VertexBuffer* _buffer = nullptr;
        VertexStreamAttribute _stream;
    };
    std::map<int, BufferAttribute> _vertexStreams;
};

} // namespace ember
