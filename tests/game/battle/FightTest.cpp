#include <gtest/gtest.h>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"

namespace {

class FightTest : public BattleTest {
protected:
    // An open field 16 x 8 with the units the test places by marker.
    void start(const std::vector<std::pair<std::pair<int, int>, int>>& markers) {
        auto unit = grid(16, 8);
        for (const auto& [tile, gid] : markers) unit[tile.second][tile.first] = gid;
        writeMap("stage1.tmx", 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
    }

    // Frames of the stepped clock until the predicate holds; false when it never does.
    template <class Done>
    bool runUntil(Done done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            frame(1.0f / 30.0f);
            if (done()) return true;
        }
        return false;
    }
};

TEST_F(FightTest, NewUnitsJoinTheirSidesAtHalfSpeed) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{14, 3}, 74}, {{8, 0}, 62}}));
    ASSERT_EQ(world->newUnits.size(), 2u);
    world->updateWorld(1.0f / 30.0f);
    ASSERT_EQ(world->ownUnits.size(), 1u);
    ASSERT_EQ(world->enemyUnits.size(), 1u);
    EXPECT_EQ(world->ownUnits.at(0)->speed, 325);
    EXPECT_TRUE(world->newUnits.empty());
    // A dt of 0.1 s runs the clock by 0.1 s.
    world->updateWorld(0.1f);
    EXPECT_NEAR(world->elapsedTime, 0.1f + 1.0f / 30.0f, 1e-5f);
}

TEST_F(FightTest, ReinforcementsStayOnTheMapsSupportPoints) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{8, 0}, 62}, {{9, 0}, 62}}));
    world->updateWorld(0.01f);
    world->setPendingSupport(5); // six units over points 0-5, of which the map has two
    world->updateWorld(0.01f);
    ASSERT_EQ(world->newUnits.size(), 0u);
    int swordmen = 0, archers = 0;
    for (Movable* unit : world->ownUnits) {
        if (unit->unitType == 1) ++swordmen;
        if (unit->unitType == 2) {
            ++archers;
            EXPECT_EQ(unit->getPosition(), world->supportPoints->getControlPointAtIndex(1));
        }
    }
    EXPECT_EQ(swordmen, 1 + 3);
    EXPECT_EQ(archers, 3);
    EXPECT_EQ(world->pendingSupport, -1);

    // No support point at all: nothing is placed.
    world->supportPoints->removeControlPointAtIndex(1);
    world->supportPoints->removeControlPointAtIndex(0);
    world->setPendingSupport(6);
    world->updateWorld(0.01f);
    EXPECT_EQ(world->ownUnits.size(), 7u);
}

// A castle feeds six; six of the map's own fill it. The reinforcements bring their own food:
// the count stays within its cap, and what one brought leaves with it.
TEST_F(FightTest, ReinforcementsFeedThemselves) {
    std::vector<std::pair<std::pair<int, int>, int>> markers = {{{2, 5}, 59}, {{8, 0}, 62}, {{9, 0}, 62}};
    for (int i = 0; i < 6; ++i) markers.push_back({{7 + i, 3}, 9});
    ASSERT_NO_FATAL_FAILURE(start(markers));
    world->updateWorld(0.01f);
    ASSERT_EQ(world->foodUsed, 6);
    ASSERT_EQ(world->foodCap, 6);
    world->setPendingSupport(5);
    world->updateWorld(0.01f);
    world->updateWorld(0.01f);
    EXPECT_EQ(world->foodUsed, 12);
    EXPECT_EQ(world->foodCap, 12);
    Movable* reinforcement = nullptr;
    Movable* mapUnit = nullptr;
    for (Movable* unit : world->ownUnits) {
        if (unit->bringsOwnFood && !reinforcement) reinforcement = unit;
        if (!unit->bringsOwnFood && unit->unitType == 1 && !mapUnit) mapUnit = unit;
    }
    ASSERT_NE(reinforcement, nullptr);
    ASSERT_NE(mapUnit, nullptr);
    world->onUnitDied(reinforcement);
    EXPECT_EQ(world->foodUsed, 11);
    EXPECT_EQ(world->foodCap, 11);
    world->onUnitDied(mapUnit);
    EXPECT_EQ(world->foodUsed, 10);
    EXPECT_EQ(world->foodCap, 11);
    // A recount of the farms keeps what the others brought.
    world->updateFoodCapacity();
    EXPECT_EQ(world->foodCap, 11);
}

