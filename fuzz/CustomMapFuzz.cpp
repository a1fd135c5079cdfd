// A custom map from another player is read against the template, or refused; what is read
// lies inside the map. Seeds: the map texts the custom-map tests play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/battle/CustomMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CustomMap map;
    std::string error;
    if (!CustomMap::read(text, 40, 30, map, error)) return 0;
    if (map.width < 1 || map.width > 40 || map.height < 1 || map.height > 30) std::abort();
    if (map.tiles.size() > static_cast<size_t>(map.width * map.height)) std::abort();
    for (const auto& section : map.units)
        for (const CustomMap::Unit& unit : section)
            if (unit.x < 0 || unit.y < 0 || unit.x >= map.width || unit.y >= map.height || unit.type < 0) std::abort();
    return 0;
}
