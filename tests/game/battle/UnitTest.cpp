/*
 * Checks the data a single battle unit carries and the rules that set it, without running whole
 * battle steps. Records made directly with create show the defaults, and those tests give the
 * reference back with release. The static lookups by type number are compared with a table of
 * expected values. The UnitCreationTest cases go through the world's createUnit, which lays type,
 * side and stage rules over the defaults, and then call unit methods such as updateEnergyBar by
 * hand with chosen inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BattleFixture.h"
#include "ember/scene/PointArray.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"

namespace {

using UnitRecordTest = BattleTest;

// The frame name matches no image on purpose: a record must come out complete even when its
// picture can't be found. Type 15 is passed once and shows up twice, as the node's tag and as
// unitType; the 1 likewise fills both hp and maxHp.
TEST_F(UnitRecordTest, DefaultsOfTheRecord) {
    Movable* unit = Movable::create(15, 1, "no such frame.png", 0.0f);
    EXPECT_EQ(unit->orderState, 0);
    EXPECT_EQ(unit->attack, 5);
    EXPECT_EQ(unit->armour, 1);
    EXPECT_EQ(unit->animationState, -1);
    EXPECT_FLOAT_EQ(unit->attackInterval, 1.5f);
    EXPECT_EQ(unit->actionTag, 78);
    EXPECT_EQ(unit->attackRangeSq, 300);
    EXPECT_EQ(unit->sightRangeSq, 500);
    EXPECT_TRUE(unit->onGround);
    EXPECT_TRUE(unit->facesTarget);
    EXPECT_TRUE(unit->pathDone);
    EXPECT_TRUE(unit->isAutoTargeting);
    EXPECT_EQ(unit->velocity, ember::Vec2(0.0f, -100.0f));
    EXPECT_EQ(unit->attackTriggerSeconds, -1);
    EXPECT_EQ(unit->spawnType, -1);
    // Fatal, because the next line reads through the pointer. A new unit owns an empty path rather
    // than none.
    ASSERT_NE(unit->path, nullptr);
    EXPECT_EQ(unit->path->count(), 0u);
    // init's part: the frame it was given, hit points, tag and type.
    EXPECT_EQ(unit->frameName, "no such frame.png");
    EXPECT_EQ(unit->hp, 1);
    EXPECT_EQ(unit->maxHp, 1);
    EXPECT_EQ(unit->getTag(), 15);
    EXPECT_EQ(unit->unitType, 15);
    // The pointer returned by create carries a reference that the caller has to give back; units
    // made by createUnit are not released by the tests.
    unit->release();
}

// An EnemyBase starts with its own sight value of 100 in place of the 500 a plain Movable has.
TEST_F(UnitRecordTest, EnemyBaseCreation) {
    EnemyBase* unit = EnemyBase::create(1, 150, 650, "swordmanStand0.png");
    EXPECT_EQ(unit->sightRangeSq, 100);
    EXPECT_EQ(unit->speed, 650);
    EXPECT_FALSE(unit->facingLeft);
    // The expected anchor below divides by the height, so a frame without size has to be caught
    // first.
    EXPECT_GT(unit->getContentSize().height, 0.0f);
    // The anchor puts the unit's feet 14 points (at unit scale) above its bottom.
    EXPECT_FLOAT_EQ(unit->getAnchorPoint().y, 14.0f / unit->getBoundingBox().size.height * 0.5f);
    // walkForward turns the facing into a move request and clears the opposite one, so moveLeft
    // and moveRight are not both set after a turn. Facing right is the mirrored state of the
    // sprite.
    unit->setFacingRight(false);
    unit->walkForward();
    EXPECT_TRUE(unit->moveLeft);
    EXPECT_FALSE(unit->moveRight);
    unit->setFacingRight(true);
    EXPECT_TRUE(unit->isFlippedX());
    unit->walkForward();
    EXPECT_FALSE(unit->moveLeft);
    EXPECT_TRUE(unit->moveRight);
    unit->release();

    EnemyBase* bat = EnemyBase::create(82, 60, 800, "workerAxeStand0.png");
    EXPECT_FLOAT_EQ(bat->energyBarOffsetY, 49.0f);
    bat->release();
}

// Movement is driven by request flags. With none set, the step replaces the default velocity of
// (0, -100) by zero, so an idle unit doesn't slide down the map.
TEST_F(UnitRecordTest, SideViewMotionWithoutRequestsStaysPut) {
    EnemyBase* unit = EnemyBase::create(1, 150, 650, "swordmanStand0.png");
    unit->setPosition(ember::Vec2(100.0f, 80.0f));
    unit->updateMovement(0.03f);
    EXPECT_EQ(unit->velocity, ember::Vec2::ZERO);
    EXPECT_EQ(unit->motionPosition, ember::Vec2(100.0f, 80.0f));
    // Both are needed for an upward move: the climbing mode and the request. The step of a full
    // second is chosen to run past the climbing limit.
    unit->setClimbing(true);
    unit->moveUp = true;
    unit->updateMovement(1.0f);
    EXPECT_FLOAT_EQ(unit->velocity.y, 60.0f); // 100 a second, clamped while climbing
    unit->release();
}

// One expected row for the lookups by type. The ranges are squared distances, so callers can
// compare them without a root: 50176 is 224 squared. In kind, 0 can't reach flying units, 1 can,
// and 2 marks units that don't fight.
struct TypeRow {
    int type;
    int speed;
    float rangeSq;
    float sightSq;
    int kind;
    float interval;
    float delay;
    float build;
    const char* frame;
};

// Each row picks a type whose values differ somewhere from the common set. The last row uses -1, a
// number no unit has, and gets the common set itself: speed 450, range 50176, sight 150000,
// interval 2, delay 0.2, build time 10 and the worker's frame.
TEST(UnitTypeTable, ValuesByType) {
    const TypeRow rows[] = {
        {0, 600, 50176, 75000, 0, 1.0f, 0.5f, 8, "workerAxeStand0.png"},
        {3, 300, 124609, 250000, 1, 4.0f, 0.0f, 30, "catapult0.png"},
        {4, 650, 24964, 300000, 1, 1.1f, 0.3f, 15, "helicopter0.png"},
        {12, 0, 99868, 87500, 1, 1.1f, 0.0f, 12, "watcherTower.png"},
        {17, 450, 50176, 150000, 0, 2.0f, 0.2f, 10, "workerAxeStand0.png"},
        {22, 450, 50176, 150000, 2, 2.0f, 0.2f, 10, "workerAxeStand0.png"},
        {24, 550, 54990, 75000, 1, 1.5f, 0.3f, 20, "orcSpearStand0.png"},
        {26, 600, 50176, 75000, 0, 0.1f, 0.2f, 20, "goblinBombStand0.png"},
        {32, 450, 50176, 150000, 0, 2.0f, 0.2f, 10, "castle.png"},
        {40, 450, 37442, 150000, 1, 2.0f, 0.4f, 35, "wizardStand0.png"},
        {41, 450, 50176, 150000, 2, 2.0f, 0.2f, 35, "alter.png"},
        {44, 450, 50176, 150000, 2, 2.0f, 0.2f, 10, "tree3_0.png"},
        {47, 650, 50176, 150000, 0, 2.0f, 1.3f, 10, "workerAxeStand0.png"},
        {54, 700, 50176, 150000, 0, 35.0f / 30.0f, 19.0f / 30.0f, 10, "workerAxeStand0.png"},
        {82, 800, 50176, 150000, 0, 2.0f, 22.0f / 30.0f, 10, "workerAxeStand0.png"},
        {91, 430, 50176, 150000, 0, 65.0f / 30.0f, 47.0f / 30.0f, 10, "workerAxeStand0.png"},
        {92, 450, 50176, 150000, 0, 2.0f, 0.2f, 10, "workerAxeStand0.png"},
        {-1, 450, 50176, 150000, 0, 2.0f, 0.2f, 10, "workerAxeStand0.png"},
    };
    for (const TypeRow& row : rows) {
        // Names the type in a failure message, since the same eight checks run for every row.
        SCOPED_TRACE(row.type);
        EXPECT_EQ(HelloWorld::getUnitSpeed(row.type), row.speed);
        EXPECT_EQ(HelloWorld::getAttackRangeSq(row.type), row.rangeSq);
        EXPECT_EQ(HelloWorld::getSightRangeSq(row.type), row.sightSq);
        EXPECT_EQ(HelloWorld::getAttackKind(row.type), row.kind);
        // Exact comparison of floats is intended: the expected 35.0f / 30.0f is the same
        // single-precision division, so a rounded literal such as 1.1667f in the lookup would fail
        // here.
        EXPECT_EQ(HelloWorld::getAttackInterval(row.type), row.interval);
        EXPECT_EQ(HelloWorld::getHitDelay(row.type), row.delay);
        EXPECT_EQ(HelloWorld::getBuildTime(row.type), row.build);
        EXPECT_EQ(HelloWorld::getUnitFrameName(row.type), row.frame);
    }
    // The four-decimal values are the single-precision thirtieths.
    EXPECT_NEAR(HelloWorld::getAttackInterval(58), 1.6667f, 1e-4f);
    EXPECT_EQ(HelloWorld::getAttackInterval(58), 50.0f / 30.0f);
}

// canAttack looks at the attacker's kind, whether the target flies, and the types of both. Sides
// are not set here, so a swordman may hit an archer: telling friend from foe is not part of this
// check.
TEST(UnitTypeTable, WhoMayHitWhom) {
    // Sets kind and flight by hand, so the result doesn't depend on the type table or on a world.
    auto make = [](int type, int kind, bool air) {
        Movable* unit = Movable::create(type, 10, "x.png", 0.0f);
        unit->attackKind = kind;
        unit->isAir = air;
        return unit;
    };
    Movable* swordman = make(1, 0, false);
    Movable* archer = make(2, 1, false);
    Movable* wizard = make(40, 1, false);
    Movable* helicopter = make(4, 1, true);
    Movable* baseTree = make(44, 2, false);
    EXPECT_FALSE(HelloWorld::canAttack(swordman, helicopter));
    EXPECT_TRUE(HelloWorld::canAttack(archer, helicopter));
    // The archer and the wizard share attack kind 1, yet just the wizard may hit a tree of type
    // 44. The attacker's type decides, not its kind.
    EXPECT_FALSE(HelloWorld::canAttack(archer, baseTree));
    EXPECT_TRUE(HelloWorld::canAttack(wizard, baseTree));
    EXPECT_TRUE(HelloWorld::canAttack(swordman, archer));
    for (Movable* unit : {swordman, archer, wizard, helicopter, baseTree}) unit->release();
}

// Adds an empty world to the battle fixture. No map is loaded, so the size of 20 by 20 tiles is
// filled in by hand; turning a position into a tile needs the row count.
class UnitCreationTest : public BattleTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up returns from that function alone. The wrapper stops
        // here too, before makeWorld works on a half-built game.
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        makeWorld();
        world->mapSizeInTiles = ember::Size(20.0f, 20.0f);
    }
};

// Sides 0 and 1 count their units separately from 1, so the first enemy is 1 again although two
// units exist already. A neutral unit, side 2, gets 0 and takes no number.
TEST_F(UnitCreationTest, IdsCountPerSide) {
    EnemyBase* first = world->createUnit(1, 0, false, {100, 100}, "swordman", 1, "swordmanStand0.png");
    EnemyBase* second = world->createUnit(2, 0, false, {200, 100}, "archer", 1, "archerStand0.png");
    EnemyBase* enemy = world->createUnit(23, 1, false, {300, 100}, "orc axe", 1, "orcAxeStand0.png");
    EnemyBase* tree = world->createUnit(22, 2, false, {425, 375}, "tree", 1, "tree2_0.png");
    EXPECT_EQ(first->unitId, 1);
    EXPECT_EQ(second->unitId, 2);
    EXPECT_EQ(enemy->unitId, 1);
    EXPECT_EQ(tree->unitId, 0);
    EXPECT_TRUE(first->isPlayer);
    EXPECT_TRUE(enemy->isEnemy);
    // createUnit overwrites the record's defaults by type: armour goes from 1 to 2 for type 23,
    // and below, sight goes from 100 to 75000 for type 1.
    EXPECT_EQ(enemy->armour, 2);
    EXPECT_EQ(first->hp, GameManager::getUnitBaseHp(1));
    EXPECT_EQ(first->attack, GameManager::getUnitBaseAttack(1));
    EXPECT_EQ(first->sightRangeSq, 75000);
    EXPECT_EQ(first->animationName, "swordman");
    // New units of every side wait together in newUnits; updateWorld sorts them into the lists of
    // their sides later.
    EXPECT_EQ(world->newUnits.size(), 4u);
    // The world's lists and nodes hold the units alone (the idle animation's action aside).
    first->stopAllActions();
    EXPECT_EQ(first->getReferenceCount(), 2u);
    // A tree without the building flag still stands on the tile under it.
    EXPECT_EQ(tree->footprintSize, ember::Vec2(1.0f, 1.0f));
    // Tiles are 50 points wide and rows count from the top: 425 / 50 gives column 8, and 20 - 375
    // / 50 = 12.5 gives row 12.
    EXPECT_EQ(tree->footprintTile, ember::Vec2(8.0f, 12.0f));
}

// The tint depends on type and stage together: type 23 is plain at stage 5 and tinted at 12, while
// type 3 is tinted at 5 already. Types 47 and 30 stay plain even at 12.
TEST_F(UnitCreationTest, TintAndHeight) {
    struct Case {
        int type;
        int stage;
        bool tinted;
    };
    const Case cases[] = {{3, 5, true},   {23, 5, false},  {23, 12, true},
                          {27, 12, true}, {47, 12, false}, {30, 12, false}};
    for (const Case& c : cases) {
        world->stageIndex = c.stage;
        EnemyBase* unit = world->createUnit(c.type, 1, false, {100, 100}, "u", 1, "orcAxeStand0.png");
        ember::Color3B colour = unit->getColor();
        EXPECT_EQ(colour == ember::Color3B(255, 200, 200), c.tinted) << c.type << " at stage " << c.stage;
    }
    world->stageIndex = 1;
    EnemyBase* helicopter = world->createUnit(4, 0, false, {100, 900}, "helicopter", 1, "helicopter0.png");
    EXPECT_TRUE(helicopter->isAir);
    // Flying units have a fixed order of 10. Ground units at positive heights get a negative one,
    // so a flyer is drawn over them wherever it is.
    EXPECT_EQ(helicopter->getLocalZOrder(), 10);
    EnemyBase* soldier = world->createUnit(1, 0, false, {100, 900}, "swordman", 1, "swordmanStand0.png");
    // The order is the negated bottom edge, so a unit lower on the screen is drawn in front of one
    // behind it.
    EXPECT_EQ(soldier->getLocalZOrder(), static_cast<int>(-soldier->getBoundingBox().getMinY()));
}

TEST_F(UnitCreationTest, LevelsAndRanks) {
    // The level lookups below read these tables, so they have to be loaded before applyUnitLevel.
    game()->loadDataTables();
    EnemyBase* archer = world->createUnit(2, 0, false, {100, 100}, "archer", 1, "archerStand0.png");
    world->applyUnitLevel(archer, 1);
    int perSecond = game()->getUnitAttack(2, 1);
    // A zero from the table would make the next comparison hold without proving the conversion.
    ASSERT_GT(perSecond, 0);
    // The table holds damage per second; one hit deals it for one interval.
    EXPECT_EQ(archer->attack, static_cast<int>(static_cast<float>(perSecond) * 1.5f));
    EXPECT_EQ(archer->hp, game()->getUnitHp(2, 1));
    EXPECT_EQ(archer->level, 1);

    EnemyBase* ranked = world->createUnit(2, 0, false, {100, 100}, "archer", 1, "archerStand0.png");
    // The rank has to be set before the level is applied, because applyUnitLevel works it into the
    // hit points. Rank 2 is a factor of 1.4, cut to a whole number: 101 would give 141.
    ranked->rank = 2;
    world->applyUnitLevel(ranked, 1);
    EXPECT_EQ(ranked->hp, static_cast<int>(static_cast<float>(game()->getUnitHp(2, 1)) * 1.4f));
}

TEST_F(UnitCreationTest, EnergyBarColours) {
    EnemyBase* unit = world->createUnit(1, 0, false, {100, 100}, "swordman", 1, "swordmanStand0.png");
    unit->maxHp = 100;
    struct Case {
        int hp;
        ember::Color3B colour;
    };
    // The cases sit on both sides of the limits. More than 70 percent is green, more than 30 up to
    // 70 yellow, and 30 or less red, so exactly 70 and exactly 30 belong to the lower band.
    const Case cases[] = {{71, {141, 254, 33}}, {70, {244, 236, 5}}, {31, {244, 236, 5}}, {30, {244, 30, 5}}};
    for (const Case& c : cases) {
        unit->hp = c.hp;
        unit->updateEnergyBar();
        ASSERT_NE(unit->energyBarFill, nullptr);
        EXPECT_TRUE(unit->energyBarFill->getColor() == c.colour) << c.hp;
        // A full bar is 37 points wide, so 71 of 100 hit points leave 26.27.
        EXPECT_FLOAT_EQ(unit->energyBarFill->getTextureRect().size.width, 37.0f * c.hp / 100.0f);
    }
    EXPECT_EQ(unit->energyBarFrame->getPosition(), unit->getPosition() + ember::Vec2(0.0f, unit->energyBarOffsetY));
    // 18.5 is half the full width. The fill's x does not depend on its current width, so losing
    // hit points doesn't shift it.
    EXPECT_EQ(unit->energyBarFill->getPositionX(), unit->getPositionX() - 18.5f);
    // Hidden units hide their bars.
    unit->setVisible(false);
    EXPECT_FALSE(unit->energyBarBack->isVisible());
    // A bar of a unit without hit points at all shows empty rather than dividing by zero.
    unit->maxHp = 0;
    unit->updateEnergyBar();
    EXPECT_FLOAT_EQ(unit->energyBarFill->getTextureRect().size.width, 0.0f);
}

TEST_F(UnitCreationTest, HitFlashToggles) {
    EnemyBase* unit = world->createUnit(1, 0, false, {100, 100}, "swordman", 1, "swordmanStand0.png");
    unit->startHitFlash();
    EXPECT_FLOAT_EQ(unit->hitFlashTime, 0.6f);
    // Steps of 0.1 s switch the colour between the red tint and white, starting with the tint.
    unit->updateHitFlash(0.1f);
    EXPECT_TRUE(unit->getColor() == ember::Color3B(255, 115, 115));
    unit->updateHitFlash(0.1f);
    EXPECT_TRUE(unit->getColor() == ember::Color3B::WHITE);
    // A hit during the flash extends it without a second step.
    unit->startHitFlash();
    EXPECT_FLOAT_EQ(unit->hitFlashTime, 0.6f);
    // Seven steps make 0.7 s against a flash of 0.6 s, enough to pass zero whatever the rounding
    // of 0.1f. The flash must finish on white, or the unit would stay red.
    for (int i = 0; i < 7; ++i) unit->updateHitFlash(0.1f);
    EXPECT_LT(unit->hitFlashTime, 0.0f);
    EXPECT_TRUE(unit->getColor() == ember::Color3B::WHITE);
}

TEST_F(UnitCreationTest, AnimationStates) {
    EnemyBase* unit = world->createUnit(1, 0, false, {100, 100}, "swordman", 1, "swordmanStand0.png");
    unit->setAnimationState(1);
    EXPECT_EQ(unit->animationState, 1);
    // A frozen unit ignores requests for another state and keeps the one it had.
    unit->frozen = true;
    unit->setAnimationState(2);
    EXPECT_EQ(unit->animationState, 1);
    unit->frozen = false;
    unit->setAnimationState(2);
    EXPECT_EQ(unit->animationState, 2);
    // An unknown animation is reported by the return value, so callers can try another name.
    EXPECT_FALSE(unit->runAnimation("no such animation", true));
}

// A map's units are made with a worker's frame and take their own looks from their names'
// animations: the stages' orcs stand, walk and strike as orcs, not as blue workers.
TEST_F(UnitCreationTest, EachFightingUnitStandsWalksAndStrikesInItsOwnLook) {
    auto* frames = ember::SpriteFrameCache::getInstance();
    const struct {
        int type;
        const char* name;
        const char* look; // the frames' common start
    } units[] = {{1, "swordman", "swordman"}, {2, "archer", "archer"}, {23, "orc axe", "orcAxe"},
                 {24, "orc spear", "orcSpear"}};
    for (const auto& kind : units) {
        EnemyBase* unit = world->createUnit(kind.type, 1, false, {100, 100}, kind.name, 1, "workerAxeStand1.png");
        // State 0 comes last, so it is reached as a change from another state and not just as the
        // one a new unit may already have.
        for (int state : {1, 2, 0}) {
            SCOPED_TRACE(std::string(kind.name) + " in state " + std::to_string(state));
            unit->setAnimationState(state);
            bool own = false;
            // The list covers the poses of all four looks. A look lacks some of them, and the null
            // check skips those; one match among the rest is enough.
            for (const char* pose : {"Stand0", "Stand1", "BowStand0", "BowStand1", "Run0", "Run1", "Attack0", "Attack1"})
                if (ember::SpriteFrame* frame = frames->getSpriteFrameByName(std::string(kind.look) + pose + ".png"))
                    own = own || unit->isFrameDisplayed(frame);
            EXPECT_TRUE(own);
            EXPECT_FALSE(unit->isFrameDisplayed(frames->getSpriteFrameByName("workerAxeStand1.png")));
        }
    }
}

TEST_F(UnitCreationTest, AccessPointsAroundFootprints) {
    EnemyBase* castle = world->createUnit(7, 0, true, {475, 550}, "castle", 1, "castle.png");
    world->placeBuildingOnGrid(world->tileToPosition(8, 8), 4, 3, true, castle);
    EXPECT_EQ(castle->footprintTile, ember::Vec2(8.0f, 8.0f));
    // 18 is the number of tiles in a ring around a building of 4 by 3: 6 * 5 - 4 * 3.
    EXPECT_EQ(castle->accessPointCount, 18);
    // Left edge 400, bottom edge (20 - 8 - 3) * 50 = 450.
    EXPECT_EQ(castle->accessPoints[0], ember::Vec2(398.0f, 448.0f));
    // The points lie 2 outside the walls. The right edge is 400 + 4 * 50 = 600 and the top edge
    // 450 + 3 * 50 = 600, hence 602 for both.
    EXPECT_EQ(castle->accessPoints[3], ember::Vec2(602.0f, 602.0f));

    // The nearest free access point wins; with all of them blocked the building's position.
    ember::Vec2 nearest = castle->getNearestAccessPoint({0, 0});
    EXPECT_EQ(nearest, ember::Vec2(398.0f, 448.0f));
    // A nonzero cell is blocked. The grid belongs to the game, not to the building, so the lookup
    // sees the change without the building being placed again.
    for (auto& column : game()->walkGrid)
        for (auto& cell : column) cell = 1;
    EXPECT_EQ(castle->getNearestAccessPoint({0, 0}), castle->getPosition());

    // A building that never had its footprint marked has no access points: its position.
    EnemyBase* bare = world->createUnit(9, 0, true, {300, 300}, "farm", 1, "farm.png");
    bare->accessPointCount = 0;
    EXPECT_EQ(bare->getNearestAccessPoint({0, 0}), bare->getPosition());
}

} // namespace