TEST_F(FightTest, TargetsWithinTheBoxAndTheEarlierOfEqualOnes) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{8, 0}, 62}}));
    world->updateWorld(0.01f);
    Movable* own = world->ownUnits.at(0);
    own->sightRangeSq = 400000;
    auto enemyAt = [&](ember::Vec2 offset) {
        EnemyBase* enemy =
            world->createUnit(1, 1, false, own->getPosition() + offset, "swordman", 1, "swordmanStand0.png");
        world->enemyUnits.pushBack(enemy);
        return enemy;
    };
    EnemyBase* outside = enemyAt({500.5f, 0.0f});
    EXPECT_EQ(world->findTargetForOwnUnit(own), nullptr);
    EnemyBase* corner = enemyAt({500.0f, 500.0f});
    EXPECT_EQ(world->findTargetForOwnUnit(own), nullptr); // inside the box, beyond the sight
    own->sightRangeSq = 600000;
    EXPECT_EQ(world->findTargetForOwnUnit(own), corner);
    EnemyBase* first = enemyAt({0.0f, 100.0f});
    EnemyBase* second = enemyAt({100.0f, 0.0f});
    EXPECT_EQ(world->findTargetForOwnUnit(own), first);
    (void)second;
    (void)outside;
    // A melee unit does not target a flying one.
    first->isAir = true;
    EXPECT_EQ(world->findTargetForOwnUnit(own), second);
}

TEST_F(FightTest, TreesAndMinesAreAttackedOnlyInRaids) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{8, 0}, 62}}));
    world->updateWorld(0.01f);
    WorldHud raid;
    world->hud = &raid;
    Movable* swordman = world->ownUnits.at(0);
    EnemyBase* tree = world->createUnit(22, 2, false, {400, 200}, "tree", 1, "tree2_0.png");
    EnemyBase* mine = world->createUnit(11, 2, true, {500, 250}, "mine", 1, "mine.png");
    for (bool raidMode : {false, true})
        for (Movable* target : {static_cast<Movable*>(tree), static_cast<Movable*>(mine)}) {
            SCOPED_TRACE(std::string(raidMode ? "raid, " : "campaign, ") + (target == tree ? "tree" : "mine"));
            raid.raidMode = raidMode;
            swordman->goIdle();
            world->orderAttack({swordman}, target);
            EXPECT_EQ(swordman->target == target, raidMode);
            EXPECT_EQ(swordman->orderState, raidMode ? 3 : 0);
        }
    world->hud = nullptr;
}

// An attacker walks to the unit it is sent at, wherever that unit was made and has walked since;
// the points of a unit's creation lay in the map's lower left corner, and an archer defending
// a farm walked off there while the farm fell.
TEST_F(FightTest, AnAttackOnAUnitWalksToWhereThatUnitStands) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{8, 0}, 62}}));
    world->updateWorld(0.01f);
    Movable* swordman = world->ownUnits.at(0);
    EnemyBase* enemy = world->createUnit(23, 1, false, {500, 250}, "orc axe", 1, "orcAxeStand0.png");
    world->enemyUnits.pushBack(enemy);
    for (const ember::Vec2& at : {ember::Vec2(500, 250), ember::Vec2(650, 150)}) {
        SCOPED_TRACE("enemy at " + std::to_string(at.x) + "," + std::to_string(at.y));
        enemy->setPosition(at);
        swordman->goIdle();
        world->orderAttack({swordman}, enemy);
        EXPECT_EQ(swordman->target, enemy);
        EXPECT_LT(swordman->destination.distance(at), 120.0f)
            << "walks to " << swordman->destination.x << "," << swordman->destination.y;
    }
}

TEST_F(FightTest, HuntersWalkToABuildingWithoutAccessPointsAtItsPosition) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{14, 3}, 74}, {{8, 0}, 62}}));
    world->updateWorld(0.01f);
    for (Movable* unit : world->ownUnits) unit->setPosition(ember::Vec2(25.0f, 25.0f));
    EnemyBase* farm = world->createUnit(9, 0, true, {300, 200}, "farm", 1, "farm.png");
    farm->accessPointCount = 0;
    world->ownUnits.pushBack(farm);
    Movable* enemy = world->enemyUnits.at(0);
    world->targetNearestOwnUnit(enemy);
    EXPECT_EQ(enemy->destination, farm->getPosition());
    EXPECT_EQ(enemy->orderState, 2);
}

