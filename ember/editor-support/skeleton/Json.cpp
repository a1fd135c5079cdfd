/*
 * Parses JSON text into a tree of Json nodes by recursive descent and looks members up in that
 * tree. create skips leading whitespace and hands the text to parseValue, which picks a parser by
 * the first character; parseArray and parseObject call back into it for their children. The
 * parsers return the position just after what they consumed, or nullptr, and skip passes nullptr
 * through, so a failure travels up to create, which disposes the partial tree. Syntax errors leave
 * their place in errorPosition, a value shared by the whole process that create resets.
 */
#include "ember/editor-support/skeleton/Json.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ember/core/Utils.h"
#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
// Where the last parse failed. One value for the process: parses run on the main thread.
const char* errorPosition = nullptr;

const char* parseValue(Json* item, const char* value, int depth);

// Treats control bytes as whitespace along with the space, since all of them are at most 32. The
// unsigned cast keeps UTF-8 bytes of 0x80 and up from counting as negative and being skipped.
const char* skip(const char* in) {
    while (in && *in && static_cast<unsigned char>(*in) <= 32) ++in;
    return in;
}

Json* newItem() { return SKEL_NEW(Json); }

int caseInsensitiveCompare(const char* s1, const char* s2) {
    if (s1 && s2) {
        if (s1 == s2) return 0;
        for (; std::tolower(static_cast<unsigned char>(*s1)) == std::tolower(static_cast<unsigned char>(*s2));
             ++s1, ++s2)
            if (*s1 == 0) return 0;
        return std::tolower(static_cast<unsigned char>(*s1)) - std::tolower(static_cast<unsigned char>(*s2));
    }
    // With a null name only equality matters to getItem: two nulls match, one null does not.
    if (s1 < s2) return -1;
    if (s1 == s2) return 0;
    return 1;
}

// Reads the four characters of a \u escape starting at p, as "%4x" would over them.
// False when fewer than four characters are left before the end of the string.
bool readHex4(const char* p, const char* end, unsigned* out) {
    if (end - p < 4) return false;
    char digits[5];
    for (int i = 0; i < 4; ++i) digits[i] = p[i];
    digits[4] = 0;
    unsigned value = 0;
    if (std::sscanf(digits, "%4x", &value) != 1) value = 0;
    *out = value;
    return true;
}

// Must agree with writeUtf8, because parseString checks the room with this before writing.
int utf8Length(unsigned code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

int writeUtf8(char* out, unsigned code) {
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    // For 0x20AC the three bytes come out as E2 82 AC.
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Measures first, then decodes into one allocation, leaving the result in item->valueString even
// when it is a member name.
const char* parseString(Json* item, const char* str) {
    if (*str != '"') {
        errorPosition = str;
        return nullptr;
    }
    const char* ptr = str + 1;
    size_t length = 0;
    while (*ptr != '"' && *ptr) {
        // A trailing backslash must not step over the terminator.
        if (*ptr++ == '\\' && *ptr) ++ptr;
        ++length;
    }
    // The copy never reads past the quote or the terminator found here, and never writes
    // more than was allocated, however the escapes inside line up.
    const char* const end = ptr;
    char* out = SKEL_MALLOC(char, length + 1);
    // Running out of memory leaves errorPosition alone, so getError can be nullptr after a failed
    // parse.
    if (!out) return nullptr;
    char* const outEnd = out + length;

    ptr = str + 1;
    char* ptr2 = out;
    while (ptr < end && ptr2 < outEnd) {
        if (*ptr != '\\') {
            *ptr2++ = *ptr++;
            continue;
        }
        ++ptr;
        if (ptr >= end) break;
        switch (*ptr) {
            case 'b':
                *ptr2++ = '\b';
                break;
            case 'f':
                *ptr2++ = '\f';
                break;
            case 'n':
                *ptr2++ = '\n';
                break;
            case 'r':
                *ptr2++ = '\r';
                break;
            case 't':
                *ptr2++ = '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!readHex4(ptr + 1, end, &code)) {
                    // The string ends inside the escape: it ends there.
                    ptr = end;
                    goto done;
                }
                // Leaves ptr on the last digit; the ++ptr after the switch steps past it.
                ptr += 4;
                // A lone low surrogate or a zero code is dropped; a zero would otherwise end the C
                // string early.
                if ((code >= 0xDC00 && code <= 0xDFFF) || code == 0) break;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end - ptr < 3 || ptr[1] != '\\' || ptr[2] != 'u') break;
                    unsigned low = 0;
                    if (!readHex4(ptr + 3, end, &low)) {
                        ptr = end;
                        goto done;
                    }
                    ptr += 6;
                    if (low < 0xDC00 || low > 0xDFFF) break;
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10 |
                    // 0x200) = 0x1F600.
                    code = 0x10000 + (((code & 0x3FF) << 10) | (low & 0x3FF));
                }
                if (outEnd - ptr2 < utf8Length(code)) {
                    ptr = end;
                    goto done;
                }
                ptr2 += writeUtf8(ptr2, code);
                break;
            }
            default:
                *ptr2++ = *ptr;
                break;
        }
        ++ptr;
    }
    ptr = end;
done:
    *ptr2 = 0;
    // At the terminator ptr stays put, so an enclosing array or object finds no comma or bracket
    // there and fails.
    if (*ptr == '"') ++ptr;
    item->valueString = out;
    item->type = JSON_STRING;
    return ptr;
}

