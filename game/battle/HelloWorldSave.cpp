/*
 * Rebuilds a battle from two comma separated strings kept in UserDefault for a slot: the main one
 * has a header and unit records of fixed length, the extra one the difficulty, the fog and the
 * building sites. setupMap calls loadSavedBattle in place of creating the map's markers. Sites
 * refer to units by record number, so they are read and checked first, the units are then created
 * in record order, and builders are joined to their sites last. A unit that can't be created keeps
 * its place as a null entry, or the later numbers would shift.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/core/Value.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/Fog.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

namespace {

// Field 1 is the clock in seconds, 2 gold, 3 lumber, 4 and 5 the world's position; field 0 is not
// read here.
constexpr size_t kHeaderFields = 6;
// Offsets in a record: 0 type, 1 frame, 2 maxHp, 3 hp, 4 name, 5 side, 6 and 7 position, 8
// building or not, 9 attack trigger, 10 uncommandable, 11 delivered, 12 to 14 spawning, 15 to 19
// timer bars, 20 keepsChasing. Changing the order or the length makes battles already saved
// unreadable.
constexpr size_t kUnitFields = 21;

std::string slotKey(const char* prefix, int slot) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", prefix, slot);
    return key;
}

// A looping decoration at a point of the building's picture, named after its animation. A
// building drawn by the unit batch takes only children of its own texture, so a sprite of
// another sheet stands beside it instead.
void addDecoration(HelloWorld* world, Movable* building, const char* frame, const char* animation,
                   const ember::Vec2& at) {
    ember::SpriteFrame* first = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    if (!first) return;
    ember::Sprite* sprite = ember::Sprite::createWithSpriteFrame(first);
    sprite->setName(animation);
    if (ember::Animation* loop = ember::AnimationCache::getInstance()->getAnimation(animation))
        sprite->runAction(ember::RepeatForever::create(ember::Animate::create(loop)));
    sprite->setPosition(at);
    if (!building->getBatchNode() || sprite->getTexture() == building->getTexture()) {
        building->addChild(sprite);
    } else if (world->unitNode) {
        // The point is measured from the lower left corner of the building's picture. As a sibling
        // the sprite needs it in unitNode's coordinates, hence the box's origin is added.
        sprite->setPosition(building->getBoundingBox().origin + at);
        world->unitNode->addChild(sprite, building->getLocalZOrder() + 1);
    }
}

void addCastleFlag(HelloWorld* world, Movable* building, bool red) {
    const float s = world->unitScale;
    if (red)
        addDecoration(world, building, "redFlag0.png", "redFlag", ember::Vec2(232.0f, 335.0f) * s);
    else
        addDecoration(world, building, "blueFlag0.png", "blueFlag", ember::Vec2(192.0f, 255.0f) * s);
}

// Where a restored building's corner tile lies from its position (offsets in unit scale, but
// the watcher tower's), and its footprint in tiles; false for a type without one.
bool restoredFootprint(int type, float s, ember::Vec2& offset, int& width, int& height) {
    struct Footprint {
        int type;
        float dx, dy;
        int width, height;
    };
    static const Footprint kFootprints[] = {
        {5, -100, 100, 3, 3}, {6, -100, 100, 3, 3},  {7, -150, 100, 4, 3},  {32, -150, 100, 4, 3}, {8, -100, 100, 3, 3},
        {9, -100, 0, 3, 2},   {10, -100, 100, 3, 3}, {11, -100, 100, 3, 3}, {12, -50, 0, 2, 2},    {28, -50, 0, 2, 2},
        {29, -150, 50, 4, 3}, {41, -100, 100, 3, 3}, {42, -50, 50, 2, 2},   {43, -100, 100, 3, 3}, {46, -100, 50, 3, 2},
    };
    for (const Footprint& f : kFootprints) {
        if (f.type != type) continue;
        // Type 9 at a scale of 0.5 gets (-100 * 0.5, 0) = (-50, 0), while type 12 keeps (-50, 0)
        // at whatever scale.
        const float scale = type == 12 ? 1.0f : s;
        offset = ember::Vec2(f.dx * scale, f.dy * scale);
        width = f.width;
        height = f.height;
        return true;
    }
    return false;
}

// Puts a restored building back on the walk grid, with what its type adds to the battle. A site
// still being raised takes only its ground: the rest comes when it is complete.
void placeRestoredBuilding(HelloWorld* world, Movable* unit, bool site) {
    const float s = world->unitScale;
    const ember::Vec2 p = unit->getPosition();
    const int type = unit->unitType;
    ember::Vec2 offset;
    int width = 0, height = 0;
    const bool hasFootprint = restoredFootprint(type, s, offset, width, height);
    if (!site) {
        if (type == 5 || type == 6 || type == 7 || type == 8 || type == 32 || (type >= 41 && type <= 43))
            unit->startTrainingTimer();
        if ((type == 7 || type == 32) && unit->side == 0) world->addFoodCapacity(6);
        if (type == 9) {
            if (unit->side == 0) world->addFoodCapacity(7);
            unit->smokeOrigin = p + ember::Vec2(-18 * s, 110 * s);
            unit->schedule(EMBER_SCHEDULE_SELECTOR(Movable::emitSmokeTick), 1.7f);
        }
        if (type == 11) unit->setTag(0);
        // Overrides the delivered flag that restoreUnit has just read from the record.
        if (type == 12 || type == 28) unit->deliveredFlag = true;
    }
    // The offset leads from the building's position back to its corner tile. Sites pass here too,
    // so nothing can walk over a building still being raised.
    if (hasFootprint) world->placeBuildingOnGrid(p + offset, width, height, true, unit);
    if (site) return;
    if (type == 5) addDecoration(world, unit, "airportPropeller0.png", "propeller", ember::Vec2(134.0f, 206.0f) * s);
    if (type == 7) addCastleFlag(world, unit, world->stageIndex > 11);
    if (type == 29) addCastleFlag(world, unit, true);
}

// Sites saved while their builders were inside: unit number of the site, of its builder and
// the builder's seconds still to go.
struct SavedSite {
    size_t site = 0;
    size_t builder = 0;
    float secondsLeft = 0.0f;
};

// Entries read "site:builder:seconds" and are split by ";". "4:7:12.5;" gives site 4, builder 7
// and 12.5 seconds; the closing ";" puts start at the end of the field and the loop stops. A
// malformed entry is logged and skipped, and those after it are still read.
std::vector<SavedSite> readSites(const std::string& field) {
    std::vector<SavedSite> sites;
    size_t start = 0;
    while (start < field.size()) {
        size_t end = field.find(';', start);
        if (end == std::string::npos) end = field.size();
        const std::string entry = field.substr(start, end - start);
        start = end + 1;
        SavedSite site;
        unsigned long a = 0, b = 0;
        float left = 0.0f;
        if (std::sscanf(entry.c_str(), "%lu:%lu:%f", &a, &b, &left) != 3) {
            ember::log("saved battle: site entry \"%s\" skipped", ember::quoted(entry).c_str());
            continue;
        }
        site.site = a;
        site.builder = b;
        site.secondsLeft = left;
        sites.push_back(site);
    }
    return sites;
}

// One unit record of 21 fields starting at base; the caller checks they all exist.
EnemyBase* restoreUnit(HelloWorld* world, const ember::ValueVector& f, size_t b, bool site) {
    const int type = f[b].asInt();
    // A tree gets a newly drawn picture, so it may look different from the one saved.
    const std::string frame = type == 22 ? HelloWorld::randomTreeFrame() : f[b + 1].asString();
    const ember::Vec2 position(static_cast<float>(f[b + 6].asInt()), static_cast<float>(f[b + 7].asInt()));
    EnemyBase* unit =
        world->createUnit(type, f[b + 5].asInt(), f[b + 8].asBool(), position, f[b + 4].asString(), 1, frame);
    if (!unit) {
        ember::log("saved battle: unit of type %d not recreated", type);
        return nullptr;
    }
    unit->maxHp = f[b + 2].asInt();
    unit->hp = f[b + 3].asInt();
    if (unit->hp < unit->maxHp) unit->updateEnergyBar();
    unit->attackTriggerSeconds = f[b + 9].asInt();
    unit->isUncommandable = f[b + 10].asBool();
    unit->deliveredFlag = f[b + 11].asBool();
    unit->spawnType = f[b + 12].asInt();
    unit->spawnCount = f[b + 13].asInt();
    unit->spawnIntervalSeconds = f[b + 14].asInt();
    unit->isActive = true;
    // Up to five timer bars; a negative value means the slot is empty.
    for (size_t k = b + 15; k < b + 20; ++k)
        if (f[k].asInt() >= 0) unit->showTimerBar(f[k].asInt());
    unit->keepsChasing = f[b + 20].asBool();

    if (type == 22) {
        unit->facesTarget = false;
        if (world->decoLayer) world->setTileGidChecked(world->decoLayer, 49, world->tileAtPosition(position));
    } else if (type == 30 || type == 31) {
        // Speed is not part of the record, so the cut of 0 to 59 is drawn anew, as createMarker
        // does for kZombie markers.
        unit->speed -= std::rand() % 60;
    }
    // Kept after the fields above: placing starts from the restored position and may replace the
    // delivered flag.
    if (unit->isBuilding) placeRestoredBuilding(world, unit, site);
    return unit;
}

} // namespace

void HelloWorld::loadSavedBattle() {
    GameManager* manager = GameManager::getInstance();
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const int slot = manager->savedBattleSlot;

    const ember::ValueVector fields =
        GameManager::splitString(store->getStringForKey(slotKey("savedData", slot).c_str()), ",");
    if (fields.size() >= 2) {
        clockSecond = fields[1].asInt();
        elapsedTime = static_cast<float>(clockSecond);
    }
    // Gold and lumber are added to what is there. This fits because setupMap leaves out the
    // starting 1500 and 1000 when a battle is continued.
    if (fields.size() >= 3) addGold(fields[2].asInt());
    if (fields.size() >= 4) addLumber(fields[3].asInt());
    if (fields.size() >= kHeaderFields)
        setPosition(ember::Vec2(static_cast<float>(fields[4].asInt()), static_cast<float>(fields[5].asInt())));
    const ember::ValueVector extra =
        GameManager::splitString(store->getStringForKey(slotKey("savedDataExtra", slot).c_str()), ",");
    // A site entry counts only when it names a whole building record and a whole unit record.
    std::vector<SavedSite> sites;
    // The number comes from the save, so it is first held below the field count, which also keeps
    // the multiplication small. Record 2 starts at 6 + 21 * 2 = 48 and needs 69 fields; its
    // building flag is field 56.
    auto isBuildingRecord = [&fields](size_t number, bool building) {
        if (number >= fields.size()) return false;
        const size_t b = kHeaderFields + kUnitFields * number;
        return b + kUnitFields <= fields.size() && fields[b + 8].asBool() == building;
    };
    if (extra.size() >= 3)
        for (const SavedSite& entry : readSites(extra[2].asString())) {
            if (isBuildingRecord(entry.site, true) && isBuildingRecord(entry.builder, false))
                sites.push_back(entry);
            else
                ember::log("saved battle: site %zu has no building or builder, restored as it stands", entry.site);
        }
    auto isSite = [&sites](size_t number) {
        return std::any_of(sites.begin(), sites.end(), [number](const SavedSite& s) { return s.site == number; });
    };
    // Only whole records: a save without enemies ends with "," and leaves one empty field behind.
    std::vector<EnemyBase*> restored;
    size_t base = kHeaderFields;
    // restored.size() is the number of the record about to be created, the same number the site
    // entries use. Null results are pushed as well to keep the two in step.
    for (; base + kUnitFields <= fields.size(); base += kUnitFields)
        restored.push_back(restoreUnit(this, fields, base, isSite(restored.size())));
    // Two units and the trailing empty field make 6 + 42 + 1 = 49 fields: base stops at 48, one
    // empty field is left and nothing is logged. With a header shorter than 6 fields base is past
    // the end, and rest is 0 instead of wrapping round.
    const size_t rest = fields.size() > base ? fields.size() - base : 0;
    if (rest > 1 || (rest == 1 && !fields[base].asString().empty()))
        ember::log("saved battle: slot %d ends with an incomplete unit record of %zu fields, skipped", slot, rest);
    // Waits until the units exist, as a builder's record may come after its site's. The indices
    // are in range because isBuildingRecord accepted whole records and nothing else.
    for (const SavedSite& entry : sites) {
        EnemyBase* site = restored[entry.site];
        EnemyBase* builder = restored[entry.builder];
        if (!site || !builder) continue;
        builder->resumeConstruction(site, entry.secondsLeft);
    }

    if (!extra.empty()) {
        difficulty = extra[0].asInt();
        battleType = difficulty;
    }
    if (extra.size() >= 2) {
        const std::string fog = extra[1].asString();
        // The fog is one digit per cell in the order of fogCells. A string too short for the cells
        // is ignored as a whole, so fog is not restored in part; applyFog then runs once for the
        // full set.
        if (fog.size() >= fogCells.size()) {
            for (size_t i = 0; i < fogCells.size(); ++i) {
                const int level = ember::Value(fog.substr(i, 1)).asInt();
                fogCells[i]->shownLevel = level;
                if (level == 1) fogCells[i]->fogLevel = 3;
            }
            applyFog();
        }
    }
}
