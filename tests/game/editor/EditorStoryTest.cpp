// Story play on the editor world: bodies and shots against the template map's tiles, the combat
// checks and their hit pause, the hero's experience and weapon slots, the mission result panel,
// and the editor's wheel zoom, building ghost, keys and save dates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "ember/core/EventMouse.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"

namespace {

// Fixture for the tests below: each one gets an empty save and a fresh editor world on a 1334 x
// 750 stage. The tests put bodies straight into the world's lists and mostly call its step methods
// themselves, so that one check can be watched alone; frame() and runFor() come in where scheduled
// work, such as the end of a hit pause, has to run.
class EditorStoryTest : public testing_support::OffscreenStage {
protected:
    EditorStoryTest() : OffscreenStage(1334, 750) {}
    void SetUp() override {
        // A fatal failure in the base only returns from the base's own SetUp. The wrapper makes
        // this one stop too, before it touches a stage that did not come up.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        // The save is emptied in memory and on disk before the scene exists. Later tests count on
        // that: the default weapon, kill counts that start at 0 and a player without gold.
        ember::UserDefault::destroyInstance();
        ember::host::UserDefaultsStore::resetStandard();
        std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
        auto* files = ember::FileUtils::getInstance();
        // The folders go on the search path first, because the sheets and animations below are
        // named without a folder.
        for (const char* folder : {"res", "tilemap", "Language", "UI", "fonts"})
            files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        for (const char* sheet :
             {"SkirmoraNV.plist", "editor.plist", "effect.plist", "battleWorld.plist", "SkirmoraNumber.plist"})
            ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        // The GameManager is a singleton that outlives a test, so its mode and map text are put
        // back before the scene is created.
        game()->gameMode = 0;
        game()->customMapText.clear();
        scene = EditorWorld::createScene(-5, false);
        director->runWithScene(scene);
        // The scene, the hud and the world are borrowed pointers; the fixture deletes none of
        // them. A null here is a fatal failure, which makes gtest skip the test body, so the tests
        // use them unchecked.
        hud = game()->getEditorHud();
        ASSERT_NE(hud, nullptr);
        world = hud->editorWorld;
        ASSERT_NE(world, nullptr);
        ASSERT_NE(world->decoLayer, nullptr);
        frame();
    }
    static GameManager* game() { return GameManager::getInstance(); }
    // A solid wall tile at (column, row) of the deco layer.
    void wall(int column, int row) {
        // Rows count down from the top of the map: in a map of 70 rows, row 69 is the bottom one,
        // as the tile lookup test shows by finding its wall 10 points above the map's lower edge.
        world->decoLayer->setTileGID(EditorWorld::kBlockedGid,
                                     ember::Vec2(static_cast<float>(column), static_cast<float>(row)));
    }
    // Makes a body and shows it on the unit layer, but puts it in none of the world's lists. The
    // caller does that, and the list decides how the body is treated: as a falling body, a shot,
    // an enemy or a destructible. Both position and motionPosition are set so that the two agree
    // from the start.
    EditorBody* body(int type, int hp, const ember::Vec2& at, const char* frameName = "whiteCircle.png") {
        EditorBody* unit = EditorBody::create(type, hp, frameName);
        unit->setPosition(at);
        unit->motionPosition = at;
        world->unitLayer->addChild(unit, 5);
        return unit;
    }
    void runFor(float seconds) {
        // Counts frames, not real time: each frame() is taken as a 60th of a second, so 0.2
        // seconds is about twelve frames however long they take to draw.
        for (float t = 0.0f; t < seconds; t += 1.0f / 60) frame();
    }

