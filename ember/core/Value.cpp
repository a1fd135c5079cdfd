/*
 * Implements a tagged variant whose text and containers live on the heap, owned through one
 * pointer in a union. Constructors start from the null state and then assign; assignments either
 * prepare the new type with reset() and fill it, or swap in or take over finished contents. The
 * scalar and text readers convert between types and fall back to zero, false or empty text.
 * Assignments that copy make their copy before they release a container, since the source may live
 * inside it. getDescription() walks nested containers recursively and prints them indented.
 */
#include "ember/core/Value.h"

#include "ember/core/Utils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace ember {

const Value Value::Null;
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;

namespace {

using utils::truncateToward0;

// atoi's reading (blanks, sign, digits), saturating where atoi would overflow.
int intOfText(const char* text) {
    // Parsed in a wider type so that the range can be tested afterwards: "3000000000" gives
    // 2147483647, "12abc" gives 12, and text without a leading number gives 0.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

ValueMap* newMap() {
    auto* map = new ValueMap();
    map->max_load_factor(1.0f);
    return map;
}

ValueMapIntKey* newIntKeyMap() {
    auto* map = new ValueMapIntKey();
    map->max_load_factor(1.0f);
    return map;
}

template <typename Number>
std::string formatFixed(Number v, int digits) {
    std::ostringstream out;
    // The classic locale keeps the decimal point a '.' and leaves out digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(digits) << v;
    return out.str();
}

std::string indentTabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }

// Declared first because describeMap() and describeValue() call each other, once per nesting
// level.
void describeValue(const Value& v, int depth, std::string& out);

template <typename Map, typename KeyText>
void describeMap(const Map& map, int depth, std::string& out, KeyText keyText) {
    // A nested map follows its "key: " on the same line, so it moves to a new line first; at depth
    // 0 there is no such prefix.
    if (depth > 0) out += "\n";
    out += indentTabs(depth) + "{\n";
    // Entries come in the hash table's order, which is unspecified: do not compare descriptions of
    // maps as text.
    for (const auto& entry : map) {
        out += indentTabs(depth + 1) + keyText(entry.first) + ": ";
        describeValue(entry.second, depth + 1, out);
    }
    out += indentTabs(depth) + "}\n";
}

void describeValue(const Value& v, int depth, std::string& out) {
    switch (v.getType()) {
        case Value::Type::VECTOR: {
            if (depth > 0) out += "\n";
            out += indentTabs(depth) + "[\n";
            int index = 0;
            for (const auto& element : v.asValueVector()) {
                out += indentTabs(depth + 1) + std::to_string(index++) + ": ";
                describeValue(element, depth + 1, out);
            }
            out += indentTabs(depth) + "]\n";
            break;
        }
        case Value::Type::MAP:
            describeMap(v.asValueMap(), depth, out, [](const std::string& key) { return key; });
            break;
        case Value::Type::INT_KEY_MAP:
            describeMap(v.asIntKeyMap(), depth, out, [](int key) { return std::to_string(key); });
            break;
        default:
            // A null element has empty text, so only its key or index shows on the line.
            out += v.asString() + "\n";
            break;
    }
}

} // namespace

// Zeroing the whole union makes its pointers null on the usual platforms, whichever member is
// read.
Value::Value() : _type(Type::NONE) { std::memset(&_field, 0, sizeof(_field)); }

// These constructors delegate to Value() so that the assignment finds a valid type tag. As the
// object then counts as constructed, its destructor also runs if the assignment throws.
Value::Value(unsigned char v) : Value() { *this = v; }
Value::Value(int v) : Value() { *this = v; }
Value::Value(unsigned int v) : Value() { *this = v; }
Value::Value(float v) : Value() { *this = v; }
Value::Value(double v) : Value() { *this = v; }
Value::Value(bool v) : Value() { *this = v; }
// Without an overload for const char*, a string literal would turn into bool, a conversion the
// language prefers to std::string.
Value::Value(const char* v) : Value() { *this = v; }
Value::Value(const std::string& v) : Value() { *this = v; }
Value::Value(const ValueVector& v) : Value() { *this = v; }
Value::Value(ValueVector&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueMap& v) : Value() { *this = v; }
Value::Value(ValueMap&& v) : Value() { *this = std::move(v); }
Value::Value(const ValueMapIntKey& v) : Value() { *this = v; }
Value::Value(ValueMapIntKey&& v) : Value() { *this = std::move(v); }
Value::Value(const Value& other) : Value() { *this = other; }
Value::Value(Value&& other) noexcept : Value() { *this = std::move(other); }

