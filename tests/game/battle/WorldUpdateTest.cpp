/*
 * Runs the battle's rules on a live world: timed events, damage and healing, orders, defeat, and
 * what the player sees of them. Most set-ups write a small map with field, put units straight into
 * their side's list with place, then call one world or unit method and read the state it left.
 * Where a stage's own layout matters, its map is loaded instead and updateWorld sorts the units.
 * Time moves only by the steps a test passes in or by setting elapsedTime, so limits can be hit
 * from both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/core/Log.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "game/shell/GameManager.h"

namespace {

class WorldUpdateTest : public BattleTest {
protected:
    // Writes a plain map of 20 by 12 tiles under the name of stage 1 and loads it, so the tests
    // don't depend on how a stage is laid out. The assertion at the end leaves just this function;
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void field() {
        auto unit = grid(20, 12);
        unit[0][0] = 62;
        writeMap("stage1.tmx", 20, 12, {{"unit", unit}, {"stage", grid(20, 12, 1)}, {"soil", grid(20, 12, 1)}});
        makeWorld();
        world->loadMap(1);
        ASSERT_NE(world->tileMap, nullptr);
    }
    // Does at once what updateWorld would do later: the unit goes into the list of its side, 0 for
    // the player and anything else for the enemy. createUnit has also queued it in newUnits, and
    // it stays there, which is why counts of newUnits below include the placed units.
    EnemyBase* place(int type, int side, ember::Vec2 at, bool building = false) {
        EnemyBase* unit =
            world->createUnit(type, side, building, at, GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        (side == 0 ? world->ownUnits : world->enemyUnits).pushBack(unit);
        return unit;
    }
};

// One call opens at most one gate, even when the time for several has passed, so three calls are
// needed for three gates. This runs on the map of stage 5, whose decoration layer holds the gates.
TEST_F(WorldUpdateTest, StageFiveOpensItsGatesOnePerCheck) {
    game()->stageIndex = 5;
    makeWorld();
    world->stageIndex = 5;
    world->loadMap(5);
    ASSERT_NE(world->tileMap, nullptr);
    ember::TMXLayer* deco = world->decoLayer;
    // A gate tile counts as closed while its tile number is 48.
    auto closed = [&](int x, int y) { return deco->getTileGIDAt(ember::Vec2(x, y)) == 48u; };
    ASSERT_TRUE(closed(11, 9));
    ASSERT_TRUE(closed(40, 8));
    ASSERT_TRUE(closed(33, 32));
    // The limit is exclusive: at exactly 660 s nothing opens, a second later the first gate does.
    world->elapsedTime = 660.0f;
    world->openScheduledGates();
    EXPECT_TRUE(closed(11, 9));
    world->elapsedTime = 661.0f;
    world->openScheduledGates();
    EXPECT_FALSE(closed(11, 9));
    // The gate spans several tiles; checking its far end proves the whole row went, not one tile.
    EXPECT_FALSE(closed(16, 9));
    EXPECT_TRUE(closed(40, 8));
    // Taking away the picture is not enough. The walk grid must be freed too, or units would still
    // path around an open gate.
    EXPECT_EQ(game()->walkGrid[11][9], 0);
    world->openScheduledGates();
    EXPECT_FALSE(closed(40, 11));
    EXPECT_TRUE(closed(33, 32));
    world->openScheduledGates();
    EXPECT_FALSE(closed(38, 32));
    EXPECT_EQ(world->gatePhase, 2);
    // With the last gate open, further calls must leave the phase where it is.
    world->openScheduledGates();
    EXPECT_EQ(world->gatePhase, 2);
}

TEST_F(WorldUpdateTest, AreaHitsTouchElevenAtMost) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* wizard = place(40, 0, {100, 100});
    std::vector<EnemyBase*> enemies;
    // The twelve stand 1 point apart, at most 6 from the centre of the hit. The twelfth is spared
    // by the count, not by distance.
    for (int i = 0; i < 12; ++i) enemies.push_back(place(1, 1, {500.0f + i, 300.0f}));
    // An air unit inside counts toward the eleven but a melee attacker cannot hurt it.
    enemies[1]->isAir = true;
    EnemyBase* swordman = place(1, 0, {100, 150});
    const int full = enemies[0]->hp;
    world->damageArea({505, 300}, 10500, 7, false, swordman);
    EXPECT_EQ(enemies[0]->hp, full - 7);
    EXPECT_EQ(enemies[1]->hp, full);
    // Index 10 is the eleventh unit and is still hit. The flyer at index 1 used up a place, so ten
    // units lose hit points in all.
    EXPECT_EQ(enemies[10]->hp, full - 7);
    EXPECT_EQ(enemies[11]->hp, full);
    // A wizard's area hit also strikes the base's trees in the radius.
    EnemyBase* tree = world->createUnit(44, 2, false, {510, 310}, "tree", 1, "tree3_0.png");
    // Trees belong to neither side, so place can't file this one; damageArea finds it through the
    // neutral list.
    world->neutralUnits.pushBack(tree);
    const int wood = tree->hp;
    // The attacker decides what is struck: type 40 may hit a tree of type 44, as canAttack allows.
    world->damageArea({505, 300}, 10500, 7, false, wizard);
    EXPECT_EQ(tree->hp, wood - 7);
}

// The victim itself and idle units near it get order 2 and go for the attacker. On the player's
// side, a worker assigned to chopping and a unit already attacking, order 3, keep to what they
// were doing.
TEST_F(WorldUpdateTest, CallsForHelp) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* victim = place(1, 0, {300, 300});
    EnemyBase* chopper = place(0, 0, {320, 300});
    chopper->choppingAssigned = true;
    EnemyBase* idle = place(1, 0, {340, 300});
    EnemyBase* attacking = place(1, 0, {360, 300});
    attacking->orderState = 3;
    EnemyBase* attacker = place(23, 1, {600, 300});
    world->callForHelp(victim, attacker);
    EXPECT_EQ(victim->orderState, 2);
    EXPECT_EQ(idle->orderState, 2);
    // The helpers take places around the attacker, not all the one point.
    EXPECT_LT(idle->destination.distance(attacker->getPosition()), 100.0f);
    EXPECT_NE(idle->destination, victim->destination);
    EXPECT_NE(chopper->orderState, 2);
    EXPECT_EQ(attacking->orderState, 3);

    // The enemy's allies answer even while walking or attacking.
    EnemyBase* enemyVictim = place(23, 1, {900, 500});
    EnemyBase* busy = place(23, 1, {950, 500});
    busy->orderState = 3;
    // The roles are swapped here, with the player's unit as the attacker, so the enemy's rule is
    // the one that answers.
    world->callForHelp(enemyVictim, victim);
    EXPECT_EQ(busy->orderState, 2);
}

TEST_F(WorldUpdateTest, HellWavesCopyEnemiesWhileACastleStands) {
    ASSERT_NO_FATAL_FAILURE(field());
    // Difficulty 1 is set for every test of these waves.
    world->difficulty = 1;
    place(7, 0, {200, 300}, true);
    place(23, 1, {800, 300});
    place(24, 1, {850, 300});
    place(29, 1, {900, 300}, true);
    // The opening brings no wave, however long the step.
    world->elapsedTime = 120.0f;
    world->updateHellEscalation(60.0f);
    EXPECT_EQ(world->hellLevel, 0);
    world->elapsedTime = 121.0f;
    world->updateHellEscalation(30.0f);
    EXPECT_EQ(world->newUnits.size(), 4u); // the four created above, nothing yet
    // A wave comes when more than 30 s have gathered. The 30 s before fell just short, and the
    // half second carries it over.
    world->updateHellEscalation(0.5f);
    EXPECT_EQ(world->hellLevel, 1);
    ASSERT_EQ(world->newUnits.size(), 5u);
    EXPECT_TRUE(world->newUnits.back()->isWaveAttacker);
    EXPECT_EQ(world->newUnits.back()->unitType, 23);
    world->updateHellEscalation(30.5f);
    EXPECT_EQ(world->hellLevel, 2);
    // The size of a wave follows the level: one copy at level 1 makes five units, two at level 2
    // make seven.
    EXPECT_EQ(world->newUnits.size(), 7u);
}

// A copy is of a unit in its camp, never of one on its way to the player; a wave brings three at
// most, and none comes while eight attackers are out.
TEST_F(WorldUpdateTest, HellWavesAreOfTheCampsAndBounded) {
    ASSERT_NO_FATAL_FAILURE(field());
    world->difficulty = 1;
    world->elapsedTime = 200.0f;
    place(7, 0, {200, 300}, true);
    EnemyBase* attacker = place(24, 1, {250, 300});
    // Marks this unit as already on its way. It must not serve as the model for a copy, and it
    // counts toward the limit of attackers.
    attacker->isWaveAttacker = true;
    for (int i = 0; i < 5; ++i) place(23, 1, {800.0f + 20.0f * static_cast<float>(i), 300});
    // Level 4 would ask for more than three, so the upper bound on a wave shows.
    world->hellLevel = 4;
    world->updateHellEscalation(60.5f);
    EXPECT_EQ(world->hellLevel, 5);
    ASSERT_EQ(world->newUnits.size(), 10u); // the seven placed, and a wave of three
    for (size_t i = 7; i < 10; ++i) {
        EXPECT_EQ(world->newUnits.at(i)->unitType, 23);
        // The camp begins at x 800 and the unit on its way stands at 250, so the position tells
        // which of them was copied.
        EXPECT_GE(world->newUnits.at(i)->getPositionX(), 800.0f);
    }
    // Four attackers out (the three copies and the one on its way), then eight: the next wave
    // tops them up to eight, the one after brings none.
    for (size_t i = 7; i < 10; ++i) world->enemyUnits.pushBack(world->newUnits.at(i));
    world->updateHellEscalation(90.5f);
    // Four are out, so three more fit: 10 + 3 = 13 units, and seven attackers. The one placed
    // below makes the eighth.
    EXPECT_EQ(world->newUnits.size(), 13u);
    for (size_t i = 10; i < 13; ++i) world->enemyUnits.pushBack(world->newUnits.at(i));
    EnemyBase* more = place(23, 1, {900, 300});
    more->isWaveAttacker = true;
    world->updateHellEscalation(90.5f);
    EXPECT_EQ(world->newUnits.size(), 14u); // only the one placed
}

// With no castle to besiege, the wave is replaced by a single strengthening of the enemies.
// hellDone blocks a repeat; without it 100 hit points would go from 150 to 225 at the next step.
TEST_F(WorldUpdateTest, HellWithoutACastleEnlargesTheEnemiesOnce) {
    ASSERT_NO_FATAL_FAILURE(field());
    world->difficulty = 1;
    EnemyBase* orc = place(23, 1, {800, 300});
    const int hp = orc->maxHp;
    world->elapsedTime = 121.0f;
    world->updateHellEscalation(30.5f);
    EXPECT_TRUE(world->hellDone);
    EXPECT_FLOAT_EQ(orc->getScale(), 1.5f);
    EXPECT_EQ(orc->maxHp, static_cast<int>(hp * 1.5f));
    world->updateHellEscalation(100.0f);
    EXPECT_EQ(orc->maxHp, static_cast<int>(hp * 1.5f));
}

// Two rules decide. A player who began with buildings loses with the last of them, whatever army
// is left. One who began without loses when no fighter remains, and units of attack kind 2 don't
// count as fighters.
TEST_F(WorldUpdateTest, WhenThePlayerLoses) {
    struct Case {
        const char* what;
        bool buildingsAtStart;
        bool keepBuilding;
        int keepKind; // attack kind of the unit left standing, -1 none
        bool lost;
    };
    const Case cases[] = {
        {"last unit dies, no buildings ever", false, false, -1, true},
        {"army left, last building falls", true, false, 0, true},
        {"only non-fighters left, no buildings ever", false, false, 2, true},
        {"a fighter left, no buildings ever", false, false, 0, false},
        {"a building still stands", true, true, -1, false},
    };
    for (const Case& c : cases) {
        // A new map and world for each case, so that an ended battle doesn't carry over into the
        // next one.
        ASSERT_NO_FATAL_FAILURE(field());
        world->hadBuildingsAtStart = c.buildingsAtStart;
        // The dying unit is a building in all the cases. Whether the player had buildings is read
        // from the flag, not from what falls.
        EnemyBase* dying = place(9, 0, {300, 300}, true);
        if (c.keepBuilding) place(9, 0, {600, 300}, true);
        // Overrides the kind of an ordinary soldier, so one type can stand for a fighter and a
        // non-fighter.
        if (c.keepKind >= 0) place(1, 0, {400, 400})->attackKind = c.keepKind;
        world->onUnitDied(dying);
        EXPECT_EQ(world->battleEnded, c.lost) << c.what;
        if (c.lost) EXPECT_TRUE(world->combatFrozen) << c.what;
    }
}

TEST_F(WorldUpdateTest, LobbedShotsHitTheFirstUnitTheyLandOn) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* archer = place(2, 0, {100, 100});
    EnemyBase* first = place(1, 1, {500, 300});
    EnemyBase* second = place(1, 1, {505, 300});
    const int full = first->hp;
    // Lands a shot without waiting for its flight. Stopping the actions keeps the flight from
    // landing it a second time, and onProjectileLanded is then called directly at the wanted
    // point.
    auto land = [&](ember::Vec2 at, const std::string& impact) {
        Movable* shot =
            world->launchProjectile("arrow.png", impact, archer->getPosition(), at, 9, false, archer, 0.1f, -90, 0);
        shot->stopAllActions();
        shot->setPosition(at);
        // Landing can take the shot out of the world and drop its last reference. This one keeps
        // the pointer valid for the checks, and the caller releases it.
        shot->retain();
        world->onProjectileLanded(shot);
        return shot;
    };
    // The point lies over both units, which stand 5 apart, and just the first in the list is hurt.
    Movable* hit = land({503, 305}, "");
    EXPECT_EQ(first->hp, full - 9);
    EXPECT_EQ(second->hp, full);
    EXPECT_EQ(hit->getParent(), nullptr); // no impact frame: gone at once
    hit->release();
    // Nobody stands near (900, 500), so no hit points change and the frame for the impact is left
    // on the map.
    Movable* miss = land({900, 500}, "arrowBuried.png");
    EXPECT_EQ(first->hp, full - 9);
    EXPECT_NE(miss->getParent(), nullptr); // the impact stays for its 2 s
    miss->release();
}

TEST_F(WorldUpdateTest, HealingAroundAPoint) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* healer = place(56, 0, {100, 100});
    EnemyBase* wounded = place(1, 0, {300, 300});
    wounded->maxHp = 100;
    wounded->hp = 90;
    EnemyBase* edge = place(1, 0, {300.0f + 316.2278f, 300.0f});
    edge->maxHp = 100;
    edge->hp = 10;
    // Healing stops at maxHp: 90 + 50 would be 140, and the unit ends at 100.
    world->healFirstNear(healer, {300, 300}, 50);
    EXPECT_EQ(wounded->hp, 100);
    // The limit is exclusive. Were the unit on the edge included, it would go from 10 to 60.
    world->healNear(healer, {300, 300}, 50, 5);
    EXPECT_EQ(edge->hp, 10); // sqrt(100000) away: not below the distance
}

TEST_F(WorldUpdateTest, StraightWalkStepsAndSnaps) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* unit = place(1, 0, {100, 100});
    unit->speed = 300; // 3 points a step, measured as |dx| + |dy|
    // The way is 10 + 4 = 14 points in that measure, so it takes four full steps of 3 and a fifth
    // for the last 2.
    world->moveUnitToPoint(unit, {110, 104});
    unit->updateUnit(0.01f);
    EXPECT_EQ(unit->actionPhase, 1);
    ember::Vec2 step = unit->getPosition() - ember::Vec2(100, 100);
    EXPECT_NEAR(std::fabs(step.x) + std::fabs(step.y), 3.0f, 1e-4f);
    // The step is shared out in proportion to the way, so the unit goes straight to the point and
    // not first along one axis.
    EXPECT_NEAR(step.x / step.y, 10.0f / 4.0f, 1e-4f);
    for (int i = 0; i < 4; ++i) unit->updateUnit(0.01f);
    EXPECT_EQ(unit->getPosition(), ember::Vec2(110, 104)); // the last step lands on the point
    // Arriving and going idle are separate steps: the unit already stands on the point, and the
    // next update notices it and clears the order.
    unit->updateUnit(0.01f);
    EXPECT_EQ(unit->orderState, 0); // arrived and idle
}

// Collects what the log forwarder receives. The forwarder captures nothing, so it can't reach a
// local of the test; a static list is reachable from it but outlives the test and has to be
// cleared before use.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

TEST_F(WorldUpdateTest, APathBuiltForAMoveIsLoggedWithItsGoal) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* unit = place(1, 0, {100, 100});
    loggedLines().clear();
    // A line per move is at the debug level.
    ember::setDebugLogEnabled(true);
    ember::setLogForwarder([](const char* line) { loggedLines().emplace_back(line); });
    // 110.5 is exact in binary, so its six printed decimals are certain, and the fraction shows
    // that the goal is logged as given.
    world->moveUnitToPoint(unit, {110.5f, 104});
    unit->updateUnit(0.01f);
    unit->updateUnit(0.01f);
    // Forwarder and debug level are global. Left in place, they would go on collecting lines from
    // later tests.
    ember::setLogForwarder(nullptr);
    ember::setDebugLogEnabled(false);
    // Once for the move: the path is built when the walk starts, not at every step.
    EXPECT_EQ(std::count(loggedLines().begin(), loggedLines().end(), "movetotarget pos : 110.500000, 104.000000\n"), 1);
}

// The dead frame is looked up by the node's name, not by animationName. Here the two differ, and
// the sheet offers a frame for both, so picking the wrong one would show.
TEST_F(WorldUpdateTest, TheDeathFrameFollowsTheNodeName) {
    ASSERT_NO_FATAL_FAILURE(field());
    place(1, 0, {300, 300}); // keeps the battle going
    EnemyBase* hero = place(1, 0, {100, 100});
    hero->setName("hero"); // a story actor: its walk frames stay the swordman's
    ASSERT_EQ(hero->animationName, "swordman");
    auto frameAt = [](float x) {
        return ember::Value(ember::ValueMap{{"x", ember::Value(x)},
                                            {"y", ember::Value(0.0f)},
                                            {"width", ember::Value(4.0f)},
                                            {"height", ember::Value(4.0f)},
                                            {"originalWidth", ember::Value(4)},
                                            {"originalHeight", ember::Value(4)}});
    };
    // The two frames share a texture but start at x 0 and x 4. They need different rectangles, or
    // a sprite showing one would pass for showing the other.
    const ember::ValueMap sheet{
        {"frames", ember::Value(ember::ValueMap{{"heroDead.png", frameAt(0.0f)}, {"swordmanDead.png", frameAt(4.0f)}})},
        {"metadata", ember::Value(ember::ValueMap{{"format", ember::Value(0)}})}};
    auto* frames = ember::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithDictionary(sheet, hero->getTexture());
    // Keeps the unit alive through its death, whatever references the world gives up, so its frame
    // can still be read.
    hero->retain();
    world->onUnitDied(hero);
    EXPECT_TRUE(hero->isFrameDisplayed(frames->getSpriteFrameByName("heroDead.png")));
    // Living ground units are ordered by their negated height on the map, far above -100000, so a
    // corpse lies beneath them.
    EXPECT_EQ(hero->getLocalZOrder(), -100000);
    hero->release();
    // The frame cache is shared by the whole program; these made-up frames must not be found by
    // later tests.
    frames->removeSpriteFramesFromDictionary(sheet);
}

TEST_F(WorldUpdateTest, MeleeReachIsTouchingRectangles) {
    ASSERT_NO_FATAL_FAILURE(field());
    EnemyBase* swordman = place(1, 0, {100, 100});
    EnemyBase* orc = place(23, 1, {159, 100});
    swordman->target = orc;
    EXPECT_TRUE(swordman->tryAttackTarget()); // 60-point boxes 59 apart overlap
    EXPECT_EQ(swordman->actionPhase, 3);
    // Undoes the attack that just began. Otherwise the refusal below could come from the pending
    // blow instead of the distance.
    swordman->stopAllActions();
    swordman->attackPending = false;
    swordman->actionPhase = 0;
    // Half of each box is 30, so they touch at 60 apart: 59 overlaps and 61 leaves a gap.
    orc->setPosition(ember::Vec2(161, 100));
    EXPECT_FALSE(swordman->tryAttackTarget());
    // A flying target is out of a melee unit's reach whatever the distance.
    EnemyBase* helicopter = place(4, 1, {120, 100});
    EXPECT_FALSE(HelloWorld::canAttack(swordman, helicopter));
    // The goblin bomb reaches only when it stands inside its target's rectangle.
    EnemyBase* bomb = place(26, 1, {100, 100});
    bomb->target = swordman;
    // The bomb stands at x 100. Around 150 the target covers 120 to 180 and misses it; around 125
    // it covers 95 to 155 and holds it.
    swordman->setPosition(ember::Vec2(150, 100));
    EXPECT_FALSE(bomb->tryAttackTarget());
    swordman->setPosition(ember::Vec2(125, 100));
    EXPECT_TRUE(bomb->tryAttackTarget());
    bomb->stopAllActions();
}

TEST_F(WorldUpdateTest, CameraClamp) {
    ASSERT_NO_FATAL_FAILURE(field());
    world->visibleSize = ember::Size(2368.0f, 640.0f);
    world->mapSizeInTiles = ember::Size(40.0f, 12.0f);
    ember::Vec2 at(600.0f, 0.0f);
    // scrollTo corrects its argument in place, so the caller's vector ends up with the position
    // really used.
    world->scrollTo(at);
    EXPECT_EQ(at.x, 500.0f);
    at = ember::Vec2(-5000.0f, 0.0f);
    world->scrollTo(at);
    // The map may be pulled 500 points past either end. On this side that is 2368 - 4000 - 500 =
    // -2132, where the map's right edge stands 500 inside the view.
    EXPECT_EQ(at.x, 2368.0f - 4000.0f - 500.0f);
    EXPECT_EQ(world->getPosition(), at);
    world->battleType = 6;
    // In battle type 6 the camera is fixed: the call leaves the world where it was.
    ember::Vec2 arena(100.0f, 100.0f);
    world->scrollTo(arena);
    EXPECT_EQ(world->getPosition(), at);
}

} // namespace

// These stages carry mission type 5, where one allied building decides the battle. Their own maps
// are loaded because the test also proves that the building is there and can be recognised.
TEST_F(WorldUpdateTest, ProtectAllStagesAreLostWithTheAlliedHeadquarters) {
    for (int stage : {4, 5, 8}) {
        SCOPED_TRACE(stage);
        game()->stageIndex = stage;
        makeWorld();
        world->loadMap(stage);
        ASSERT_NE(world->tileMap, nullptr);
        world->missionType = game()->getStageMissionType(stage);
        ASSERT_EQ(world->missionType, 5);
        // loadMap leaves its units in newUnits. Without this step ownUnits, searched below, would
        // not hold them yet.
        world->updateWorld(0.01f); // the map's units join their sides
        Movable* headquarters = nullptr;
        Movable* soldier = nullptr;
        for (Movable* own : world->ownUnits) {
            // The type alone isn't enough to know the building to protect; it is also marked as
            // one the player can't command.
            if (own->unitType == 29 && own->isUncommandable) headquarters = own;
            if (own->unitType == 1 && !soldier) soldier = own;
        }
        ASSERT_NE(headquarters, nullptr) << "the stage's map holds the building to protect";
        ASSERT_NE(soldier, nullptr);
        // Losing a soldier is part of the fight; losing the headquarters loses the stage.
        soldier->hp = 0;
        world->onUnitDied(soldier);
        EXPECT_FALSE(world->battleEnded);
        headquarters->hp = 0;
        world->onUnitDied(headquarters);
        EXPECT_TRUE(world->battleEnded);
        EXPECT_TRUE(world->combatFrozen);
        // battleEnded is set by itself for either outcome, so the flag for a win is checked too.
        EXPECT_FALSE(world->wonFlag);
    }
}

TEST_F(WorldUpdateTest, AnyOtherStageOutlivesAnAlliedHeadquarters) {
    ASSERT_NO_FATAL_FAILURE(field());
    world->missionType = 0;
    // This soldier keeps the ordinary rule, no fighter left, from ending the battle, so the result
    // depends on the mission type alone.
    place(1, 0, {300, 300});
    EnemyBase* headquarters = place(29, 0, {600, 300}, true);
    headquarters->isUncommandable = true;
    world->onUnitDied(headquarters);
    EXPECT_FALSE(world->battleEnded);
}

// Each enemy type feeds one mission's saved counter or none. Types 30 and 31 share mission 7,
// which therefore ends at 2, while types 2 and 29 add nothing.
TEST_F(WorldUpdateTest, EnemyDeathsAdvanceTheMonthlyEvent) {
    ASSERT_NO_FATAL_FAILURE(field());
    place(1, 0, {100, 100}); // keeps the battle going
    auto progress = [](int mission) {
        return ember::UserDefault::getInstance()->getIntegerForKey(
            ("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_" + std::to_string(mission)).c_str(), 0);
    };
    const struct {
        int type;
        int mission; // 0: none
    } kills[] = {{1, 3}, {23, 6}, {24, 5}, {25, 2}, {27, 4}, {30, 7}, {31, 7}, {2, 0}, {29, 0}};
    int expected[12] = {};
    float x = 400.0f;
    for (const auto& kill : kills) {
        SCOPED_TRACE(kill.type);
        EnemyBase* enemy = place(kill.type, 1, {x += 60.0f, 300.0f}, kill.type == 29);
        world->onUnitDied(enemy);
        if (kill.mission) ++expected[kill.mission];
        // Compares all twelve counters after every death, so progress that lands on the wrong
        // mission is seen at the death that caused it.
        for (int mission = 0; mission < 12; ++mission) EXPECT_EQ(progress(mission), expected[mission]) << mission;
    }
    // The player's own losses count for nothing.
    world->onUnitDied(place(1, 0, {200, 100}));
    EXPECT_EQ(progress(3), 1);
}

TEST_F(WorldUpdateTest, AReserveHeroEntersWithItsSkeletonInDrawOrder) {
    ASSERT_NO_FATAL_FAILURE(field());
    // Makes sure the flash's picture is loaded, since the search for it below needs a real frame
    // to compare with.
    ASSERT_NE(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("zindelyFastExplosion0.png"), nullptr);
    EnemyBase* hero =
        world->createUnit(47, 0, false, {400, 300}, GameManager::getUnitName(47), 1, "workerAxeStand1.png");
    ASSERT_NE(hero->skeleton, nullptr);
    // Turns a freshly created unit into a waiting one: out of the queue for new units, into the
    // reserve, and hidden. The skeleton is a node of its own, so it has to be hidden along with
    // the unit.
    world->newUnits.eraseObject(hero);
    world->reserveHeroes.pushBack(hero);
    hero->setVisible(false);
    hero->skeleton->setVisible(false);
    world->admitReserveHero();
    ASSERT_TRUE(world->reserveHeroes.empty());
    EXPECT_TRUE(hero->isVisible());
    EXPECT_TRUE(hero->skeleton->isVisible());
    EXPECT_EQ(hero->getLocalZOrder(), static_cast<int>(-hero->getBoundingBox().getMinY()));
    // On entering, the skeleton's order comes from its own box, which can differ from the unit's.
    EXPECT_EQ(hero->skeleton->getLocalZOrder(), static_cast<int>(-hero->skeleton->getBoundingBox().getMinY()));
    // The entrance flash at its feet.
    auto* flash = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("zindelyFastExplosion0.png");
    bool flashed = false;
    // The flash is not handed back by the call, so it is looked for among the children by picture
    // and place. They are of mixed kinds, hence the cast.
    for (ember::Node* child : world->unitNode->getChildren())
        if (auto* sprite = dynamic_cast<ember::Sprite*>(child))
            flashed |= sprite->isFrameDisplayed(flash) && sprite->getPosition() == hero->getPosition();
    EXPECT_TRUE(flashed);

    // Walking, the skeleton keeps the unit's draw order.
    world->updateWorld(0.01f);
    world->moveUnitToPoint(hero, {600, 200});
    hero->pathDone = false;
    world->updateWorld(0.01f);
    EXPECT_EQ(hero->skeleton->getLocalZOrder(), hero->getLocalZOrder());
}

TEST_F(WorldUpdateTest, ARecruitJoinsWithABlinkingRing) {
    ASSERT_NO_FATAL_FAILURE(field());
    place(1, 0, {300, 300});
    // Side 3 is neither player, enemy nor neutral: such a unit waits until one of the player's
    // stands near. The soldier above is 100 points away, which is near enough.
    EnemyBase* recruit = world->createUnit(1, 3, false, {400, 300}, "swordman", 1, "workerAxeStand1.png");
    world->updateWorld(0.01f); // filed as recruitable, then joins: the player stands near
    ASSERT_TRUE(world->ownUnits.contains(recruit));
    EXPECT_EQ(recruit->side, 0);
    ASSERT_NE(recruit->selectionCircle, nullptr);
    ember::Sprite* ring = recruit->selectionCircle;
    // Exactly one action means the ring is blinking and that joining didn't start the blink twice.
    EXPECT_EQ(ring->getActionManager()->getNumberOfRunningActionsInTarget(ring), 1u);
}

// The lean is 10 degrees and follows the slope. Positive rotation is clockwise, so climbing to the
// right lifts the front with -10, and facing left mirrors the sign.
TEST_F(WorldUpdateTest, ACatapultLeansWithTheSlope) {
    ASSERT_NO_FATAL_FAILURE(field());
    const struct {
        const char* what;
        ember::Vec2 to;
        float rotation;
    } cases[] = {{"climbs facing right", {200, 400}, -10.0f},
                 {"descends facing right", {200, 200}, 10.0f},
                 {"climbs facing left", {0, 400}, 10.0f},
                 {"descends facing left", {0, 200}, -10.0f},
                 {"level", {200, 300}, 0.0f}};
    for (const auto& c : cases) {
        EnemyBase* catapult = place(3, 0, {100, 300});
        // Starts from a lean that none of the cases expects. The level walk has to set 0 itself
        // and can't pass by leaving the rotation alone.
        catapult->setRotation(5.0f);
        world->moveUnitToPoint(catapult, c.to);
        catapult->updateUnit(0.01f);
        // Proves the unit really took a step, so the rotation read next comes from walking.
        EXPECT_NE(catapult->getPosition(), ember::Vec2(100, 300)) << c.what;
        EXPECT_FLOAT_EQ(catapult->getRotation(), c.rotation) << c.what;
    }
    // Other units keep upright.
    EnemyBase* swordman = place(1, 0, {100, 300});
    world->moveUnitToPoint(swordman, {200, 400});
    swordman->updateUnit(0.01f);
    EXPECT_FLOAT_EQ(swordman->getRotation(), 0.0f);
}