TEST_F(FightTest, AFightWonAndTheResultKeysWritten) {
    // Three swordmen and a castle against one swordman of the enemy.
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 59}, {{6, 3}, 9}, {{6, 4}, 9}, {{6, 5}, 9}, {{9, 4}, 74}, {{15, 0}, 62}}));
    game()->lastStageNumber = 0;
    ASSERT_TRUE(runUntil([&] { return !world->ownUnits.empty() && world->enemyUnits.empty(); }))
        << world->enemyUnits.size() << " enemies left";
    EXPECT_EQ(world->enemiesKilled, 1);
    // Stage 1 is "destroy them all": the mission check of the death met it, the next update ends it.
    EXPECT_TRUE(world->wonFlag);
    frame(1.0f / 30.0f);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_FALSE(world->combatFrozen);
    if (world->stageIndex == game()->getNextStage())
        EXPECT_EQ(ember::UserDefault::getInstance()->getIntegerForKey("KEY_DAILY_MISSION_CAMPAIGN", 0), 1);
    // The tick is stopped: the clock does not run on.
    float clock = world->elapsedTime;
    frame(1.0f / 30.0f);
    EXPECT_EQ(world->elapsedTime, clock);
}

// Four swordmen sent at one enemy end their chase a few points apart: the fight is fought out,
// and then they stand apart, not as one figure. An enemy out of their sight keeps the battle on.
TEST_F(FightTest, UnitsOrderedTogetherFightAndThenStandApart) {
    ASSERT_NO_FATAL_FAILURE(
        start({{{1, 1}, 9}, {{1, 2}, 9}, {{2, 1}, 9}, {{2, 2}, 9}, {{4, 2}, 74}, {{15, 7}, 74}, {{8, 0}, 62}}));
    world->updateWorld(0.01f);
    ASSERT_EQ(world->ownUnits.size(), 4u);
    ASSERT_EQ(world->enemyUnits.size(), 2u);
    std::vector<Movable*> own(world->ownUnits.begin(), world->ownUnits.end());
    Movable* near =
        world->enemyUnits.at(0)->getPositionX() < 400.0f ? world->enemyUnits.at(0) : world->enemyUnits.at(1);
    auto apart = [&] {
        for (size_t i = 0; i < own.size(); ++i)
            for (size_t j = i + 1; j < own.size(); ++j)
                if (own[i]->getPosition().distance(own[j]->getPosition()) < 16.0f) return false;
        return true;
    };
    auto resting = [&] {
        for (Movable* unit : own)
            if (unit->orderState != 0 && unit->orderState != 4) return false;
        return true;
    };

    world->orderAttack(own, near);
    ASSERT_TRUE(runUntil([&] { return world->enemyUnits.size() == 1; })) << "the fight never ends";
    EXPECT_EQ(world->ownUnits.size(), 4u);
    EXPECT_FALSE(world->battleEnded);
    EXPECT_TRUE(runUntil([&] { return resting() && apart(); })) << "the swordmen stand on one another after the fight";

    // Gathered on points a few apart by hand, at rest: they step apart.
    const ember::Vec2 point = own.front()->getPosition();
    for (size_t i = 0; i < own.size(); ++i) {
        own[i]->setPosition(point + ember::Vec2(3.0f * static_cast<float>(i), 2.0f));
        own[i]->goIdle();
    }
    EXPECT_TRUE(runUntil([&] { return resting() && apart(); })) << "the swordmen stay as one figure";
    EXPECT_EQ(world->enemyUnits.size(), 1u);
}

TEST_F(FightTest, AFightLost) {
    // One worker without buildings against three orc axes: the player loses with his last unit.
    ASSERT_NO_FATAL_FAILURE(start({{{4, 4}, 8}, {{6, 3}, 19}, {{6, 4}, 19}, {{6, 5}, 19}, {{15, 0}, 62}}));
    ASSERT_TRUE(runUntil([&] { return world->battleEnded; }));
    EXPECT_TRUE(world->ownUnits.empty());
    EXPECT_TRUE(world->combatFrozen);
    EXPECT_EQ(world->enemiesKilled, 0);
}

