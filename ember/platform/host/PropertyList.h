#pragma once

#include <cstddef>
#include <string>

namespace ember {
class Value;

namespace host {

// The platform's property-list reader and writer, XML format, with the engine's
// conversion of property-list objects to and from `Value` folded in.
//
// Reading: string, true/false (BOOLEAN), integer (INTEGER, through its low 32
// bits), real (DOUBLE), dict (MAP), array (VECTOR); data and date become NONE.
// Returns false, leaving `out` alone, when the bytes are no property list.
bool readPropertyList(const char* bytes, size_t size, Value& out);

// Writing: BYTE, INTEGER and UNSIGNED as integers, FLOAT and DOUBLE as reals,
// BOOLEAN, STRING, VECTOR as array, MAP as dict (keys sorted). A NONE or
// INT_KEY_MAP anywhere, or a text holding a NUL byte, has no property-list
// form: nothing is written and the result is false. The file is replaced atomically.
bool writePropertyList(const Value& root, const std::string& path);
// The document text, or false for contents that have no property-list form.
bool serializePropertyList(const Value& root, std::string& text);

// Appends text as XML character data. Carriage returns are written as
// references, since a reader turns literal ones into line feeds. False for
// text holding a NUL byte, which XML cannot carry.
bool appendXmlText(std::string& out, const std::string& text);

} // namespace host
} // namespace ember