    ember::Scene* scene = nullptr;
    EditorHud* hud = nullptr;
    EditorWorld* world = nullptr;
};

// A point on the map answers with its tile's gid, and a point outside answers 5. The left edge
// belongs to the map and the right and top edges do not, since 3500 / 50 would be column 70 of
// columns 0 to 69.
TEST_F(EditorStoryTest, TheTileLookupReadsOnlyTheMap) {
    ember::TMXTiledMap* map = world->tileMap;
    const ember::Vec2 origin = map->getPosition();
    // The wall stands in column 0 to catch rounding toward zero: one point left of the map is -1 /
    // 50 = -0.02, which cut to an integer is column 0 again. A lookup doing that would return the
    // wall's gid instead of 5.
    wall(0, 69);
    const float w = 70 * 50.0f, h = 70 * 50.0f;
    const struct {
        ember::Vec2 at;
        int gid;
    } cases[] = {
        {origin + ember::Vec2(0.0f, 10.0f), EditorWorld::kBlockedGid}, // the left edge reads column 0
        {origin + ember::Vec2(-1.0f, 10.0f), 5},                       // one point further left
        {origin + ember::Vec2(w, 10.0f), 5},                           // the right edge
        {origin + ember::Vec2(10.0f, -1.0f), 5},                       // below the map
        {origin + ember::Vec2(10.0f, h), 5},                           // the top edge
        {origin + ember::Vec2(-1e6f, -1e6f), 5},
    };
    for (const auto& c : cases) EXPECT_EQ(EditorWorld::getTileGidAt(c.at, 1003, map), c.gid) << c.at.x << "," << c.at.y;
    // Without a map the answer is the same 5 as for a point outside it.
    EXPECT_EQ(EditorWorld::getTileGidAt(origin, 1003, nullptr), 5);
    // Rectangles that do not meet give a negative width, not an empty rectangle at zero: here the
    // right edge 10 less the left edge 20 is -10. A caller has to look at the sign before it takes
    // the result for an overlap.
    const ember::Rect apart = EditorWorld::intersectRects(ember::Rect(0, 0, 10, 10), ember::Rect(20, 0, 10, 10));
    EXPECT_LT(apart.size.width, 0.0f);
    // Indices just outside the map, left of column 0 and below row 69, count as not solid, even
    // with a wall right beside them.
    EXPECT_FALSE(world->tileIsSolid(-1, 69));
    EXPECT_FALSE(world->tileIsSolid(0, 70));
}

TEST_F(EditorStoryTest, ABodyFallsAndLandsOnATileAndAWallStopsIt) {
    // A floor of walls along row 60, one tall wall at column 14.
    for (int c = 5; c < 20; ++c) wall(c, 60);
    // The wall fills rows 55 to 59 and so stands directly on the floor of row 60, leaving no gap
    // for a walking body to slip through.
    for (int r = 55; r < 60; ++r) wall(14, r);
    // The centre of a tile five rows up: 25 points to that tile's lower edge and four more rows of
    // 50 put it 225 points above the floor's top.
    const ember::Vec2 above = world->tileRect(10, 55).origin + ember::Vec2(25.0f, 25.0f);
    EditorBody* falling = body(23, 100, above);
    world->bodies.pushBack(falling);
    const float floorTop = world->tileRect(10, 60).getMaxY();
    // tick() is called directly, with no frames in between, so the body moves by exactly these 120
    // steps.
    for (int i = 0; i < 120; ++i) world->tick(1.0f / 60);
    EXPECT_TRUE(falling->onGround);
    // Standing on the floor: its collision box's bottom on the tile's top, to a point.
    EXPECT_NEAR(falling->getCollisionRect().getMinY(), floorTop, 1.5f);
    // Another half second of ticks must leave the body where it rests. This catches a body that
    // sinks slowly into the floor or bounces on it, which the single check above could miss.
    const float restY = falling->getPositionY();
    for (int i = 0; i < 30; ++i) world->tick(1.0f / 60);
    EXPECT_NEAR(falling->getPositionY(), restY, 0.6f);

    falling->moveRight = true;
    falling->speed = 300;
    for (int i = 0; i < 120; ++i) world->tick(1.0f / 60);
    // The hit count proves that the body reached the wall, whose face lies 175 points from where
    // it started. Without it the next check would also pass for a body that never walked.
    EXPECT_GT(falling->wallHits, 0);
    EXPECT_LE(falling->getCollisionRect().getMaxX(), world->tileRect(14, 58).getMinX() + 1.0f);
}

TEST_F(EditorStoryTest, ABodyOffTheMapFallsWithoutReadingTiles) {
    // The view's band below the map and the space left of it hold no tiles to read.
    const ember::Vec2 origin = world->tileMap->getPosition();
    // One start left of the map, one below it and one past its upper right corner. With tiles of
    // 50 points the first would be column -4 and the last column 72, so indexing the layer with
    // them unchecked would read outside its tiles.
    for (const ember::Vec2& at : {origin + ember::Vec2(-200.0f, 100.0f), origin + ember::Vec2(300.0f, -400.0f),
                                  origin + ember::Vec2(3600.0f, 3600.0f)}) {
        EditorBody* stray = body(23, 100, at);
        world->bodies.pushBack(stray);
        for (int i = 0; i < 20; ++i) world->tick(1.0f / 60);
        EXPECT_FALSE(stray->onGround);
        EXPECT_LT(stray->getPositionY(), at.y);
    }
}

TEST_F(EditorStoryTest, ShotsFlyStraightFallAndHome) {
    const ember::Vec2 start = world->tileRect(20, 30).origin;
    EditorBody* straight = body(EditorBody::kStraightShot, 5, start);
    straight->setTag(EditorBody::kStraightShot);
    // Heading 0 points along positive x. The step of 0.1 seconds is expected to carry the shot 60
    // points, so a shot with its speed left alone flies 600 points a second.
    straight->heading = 0;
    world->straightShots.pushBack(straight);
    world->moveStraightShots(0.1f);
    // Through the tiles: only a unit or an object stops it.
    EXPECT_NEAR(straight->getPositionX(), start.x + 60.0f, 0.01f);
    EXPECT_EQ(world->straightShots.size(), 1u);

    EditorBody* target = body(23, 100, start + ember::Vec2(-300.0f, 0.0f));
    EditorBody* homing = body(EditorBody::kHomingShot, 5, start);
    homing->setTag(EditorBody::kHomingShot);
    homing->heading = 0; // facing away from the target, which lies straight behind
    // With no speed the shot stays where it is, so the target remains exactly 180 degrees away
    // from the first heading and only the steering changes anything.
    homing->shotSpeed = 0.0f;
    homing->target = target;
    world->homingShots.pushBack(homing);
    int last = homing->heading, way = 0;
    for (int i = 0; i < 10; ++i) {
        world->steerHomingShots(1.0f / 60);
        // Brings the change of heading into 0 to 359, since % keeps the sign in C++. A turn of -2
        // becomes 358, so 2 and 358 are the same small turn in opposite directions. With the
        // target straight behind either is right, but the shot must not swing back and forth
        // between them.
        const int turned = ((homing->heading - last) % 360 + 360) % 360;
        if (i == 0) way = turned;
        EXPECT_TRUE(turned == 2 || turned == 358) << i;
        EXPECT_EQ(turned, way) << i; // 2 degrees a frame, always the same way
        last = homing->heading;
    }
    // The node's rotation runs clockwise and the heading counterclockwise, so one is the negative
    // of the other. A heading of 20 gives 720 - 20 = 700, which is 340 after fmod. The 720 keeps
    // both arguments positive, because fmod keeps the sign of its first argument.
    EXPECT_FLOAT_EQ(std::fmod(homing->getRotation() + 720.0f, 360.0f),
                    std::fmod(720.0f - static_cast<float>(homing->heading), 360.0f));

    // The pause is checked inside the step itself: even a direct call with a time step moves
    // nothing while worldPaused is set.
    world->worldPaused = true;
    const ember::Vec2 held = straight->getPosition();
    world->moveStraightShots(0.1f);
    EXPECT_EQ(straight->getPosition(), held);
}

TEST_F(EditorStoryTest, HeroShotsHitEnemiesWithTheHitPause) {
    const ember::Vec2 at = world->tileRect(30, 30).origin;
    EditorBody* enemy = body(23, 100, at, "orcSpearStand0.png");
    // Without armour nothing is taken off the hit, so the loss in hp can be compared with the
    // shot's damage directly.
    enemy->armour = 0;
    world->enemyUnits.pushBack(enemy);
    world->damageBonusPercent = 50;
    // A shot carries its damage in its hp field: this one deals 8 before the bonus.
    EditorBody* shot = body(EditorBody::kStraightShot, 8, at);
    world->heroShots.pushBack(shot);
    world->checkHeroShots();
    // 8 + 50 % is 12, spread to 12 x 0.8 + 0..3.
    EXPECT_GE(enemy->hp, 100 - 12);
    // 12 x 0.8 is 9.6, taken as 9 at the lower end, and adding up to 3 gives 12 at most, so the
    // enemy ends with 88 to 91 hp.
    EXPECT_LE(enemy->hp, 100 - 9);
    EXPECT_TRUE(world->heroShots.empty());
    EXPECT_TRUE(world->worldPaused);
    // The pause is lifted by the running scene and not by checkHeroShots, so frames have to pass
    // before it ends.
    runFor(0.1f);
    EXPECT_FALSE(world->worldPaused);

    // A piercing shot stays and hits again; an invulnerable enemy still spends a plain shot.
    world->damageBonusPercent = 0;
    EditorBody* piercing = body(EditorBody::kStraightShot, 5, at);
    // Kind 18 marks the piercing shot: it stays in heroShots after a hit and strikes again on the
    // next check. With the bonus at 0 each hit takes exactly 5, so two checks take 10.
    piercing->shotKind = 18;
    world->heroShots.pushBack(piercing);
    const int before = enemy->hp;
    world->checkHeroShots();
    world->checkHeroShots();
    EXPECT_EQ(enemy->hp, before - 10);
    EXPECT_EQ(world->heroShots.size(), 1u);
    // The piercing shot would stay in the list for good and spoil the empty() check below.
    world->heroShots.clear();
    enemy->invulnerable = true;
    world->heroShots.pushBack(body(EditorBody::kStraightShot, 5, at));
    world->checkHeroShots();
    EXPECT_EQ(enemy->hp, before - 10);
    EXPECT_TRUE(world->heroShots.empty());
}

TEST_F(EditorStoryTest, AKillCountsGivesExperienceAndMayDrop) {
    const ember::Vec2 at = world->tileRect(30, 30).origin;
    EditorBody* enemy = body(23, 3, at, "orcSpearStand0.png");
    enemy->setName("orcAxe");
    enemy->armour = 0;
    world->enemyUnits.pushBack(enemy);
    world->heroShots.pushBack(body(EditorBody::kStraightShot, 5, at));
    // This counter belongs to the GameManager and keeps its value from one test to the next, so it
    // is compared with its earlier value. The world's own killCount starts anew with each world
    // and can be compared with 1.
    const int kills = game()->killCounter;
    world->checkHeroShots();
    EXPECT_FALSE(world->enemyUnits.contains(enemy));
    EXPECT_EQ(world->killCount, 1);
    EXPECT_EQ(game()->killCounter, kills + 1);
    EXPECT_EQ(ember::UserDefault::getInstance()->getIntegerForKey("KEY_ENEMY_KILL_COUNT_FORMAT_23", 0), 1);
    // The save counts a kill twice, once under the enemy's type number and once under its node
    // name, so the name set above is a storage key as well as the key to the drop table.
    EXPECT_EQ(ember::UserDefault::getInstance()->getIntegerForKey("orcAxe", 0), 1);
    // Tier 0 holds the hero at level 0; experience of 10 a grant, once or twice as the drop table gives.
    const int exp = world->getHeroExp(0);
    EXPECT_TRUE(exp == 10 || exp == 20) << exp;
    // A drop is a matter of chance, so the list may be empty and the loop then checks nothing.
    // Whatever did drop must be a known item; -1 is the category of an unknown name.
    for (ember::Node* drop : world->drops) EXPECT_NE(world->getItemCategory(drop->getName()), -1);
}

TEST_F(EditorStoryTest, DestructiblesBreakIntoPiecesAndScore) {
    const ember::Vec2 at = world->tileRect(30, 30).origin;
    EditorBody* pot = body(21, 5, at, "destructable1_0.png");
    // Drops and experience are looked up by name. A name without a row in the table makes sure
    // that breaking the pot brings score and pieces only, which the last check relies on.
    pot->setName("nothing drops from this");
    pot->destructibleKind = 5;
    world->destructibles.pushBack(pot);
    world->heroShots.pushBack(body(EditorBody::kStraightShot, 9, at));
    world->checkDestructibleHits();
    EXPECT_EQ(world->score, 50);
    EXPECT_TRUE(world->destructibles.empty());
    ASSERT_EQ(world->debrisPieces.size(), 3u);
    for (ember::Node* piece : world->debrisPieces)
        EXPECT_EQ(static_cast<EditorBody*>(piece)->frameName, "destructable3_0.png");
    EXPECT_EQ(world->getHeroExp(0), 0); // no drop row: no experience
}

TEST_F(EditorStoryTest, EnemyShotsHurtThePlayerAndSpawnsJoinTheirLists) {
    const ember::Vec2 at = world->tileRect(30, 30).origin;
    EditorBody* hero = body(47, 20, at, "orcSpearStand0.png");
    hero->armour = 2;
    world->playerUnits.pushBack(hero);
    EditorBody* shot = body(EditorBody::kStraightShot, 1, at);
    world->enemyShots.pushBack(shot);
    world->checkEnemyShots(0.0f);
    // Armour 2 against damage 1 would come to -1 and heal the hero; the lower limit of 1 makes it
    // 20 - 1 = 19.
    EXPECT_EQ(hero->hp, 19); // never less than 1
    EXPECT_TRUE(world->enemyShots.empty());

    EditorBody* spawner = body(28, 100, at);
    world->spawnerUnits.pushBack(spawner);
    for (int tag :
         {EditorBody::kTileBody, EditorBody::kStraightShot, EditorBody::kFallingShot, EditorBody::kHomingShot, 7}) {
        EditorBody* spawned = EditorBody::create(tag, 5, "whiteCircle.png");
        spawned->setTag(tag);
        // The spawner only queues its bodies, and spawnPendingUnits sorts them into the world's
        // lists. The three kinds of shot go into two lists each, one that moves them and
        // enemyShots for their hits, which gives the 3 below; the tile body and the body tagged 7
        // are not among the enemy shots.
        spawner->pendingSpawns.pushBack(spawned);
    }
    world->spawnPendingUnits();
    EXPECT_TRUE(spawner->pendingSpawns.empty());
    EXPECT_EQ(world->tileBodies.size(), 1u);
    EXPECT_EQ(world->straightShots.size(), 1u);
    EXPECT_EQ(world->fallingShots.size(), 1u);
    EXPECT_EQ(world->homingShots.size(), 1u);
    EXPECT_EQ(world->enemyShots.size(), 3u);
}

TEST_F(EditorStoryTest, TheEffectsDrawPictures) {
    // A big blast over the view's centre, drawn after a few frames.
    const ember::Vec2 centre = world->worldPoint(ember::Vec2(667.0f, 375.0f));
    const auto before = pixelAt(667, 375);
    const size_t effects = world->effectLayer->getChildrenCount();
    world->showEffect(3, centre, 0.0f);
    world->showEffect(42, centre, 0.0f);
    runFor(0.2f);
    const auto during = pixelAt(667, 375);
    EXPECT_NE(before, during);
    EXPECT_GT(during[0], during[2]); // fire: red above blue
    // Two effects were asked for and the layer has one child more, so only one of them is a child
    // of this layer at that moment. A second later it has removed itself and the count is back
    // where it began.
    EXPECT_EQ(world->effectLayer->getChildrenCount(), effects + 1);
    runFor(1.0f);
    EXPECT_EQ(world->effectLayer->getChildrenCount(), effects);
}

TEST_F(EditorStoryTest, TheExperienceCurveAndLevelling) {
    const struct {
        // The levels stand on both sides of the points where the curve could change. Up to level
        // 10 the figures follow 30 x (level + 1), as in 30 x 10 = 300 for level 9; from 29 on they
        // are far steeper. A level below 0 needs nothing.
        int level, need;
    } curve[] = {{-1, 0}, {0, 30}, {9, 300}, {10, 330}, {29, 24593}, {30, 25870}, {39, 82255}, {40, 395930}};
    for (const auto& c : curve) EXPECT_EQ(EditorWorld::getExpForNextLevel(c.level), c.need) << c.level;

    // Tier 3 lets the hero rise to level 20.
    ember::UserDefault::getInstance()->setStringForKey("hero_tier_0", "3");
    world->setHeroLevel(0, 3);
    world->setHeroExp(0, 100);
    // Level 3 needs 30 x 4 = 120. With 100 in hand the gain of 50 makes 150, enough for one level,
    // and what is left over is dropped.
    world->addHeroExp(0, 50);
    EXPECT_EQ(world->getHeroLevel(0), 4);
    EXPECT_EQ(world->getHeroExp(0), 0); // not the 30 left over

    world->setHeroLevel(0, 0);
    // These are exactly the needs of levels 0, 1 and 2, so the gain has to be used up level by
    // level to arrive at 3.
    world->addHeroExp(0, 30 + 60 + 90);
    EXPECT_EQ(world->getHeroLevel(0), 3); // one gain passes several levels

    ember::UserDefault::getInstance()->setStringForKey("hero_tier_0", "no such tier");
    world->setHeroLevel(0, 0);
    world->setHeroExp(0, 0);
    // An unknown tier allows no level above 0. The gain of 500 is then held at 29, one below the
    // 30 that would mean a new level.
    world->addHeroExp(0, 500);
    EXPECT_EQ(world->getHeroLevel(0), 0);
    EXPECT_EQ(world->getHeroExp(0), 29);

    EXPECT_EQ(world->getHeroWeapon(0), "sword");
    world->setHeroHelmet(0, "iron helmet");
    EXPECT_EQ(world->getHeroHelmet(0), "iron helmet");
    EXPECT_EQ(world->getItemCategory("iron helmet"), 1);
    EXPECT_EQ(world->getItemCategory("iron shield"), 2);
    EXPECT_EQ(world->getItemCategory("no item"), -1);
    EXPECT_EQ(world->getItemPrice(0, "battle axe"), 450);
    // A price that cannot be found is -1, whether the first index or the item's name is unknown.
    // Text lookups answer with an empty string instead, as for a property the item lacks or a drop
    // index past the end of its row.
    EXPECT_EQ(world->getItemPrice(7, "battle axe"), -1);
    EXPECT_EQ(world->getItemPrice(0, "no item"), -1);
    EXPECT_EQ(world->getItemSprite(4, "potion"), "itemPotion.png");
    EXPECT_EQ(world->getItemProperty("battle axe", "ap"), "12");
    EXPECT_EQ(world->getItemProperty("battle axe", "hp"), "");
    EXPECT_EQ(world->getDropItem("orcAxe", 2), "battle axe");
    EXPECT_EQ(world->getDropItem("orcAxe", 3), "");
    // A unit's drops are found by its name: the zombie swordman's row is under the name it gets.
    EXPECT_EQ(EditorWorld::getUnitBaseName(31), "zombieSwordman");
    EXPECT_EQ(world->getDropItem(EditorWorld::getUnitBaseName(31), 1), "potion");
    EXPECT_EQ(world->getTierValue("4", "max level"), "30");
    EXPECT_EQ(world->getHeroMaxHealth(0), 60);
}

TEST_F(EditorStoryTest, WeaponSlotsSaveTheSlotInUse) {
    EXPECT_EQ(EditorWorld::getWeaponClipSize(0), -1);
    EXPECT_EQ(EditorWorld::getWeaponReloadTicks(25), 150);
    EXPECT_EQ(EditorWorld::getWeaponClipSize(26), 40);
    EXPECT_EQ(EditorWorld::getWeaponReloadTicks(-1), 8);
    world->clearWeaponSlots();
    EXPECT_EQ(world->getWeaponInSlot(3), -1);
    world->setWeaponInSlot(1, 4);
    // The counts are stored per slot. Selecting a slot copies them into the current fields, play
    // changes only those, and they go back to the slot when another one is selected.
    world->setBulletCount(1, 90);
    world->setLoadedBulletCount(1, 30);
    world->setWeaponInSlot(2, 13);
    world->selectWeaponSlot(1); // the first selection saves nothing
    EXPECT_EQ(world->currentWeaponSlot, 1);
    EXPECT_EQ(world->currentClipSize, 30);
    EXPECT_EQ(world->currentBullets, 90);
    world->currentBullets = 60;
    world->currentLoadedBullets = 12;
    // Slot 5 was cleared and never filled, so the selection is refused before anything is written
    // back: slot 1 still holds the 90 it was given, not the 60 now in use. The key nevertheless
    // counts as held.
    world->selectWeaponSlot(5); // empty: the slot in use stays, unsaved
    EXPECT_EQ(world->currentWeaponSlot, 1);
    EXPECT_EQ(world->getBulletCount(1), 90);
    EXPECT_TRUE(world->weaponKeyHeld);
    // A selection that succeeds first saves 60 and 12 into slot 1 and then loads slot 2. In the
    // other order the counts of slot 1 would be lost.
    world->selectWeaponSlot(2);
    EXPECT_EQ(world->getBulletCount(1), 60);
    EXPECT_EQ(world->getLoadedBulletCount(1), 12);
    EXPECT_EQ(world->currentReloadTicks, 100);
    world->selectWeaponSlot(1);
    EXPECT_EQ(world->currentBullets, 60);
}

// Reads the mission result panel and drives its count by hand. finishMission has to come first,
// since it creates the panel that all three helpers go through.
class ResultPanelTest : public EditorStoryTest {
protected:
    std::string value(const char* name) {
        // A child that is missing, hidden or not a PPLabel reads as "-", so a row that has not
        // appeared yet can be told from one that shows 0. shown() makes no such check and needs a
        // name that exists in the panel.
        auto* label = dynamic_cast<PPLabel*>(hud->resultPanel->getChildByName(name));
        return label && label->isVisible() ? label->getString() : "-";
    }
    bool shown(const char* name) { return hud->resultPanel->getChildByName(name)->isVisible(); }
    void step() { hud->countUpMissionResult(0.1f); }
};

TEST_F(ResultPanelTest, TheRowsCountUpOneAfterAnother) {
    world->playClock = 45.0f;
    world->finishMission(true);
    ASSERT_NE(hud->resultPanel, nullptr);
    EXPECT_FALSE(world->missionOver);
    // One entry for each step of the count. A row first shows its zero value, then counts, and on
    // reaching its figure brings up the next row's title. The time goes up by 30 seconds a step
    // and stops at the goal: 0, 30, then 45 and not 60.
    const struct {
        const char* row;
        std::string text;
        const char* nextTitle;
    } steps[] = {
        {"lblTime", "-", "lblTimeTitle"}, {"lblTime", "00:00:00", nullptr},
        {"lblTime", "00:30", nullptr},    {"lblTime", "00:45", "lblGoldTitle"},
        {"lblGold", "0/0", nullptr},      {"lblGold", "0/0", "lblLumberTitle"},
        {"lblLumber", "0/0", nullptr},    {"lblLumber", "0/0", "lblProduceTitle"},
        {"lblProduce", "0", nullptr},     {"lblProduce", "0", "lblKillTitle"},
        {"lblKill", "0", nullptr},        {"lblKill", "0", nullptr},
    };
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_FALSE(shown("btnOk")) << i;
        step();
        EXPECT_EQ(value(steps[i].row), steps[i].text) << "step " << i + 1;
        if (steps[i].nextTitle) EXPECT_TRUE(shown(steps[i].nextTitle)) << "step " << i + 1;
    }
    EXPECT_TRUE(shown("btnOk"));
    auto* ok = static_cast<ember::ui::Button*>(hud->resultPanel->getChildByName("btnOk"));
    hud->disableButton(ok);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(hud->resultPanel->getParent(), hud);
    // The flag of a won mission stays upright.
    runFor(2.2f);
    EXPECT_EQ(hud->resultPanel->getChildByName("sptFlag")->getRotation(), 0.0f);
}

