#include <cstdio>
#include <cstdlib>
#include <string>

#include "ember/core/Log.h"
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

constexpr size_t kHeaderFields = 6;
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

// Puts a restored building back on the walk grid, with what its type adds to the battle.
void placeRestoredBuilding(HelloWorld* world, Movable* unit) {
    const float s = world->unitScale;
    const ember::Vec2 p = unit->getPosition();
    auto place = [&](float dx, float dy, int width, int height) {
        world->placeBuildingOnGrid(ember::Vec2(p.x + dx, p.y + dy), width, height, true, unit);
    };
    switch (unit->unitType) {
        case 5:
            place(-100 * s, 100 * s, 3, 3);
            addDecoration(world, unit, "airportPropeller0.png", "propeller", ember::Vec2(134.0f, 206.0f) * s);
            break;
        case 6:
        case 8:
        case 10:
        case 41:
        case 43:
            place(-100 * s, 100 * s, 3, 3);
            break;
        case 7:
        case 32:
            if (unit->side == 0) world->addFoodCapacity(6);
            place(-150 * s, 100 * s, 4, 3);
            if (unit->unitType == 7) addCastleFlag(world, unit, world->stageIndex > 11);
            break;
        case 9:
            if (unit->side == 0) world->addFoodCapacity(7);
            unit->smokeOrigin = p + ember::Vec2(-18 * s, 110 * s);
            place(-100 * s, 0, 3, 2);
            break;
        case 11:
            unit->setTag(0);
            place(-100 * s, 100 * s, 3, 3);
            break;
        case 12:
            unit->deliveredFlag = true;
            place(-50, 0, 2, 2);
            break;
        case 28:
            unit->deliveredFlag = true;
            place(-50 * s, 0, 2, 2);
            break;
        case 29:
            place(-150 * s, 50 * s, 4, 3);
            addCastleFlag(world, unit, true);
            break;
        case 42:
            place(-50 * s, 50 * s, 2, 2);
            break;
        case 46:
            place(-100 * s, 50 * s, 3, 2);
            break;
        default:
            break;
    }
}

// One unit record of 21 fields starting at base; the caller checks they all exist.
void restoreUnit(HelloWorld* world, const ember::ValueVector& f, size_t b) {
    const int type = f[b].asInt();
    std::string frame = f[b + 1].asString();
    if (type == 22) {
        char tree[32];
        std::snprintf(tree, sizeof tree, "tree2_%d.png", std::rand() % 5);
        frame = tree;
    }
    const ember::Vec2 position(static_cast<float>(f[b + 6].asInt()), static_cast<float>(f[b + 7].asInt()));
    EnemyBase* unit =
        world->createUnit(type, f[b + 5].asInt(), f[b + 8].asBool(), position, f[b + 4].asString(), 1, frame);
    if (!unit) {
        ember::log("saved battle: unit of type %d not recreated", type);
        return;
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
    unit->keepsChasing = f[b + 20].asBool();

    if (type == 22) {
        unit->facesTarget = false;
        if (world->decoLayer) world->setTileGidChecked(world->decoLayer, 49, world->tileAtPosition(position));
    } else if (type == 30 || type == 31) {
        unit->speed -= std::rand() % 60;
    }
    if (unit->isBuilding) placeRestoredBuilding(world, unit);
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
    if (fields.size() >= 3) addGold(fields[2].asInt());
    if (fields.size() >= 4) addLumber(fields[3].asInt());
    if (fields.size() >= kHeaderFields)
        setPosition(ember::Vec2(static_cast<float>(fields[4].asInt()), static_cast<float>(fields[5].asInt())));
    // Only whole records: a save without enemies ends with "," and leaves one empty field behind.
    size_t base = kHeaderFields;
    for (; base + kUnitFields <= fields.size(); base += kUnitFields) restoreUnit(this, fields, base);
    const size_t rest = fields.size() > base ? fields.size() - base : 0;
    if (rest > 1 || (rest == 1 && !fields[base].asString().empty()))
        ember::log("saved battle: slot %d ends with an incomplete unit record of %zu fields, skipped", slot, rest);

    const ember::ValueVector extra =
        GameManager::splitString(store->getStringForKey(slotKey("savedDataExtra", slot).c_str()), ",");
    if (!extra.empty()) {
        difficulty = extra[0].asInt();
        battleType = difficulty;
    }
    if (extra.size() >= 2) {
        const std::string fog = extra[1].asString();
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
