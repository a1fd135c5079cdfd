/*
 * Runs the hero arena and holds the battle's answers to a network opponent: moving its units and
 * ending without a result. setupHeroArena() files both decks into a field list and a hidden
 * reserve list per side, and updateHeroArena() then refills the field from the reserve and
 * refreshes the energy display. The limit of heroes on the field is battleType itself, so it must
 * be set before either list is filled. The two ways of ending without a winner share one method
 * that acts only once.
 */
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/SplitText.h"
#include "game/shell/GameManager.h"
#include "game/shell/UnitRecord.h"

namespace {

// Heroes stand in columns of six: the player's grow to the left, the opponent's to the right.
ember::Vec2 startingPlace(const ember::Vec2& origin, float mapHeight, int n, bool opponent) {
    // Integer division picks the column and the remainder the row. On a map 40 tiles high, n = 7
    // falls in column 1, row 1: x is 800 for the player or 1200 for the opponent, and y is (40 -
    // 20 - 1) * 50 + 25 = 975.
    const float column = static_cast<float>(n / 6) * 75.0f;
    const float x = opponent ? 1125.0f + column : 875.0f - column;
    const float y = (mapHeight - 20.0f - static_cast<float>(n % 6)) * 50.0f + 25.0f;
    return origin + ember::Vec2(x, y);
}

void showHero(Movable* hero, bool visible) {
    hero->setVisible(visible);
    if (hero->skeleton) hero->skeleton->setVisible(visible);
}

// Counts the reserve too, so a hero that moves from reserve to field leaves the sum unchanged.
int energyOf(const ember::Vector<Movable*>& field, const ember::Vector<Movable*>& reserve) {
    int sum = 0;
    for (const ember::Vector<Movable*>* list : {&field, &reserve})
        for (Movable* hero : *list) sum += hero->hp;
    return sum;
}

} // namespace

void HelloWorld::setupHeroArena(int type) {
    battleType = type;
    const ember::Vec2 origin = tileMap ? tileMap->getPosition() : ember::Vec2::ZERO;
    const float mapHeight = mapSizeInTiles.height;
    const size_t limit = static_cast<size_t>(battleType);
    // Fills the field first and the reserve after it: with a limit of 6 and 8 heroes, the last two
    // wait. A waiting hero is hidden and leaves newUnits, so the world's update does not file it
    // as a unit in play; bringInReserveHero() brings it back later. It enters the reserve before
    // newUnits drops it, so a list holds it throughout.
    auto file = [&](EnemyBase* hero, ember::Vector<Movable*>& field, ember::Vector<Movable*>& reserve) {
        if (field.size() < limit) {
            field.pushBack(hero);
            return;
        }
        reserve.pushBack(hero);
        showHero(hero, false);
        newUnits.eraseObject(hero);
    };
    auto create = [&](int unitType, int side, const ember::Vec2& at) {
        return createUnit(unitType, side, false, at, GameManager::getUnitName(unitType), 1, "workerAxeStand1.png");
    };

    int playerTotal = 0;
    std::vector<UnitRecord*> deck = GameManager::getInstance()->loadHeroDeck();
    for (size_t i = 0; i < deck.size(); ++i) {
        const UnitRecord* entry = deck[i];
        // A skipped slot keeps its index, so its place in the line stays open and later heroes
        // keep their tags.
        if (!entry || entry->unitType < 0) continue;
        EnemyBase* hero = create(entry->unitType, 0, startingPlace(origin, mapHeight, static_cast<int>(i), false));
        applyUnitLevel(hero, entry->level);
        // Read after applyUnitLevel(), so that whatever the level does to maxHp is in the total.
        playerTotal += hero->maxHp;
        hero->setFacingRight(true);
        hero->setTag(static_cast<int>(i));
        file(hero, fieldHeroes, reserveHeroes);
    }
    // The deck's records belong to the caller; skipped and null entries pass through here as well.
    for (UnitRecord* entry : deck) delete entry;

    int enemyTotal = 0;
    const std::vector<std::string> records = splitText(BuggyServerManager::getInstance()->pvpOpponentData, "_");
    int k = 0;
    for (size_t j = 0; j < records.size(); ++j) {
        if (records[j].empty()) continue;
        UnitRecord* entry = GameManager::parseUnitRecord(records[j]);
        // Places are numbered without the empty records, tags with them: if record 1 is empty,
        // record 2 stands at place 1 but carries tag 2. A record that turns out to be no hero
        // still uses up its place, because k advances before the check.
        const int n = k++;
        if (!entry || entry->unitType < 0) {
            ember::log("hero arena: opponent's record %d is no hero: %s", static_cast<int>(j),
                       ember::quoted(records[j]).c_str());
            delete entry;
            continue;
        }
        EnemyBase* hero = create(entry->unitType, 1, startingPlace(origin, mapHeight, n, true));
        applyUnitLevel(hero, entry->level);
        enemyTotal += hero->maxHp;
        hero->setTag(static_cast<int>(j));
        file(hero, enemyFieldHeroes, enemyReserveHeroes);
        delete entry;
    }

    for (ember::DrawNode* node : {minimapBackground, minimapUnits, minimapTerrain})
        if (node) node->setVisible(false);
    if (hud) {
        hud->hideForHeroArena();
        hud->showPvpUI(playerTotal, enemyTotal);
    }
    // The camera glides to the two lines of heroes.
    runAction(ember::MoveBy::create(2.0f, ember::Vec2(275.0f, 350.0f) * getScale()));
}