TEST_F(ResultPanelTest, GoldCountsUntilBothFiguresAreReachedAndALostFlagFalls) {
    world->missionStats[0] = 5000;
    world->missionStats[1] = 1000;
    world->finishMission(false);
    EXPECT_TRUE(world->missionOver);
    EXPECT_EQ(static_cast<PPLabel*>(hud->resultPanel->getChildByName("lblTitle"))->getString(), LanguageManager::getInstance()->getString("mission failed"));
    // The clock is still close to 0, so the time row needs only three steps: its title, its zero
    // value, and the step that reaches the figure and shows the gold title. The fourth shows the
    // gold value.
    for (int i = 0; i < 4; ++i) step(); // the time row, then the gold row's title and value
    std::vector<std::string> gold;
    // Each figure rises by 1000 a step and stops at its own goal. The second is there after one
    // step, the first after five, and only then does the lumber title appear and end the loop.
    while (!shown("lblLumberTitle")) {
        step();
        gold.push_back(value("lblGold"));
    }
    EXPECT_EQ(gold, (std::vector<std::string>{"1000/1000", "2000/1000", "3000/1000", "4000/1000", "5000/1000"}));
    runFor(2.2f);
    EXPECT_FLOAT_EQ(hud->resultPanel->getChildByName("sptFlag")->getRotation(), -90.0f);
}

