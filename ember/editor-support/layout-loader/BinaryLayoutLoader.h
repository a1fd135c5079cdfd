#pragma once

#include <cstddef>
#include <cstdint>

namespace ember {
class Data;
}

namespace studio {

class BinaryLayoutNode;

// The 88 bytes in front of a legacy binary layout body.
struct BinaryLayoutHeader {
    static constexpr size_t Size = 88;

    uint32_t bodyLength = 0;       // size of the body after inflation
    uint32_t compressedLength = 0; // 0: stored; else zlib stream of this size
    uint32_t attributeArea = 0;    // body offsets of the three areas
    uint32_t nodePool = 0;
    uint32_t stringPool = 0;
};

// Reader of legacy binary layouts: a compact, optionally zlib-compressed tree of
// named values. Files are checked on load (sizes, every node's child range, loops),
// and every string or table lookup is bounded by the body, so a damaged file gives
// false or empty texts, never a read outside the buffer.
class BinaryLayoutLoader {
public:
    BinaryLayoutLoader();
    ~BinaryLayoutLoader();
    BinaryLayoutLoader(const BinaryLayoutLoader&) = delete;
    BinaryLayoutLoader& operator=(const BinaryLayoutLoader&) = delete;

    // Reads once: when a body is present already it keeps it and returns true.
    bool readBinaryBuffer(const char* buffer, size_t size);
    bool readBinaryBuffer(const ember::Data& data);

    const BinaryLayoutHeader* getHeader() const { return _body ? &_header : nullptr; }
    BinaryLayoutNode* getRootNode() const { return _root; }
    // The object-type table (the body's start).
    const unsigned char* getObjectTypes() const { return _body; }
    const unsigned char* getBody() const { return _body; }
    size_t getBodySize() const { return _bodySize; }

    // Bounded lookups used by the nodes; nullptr (logged) when outside the body.
    char* stringAt(uint32_t offset) const;
    BinaryLayoutNode* nodesAt(uint32_t offset, unsigned count) const;
    const char* objectTypeName(int objectType) const;
    // The attribute's code letter (0 when outside the body) and its name.
    char attributeCode(int objectType, int attribute) const;
    const char* attributeName(int objectType, int attribute) const;

private:
    const unsigned char* attributeRecord(int objectType, int attribute) const;
    const unsigned char* bodyRange(uint64_t offset, uint64_t length) const;
    bool checkTree() const;
    void reset();

    BinaryLayoutHeader _header;
    BinaryLayoutNode* _root;
    unsigned char* _body;
    size_t _bodySize;
};

} // namespace studio
