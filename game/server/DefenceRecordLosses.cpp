#include "game/server/DefenceRecordLosses.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The pieces of a record list that can be records: the empty piece after a last "_" is none.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> found;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('_', start);
        if (end == std::string::npos) end = text.size();
        if (end - start >= 2) found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

// A record's gold or lumber as a loss: a malformed or positive field takes nothing.
int loss(const std::string& field) {
    char* end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    if (field.empty() || *end != '\0' || value > 0) return 0;
    return static_cast<int>(std::max(value, -1000000000L));
}

} // namespace

void DefenceRecordLosses::since(const std::string& known, const std::string& arrived, int& gold, int& lumber) {
    const std::vector<std::string> old = pieces(known), now = pieces(arrived);
    // The longest end of the old list that the new one starts with is what both hold.
    size_t shared = 0;
    for (size_t from = 0; from < old.size(); ++from) {
        const size_t length = old.size() - from;
        if (length <= now.size() && std::equal(old.begin() + static_cast<long>(from), old.end(), now.begin())) {
            shared = length;
            break;
        }
    }
    for (size_t i = shared; i < now.size(); ++i) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t slash = now[i].find('/'); slash != std::string::npos; slash = now[i].find('/', start)) {
            fields.push_back(now[i].substr(start, slash - start));
            start = slash + 1;
        }
        fields.push_back(now[i].substr(start));
        if (fields.size() != 6) continue;
        gold += loss(fields[4]);
        lumber += loss(fields[5]);
    }
}