TEST_F(EditorStoryTest, AContinuePriceThatIsNotANumberOffersNoContinue) {
    const struct {
        std::string text;
        bool ok;
        int price;
    } cases[] = {{"30", true, 30},      {"0", true, 0},   {"", false, 0},           {"free", false, 0},
                 {"12 gems", false, 0}, {"-5", false, 0}, {"99999999999", false, 0}};
    for (const auto& c : cases) {
        ember::Node* panel = ember::Node::create();
        ember::ui::Text* label = ember::ui::Text::create(c.text, "", 20.0f);
        label->setName("lblGemPrice");
        panel->addChild(label);
        int price = -7;
        EXPECT_EQ(EditorHud::continuePriceOf(panel, price), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(price, c.price);
    }
    int price = 0;
    EXPECT_FALSE(EditorHud::continuePriceOf(nullptr, price));
}

TEST_F(EditorStoryTest, ASaveDateWithoutTheServersTimeIsTheDevicesDate) {
    // The moment is exactly midnight UTC at the start of the day, so a date worked out in a zone
    // behind UTC would come out one day early.
    BuggyServerManager::setLocalClock([] { return static_cast<int64_t>(1797379200); }); // 2026-12-16
    EXPECT_EQ(EditorHud::saveDateText(), "2026/12/16");
    // The clock is static and would stay set for the tests that follow. The check above is an
    // EXPECT, so this line is reached even when it fails.
    BuggyServerManager::setLocalClock(nullptr);
}

TEST_F(EditorStoryTest, TheWheelZoomsAboutThePointerInsideTheMap) {
    const ember::Vec2 pointer(400.0f, 300.0f);
    const ember::Vec2 under = world->worldPoint(pointer);
    // The view counts y from the top and the world from the bottom, hence 750 - 300. One notch of
    // the wheel scales by 1.1, so two give 1.1 x 1.1 = 1.21.
    ember::Director::getInstance()->getOpenGLView()->handleMouseScroll(400.0f, 750.0f - 300.0f, 0.0f, 2.0f);
    EXPECT_NEAR(world->viewScale, 1.21f, 1e-4f);
    EXPECT_NEAR(world->worldPoint(pointer).x, under.x, 0.01f);
    EXPECT_NEAR(world->worldPoint(pointer).y, under.y, 0.01f);
    // Twenty notches out would bring 1.21 down to about 0.18. The map's 3500 points have to cover
    // the screen's 1334, which takes a scale of at least about 0.381, so the zoom stops at its
    // lower limit.
    for (int i = 0; i < 20; ++i) world->zoomAt(pointer, -1.0f);
    EXPECT_NEAR(world->viewScale, world->minViewScale(), 1e-4f);
    // The whole screen still shows the map: its left and bottom edges are not above 0.
    EXPECT_LE(world->getPositionX(), 0.0f);
    EXPECT_GE(world->getPositionX() + 3500.0f * world->viewScale, 1334.0f - 0.01f);
    for (int i = 0; i < 40; ++i) world->zoomAt(pointer, 1.0f);
    EXPECT_FLOAT_EQ(world->viewScale, EditorWorld::kMaxViewScale);
}

TEST_F(EditorStoryTest, TheBuildingGhostShowsWhereItCannotStand) {
    world->createPlacementGhost(5, 3, 3, "airport.png");
    ASSERT_NE(world->placementGhost, nullptr);
    EXPECT_TRUE(world->placementFree);
    const ember::Vec2 tile = world->ghostTile;
    // One blocked tile under the 3 x 3 ghost is enough to refuse the whole place, while the
    // colours are kept per cell: cell 4 turns red and cell 0 stays green.
    wall(static_cast<int>(tile.x) + 1, static_cast<int>(tile.y) - 2);
    world->updatePlacementGhost();
    EXPECT_FALSE(world->placementFree);
    EXPECT_EQ(world->placementGhost->getChildByTag(4)->getColor(), ember::Color3B(255, 0, 0));
    EXPECT_EQ(world->placementGhost->getChildByTag(0)->getColor(), ember::Color3B(0, 255, 0));
    world->endGhostGesture(); // not moved: it goes
    EXPECT_EQ(world->placementGhost, nullptr);
    EXPECT_EQ(world->commandMode, -1);

    // The button's effect depends on the mode it is pressed in: pressed in mode 3 it goes back to
    // mode 0.
    world->commandMode = 5;
    world->onBuildAirportButton(); // no gold in a fresh save: a toast, no ghost
    EXPECT_EQ(world->placementGhost, nullptr);
    world->commandMode = 3;
    world->onBuildAirportButton();
    EXPECT_EQ(world->commandMode, 0);
    world->enterMoveMode();
    EXPECT_EQ(world->commandMode, 2);
}

TEST_F(EditorStoryTest, KeysActOnlyInTheKeyState) {
    // The held keys live in the GameManager and may still be set from an earlier test, so they are
    // cleared before the first check expects false.
    for (bool& held : game()->keyHeld) held = false;
    hud->onKeyPressed(123, nullptr);
    EXPECT_FALSE(game()->keyHeld[0]);
    // Key presses are taken only while worldState has this value; in the state the world starts
    // in, the same key was ignored just above.
    world->worldState = -9999;
    hud->onKeyPressed(123, nullptr);
    EXPECT_TRUE(game()->keyHeld[0]);
    hud->onKeyReleased(123, nullptr);
    EXPECT_FALSE(game()->keyHeld[0]);
    EXPECT_NE(hud->controllerListener, nullptr);
    world->worldState = 0;
}

TEST_F(EditorStoryTest, TowerBubblesRiseAndPopOneAFrameOverOpenGround) {
    // Off the map reads as solid: a bubble there only rises.
    ember::Sprite* high = ember::Sprite::createWithSpriteFrameName("whiteCircle.png");
    high->setPosition(ember::Vec2(-100.0f, 100.0f));
    world->addChild(high);
    world->bubbles.pushBack(high);
    for (int i = 0; i < 2; ++i) {
        ember::Sprite* bubble = ember::Sprite::createWithSpriteFrameName("whiteCircle.png");
        bubble->setPosition(world->tileCentre(30, 30));
        world->unitLayer->addChild(bubble);
        world->bubbles.pushBack(bubble);
    }
    // With the scheduled calls gone, the bubbles move only by the three calls below. Each lifts
    // the bubble off the map by 5 points, from 100 to 115, and the first two each pop one of the
    // pair over open ground.
    world->unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::popTowerBubble));
    world->popTowerBubble(0.1f);
    EXPECT_EQ(world->bubbles.size(), 2u) << "one pops a frame";
    EXPECT_NEAR(high->getPositionY(), 105.0f, 0.01f);
    world->popTowerBubble(0.1f);
    ASSERT_EQ(world->bubbles.size(), 1u);
    EXPECT_EQ(world->bubbles.at(0), high);
    world->popTowerBubble(0.1f);
    EXPECT_EQ(world->bubbles.size(), 1u);
    EXPECT_NEAR(high->getPositionY(), 115.0f, 0.01f);
}