Value::~Value() { clear(); }

Value& Value::operator=(const Value& other) {
    if (this == &other) return *this;
    // The other side counts too: in v.asValueVector()[0] = v the target is part of the source, and
    // writing it directly would change the source while it is being copied.
    if (holdsValues() || other.holdsValues()) {
        // The source may live inside this value's own container (v = v.asValueMap()["child"]):
        // copy it out before this value's old contents are released.
        Value copied;
        // Should this copy throw, the present value is still untouched.
        copied.copyFrom(other);
        // With equal types only the contents change hands, so the heap container stays the same
        // object and references from asValueVector() and its like still point to it. The old
        // contents go away with copied.
        if (_type == copied._type) {
            swapContainers(copied);
        } else {
            *this = std::move(copied);
        }
        return *this;
    }
    copyFrom(other);
    return *this;
}

// Both values must have the same container type, as the tag of this one alone picks the member
// read from both.
void Value::swapContainers(Value& other) {
    switch (_type) {
        case Type::VECTOR:
            _field.vectorVal->swap(*other._field.vectorVal);
            break;
        case Type::MAP:
            _field.mapVal->swap(*other._field.mapVal);
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal->swap(*other._field.intKeyMapVal);
            break;
        default:
            break;
    }
}

void Value::copyFrom(const Value& other) {
    // Makes the matching heap object exist before it is assigned through. If the type is
    // unchanged, the present object is kept and overwritten.
    reset(other._type);
    switch (other._type) {
        case Type::NONE:
            break;
        case Type::BYTE:
            _field.byteVal = other._field.byteVal;
            break;
        case Type::INTEGER:
            _field.intVal = other._field.intVal;
            break;
        case Type::UNSIGNED:
            _field.unsignedVal = other._field.unsignedVal;
            break;
        case Type::FLOAT:
            _field.floatVal = other._field.floatVal;
            break;
        case Type::DOUBLE:
            _field.doubleVal = other._field.doubleVal;
            break;
        case Type::BOOLEAN:
            _field.boolVal = other._field.boolVal;
            break;
        case Type::STRING:
            *_field.strVal = *other._field.strVal;
            break;
        case Type::VECTOR:
            *_field.vectorVal = *other._field.vectorVal;
            break;
        case Type::MAP:
            // The source's load factor is set before the entries arrive, so the table is filled
            // under the same limit.
            _field.mapVal->max_load_factor(other._field.mapVal->max_load_factor());
            *_field.mapVal = *other._field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal->max_load_factor(other._field.intKeyMapVal->max_load_factor());
            *_field.intKeyMapVal = *other._field.intKeyMapVal;
            break;
    }
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // Detach the source first: it may be an element of the container released below.
    auto field = other._field;
    Type type = other._type;
    // With the source null, releasing a container that holds it cannot delete the object just
    // detached.
    std::memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
    // field now has the sole pointer to the new contents, so the old ones can go.
    clear();
    _field = field;
    _type = type;
    return *this;
}

// Strings are left out although they own heap memory, because no Value can live inside one.
bool Value::holdsValues() const { return _type == Type::VECTOR || _type == Type::MAP || _type == Type::INT_KEY_MAP; }

Value& Value::operator=(unsigned char v) {
    reset(Type::BYTE);
    _field.byteVal = v;
    return *this;
}

Value& Value::operator=(int v) {
    reset(Type::INTEGER);
    _field.intVal = v;
    return *this;
}

Value& Value::operator=(unsigned int v) {
    reset(Type::UNSIGNED);
    _field.unsignedVal = v;
    return *this;
}

Value& Value::operator=(float v) {
    reset(Type::FLOAT);
    _field.floatVal = v;
    return *this;
}

Value& Value::operator=(double v) {
    reset(Type::DOUBLE);
    _field.doubleVal = v;
    return *this;
}

Value& Value::operator=(bool v) {
    reset(Type::BOOLEAN);
    _field.boolVal = v;
    return *this;
}

Value& Value::operator=(const char* v) {
    // The characters may belong to a string inside this container, so they are copied before it is
    // released. Null is stored as empty text, not as a null value.
    if (holdsValues()) return *this = std::string(v ? v : "");
    reset(Type::STRING);
    *_field.strVal = v ? v : "";
    return *this;
}

