/*
 * Interprets the 16-byte node records, whose meaning depends on the signs of the object type and
 * the attribute. Together these two tell objects, arrays and two sorts of values apart, and decide
 * whether the remaining fields give children, a text or a name. The loader passed in resolves the
 * offsets and must be the one whose body holds the record.
 */
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

#include <cstring>

#include "ember/core/ByteOrder.h"
#include "ember/core/Log.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"

namespace studio {

namespace {

// The cast to int16_t restores the sign: bytes FF FF give -1, which the methods below treat as
// absent.
int readS16(const unsigned char* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// "O" and "P" (and value types 1 and 2) carry a boolean whose text decides.
rapidjson::Type booleanOf(const char* text) {
    // Only the text "0" is false; an empty or unreachable text counts as true.
    return text && std::strcmp(text, "0") == 0 ? rapidjson::kFalseType : rapidjson::kTrueType;
}

} // namespace

int BinaryLayoutNode::objectType() const { return readS16(_record); }

int BinaryLayoutNode::attribute() const { return readS16(_record + 2); }

unsigned BinaryLayoutNode::valueOffset() const { return ember::readLe32(_record + 8); }

unsigned BinaryLayoutNode::childrenOffset() const { return ember::readLe32(_record + 12); }

rapidjson::Type BinaryLayoutNode::getType(BinaryLayoutLoader* loader) const {
    const int type = objectType();
    const int attr = attribute();
    int kind;
    if (type >= 0 && attr < 0) return rapidjson::kObjectType;
    if (type < 0 && attr < 0) return rapidjson::kArrayType;
    // The code letters follow the order of rapidjson::Type from 'N' on: 'S' - 'N' is 5,
    // kStringType, and 'T' gives 6, kNumberType.
    if (type >= 0) {
        char code = loader->attributeCode(type, attr);
        if (code == 0) return rapidjson::kNullType;
        if (code == 'O' || code == 'P') return booleanOf(loader->stringAt(valueOffset()));
        kind = code - 'N';
    } else {
        // Without an object type there is no attribute record to ask, so the count byte itself
        // holds the type.
        kind = int(childCountByte());
        if (kind == rapidjson::kFalseType || kind == rapidjson::kTrueType)
            return booleanOf(loader->stringAt(valueOffset()));
    }
    if (kind < rapidjson::kNullType || kind > rapidjson::kNumberType) {
        ember::log("BinaryLayoutNode: unknown value type %d", kind);
        return rapidjson::kNullType;
    }
    return rapidjson::Type(kind);
}

const char* BinaryLayoutNode::getValue(BinaryLayoutLoader* loader) {
    char* text = loader->stringAt(valueOffset());
    if (!text) return "";
    // The type test keeps the text "null" intact for values that are not strings.
    if (std::strcmp(text, "null") == 0 && getType(loader) == rapidjson::kStringType) text[0] = '\0';
    return text;
}

// Never returns null. An object without a name of its own takes its type's name, and a value
// without a type has its name at the children offset, because the value offset is taken by its
// text.
const char* BinaryLayoutNode::getName(BinaryLayoutLoader* loader) const {
    const int type = objectType();
    const int attr = attribute();
    const char* name;
    if (type >= 0 && attr >= 0) {
        name = loader->attributeName(type, attr);
    } else if (type >= 0) {
        name = loader->stringAt(valueOffset());
        if (!name || !*name) name = loader->objectTypeName(type);
    } else if (attr >= 0) {
        name = loader->stringAt(childrenOffset());
    } else {
        name = loader->stringAt(valueOffset());
    }
    return name ? name : "";
}

int BinaryLayoutNode::getChildCount(BinaryLayoutLoader* loader) const {
    return hasChildList() ? int(childCountByte()) : 0;
}

BinaryLayoutNode* BinaryLayoutNode::getChildren(BinaryLayoutLoader* loader) const {
    if (getChildCount(loader) == 0) return nullptr;
    return loader->nodesAt(childrenOffset(), childCountByte());
}

} // namespace studio
