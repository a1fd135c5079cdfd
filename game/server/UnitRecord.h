#pragma once

namespace skirmora {

// A unit or hero record; for heroes `rank` is the rarity 0 common .. 4 epic.
struct UnitRecord {
    int unitType = 0;
    int level = 0;
    int rank = 0;
    float x = -1.0f;
    float y = -1.0f;
    int extra1 = 0;
    int extra2 = 0;
};

} // namespace skirmora