const char* parseNumber(Json* item, const char* num) {
    char* end = nullptr;
    // strtod decides how far the number reaches; -2.7 gives valueFloat -2.7 and valueInt -2.
    double result = std::strtod(num, &end);
    if (end == num) {
        errorPosition = num;
        return nullptr;
    }
    item->valueFloat = static_cast<float>(result);
    item->valueInt = ember::utils::truncateToward0<int>(result);
    item->type = JSON_NUMBER;
    return end;
}

const char* parseArray(Json* item, const char* value, int depth) {
    item->type = JSON_ARRAY;
    value = skip(value + 1);
    if (*value == ']') return value + 1;

    Json* child = newItem();
    if (!child) return nullptr;
    // Linked before it is parsed, so that disposing the root after a failure also frees this
    // child.
    item->child = child;
    value = skip(parseValue(child, skip(value), depth + 1));
    if (!value) return nullptr;
    item->size = 1;

    while (*value == ',') {
        Json* next = newItem();
        if (!next) return nullptr;
        child->next = next;
        child = next;
        // A comma must be followed by a value: in [1,] parseValue meets the closing bracket and
        // fails.
        value = skip(parseValue(child, skip(value + 1), depth + 1));
        if (!value) return nullptr;
        item->size++;
    }

    if (*value == ']') return value + 1;
    errorPosition = value;
    return nullptr;
}

// One "name": value member into child.
const char* parseMember(Json* child, const char* value, int depth) {
    value = skip(parseString(child, skip(value)));
    if (!value) return nullptr;
    // parseString stores the name in valueString; moving it to name and clearing the field hands
    // over ownership, so that dispose frees it once and parseValue can fill valueString.
    child->name = child->valueString;
    child->valueString = nullptr;
    if (*value != ':') {
        errorPosition = value;
        return nullptr;
    }
    return skip(parseValue(child, skip(value + 1), depth + 1));
}

const char* parseObject(Json* item, const char* value, int depth) {
    item->type = JSON_OBJECT;
    value = skip(value + 1);
    if (*value == '}') return value + 1;

    Json* child = newItem();
    if (!child) return nullptr;
    item->child = child;
    value = parseMember(child, value, depth);
    if (!value) return nullptr;
    item->size = 1;

    while (*value == ',') {
        Json* next = newItem();
        if (!next) return nullptr;
        child->next = next;
        child = next;
        value = parseMember(child, value + 1, depth);
        if (!value) return nullptr;
        item->size++;
    }

    if (*value == '}') return value + 1;
    errorPosition = value;
    return nullptr;
}

const char* parseValue(Json* item, const char* value, int depth) {
    if (!value) return nullptr;
    switch (*value) {
        case 'n':
            // strncmp stops at the terminator, so a text cut off inside the word is not read past
            // its end.
            if (!std::strncmp(value + 1, "ull", 3)) {
                item->type = JSON_NULL;
                return value + 4;
            }
            break;
        case 'f':
            if (!std::strncmp(value + 1, "alse", 4)) {
                item->type = JSON_FALSE;
                return value + 5;
            }
            break;
        case 't':
            if (!std::strncmp(value + 1, "rue", 3)) {
                item->type = JSON_TRUE;
                item->valueInt = 1;
                return value + 4;
            }
            break;
        case '"':
            return parseString(item, value);
        case '[':
        case '{':
            // The root has depth 0, so 512 nested brackets pass and the 513th falls through to the
            // error below.
            if (depth >= Json::kMaxDepth) break;
            return *value == '[' ? parseArray(item, value, depth) : parseObject(item, value, depth);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return parseNumber(item, value);
        default:
            break;
    }
    errorPosition = value;
    return nullptr;
}
} // namespace

Json* Json::create(const char* text) {
    errorPosition = nullptr;
    if (!text) return nullptr;
    Json* root = newItem();
    if (!root) return nullptr;
    if (!parseValue(root, skip(text), 0)) {
        dispose(root);
        return nullptr;
    }
    return root;
}

// Walks siblings in a loop and recurses only into children, so long lists cost no stack and the
// nesting of parsed trees is bounded by kMaxDepth.
void Json::dispose(Json* node) {
    while (node) {
        Json* next = node->next;
        if (node->child) dispose(node->child);
        SKEL_FREE(node->valueString);
        SKEL_FREE(node->name);
        SKEL_FREE(node);
        node = next;
    }
}

// Points into the text given to create, so it is usable only while that text lives.
const char* Json::getError() { return errorPosition; }

Json* Json::getItem(Json* object, const char* name) {
    if (!object) return nullptr;
    Json* child = object->child;
    while (child && caseInsensitiveCompare(child->name, name)) child = child->next;
    return child;
}

const char* Json::getString(Json* object, const char* name, const char* defaultValue) {
    Json* item = getItem(object, name);
    return item ? item->valueString : defaultValue;
}

float Json::getFloat(Json* object, const char* name, float defaultValue) {
    Json* item = getItem(object, name);
    return item ? item->valueFloat : defaultValue;
}

int Json::getInt(Json* object, const char* name, int defaultValue) {
    Json* item = getItem(object, name);
    return item ? item->valueInt : defaultValue;
}

} // namespace skel