Value& Value::operator=(const std::string& v) {
    if (holdsValues()) {
        // v may be a string inside this container; the copy outlives reset(), and swap then moves
        // its text in without a second copy.
        std::string copied(v);
        reset(Type::STRING);
        _field.strVal->swap(copied);
        return *this;
    }
    reset(Type::STRING);
    *_field.strVal = v;
    return *this;
}

Value& Value::operator=(const ValueVector& v) {
    // The temporary is complete before the moving overload below releases or overwrites the
    // container that v may belong to.
    if (holdsValues()) return *this = ValueVector(v);
    reset(Type::VECTOR);
    *_field.vectorVal = v;
    return *this;
}

Value& Value::operator=(ValueVector&& v) {
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(v);
    return *this;
}

Value& Value::operator=(const ValueMap& v) {
    // The same order as for vectors, with the load factor carried over to the copy by hand.
    if (holdsValues()) {
        ValueMap copied;
        copied.max_load_factor(v.max_load_factor());
        copied = v;
        return *this = std::move(copied);
    }
    reset(Type::MAP);
    _field.mapVal->max_load_factor(v.max_load_factor());
    *_field.mapVal = v;
    return *this;
}

Value& Value::operator=(ValueMap&& v) {
    reset(Type::MAP);
    *_field.mapVal = std::move(v);
    return *this;
}

Value& Value::operator=(const ValueMapIntKey& v) {
    // v may be nested in this value, so it is copied in full before reset() can release it.
    if (holdsValues()) {
        ValueMapIntKey copied;
        copied.max_load_factor(v.max_load_factor());
        copied = v;
        return *this = std::move(copied);
    }
    reset(Type::INT_KEY_MAP);
    _field.intKeyMapVal->max_load_factor(v.max_load_factor());
    *_field.intKeyMapVal = v;
    return *this;
}

Value& Value::operator=(ValueMapIntKey&& v) {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(v);
    return *this;
}

bool Value::operator==(const Value& other) const {
    // Besides saving work, this makes a value equal to itself even when it holds NaN.
    if (this == &other) return true;
    // No conversion takes place: integer 1 and float 1.0 are different values.
    if (_type != other._type) return false;
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::BYTE:
            return _field.byteVal == other._field.byteVal;
        case Type::INTEGER:
            return _field.intVal == other._field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal == other._field.unsignedVal;
        case Type::FLOAT:
            return _field.floatVal == other._field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal == other._field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal == other._field.boolVal;
        case Type::STRING:
            return *_field.strVal == *other._field.strVal;
        case Type::VECTOR:
            // Containers compare element by element through this operator, to full depth; for the
            // maps the order of entries does not matter.
            return *_field.vectorVal == *other._field.vectorVal;
        case Type::MAP:
            return *_field.mapVal == *other._field.mapVal;
        case Type::INT_KEY_MAP:
            return *_field.intKeyMapVal == *other._field.intKeyMapVal;
    }
    return false;
}

// Wide numbers keep their low 8 bits: 300 gives 44. Floats are first cut to an int, so 300.7 also
// gives 44 and -1.0 gives 255.
unsigned char Value::asByte() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return static_cast<unsigned char>(_field.intVal);
        case Type::UNSIGNED:
            return static_cast<unsigned char>(_field.unsignedVal);
        case Type::FLOAT:
            return static_cast<unsigned char>(truncateToward0<int>(_field.floatVal));
        case Type::DOUBLE:
            return static_cast<unsigned char>(truncateToward0<int>(_field.doubleVal));
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            return static_cast<unsigned char>(intOfText(_field.strVal->c_str()));
        default:
            return 0;
    }
}

int Value::asInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            return static_cast<int>(_field.unsignedVal);
        case Type::FLOAT:
            // Fractions are cut toward zero and large values stop at the range: -2.9 gives -2, 3e9
            // gives 2147483647.
            return truncateToward0<int>(_field.floatVal);
        case Type::DOUBLE:
            return truncateToward0<int>(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1 : 0;
        case Type::STRING:
            return intOfText(_field.strVal->c_str());
        default:
            return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            // A negative integer wraps, so -1 gives 4294967295, while a negative float stops at 0
            // in the cases below.
            return static_cast<unsigned int>(_field.intVal);
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            return truncateToward0<unsigned int>(_field.floatVal);
        case Type::DOUBLE:
            return truncateToward0<unsigned int>(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1u : 0u;
        case Type::STRING:
            return static_cast<unsigned int>(std::strtoul(_field.strVal->c_str(), nullptr, 10));
        default:
            return 0;
    }
}