void HelloWorld::updateHeroArena(float dt) {
    const size_t limit = static_cast<size_t>(battleType);
    // Lets in at most one hero per side and call, so two free places take two updates to fill. The
    // effect shows only when a hero really came in.
    auto admit = [&](ember::Vector<Movable*>& field, ember::Vector<Movable*>& reserve) {
        if (field.size() >= limit) return;
        if (Movable* hero = bringInReserveHero(field, reserve)) showEffect(2, hero->getPosition(), 0.0f);
    };
    admit(fieldHeroes, reserveHeroes);
    admit(enemyFieldHeroes, enemyReserveHeroes);
    // Without a HUD the reserves still move up; just the display and the countdown are left out.
    if (!hud) return;
    hud->updatePvpEnergy(energyOf(fieldHeroes, reserveHeroes), energyOf(enemyFieldHeroes, enemyReserveHeroes));
    hud->stepArenaCountdown(dt);
}

// Gives every listed unit the same destination and drops its target and current action, so that
// nothing from an earlier order carries on. A unit inside a mine is also brought out and made
// visible and targetable again.
void HelloWorld::moveNetworkEnemies(const std::vector<Movable*>& units, const ember::Vec2& point) {
    ember::logDebug("move multiplay enemy to %d", static_cast<int>(units.size()));
    for (Movable* unit : units) {
        unit->activeDestination = ember::Vec2::ZERO;
        unit->destination = point;
        unit->target = nullptr;
        unit->orderState = 1;
        unit->isAutoTargeting = false;
        unit->actionPhase = 0;
        unit->stopCurrentAction();
        ember::logDebug("unit id: %d", unit->unitId);
        if (!unit->insideMine) continue;
        unit->miningAssigned = false;
        unit->setVisible(true);
        unit->insideMine = false;
        unit->untargetable = false;
        unit->attackKind = 0;
        // Replaces the 1 set above: a unit that comes out of a mine ends up in state 0, not in the
        // moving state of the others.
        unit->orderState = 0;
        unit->deliveredFlag = true;
        if (Movable* mine = unit->mine) {
            // The mine's tag counts the workers inside. Going from 3 to 2 changes only the count;
            // when the last one leaves, 1 becomes 0 and the empty picture is shown, provided the
            // sheets have that frame.
            const int inside = mine->getTag();
            mine->setTag(inside - 1);
            if (inside == 1)
                if (ember::SpriteFrame* empty =
                        ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("mine0.png"))
                    mine->setSpriteFrame(empty);
        }
    }
}

void HelloWorld::endBattleOnLostLink() {
    endBattleWithoutResult("multiplay: the link is lost; the battle ends without a result", "pvp link lost");
}

void HelloWorld::endBattleOnBrokenRule() {
    endBattleWithoutResult("multiplay: the opponent's game broke the rules; the battle ends without a result",
                           "pvp opponent broke rules");
}

void HelloWorld::endBattleWithoutResult(const char* why, const char* textKey) {
    // The first reason wins: a lost link reported after a broken rule neither logs nor changes the
    // box, and a battle already decided keeps its result.
    if (battleEnded) return;
    ember::log("%s", why);
    // From here runsLockstep() answers false as well.
    battleEnded = true;
    closeBattleMenus();
    // Stops the world's step before the units are halted, so no later tick gives them new actions.
    unschedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick));
    for (ember::Vector<Movable*>* list : {&enemyUnits, &ownUnits, &neutralUnits, &recruitableUnits})
        for (Movable* unit : *list) {
            unit->stopAllActions();
            unit->unscheduleAllCallbacks();
        }
    // Neither side wins: no result, no trophies, no mission.
    combatFrozen = true;
    if (hud) hud->showLostLink(textKey);
}