// Adds a running story fight to the editor world: a hero, two goblins, two breakable objects and a
// ledge of solid tiles. The sheet story.plist is loaded before the fight starts.
class StoryFightTest : public EditorStoryTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EditorStoryTest::SetUp());
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("story.plist");
        world->startStoryFight();
        ASSERT_TRUE(world->fightActive);
        ASSERT_NE(world->storyHero, nullptr);
        ASSERT_EQ(world->fightEnemies.size(), 2u);
    }
    // Frames until the condition holds, for at most `seconds`.
    template <typename Condition>
    bool runUntil(float seconds, Condition done) {
        // The condition is asked before each frame and once more at the end, so one met by the
        // very last frame still counts. Some conditions below also throw shots, so they must bear
        // being called again.
        for (float t = 0.0f; t < seconds && !done(); t += 1.0f / 60) frame();
        return done();
    }
    // A finger down and up on the node's centre, through the GL view's pixels.
    void tap(ember::Node* node) { tapCentreOf(node); }
    bool ledgeIsSolid() const {
        for (const ember::Vec2& tile : world->fightLedgeTiles)
            if (!world->tileIsSolid(static_cast<int>(tile.x), static_cast<int>(tile.y))) return false;
        // An empty list would pass the loop without a single check, so a fight without a ledge is
        // reported as not solid.
        return !world->fightLedgeTiles.empty();
    }
};

