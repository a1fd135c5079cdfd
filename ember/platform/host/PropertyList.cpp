/*
 * Converts between XML property lists and Value trees. Reading parses the bytes with tinyxml2,
 * then readObject picks a conversion by element name and recurses through readDict and readArray.
 * Writing goes the other way: Writer walks the tree and appends markup to one string, which
 * serializePropertyList wraps in the document header and writePropertyList hands to
 * writeFileAtomically. Both directions carry a nesting depth bounded by kMaxDepth, and a failure
 * at any level makes the whole conversion return false.
 */
#include "ember/platform/host/PropertyList.h"

#include "ember/core/Value.h"
#include "ember/platform/host/HostFiles.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>

namespace ember {
namespace host {
namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Deep enough for any asset, shallow enough that hostile nesting cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// Joins the direct text children, because a comment inside an element splits its text into several
// nodes: "a<!-- x -->b" gives "ab". Text inside nested elements is ignored, and an empty element
// gives an empty string.
std::string textOf(const XMLElement* element) {
    std::string text;
    for (const XMLNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const tinyxml2::XMLText* t = child->ToText()) text += t->Value();
    }
    return text;
}

bool readObject(const XMLElement* element, Value& out, int depth);

// Children must alternate strictly between key and value, so each pass consumes two siblings. A
// missing key or value rejects the whole document, not just the entry.
bool readDict(const XMLElement* element, Value& out, int depth) {
    ValueMap map;
    map.max_load_factor(1.0f);
    for (const XMLElement* key = element->FirstChildElement(); key;) {
        if (strcmp(key->Name(), "key") != 0) return false;
        const XMLElement* object = key->NextSiblingElement();
        if (!object) return false;
        Value value;
        if (!readObject(object, value, depth + 1)) return false;
        // A repeated key overwrites the earlier entry, so the last value in the document wins.
        map[textOf(key)] = std::move(value);
        key = object->NextSiblingElement();
    }
    out = Value(std::move(map));
    return true;
}

bool readArray(const XMLElement* element, Value& out, int depth) {
    ValueVector vector;
    for (const XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        Value value;
        if (!readObject(child, value, depth + 1)) return false;
        vector.push_back(std::move(value));
    }
    out = Value(std::move(vector));
    return true;
}

// Accepts one decimal number with optional surrounding whitespace. Both "-1" and "4294967295" end
// as -1, and "4294967296" ends as 0, because just the low 32 bits survive.
bool readInteger(const std::string& text, Value& out) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
    char* end = nullptr;
    // strtoll and strtoull set errno on overflow but never clear it, so a stale ERANGE would
    // reject a valid number.
    errno = 0;
    uint64_t bits;
    // The sign picks the parser so that each range is checked properly: strtoull would accept a
    // minus sign and wrap the result. The whitespace must already be skipped for this test to see
    // the sign.
    if (*begin == '-') {
        long long v = strtoll(begin, &end, 10);
        bits = static_cast<uint64_t>(v);
    } else {
        bits = strtoull(begin, &end, 10);
    }
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // Leftover characters reject the number, so "12x" and "1.5" are not integers.
    if (*end != '\0') return false;
    // The 32-bit integer view of the number: larger values keep their low bits.
    out = Value(static_cast<int>(static_cast<uint32_t>(bits)));
    return true;
}

// Unlike readInteger, this does not treat overflow as a failure: "1e999" is accepted as infinity.
// strtod skips leading whitespace itself.
bool readReal(const std::string& text, Value& out) {
    const char* begin = text.c_str();
    char* end = nullptr;
    double v = strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end != '\0') return false;
    out = Value(v);
    return true;
}

bool readObject(const XMLElement* element, Value& out, int depth) {
    // The root has depth 0 and each container adds one, so depth 256 is still read and 257 fails.
    if (depth > kMaxDepth) return false;
    const char* name = element->Name();
    if (strcmp(name, "string") == 0) {
        out = Value(textOf(element));
        return true;
    }
    if (strcmp(name, "true") == 0 || strcmp(name, "false") == 0) {
        out = Value(name[0] == 't');
        return true;
    }
    if (strcmp(name, "integer") == 0) return readInteger(textOf(element), out);
    if (strcmp(name, "real") == 0) return readReal(textOf(element), out);
    if (strcmp(name, "dict") == 0) return readDict(element, out, depth);
    if (strcmp(name, "array") == 0) return readArray(element, out, depth);
    // Succeeding with an empty value lets the rest of the document load, and a dict keeps the key.
    // Such a tree cannot be written back, since Writer refuses NONE.
    if (strcmp(name, "data") == 0 || strcmp(name, "date") == 0) {
        out = Value();
        return true;
    }
    return false;
}

