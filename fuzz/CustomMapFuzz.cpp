// A custom map from another player is read against the template, or refused; what is read
// lies inside the map, and the editor's text of it reads back as the same map. Seeds: the map
// texts the custom-map tests play.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/battle/CustomMap.h"

namespace {

bool sameUnits(const CustomMap& a, const CustomMap& b) {
    for (int s = 0; s < CustomMap::SECTION_COUNT; ++s) {
        if (a.units[s].size() != b.units[s].size()) return false;
        for (size_t i = 0; i < a.units[s].size(); ++i) {
            const CustomMap::Unit& u = a.units[s][i];
            const CustomMap::Unit& v = b.units[s][i];
            if (u.type != v.type || u.x != v.x || u.y != v.y || u.state != v.state || u.delay != v.delay) return false;
        }
    }
    return true;
}

void readOn(const std::string& text, int templateWidth, int templateHeight) {
    CustomMap map;
    std::string error;
    if (!CustomMap::read(text, templateWidth, templateHeight, map, error)) {
        if (error.empty()) std::abort();
        return;
    }
    const int maxWidth = std::min(CustomMap::kMaxSide, templateWidth);
    const int maxHeight = std::min(CustomMap::kMaxSide, templateHeight);
    if (map.width < 1 || map.width > maxWidth || map.height < 1 || map.height > maxHeight) std::abort();
    if (map.tiles.size() != static_cast<size_t>(map.width * map.height)) std::abort();
    for (const auto& section : map.units)
        for (const CustomMap::Unit& unit : section)
            if (unit.x < 0 || unit.y < 0 || unit.x >= map.width || unit.y >= map.height || unit.type < 0) std::abort();
    // What the editor writes of the map is the map again.
    CustomMap again;
    if (!CustomMap::read(map.write(), templateWidth, templateHeight, again, error)) std::abort();
    if (again.width != map.width || again.height != map.height || again.tiles != map.tiles || !sameUnits(map, again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readOn(text, 40, 30);
    // A template larger than any map, and a narrow one.
    readOn(text, CustomMap::kMaxSide + 20, 7);
    return 0;
}
