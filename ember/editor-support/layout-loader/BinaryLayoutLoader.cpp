/*
 * Turns a legacy binary layout file into one private body buffer in which the node records are
 * read in place. readBinaryBuffer decodes the header, checks its sizes against the input, copies
 * or inflates the body and then walks the whole node tree; a failure on the way returns the loader
 * to its empty state. Lookups made afterwards go through bodyRange, which yields a pointer only
 * when the wanted bytes lie inside the body. Nodes and texts handed out point into that buffer, so
 * they are valid only as long as the loader lives.
 */
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "ember/core/ByteOrder.h"
#include "ember/core/Data.h"
#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

namespace studio {

namespace {

// Object type records start at body offset 0. The name's string offset is at byte 4 and the offset
// of the type's attributes at byte 8.
constexpr size_t kObjectTypeSize = 12;
// An attribute record has its code letter at byte 0 and its name's string offset at byte 4.
constexpr size_t kAttributeSize = 8;
// Deflate cannot expand more than about 1032:1; a larger claim is a damaged header.
constexpr uint64_t kMaxInflateRatio = 1032;
// Readers walk the tree recursively: refuse trees deeper than any editor writes.
constexpr unsigned kMaxDepth = 1024;

} // namespace

BinaryLayoutLoader::BinaryLayoutLoader() : _root(nullptr), _body(nullptr), _bodySize(0) {}

BinaryLayoutLoader::~BinaryLayoutLoader() { reset(); }

// Clearing _body matters beyond freeing it: readBinaryBuffer takes a set _body as a finished load,
// so a failed read has to end here for a later one to be tried.
void BinaryLayoutLoader::reset() {
    std::free(_body);
    _body = nullptr;
    _bodySize = 0;
    _root = nullptr;
    _header = BinaryLayoutHeader();
}

bool BinaryLayoutLoader::readBinaryBuffer(const ember::Data& data) {
    // Null data is passed on with size 0, which the header length check turns into a logged
    // failure.
    return readBinaryBuffer(reinterpret_cast<const char*>(data.getBytes()), data.isNull() ? 0 : size_t(data.getSize()));
}

bool BinaryLayoutLoader::readBinaryBuffer(const char* buffer, size_t size) {
    if (_body) return true;
    if (!buffer || size < BinaryLayoutHeader::Size) {
        ember::log("BinaryLayoutLoader: buffer of %zu bytes is shorter than the %zu-byte header", size,
                   BinaryLayoutHeader::Size);
        return false;
    }
    // Fields are assembled from single bytes, so the buffer needs no alignment. Bytes 0 to 63 and
    // 72 to 75 are not read.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    _header.bodyLength = ember::readLe32(bytes + 64);
    _header.compressedLength = ember::readLe32(bytes + 68);
    _header.attributeArea = ember::readLe32(bytes + 76);
    _header.nodePool = ember::readLe32(bytes + 80);
    _header.stringPool = ember::readLe32(bytes + 84);

    // The subtraction cannot wrap because the size was checked above. The lengths are widened to
    // 64 bits so that the ratio product below cannot overflow.
    const uint64_t available = size - BinaryLayoutHeader::Size;
    const uint64_t bodyLength = _header.bodyLength;
    const uint64_t compressed = _header.compressedLength;
    if (bodyLength < BinaryLayoutNode::RecordSize) {
        ember::log("BinaryLayoutLoader: body of %u bytes cannot hold a root node", _header.bodyLength);
        reset();
        return false;
    }
    if ((compressed == 0 && bodyLength > available) || compressed > available) {
        ember::log("BinaryLayoutLoader: truncated file: body needs %llu bytes, %llu present",
                   (unsigned long long)(compressed ? compressed : bodyLength), (unsigned long long)available);
        reset();
        return false;
    }
    // Tested before the allocation, so a damaged length cannot request a huge block. With 100
    // compressed bytes the limit is 100 * 1032 + 1024 = 104224 bytes.
    if (compressed != 0 && bodyLength > compressed * kMaxInflateRatio + 1024) {
        ember::log("BinaryLayoutLoader: %u compressed bytes cannot inflate to %u", _header.compressedLength,
                   _header.bodyLength);
        reset();
        return false;
    }

    _body = static_cast<unsigned char*>(std::malloc(size_t(bodyLength)));
    if (!_body) {
        ember::log("BinaryLayoutLoader: cannot allocate a body of %u bytes", _header.bodyLength);
        reset();
        return false;
    }
    // Has to be set before the tree is looked at, since bodyRange measures every request against
    // it.
    _bodySize = size_t(bodyLength);
    const unsigned char* source = bytes + BinaryLayoutHeader::Size;
    if (compressed == 0) {
        std::memcpy(_body, source, _bodySize);
    } else {
        uLongf inflated = uLongf(bodyLength);
        int rc = uncompress(_body, &inflated, source, uLong(compressed));
        // zlib also reports Z_OK when the stream ends early with fewer bytes. Such a body is
        // refused, because its tail would be uninitialised memory.
        if (rc != Z_OK || inflated != bodyLength) {
            ember::log("BinaryLayoutLoader: body does not inflate to %u bytes (zlib %d, %lu bytes)", _header.bodyLength,
                       rc, (unsigned long)inflated);
            reset();
            return false;
        }
    }

    // The root is the first record of the node pool. checkTree starts from _root, so it must be
    // assigned first.
    _root = nodesAt(0, 1);
    if (!_root || !checkTree()) {
        ember::log("BinaryLayoutLoader: malformed node tree");
        reset();
        return false;
    }
    return true;
}

// Compares the length with the space left instead of adding it to the offset, so large values
// cannot wrap. In a body of 100 bytes, offset 96 with length 8 fails because only 4 bytes remain.
const unsigned char* BinaryLayoutLoader::bodyRange(uint64_t offset, uint64_t length) const {
    if (!_body || offset > _bodySize || length > _bodySize - offset) return nullptr;
    return _body + offset;
}

// Walks the tree with its own stack, so a deep file cannot exhaust the call stack during the
// check. A record is identified by its start byte in the body, hence one flag per body byte.
bool BinaryLayoutLoader::checkTree() const {
    // Every record reached must be new: a loop or shared records would make the
    // readers' recursive walks run forever (or blow up), so such a file is refused.
    std::vector<bool> seen(_bodySize, false);
    struct Item {
        const BinaryLayoutNode* node;
        unsigned depth;
    };
    std::vector<Item> stack{{_root, 0}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        size_t at = size_t(reinterpret_cast<const unsigned char*>(item.node) - _body);
        if (seen[at]) {
            ember::log("BinaryLayoutLoader: node record at %zu is reached twice", at);
            return false;
        }
        seen[at] = true;
        // Value nodes and empty containers are leaves; in a value node the children offset is a
        // name, not a position in the node pool.
        if (!item.node->hasChildList() || item.node->childCountByte() == 0) continue;
        // The root has depth 0. A node at depth 1024 is accepted as a leaf but not with children.
        if (item.depth >= kMaxDepth) {
            ember::log("BinaryLayoutLoader: node tree deeper than %u", kMaxDepth);
            return false;
        }
        unsigned count = item.node->childCountByte();
        // The full run of count records is checked here, so each children + i pushed below is
        // readable.
        BinaryLayoutNode* children = nodesAt(item.node->childrenOffset(), count);
        if (!children) return false;
        for (unsigned i = 0; i < count; ++i) stack.push_back({children + i, item.depth + 1});
    }
    return true;
}

// Demands a terminating zero inside the body, so callers can use the result as a C string. The
// one-byte range check comes first and keeps the length given to memchr from wrapping. The result
// is writable because BinaryLayoutNode::getValue may blank it.
char* BinaryLayoutLoader::stringAt(uint32_t offset) const {
    uint64_t at = uint64_t(_header.stringPool) + offset;
    const unsigned char* start = bodyRange(at, 1);
    if (start && std::memchr(start, 0, _bodySize - size_t(at))) return reinterpret_cast<char*>(_body + at);
    ember::log("BinaryLayoutLoader: string at pool offset %u lies outside the body", offset);
    return nullptr;
}

// A count of 0 gives nullptr without a log entry, as it is no error.
BinaryLayoutNode* BinaryLayoutLoader::nodesAt(uint32_t offset, unsigned count) const {
    uint64_t at = uint64_t(_header.nodePool) + offset;
    const unsigned char* start = bodyRange(at, uint64_t(count) * BinaryLayoutNode::RecordSize);
    if (!start || count == 0) {
        if (count)
            ember::log("BinaryLayoutLoader: %u node records at pool offset %u lie outside the body", count, offset);
        return nullptr;
    }
    return reinterpret_cast<BinaryLayoutNode*>(_body + at);
}

// Type 3, for example, has its record at byte 36 and its name's pool offset at byte 40.
const char* BinaryLayoutLoader::objectTypeName(int objectType) const {
    const unsigned char* record =
        objectType < 0 ? nullptr : bodyRange(uint64_t(objectType) * kObjectTypeSize, kObjectTypeSize);
    if (!record) {
        ember::log("BinaryLayoutLoader: object type %d lies outside the body", objectType);
        return nullptr;
    }
    return stringAt(ember::readLe32(record + 4));
}

// Goes from the type record to the attribute record. For type 2 and attribute 3 it reads the
// type's attribute offset at body byte 32, then takes the record at attributeArea plus that offset
// plus 24.
const unsigned char* BinaryLayoutLoader::attributeRecord(int objectType, int attribute) const {
    const unsigned char* type =
        objectType < 0 ? nullptr : bodyRange(uint64_t(objectType) * kObjectTypeSize, kObjectTypeSize);
    const unsigned char* record = nullptr;
    if (type && attribute >= 0)
        record = bodyRange(uint64_t(_header.attributeArea) + ember::readLe32(type + 8) + uint64_t(attribute) * kAttributeSize,
                           kAttributeSize);
    if (!record)
        ember::log("BinaryLayoutLoader: attribute %d of object type %d lies outside the body", attribute, objectType);
    return record;
}

char BinaryLayoutLoader::attributeCode(int objectType, int attribute) const {
    const unsigned char* record = attributeRecord(objectType, attribute);
    return record ? char(record[0]) : 0;
}

const char* BinaryLayoutLoader::attributeName(int objectType, int attribute) const {
    const unsigned char* record = attributeRecord(objectType, attribute);
    return record ? stringAt(ember::readLe32(record + 4)) : nullptr;
}

} // namespace studio
