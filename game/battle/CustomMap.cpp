/*
 * Turns the text of a drawn map into tiles and unit lists, and back into text. Reading takes the
 * size first, since the tile runs and unit positions are checked against it, then drops
 * overlapping buildings and whatever stands inside one. Malformed text ends the read at the first
 * failure with a reason, while a dropped object is only logged and the map still loads.
 */
#include "game/battle/CustomMap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "game/shell/GameManager.h"

namespace {

// Fields per record, by section. The type comes first and x and y last; the enemy's two extra
// fields, state and delay, sit between them.
constexpr int kSectionFields[CustomMap::SECTION_COUNT] = {3, 3, 5, 3};

std::vector<std::string> split(const std::string& text, const char* separator) {
    std::vector<std::string> parts;
    for (const ember::Value& part : GameManager::splitString(text, separator)) parts.push_back(part.asString());
    return parts;
}

int number(const std::string& field) { return ember::Value(field).asInt(); }

bool fail(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

// Marks a building's footprint on the map's cells; false, marking nothing, when a cell of it is
// taken already. The part of a footprint past the map's edge covers nothing.
bool takeFootprint(const CustomMap& map, const CustomMap::Unit& unit, std::vector<bool>& taken) {
    // The right and bottom bounds are exclusive: a building 3 wide at x 98 on a map 100 wide
    // covers columns 98 and 99. The caller has checked that the unit's own cell is on the map, so
    // the indices stay in range.
    const ember::Size size = GameManager::getBuildingSize(unit.type);
    const int right = std::min(map.width, unit.x + static_cast<int>(size.width));
    const int bottom = std::min(map.height, unit.y + static_cast<int>(size.height));
    for (int x = unit.x; x < right; ++x)
        for (int y = unit.y; y < bottom; ++y)
            if (taken[static_cast<size_t>(x * map.height + y)]) return false;
    for (int x = unit.x; x < right; ++x)
        for (int y = unit.y; y < bottom; ++y) taken[static_cast<size_t>(x * map.height + y)] = true;
    return true;
}

} // namespace

// The sign is dropped: -5 gives 5 minutes, and 0 gives 1.
int CustomMap::wavePeriodMinutes(int delay) { return std::max(kLeastWaveMinutes, std::abs(delay)); }

bool CustomMap::read(const std::string& text, int templateWidth, int templateHeight, CustomMap& map,
                     std::string& error) {
    // Clears what an earlier read left. After a failure the map holds whatever was read up to that
    // point, so it is usable only when the result is true.
    map = CustomMap();
    const std::vector<std::string> sections = split(text, "_");
    if (sections.size() != 6)
        return fail(error, ember::StringUtils::formatString("%d sections, 6 expected", (int)sections.size()));

    const std::vector<std::string> size = split(sections[0], "/");
    if (size.size() != 2) return fail(error, "the map size needs a width and a height");
    map.width = number(size[0]);
    map.height = number(size[1]);
    // The tighter limit wins: a template 60 wide allows 60 columns, one 150 wide still only 100.
    const int maxWidth = std::min(kMaxSide, templateWidth);
    const int maxHeight = std::min(kMaxSide, templateHeight);
    if (map.width < 1 || map.height < 1 || map.width > maxWidth || map.height > maxHeight)
        return fail(error, ember::StringUtils::formatString("map size %d x %d outside 1 x 1 to %d x %d", map.width,
                                                            map.height, maxWidth, maxHeight));

    const int64_t capacity = static_cast<int64_t>(map.width) * map.height;
    for (const std::string& record : split(sections[1], "|")) {
        const std::vector<std::string> fields = split(record, "/");
        if (fields.size() != 2) return fail(error, "a tile run needs a value and a count");
        const int value = number(fields[0]);
        const int count = number(fields[1]);
        if (value < 0) return fail(error, "negative tile value");
        if (count < 0) return fail(error, "negative tile run");
        // Tested before the insert and summed in 64 bits, so a huge count neither wraps nor
        // allocates. On a 4 x 3 map with 10 tiles read, a run of 2 fits and a run of 3 fails.
        if (static_cast<int64_t>(map.tiles.size()) + count > capacity)
            return fail(error, "the tile runs overflow the map");
        map.tiles.insert(map.tiles.end(), static_cast<size_t>(count), value);
    }
    // Too few tiles fail as well, because the tree pass below uses one index for both tiles and
    // taken cells.
    if (static_cast<int64_t>(map.tiles.size()) != capacity)
        return fail(error, ember::StringUtils::formatString("the tile runs cover %d tiles of %d x %d",
                                                            static_cast<int>(map.tiles.size()), map.width, map.height));

    for (int s = 0; s < SECTION_COUNT; ++s) {
        for (const std::string& record : split(sections[2 + s], "|")) {
            const std::vector<std::string> fields = split(record, "/");
            // The empty piece after a closing "|".
            if (fields.size() < 2) continue;
            if (static_cast<int>(fields.size()) != kSectionFields[s])
                return fail(error, ember::StringUtils::formatString("a record of section %d needs %d fields", 2 + s,
                                                                    kSectionFields[s]));
            Unit unit;
            unit.type = number(fields[0]);
            if (s == ENEMY) {
                unit.state = number(fields[1]);
                // Either sign passes, up to 35791394 minutes, the largest whose seconds fit in 32
                // bits.
                unit.delay = number(fields[2]);
                // The trigger and spawn timers are the delay in seconds.
                if (std::llabs(static_cast<int64_t>(unit.delay)) * 60 > std::numeric_limits<int32_t>::max())
                    return fail(error, "enemy delay out of range");
            }
            // Counted from the end of the record: fields 1 and 2 for most sections, 3 and 4 for
            // the enemy.
            unit.x = number(fields[kSectionFields[s] - 2]);
            unit.y = number(fields[kSectionFields[s] - 1]);
            if (unit.type < 0) return fail(error, "negative unit type");
            if (unit.x < 0 || unit.y < 0 || unit.x >= map.width || unit.y >= map.height)
                return fail(error, ember::StringUtils::formatString("unit at %d, %d outside the map", unit.x, unit.y));
            map.units[s].push_back(unit);
        }
    }
    // One grid serves all the sections, so buildings of different sides can collide too. Sections
    // go in enum order, so a player's building is kept over an enemy one on the same cells.
    std::vector<bool> taken(static_cast<size_t>(capacity), false);
    for (std::vector<Unit>& units : map.units) {
        std::vector<Unit> kept;
        for (const Unit& unit : units) {
            if (!GameManager::isBuilding(unit.type) || takeFootprint(map, unit, taken)) {
                kept.push_back(unit);
                continue;
            }
            ember::log("custom map: the building of type %d at %d, %d overlaps another; it is left out", unit.type,
                       unit.x, unit.y);
        }
        units.swap(kept);
    }
    // Nor does a unit or a tree stand inside a building: the building stands, they are left out.
    for (std::vector<Unit>& units : map.units) {
        // Needs the finished grid, as a unit of the first section may stand in a building of the
        // last. Buildings are passed over because their own cells are marked.
        const auto inside = [&](const Unit& unit) {
            if (GameManager::isBuilding(unit.type) || !taken[static_cast<size_t>(unit.x * map.height + unit.y)])
                return false;
            ember::log("custom map: the unit of type %d at %d, %d stands inside a building; it is left out", unit.type,
                       unit.x, unit.y);
            return true;
        };
        units.erase(std::remove_if(units.begin(), units.end(), inside), units.end());
    }
    int trees = 0;
    for (size_t i = 0; i < map.tiles.size(); ++i)
        if (map.tiles[i] == kTree && taken[i]) {
            map.tiles[i] = 0;
            ++trees;
        }
    if (trees) ember::log("custom map: %d tree(s) inside buildings left out", trees);
    return true;
}

// Tiles 5, 5, 0 come out as "0/0|5/2|0/1".
std::string CustomMap::write() const {
    std::string text = std::to_string(width) + "/" + std::to_string(height) + "_";
    // The first run always carries 0, so a map whose first tile is not empty starts with "0/0".
    int run = 0;
    size_t count = 0;
    for (int tile : tiles) {
        if (tile == run) {
            ++count;
            continue;
        }
        text += std::to_string(run) + "/" + std::to_string(count) + "|";
        run = tile;
        count = 1;
    }
    // The loop writes a run only when the value changes, so the last one is still pending here.
    text += std::to_string(run) + "/" + std::to_string(count);
    for (int s = 0; s < SECTION_COUNT; ++s) {
        // Written for an empty section too, which keeps the six pieces that reading expects.
        text += "_";
        for (const Unit& unit : units[s]) {
            text += std::to_string(unit.type) + "/";
            // An enemy of type 7, state 3 and delay 5 at 10, 12 becomes "7/3/5/10/12|".
            if (s == ENEMY) text += std::to_string(unit.state) + "/" + std::to_string(unit.delay) + "/";
            text += std::to_string(unit.x) + "/" + std::to_string(unit.y) + "|";
        }
    }
    return text;
}