TEST_F(StoryFightTest, TheHeroLandsOnTheLedgeAndEachWeaponThrowsItsShot) {
    EXPECT_TRUE(ledgeIsSolid());
    EXPECT_EQ(world->fightObjects.size(), 2u);
    EXPECT_EQ(world->destructibles.size(), 2u);
    EXPECT_TRUE(runUntil(2.0f, [&] { return world->storyHero->onGround; })) << "the hero falls onto the ledge";
    const float standing = world->storyHero->getPositionY();
    runFor(0.5f);
    EXPECT_NEAR(world->storyHero->getPositionY(), standing, 1.0f);

    // The crate and the pot stand between the hero and the goblins: throws break them first.
    ember::UserDefault* store = ember::UserDefault::getInstance();
    for (int i = 0; i < 2; ++i) {
        // A broken object leaves fightObjects, so index 0 is the next one on the second round.
        EditorBody* object = world->fightObjects.at(0);
        ASSERT_TRUE(runUntil(4.0f, [&] {
            // The list is asked first, by pointer only, so the object's position is read only
            // while it still belongs to the fight. Waiting for heroShots to be empty keeps one
            // throw in the air at a time.
            if (!world->fightObjects.contains(object)) return true;
            if (world->heroShots.empty()) world->fireHeroShot(object->getPosition(), object);
            return false;
        }));
    }
    EXPECT_TRUE(world->destructibles.empty());
    EXPECT_TRUE(store->getBoolForKey("KEY_POT_BROKEN_FORMAT_0_0_0", false));
    EXPECT_TRUE(store->getBoolForKey("KEY_POT_BROKEN_FORMAT_0_0_1", false));
    EXPECT_FALSE(world->debrisPieces.empty());

    struct Case {
        const char* weapon;
        ember::Vector<EditorBody*>* list;
        int damage; // the hero's 10 and the weapon's "ap"
    };
    EditorBody* goblin = world->fightEnemies.at(0);
    for (const Case& c : {Case{"sword", &world->straightShots, 15}, Case{"battle axe", &world->fallingShots, 22},
                          Case{"war hammer", &world->homingShots, 28}}) {
        SCOPED_TRACE(c.weapon);
        // The three throws take 15 + 22 + 28 = 65 at most, so the goblin outlives them all.
        // Filling its hp again for each weapon makes any value below 500 the work of the current
        // shot.
        goblin->hp = goblin->maxHp = 500;
        EditorWorld::setHeroWeapon(0, c.weapon);
        world->fireHeroShot(goblin->getPosition(), goblin);
        // The weapon decides which list moves the shot, and thereby how it flies. The shot is in
        // heroShots as well, where hits are checked, and has to leave both when it is spent.
        ASSERT_EQ(c.list->size(), 1u);
        EditorBody* shot = c.list->at(0);
        EXPECT_EQ(shot->hp, c.damage);
        EXPECT_TRUE(world->heroShots.contains(shot));
        EXPECT_EQ(shot->frameName, world->getItemSprite(0, c.weapon));
        EXPECT_TRUE(runUntil(3.0f, [&] { return goblin->hp < 500; })) << "the shot reaches the goblin";
        EXPECT_TRUE(c.list->empty()) << "a shot that hits is spent";
    }
    // A throw that meets nothing leaves the map after a while.
    EditorWorld::setHeroWeapon(0, "sword");
    world->fireHeroShot(world->storyHero->getPosition() + ember::Vec2(0.0f, 1000.0f), nullptr);
    ASSERT_EQ(world->straightShots.size(), 1u);
    runFor(3.0f);
    EXPECT_TRUE(world->straightShots.empty());
    EXPECT_TRUE(world->heroShots.empty());
}

