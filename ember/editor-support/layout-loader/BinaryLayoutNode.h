#pragma once

#include "rapidjson/rapidjson.h"

namespace studio {

class BinaryLayoutLoader;

// One 16-byte node record of a legacy binary layout, read in place in its loader's
// body. Records may sit at any byte offset, so the fields are decoded from bytes.
class BinaryLayoutNode {
public:
    static constexpr unsigned RecordSize = 16;

    rapidjson::Type getType(BinaryLayoutLoader* loader) const;
    // A string "null" is blanked in the body on first read so it keeps reading as "".
    const char* getValue(BinaryLayoutLoader* loader);
    const char* getName(BinaryLayoutLoader* loader) const;
    // 0 for value nodes, whose count byte holds their value type.
    int getChildCount(BinaryLayoutLoader* loader) const;
    // The first child; the others follow it. nullptr without children.
    BinaryLayoutNode* getChildren(BinaryLayoutLoader* loader) const;

    int objectType() const;
    int attribute() const;
    unsigned childCountByte() const { return _record[4]; }
    unsigned valueOffset() const;
    unsigned childrenOffset() const;
    // True when the count byte and children offset describe children.
    bool hasChildList() const { return !(objectType() < 0 && attribute() >= 0); }

private:
    BinaryLayoutNode() = delete;
    unsigned char _record[RecordSize];
};

static_assert(sizeof(BinaryLayoutNode) == BinaryLayoutNode::RecordSize, "node records are read in place");

} // namespace studio