TEST_F(FightTest, ACampaignStagePlaysToTheDefeatItScripts) {
    // The bundle's stage 2 as it ships; the player's army is sent at the enemy's headquarters, and
    // the defenders that outlive it at the player's castle.
    game()->stageIndex = 2;
    makeWorld();
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(world);
    director->runWithScene(scene);
    world->loadMap(2);
    ASSERT_NE(world->tileMap, nullptr);
    EXPECT_EQ(world->missionType, 0);
    // The first frame puts the scene on stage; the second runs the first update.
    for (int i = 0; i < 5 && world->elapsedTime == 0.0f; ++i) frame(1.0f / 30.0f);
    Movable* hq = nullptr;
    for (Movable* enemy : world->enemyUnits)
        if (enemy->unitType == 29) hq = enemy;
    ASSERT_NE(hq, nullptr) << world->enemyUnits.size() << " enemies, " << world->ownUnits.size() << " own, "
                           << world->newUnits.size() << " new, " << world->elapsedTime << " frozen "
                           << world->combatFrozen << " paused " << world->paused << " won " << world->wonFlag
                           << " running " << world->isRunning();
    std::vector<Movable*> army;
    for (Movable* own : world->ownUnits)
        if (!own->isBuilding && own->attackKind != 2) army.push_back(own);
    ASSERT_FALSE(army.empty());
    // To the ground beside it: its centre lies inside its blocked footprint.
    world->attackMoveGroup(army, hq->getNearestAccessPoint(army.front()->getPosition()));
    world->gameSpeed = 3;
    auto armyGone = [&] {
        for (Movable* own : world->ownUnits)
            if (!own->isBuilding) return false;
        return true;
    };
    // Stage 2's headquarters outlasts the army that was sent at it; the castle still stands.
    ASSERT_TRUE(runUntil(armyGone, 20000)) << world->enemyUnits.size() << " enemy units left";
    EXPECT_FALSE(world->battleEnded);
    // Then the script sends the defenders at the castle: the stage is lost once it falls.
    std::vector<Movable*> raiders;
    for (Movable* enemy : world->enemyUnits)
        if (!enemy->isBuilding) raiders.push_back(enemy);
    ASSERT_FALSE(raiders.empty());
    ASSERT_FALSE(world->ownUnits.empty());
    world->orderAttack(raiders, world->ownUnits.at(0));
    ASSERT_TRUE(runUntil([&] { return world->battleEnded; }, 20000))
        << world->ownUnits.size() << " own, " << world->enemyUnits.size() << " enemy units left";
    EXPECT_FALSE(world->wonFlag);
    EXPECT_TRUE(world->combatFrozen);
    for (Movable* own : world->ownUnits) EXPECT_LT(own->hp, 1) << own->unitType;
    // The battle stands still: the clock does not run on.
    const float clock = world->elapsedTime;
    frame(1.0f / 30.0f);
    EXPECT_EQ(world->elapsedTime, clock);
}

// The first stage of each later chapter is won by an army its start pays for: the bundle's map,
// the start's soldiers and eight more trained (for the orcs axes and spears, for the humans
// swordmen and archers) sent at the nearest enemy, one after another, until none is left.
TEST_F(FightTest, TheFirstStagesOfTheLaterChaptersAreWonByAModestArmy) {
    for (const int stage : {12, 24}) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        game()->stageIndex = stage;
        game()->gameMode = 0;
        makeWorld();
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(world);
        director->runWithScene(scene);
        world->loadMap(stage);
        ASSERT_NE(world->tileMap, nullptr);
        for (int i = 0; i < 5 && world->elapsedTime == 0.0f; ++i) frame(1.0f / 30.0f);
        Movable* castle = nullptr;
        for (Movable* own : world->ownUnits)
            if (own->unitType == 7) castle = own;
        ASSERT_NE(castle, nullptr);
        const bool orcs = stage < 24;
        for (int i = 0; i < 8; ++i) {
            const int type = orcs ? (i % 3 == 2 ? 24 : 23) : (i % 3 == 2 ? 2 : 1);
            world->createUnit(type, 0, false,
                              castle->getPosition() + ember::Vec2(250.0f + 40.0f * (i % 4), 80.0f * (i / 4)),
                              GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        }
        frame(1.0f / 30.0f);
        world->gameSpeed = 3;
        auto army = [&] {
            std::vector<Movable*> soldiers;
            for (Movable* own : world->ownUnits)
                if (!own->isBuilding && own->attackKind != 2 && own->unitType != 45 && own->unitType != 0 &&
                    own->hp > 0)
                    soldiers.push_back(own);
            return soldiers;
        };
        for (int round = 0; round < 60 && !world->enemyUnits.empty() && !world->battleEnded; ++round) {
            std::vector<Movable*> soldiers = army();
            ASSERT_FALSE(soldiers.empty()) << world->enemyUnits.size() << " enemies outlived the army";
            Movable* target = nullptr;
            for (Movable* enemy : world->enemyUnits)
                if (enemy->hp > 0 && (!target || enemy->getPosition().distance(soldiers.front()->getPosition()) <
                                                     target->getPosition().distance(soldiers.front()->getPosition())))
                    target = enemy;
            if (!target) break;
            target->retain();
            world->orderAttack(soldiers, target);
            runUntil([&] { return target->hp <= 0 || army().empty() || world->battleEnded; }, 6000);
            target->release();
        }
        EXPECT_TRUE(world->wonFlag || (world->battleEnded && !world->combatFrozen))
            << world->enemyUnits.size() << " enemies left, " << army().size() << " soldiers";
        dropWorld();
    }
}