// Integers beyond 24 bits may round: 16777217 becomes 16777216. Text goes through atofTruncated,
// with its limit of 7 digits after the point.
float Value::asFloat() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return static_cast<float>(_field.intVal);
        case Type::UNSIGNED:
            return static_cast<float>(_field.unsignedVal);
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return static_cast<float>(_field.doubleVal);
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0f : 0.0f;
        case Type::STRING:
            return static_cast<float>(utils::atofTruncated(_field.strVal->c_str()));
        default:
            return 0.0f;
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal;
        case Type::INTEGER:
            return _field.intVal;
        case Type::UNSIGNED:
            return _field.unsignedVal;
        case Type::FLOAT:
            return _field.floatVal;
        case Type::DOUBLE:
            return _field.doubleVal;
        case Type::BOOLEAN:
            return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING:
            // The same 7-digit limit holds here despite the wider type: "0.123456789" reads as
            // 0.1234567.
            return utils::atofTruncated(_field.strVal->c_str());
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE:
            return _field.byteVal != 0;
        case Type::INTEGER:
            return _field.intVal != 0;
        case Type::UNSIGNED:
            return _field.unsignedVal != 0;
        case Type::FLOAT:
            return _field.floatVal != 0.0f;
        case Type::DOUBLE:
            return _field.doubleVal != 0.0;
        case Type::BOOLEAN:
            return _field.boolVal;
        case Type::STRING:
            // Only these two exact spellings are false; empty text, "False" and "0.0" all count as
            // true.
            return *_field.strVal != "0" && *_field.strVal != "false";
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::STRING:
            return *_field.strVal;
        case Type::BYTE:
            // A byte becomes the character with that code, not its digits: 65 gives "A".
            return std::string(1, static_cast<char>(_field.byteVal));
        case Type::INTEGER:
            return std::to_string(_field.intVal);
        case Type::UNSIGNED:
            return std::to_string(_field.unsignedVal);
        case Type::FLOAT:
            // Trailing zeros stay: 0.5 prints as "0.5000000", and as a double with 16 digits after
            // the point.
            return formatFixed(_field.floatVal, 7);
        case Type::DOUBLE:
            return formatFixed(_field.doubleVal, 16);
        case Type::BOOLEAN:
            return _field.boolVal ? "true" : "false";
        default:
            return std::string();
    }
}

// These accessors read the union without looking at the tag. On a null value the pointer is null,
// and under another type the same bytes mean something else. The reference ends when the value is
// cleared, changes type or is move-assigned from another Value.
ValueVector& Value::asValueVector() { return *_field.vectorVal; }
const ValueVector& Value::asValueVector() const { return *_field.vectorVal; }
ValueMap& Value::asValueMap() { return *_field.mapVal; }
const ValueMap& Value::asValueMap() const { return *_field.mapVal; }
ValueMapIntKey& Value::asIntKeyMap() { return *_field.intKeyMapVal; }
const ValueMapIntKey& Value::asIntKeyMap() const { return *_field.intKeyMapVal; }

std::string Value::getDescription() const {
    // The text starts with a line break, so integer 5 gives a break, "5" and another break.
    std::string out = "\n";
    describeValue(*this, 0, out);
    return out;
}

// Deleting a container destroys its elements, whose destructors come back here, so a whole tree is
// released. A second call does nothing, as the tag is then NONE.
void Value::clear() {
    switch (_type) {
        case Type::STRING:
            delete _field.strVal;
            break;
        case Type::VECTOR:
            delete _field.vectorVal;
            break;
        case Type::MAP:
            delete _field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            delete _field.intKeyMapVal;
            break;
        default:
            break;
    }
    std::memset(&_field, 0, sizeof(_field));
    _type = Type::NONE;
}

void Value::reset(Type type) {
    // With the type unchanged the old contents stay, so a caller must overwrite them and cannot
    // count on an empty object.
    if (_type == type) return;
    // Leaves the tag at NONE until the end, so that if new throws below, the value is a valid null
    // one.
    clear();
    switch (type) {
        case Type::STRING:
            _field.strVal = new std::string();
            break;
        case Type::VECTOR:
            _field.vectorVal = new ValueVector();
            break;
        case Type::MAP:
            _field.mapVal = newMap();
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal = newIntKeyMap();
            break;
        default:
            break;
    }
    _type = type;
}

} // namespace ember