TEST_F(StoryFightTest, TheFightIsWonWhenTheGoblinsFallAndItsMissionEnds) {
    for (EditorBody* goblin : world->fightEnemies) goblin->hp = 1;
    // Throw after throw at the nearest goblin standing, through the crate and the pot.
    ASSERT_TRUE(runUntil(8.0f, [&] {
        if (world->fightEndDelay > 0.0f) return true;
        for (EditorBody* goblin : world->fightEnemies)
            if (world->enemyUnits.contains(goblin) && world->heroShots.empty()) {
                world->fireHeroShot(goblin->getPosition(), goblin);
                break;
            }
        return false;
    }));
    EXPECT_TRUE(world->fightWon);
    EXPECT_EQ(world->killCount, 2);
    EXPECT_TRUE(world->fightObjects.empty());
    // Copied while the fight still runs, so that the tiles can be checked after the world has
    // cleaned up. Gid 0 is an empty tile.
    const std::vector<ember::Vec2> ledge = world->fightLedgeTiles;
    ASSERT_TRUE(runUntil(3.0f, [&] { return !world->fightActive; }));
    for (const ember::Vec2& tile : ledge) EXPECT_EQ(world->decoLayer->getTileGIDAt(tile), 0) << "the ledge goes";
    EXPECT_TRUE(world->enemyUnits.empty());
    EXPECT_TRUE(world->destructibles.empty());
    EXPECT_EQ(world->storyHero, nullptr);
    // The camp was the mission: its result counts the two goblins.
    EXPECT_EQ(world->missionStats[5], 2);
    ASSERT_NE(hud->resultPanel, nullptr);
    EXPECT_TRUE(runUntil(3.0f, [&] { return hud->resultPanel->getChildByName("btnOk") != nullptr; }));
}