// Soldiers sent from their base at the third stage's headquarters, far across the map, keep at
// it until it falls, each on its own spot beside it: none is left standing idle by it.
TEST_F(FightTest, AnAttackOnABuildingLastsUntilItFalls) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}}));
    world->loadMap(2);
    ASSERT_NE(world->tileMap, nullptr);
    for (int i = 0; i < 5 && world->elapsedTime == 0.0f; ++i) frame(1.0f / 30.0f);
    Movable* hq = nullptr;
    std::vector<Movable*> guards;
    for (Movable* enemy : world->enemyUnits) {
        if (enemy->unitType == 29)
            hq = enemy;
        else
            guards.push_back(enemy);
    }
    ASSERT_NE(hq, nullptr);
    // Only the order is tried here: the guards are gone and the headquarters does not shoot back.
    for (Movable* guard : guards) world->onUnitDied(guard);
    hq->attack = 0;
    hq->retain();
    std::vector<Movable*> army;
    for (Movable* own : world->ownUnits)
        if (!own->isBuilding && own->attackKind != 2) army.push_back(own);
    ASSERT_GE(army.size(), 3u);
    world->orderAttack(army, hq);
    world->gameSpeed = 3;
    bool dropped = false;
    ASSERT_TRUE(runUntil(
        [&] {
            for (Movable* unit : army)
                if (hq->hp > 0 && unit->target != hq) dropped = true;
            return hq->hp <= 0;
        },
        20000))
        << "the headquarters stood at " << hq->hp;
    EXPECT_FALSE(dropped) << "an attacker left the headquarters standing";
    for (size_t i = 0; i < army.size(); ++i)
        for (size_t j = i + 1; j < army.size(); ++j)
            EXPECT_GT(army[i]->getPosition().distance(army[j]->getPosition()), 10.0f) << "two attackers on one spot";
    hq->release();
}

// Swordmen set upon an enemy building from all its sides keep at it while the front ones fall:
// those left beside it strike it from wherever they stand, though a farm's and a headquarters'
// pictures stand off their ground. Each case is sent by an attack order and by an attack move.
TEST_F(FightTest, AttackersBesideABuildingStrikeItAsTheFrontOnesFall) {
    struct Case {
        const char* name;
        int gid;
        int type;
    };
    for (const Case& c : {Case{"castle", 99, 7}, Case{"farm", 94, 9}, Case{"headquarters", 70, 29}})
        for (const bool attackMove : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (attackMove ? ", attack move" : ", attack order"));
            std::vector<std::pair<std::pair<int, int>, int>> markers{{{9, 3}, c.gid}, {{0, 0}, 59}};
            for (int i = 0; i < 9; ++i) markers.push_back({{1 + i % 3, 2 + i / 3}, 9});
            ASSERT_NO_FATAL_FAILURE(start(markers));
            world->updateWorld(0.01f);
            Movable* building = nullptr;
            for (Movable* enemy : world->enemyUnits)
                if (enemy->unitType == c.type) building = enemy;
            ASSERT_NE(building, nullptr);
            // Only the attack is tried here: the headquarters does not shoot back.
            building->hp = 600;
            building->attack = 0;
            building->retain();
            std::vector<Movable*> army;
            for (Movable* own : world->ownUnits)
                if (!own->isBuilding) army.push_back(own);
            ASSERT_EQ(army.size(), 9u);
            for (Movable* unit : army) unit->retain();
            if (attackMove)
                world->attackMoveGroup(army, building->getNearestAccessPoint(army.front()->getPosition()));
            else
                world->orderAttack(army, building);
            world->gameSpeed = 3;
            // Once it is worn down, those striking it fall, all but three of the army.
            size_t fallen = 0;
            const bool destroyed = runUntil([&] {
                if (building->hp < 450)
                    for (Movable* unit : army)
                        if (fallen + 3 < army.size() && unit->hp > 0 && unit->actionPhase == 3) {
                            ++fallen;
                            if (unit->receiveDamage(100000, nullptr)) world->onUnitDied(unit);
                        }
                return building->hp <= 0;
            });
            EXPECT_TRUE(destroyed) << "the " << c.name << " stood at " << building->hp << " of 600 with " << fallen
                                   << " attackers fallen";
            EXPECT_EQ(fallen, 6u);
            for (Movable* unit : army) unit->release();
            building->release();
            dropWorld();
        }
}

