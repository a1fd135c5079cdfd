/*
 * Declares a variant that holds a number, a flag, text or a container of further variants, so that
 * nested data fits in one type. A caller fills it by construction or assignment, checks getType()
 * and reads it with the as...() methods: scalar and text readers convert, container readers give a
 * reference to the owned object.
 */
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember {

// The container aliases need the name before the class is complete.
class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

extern const ValueVector ValueVectorNull;
extern const ValueMap ValueMapNull;
extern const ValueMapIntKey ValueMapIntKeyNull;

// Tagged variant that owns what it holds: copies are deep, moves hand the heap object over.
class Value {
public:
    static const Value Null;

    // The tag selects the union member. A new type needs a case in copyFrom(), operator== and the
    // readers, and one that owns memory also in reset() and clear(), whose default branches would
    // pass over it silently.
    enum class Type {
        NONE = 0,
        BYTE,
        INTEGER,
        UNSIGNED,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    Value();
    // Explicit, so a number or text never becomes a Value unasked; map["key"] = 5 still works
    // through the assignment operators.
    explicit Value(unsigned char v);
    explicit Value(int v);
    explicit Value(unsigned int v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(bool v);
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(const ValueVector& v);
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    explicit Value(ValueMap&& v);
    explicit Value(const ValueMapIntKey& v);
    explicit Value(ValueMapIntKey&& v);
    Value(const Value& other);
    // Being noexcept lets std::vector move its elements when it grows, instead of copying whole
    // trees.
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(unsigned char v);
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    Value& operator=(float v);
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const char* v);
    Value& operator=(const std::string& v);
    Value& operator=(const ValueVector& v);
    Value& operator=(ValueVector&& v);
    Value& operator=(const ValueMap& v);
    Value& operator=(ValueMap&& v);
    Value& operator=(const ValueMapIntKey& v);
    Value& operator=(ValueMapIntKey&& v);

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // Unchecked: the caller tests getType() first.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    bool isNull() const { return _type == Type::NONE; }
    Type getType() const { return _type; }

    std::string getDescription() const;

    void clear();

private:
    void reset(Type type);
    void copyFrom(const Value& other);
    void swapContainers(Value& other);
    bool holdsValues() const;

    // Text and containers are held by pointer because Value is incomplete here, and so that the
    // union can be copied and zeroed as raw bytes.
    union {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    } _field;
    // Must change together with _field, as clear() decides from it what to delete.
    Type _type;
};

// The value under key, or null when the map has none.
inline const Value* findValue(const ValueMap& map, const char* key) {
    // Unlike operator[], find adds no entry. key must not be null, as a std::string is built from
    // it. The pointer stays valid until the entry is erased, and an entry holding a null Value
    // still gives a pointer.
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace ember