TEST_F(StoryFightTest, AHeroStruckDownLosesTheFightAndTheMission) {
    ASSERT_TRUE(runUntil(2.0f, [&] { return world->storyHero->onGround; }));
    world->storyHero->hp = 1;
    EditorBody* goblin = world->fightEnemies.at(0);
    goblin->setPosition(world->storyHero->getPosition() + ember::Vec2(20.0f, 0.0f));
    // Both positions are moved together, as in body(), so that the goblin's motion goes on from
    // the new place.
    goblin->motionPosition = goblin->getPosition();
    ASSERT_TRUE(runUntil(3.0f, [&] { return world->fightEndDelay > 0.0f; }));
    EXPECT_FALSE(world->fightWon);
    // The fallen hero is out of the scene, but storyHero still points to him; the pointer is null
    // only once the fight has been cleared away.
    EXPECT_EQ(world->storyHero->getParent(), nullptr);
    ASSERT_NE(hud->resultPanel, nullptr);
    EXPECT_TRUE(runUntil(3.0f, [&] { return !world->fightActive; }));
    EXPECT_TRUE(world->enemyUnits.empty());

    // OK closes the result and the story plays on: its clock runs and the menu answers.
    ember::Node* ok = hud->resultPanel->getChildByName("btnOk");
    ASSERT_TRUE(runUntil(5.0f, [&] { return ok->isVisible(); }));
    tap(ok);
    // Closing the result takes the panel away with its button, so `ok` must not be used after the
    // tap. It also lifts missionOver, and the play clock runs again.
    EXPECT_EQ(hud->resultPanel, nullptr);
    EXPECT_FALSE(world->missionOver);
    const float clock = world->playClock;
    runFor(0.2f);
    EXPECT_GT(world->playClock, clock);
    tap(hud->getChildByName("btnMenu"));
    EXPECT_NE(hud->getChildByName("editMenu"), nullptr);
}

} // namespace