// An enemy castle behind a wall is left alone: the swordmen that find no way to it stand, and
// do not walk about. Once the wall is gone they find the way and take it.
TEST_F(FightTest, AWalledOffBuildingIsTriedAgainWhenAWayOpens) {
    auto unit = grid(16, 8);
    unit[3][10] = 99;
    for (int i = 0; i < 4; ++i) unit[2 + i][7 + i % 2] = 9;
    unit[0][0] = 59;
    auto soil = grid(16, 8, 1);
    for (auto& row : soil) row[9] = 141;
    writeMap("stage1.tmx", 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", soil}});
    runWorldOnStage(1);
    ASSERT_NE(world->tileMap, nullptr);
    world->updateWorld(0.01f);
    Movable* castle = nullptr;
    for (Movable* enemy : world->enemyUnits)
        if (enemy->unitType == 7) castle = enemy;
    ASSERT_NE(castle, nullptr);
    castle->hp = 400;
    castle->retain();
    std::vector<Movable*> army;
    for (Movable* own : world->ownUnits)
        if (!own->isBuilding) army.push_back(own);
    ASSERT_EQ(army.size(), 4u);
    world->orderAttack(army, castle);
    // Walled off: each gives it up and stands where it is, a few seconds long.
    runUntil([] { return false; }, 90);
    std::vector<ember::Vec2> stood;
    for (Movable* own : army) {
        EXPECT_NE(own->target, castle);
        stood.push_back(own->getPosition());
    }
    runUntil([] { return false; }, 240);
    for (size_t i = 0; i < army.size(); ++i) EXPECT_LT(army[i]->getPosition().distance(stood[i]), 60.0f) << i;
    EXPECT_EQ(castle->hp, 400);

    for (int row = 0; row < 8; ++row) world->soilLayer->setTileGID(1, ember::Vec2(9.0f, static_cast<float>(row)));
    world->buildWalkGrid();
    EXPECT_TRUE(runUntil([&] { return castle->hp <= 0; })) << "the castle stood at " << castle->hp;
    castle->release();
}

TEST_F(FightTest, GameSpeedAndPause) {
    ASSERT_NO_FATAL_FAILURE(start({{{1, 3}, 9}, {{15, 0}, 62}}));
    world->tick(0.02f);
    EXPECT_NEAR(world->elapsedTime, 0.02f, 1e-6f);
    world->gameSpeed = 3;
    world->tick(0.1f); // capped at 0.033 above speed 1, three updates
    EXPECT_NEAR(world->elapsedTime, 0.02f + 3 * 0.033f, 1e-5f);
    world->gameSpeed = 2;
    world->tick(0.02f);
    EXPECT_NEAR(world->elapsedTime, 0.02f + 3 * 0.033f + 0.04f, 1e-5f);
    world->pauseGame();
    float clock = world->elapsedTime;
    world->tick(0.02f);
    EXPECT_EQ(world->elapsedTime, clock);
    world->resumeGame();
    world->gameSpeed = 0;
    world->tick(0.02f);
    EXPECT_EQ(world->elapsedTime, clock);
}

} // namespace
