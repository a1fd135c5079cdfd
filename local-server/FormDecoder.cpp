/*
 * Turns a form body into name and value pairs and back into encoded text. The constructor splits
 * the body at "&" and each field at its first "=", and only then decodes the parts. Lookups scan
 * the pairs in body order, so the first of several equal names wins.
 */
#include "FormDecoder.h"

namespace skirmora {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

std::string FormDecoder::decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The index then skips the two digits, and
            // the loop's own step passes the "%".
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            // A stray "%" stays as it is.
            out += c;
        }
    }
    return out;
}

std::string FormDecoder::encode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127: 0xE9 becomes "%E9".
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

FormDecoder::FormDecoder(const std::string& body) {
    size_t start = 0;
    // A start equal to the size, as after "a=1&", yields an empty field, which is skipped; the
    // next start lies past the end and stops the loop.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string field = body.substr(start, end - start);
        if (!field.empty()) {
            size_t equals = field.find('=');
            if (equals == std::string::npos)
                _fields.emplace_back(decode(field), "");
            else
                _fields.emplace_back(decode(field.substr(0, equals)), decode(field.substr(equals + 1)));
        }
        start = end + 1;
    }
}

bool FormDecoder::has(const std::string& name) const {
    for (const auto& field : _fields)
        if (field.first == name) return true;
    return false;
}

std::string FormDecoder::get(const std::string& name, const std::string& fallback) const {
    for (const auto& field : _fields)
        if (field.first == name) return field.second;
    return fallback;
}

} // namespace skirmora
