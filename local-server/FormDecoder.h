#pragma once

#include <string>
#include <utility>
#include <vector>

namespace skirmora {

// An application/x-www-form-urlencoded body, decoded: fields in body order.
class FormDecoder {
public:
    explicit FormDecoder(const std::string& body);

    bool has(const std::string& name) const;
    // The first value of the field, or the fallback.
    std::string get(const std::string& name, const std::string& fallback = "") const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return _fields; }

    static std::string decode(const std::string& text);
    static std::string encode(const std::string& text);

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

} // namespace skirmora
