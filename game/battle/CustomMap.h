#pragma once

#include <string>
#include <vector>

// A map drawn in the map editor, as its text carries it: the size, the tiles column by
// column (each column as many tiles as the map is high) and the objects of the four sides.
// The text comes from other players through the game server, so reading checks every
// count and range before anything is built from it.
struct CustomMap {
    static constexpr int kMaxSide = 100;
    static constexpr int kTree = 49;
    // The orc castle sends its waves of orcs every so many minutes: the delay of its record. A
    // delay of 0 (the editor's default) would send one every frame; a minute is the least.
    static constexpr int kWaveCastle = 29;
    static constexpr int kLeastWaveMinutes = 1;
    static int wavePeriodMinutes(int delay);
    // The order state of an enemy that attacks once its delay has passed; any other stays.
    static constexpr int kAttackState = 3;

    struct Unit {
        int type = 0;
        int x = 0;
        int y = 0;
        // Enemy records only: an order state and a delay in minutes.
        int state = 0;
        int delay = 0;
    };
    // The unit sections in the order of the text: the player, the third side, the enemy, neutral.
    enum Section { PLAYER, THIRD_SIDE, ENEMY, NEUTRAL, SECTION_COUNT };

    int width = 0;
    int height = 0;
    // Column-major, index column * height + row; exactly width * height of them.
    std::vector<int> tiles;
    std::vector<Unit> units[SECTION_COUNT];

    // Reads the text of a map to be played on a template of the given size; false, with the
    // reason in error, when the text is malformed or the map does not fit. A building whose
    // footprint overlaps one read before it is left out, with a logged warning, and so are the
    // units and trees inside a building's footprint: the editor places none so, but a map
    // shared before it checked may hold them.
    static bool read(const std::string& text, int templateWidth, int templateHeight, CustomMap& map,
                     std::string& error);
    // The text the editor writes for this map: tile runs from a run of 0, then records each
    // closed by "|" (an empty section stays empty).
    std::string write() const;
};