// Appends to a string owned by the caller, which must outlive the writer. After a false result
// that string holds a partial fragment and has to be discarded.
class Writer {
public:
    explicit Writer(std::string& out) : _out(out) {}

    bool write(const Value& value, int depth) {
        if (depth > kMaxDepth) return false;
        char number[64];
        switch (value.getType()) {
            case Value::Type::NONE:
            case Value::Type::INT_KEY_MAP:
                return false;
            case Value::Type::BYTE:
                snprintf(number, sizeof(number), "%u", static_cast<unsigned>(value.asByte()));
                return leaf("integer", number);
            case Value::Type::INTEGER:
                snprintf(number, sizeof(number), "%d", value.asInt());
                return leaf("integer", number);
            case Value::Type::UNSIGNED:
                // The full unsigned value is written, yet reading it back gives an INTEGER:
                // 4294967295 returns as -1.
                snprintf(number, sizeof(number), "%u", value.asUnsignedInt());
                return leaf("integer", number);
            case Value::Type::FLOAT:
                // Nine significant digits identify any float and seventeen any double, so no
                // precision is lost in the text. 0.1f becomes 0.100000001.
                snprintf(number, sizeof(number), "%.9g", static_cast<double>(value.asFloat()));
                return leaf("real", number);
            case Value::Type::DOUBLE:
                snprintf(number, sizeof(number), "%.17g", value.asDouble());
                return leaf("real", number);
            case Value::Type::BOOLEAN:
                _out += value.asBool() ? "<true/>" : "<false/>";
                return true;
            case Value::Type::STRING:
                return leaf("string", value.asString());
            case Value::Type::VECTOR:
                _out += "<array>";
                for (const Value& element : value.asValueVector()) {
                    if (!write(element, depth + 1)) return false;
                }
                _out += "</array>";
                return true;
            case Value::Type::MAP: {
                const ValueMap& map = value.asValueMap();
                // Sorting pointers avoids copying the values, and the fixed order gives equal maps
                // the same text whatever their iteration order.
                std::vector<const ValueMap::value_type*> entries;
                entries.reserve(map.size());
                for (const auto& entry : map) entries.push_back(&entry);
                std::sort(entries.begin(), entries.end(),
                          [](const auto* a, const auto* b) { return a->first < b->first; });
                _out += "<dict>";
                for (const auto* entry : entries) {
                    if (!leaf("key", entry->first) || !write(entry->second, depth + 1)) return false;
                }
                _out += "</dict>";
                return true;
            }
        }
        return false;
    }

private:
    // The element name goes out unescaped, so it must be a plain tag name; just the text is
    // escaped.
    bool leaf(const char* name, const std::string& text) {
        _out += '<';
        _out += name;
        _out += '>';
        if (!appendXmlText(_out, text)) return false;
        _out += "</";
        _out += name;
        _out += '>';
        return true;
    }

    std::string& _out;
};

} // namespace

bool readPropertyList(const char* bytes, size_t size, Value& out) {
    if (!bytes || size == 0) return false;
    // Entity processing undoes the escapes made by appendXmlText, and preserved whitespace keeps
    // spaces and line breaks inside strings.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes, size) != tinyxml2::XML_SUCCESS) return false;
    const XMLElement* root = document.RootElement();
    if (!root) return false;
    // The plist wrapper is optional: a bare dict or other object is accepted as root. Inside a
    // wrapper the first element is read and later siblings are ignored.
    if (strcmp(root->Name(), "plist") == 0) {
        root = root->FirstChildElement();
        if (!root) return false;
    }
    Value value;
    if (!readObject(root, value, 0)) return false;
    out = std::move(value);
    return true;
}

bool appendXmlText(std::string& out, const std::string& text) {
    // Checked before anything is appended, so a refused text leaves the output unchanged. Quotes
    // are not escaped, which suits element content but not attribute values.
    if (text.find('\0') != std::string::npos) return false;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
                break;
        }
    }
    return true;
}

bool serializePropertyList(const Value& root, std::string& text) {
    // Built in a local string so that a failure midway leaves the caller's text untouched.
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    if (!Writer(out).write(root, 0)) return false;
    out += "\n</plist>\n";
    text = std::move(out);
    return true;
}

bool writePropertyList(const Value& root, const std::string& path) {
    std::string text;
    // The complete text exists before the file is touched, so a root that cannot be converted
    // leaves an existing file as it was.
    if (path.empty() || !serializePropertyList(root, text)) return false;
    return writeFileAtomically(path, text.data(), text.size());
}

} // namespace host
} // namespace ember
