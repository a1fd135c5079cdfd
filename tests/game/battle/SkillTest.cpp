#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionManager.h"
#include "ember/core/Scheduler.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameManager.h"

namespace {

// A running world whose own tick is off: only the actions and schedules of the units run.
class SkillTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        auto unit = grid(24, 14);
        unit[0][0] = 62;
        writeMap("stage1.tmx", 24, 14, {{"unit", unit}, {"stage", grid(24, 14, 1)}, {"soil", grid(24, 14, 1)}});
        runWorldOnStage(1);
        ASSERT_NE(world->tileMap, nullptr);
        world->unschedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick));
        frame(0.0f);
        removeBirds();
    }
    EnemyBase* place(int type, int side, ember::Vec2 at, int hp = 100000) {
        EnemyBase* unit =
            world->createUnit(type, side, false, at, GameManager::getUnitName(type), 1, "workerAxeStand1.png");
        world->newUnits.eraseObject(unit);
        (side == 0 ? world->ownUnits : world->enemyUnits).pushBack(unit);
        unit->hp = unit->maxHp = hp;
        return unit;
    }
    // A hero of the type aimed at an enemy, its special attack armed.
    EnemyBase* hero(int type, EnemyBase* at) {
        EnemyBase* unit = place(type, 0, at->getPosition() - ember::Vec2(40.0f, 0.0f));
        unit->attack = 10;
        unit->target = at;
        unit->skillTarget = at;
        unit->skillActive = true;
        return unit;
    }
    void run(float seconds) {
        int count = 0;
        for (float t = 0.0f; t < seconds - 1e-4f; t += 1.0f / 60.0f) ++count;
        undrawnFrames(count, 1.0f / 60.0f);
    }
    int lost(EnemyBase* unit) const { return unit->maxHp - unit->hp; }
    // Takes units out of the world without a death (a death of the last own unit ends the battle).
    void drop(std::initializer_list<EnemyBase*> units) {
        for (EnemyBase* unit : units) {
            world->ownUnits.eraseObject(unit);
            world->enemyUnits.eraseObject(unit);
            unit->stopAllActions();
            unit->stopSkillVisual();
            unit->removeFromParent();
        }
    }
    bool visualRuns(Movable* unit) const {
        return unit->getScheduler()->isScheduled(EMBER_SCHEDULE_SELECTOR(Movable::updateSkill), unit);
    }
};

TEST_F(SkillTest, SpecialHitsOfTheHeroesInAndOutOfTheirArea) {
    // Enemies at squared distances 81, 10000, 12100 and 16900 from the skill target: inside
    // and outside the squared radii 100, 10500 and 14500. Damage in units of the hero's attack.
    struct Case {
        int type;
        float target;
        float near9, at100, at110, at130;
    };
    const Case cases[] = {
        {47, 1.5f + 1.0f, 1.5f, 1.5f, 0.0f, 0.0f}, // 1.5 x within 10500, then the melee hit
        {65, 1.5f + 1.0f, 1.5f, 1.5f, 0.0f, 0.0f},
        {82, 2.0f + 1.0f, 2.0f, 2.0f, 2.0f, 0.0f}, // 2 x within 14500
        {87, 2.0f + 1.0f, 2.0f, 2.0f, 2.0f, 0.0f},
        {72, 2.0f + 1.0f, 2.0f + 1.0f, 2.0f + 1.0f, 2.0f, 0.0f}, // and its melee hit is an area of 10500
        {52, 3.0f + 1.0f, 3.0f, 0.0f, 0.0f, 0.0f},               // 3 x within 100
        {59, 6.0f + 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},               // 6 x on the skill target alone
        {78, 4.0f + 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {54, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, // no special damage, only the plain hit
        {56, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, // the healer's skill ends its hit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const ember::Vec2 p(600.0f, 350.0f);
        EnemyBase* target = place(1, 1, p);
        EnemyBase* near9 = place(1, 1, p + ember::Vec2(0.0f, 9.0f));
        EnemyBase* at100 = place(1, 1, p + ember::Vec2(100.0f, 0.0f));
        EnemyBase* at110 = place(1, 1, p + ember::Vec2(0.0f, -110.0f));
        EnemyBase* at130 = place(1, 1, p + ember::Vec2(130.0f, 0.0f));
        EnemyBase* unit = hero(c.type, target);
        unit->fireProjectile();
        EXPECT_FALSE(unit->skillActive);
        EXPECT_EQ(lost(target), static_cast<int>(c.target * 10));
        EXPECT_EQ(lost(near9), static_cast<int>(c.near9 * 10));
        EXPECT_EQ(lost(at100), static_cast<int>(c.at100 * 10));
        EXPECT_EQ(lost(at110), static_cast<int>(c.at110 * 10));
        EXPECT_EQ(lost(at130), static_cast<int>(c.at130 * 10));
        drop({target, near9, at100, at110, at130, unit});
    }
}

TEST_F(SkillTest, CooldownsHitDelaysAndExtraHits) {
    // skillChance 100 makes every roll a special attack, -1 none (the roll is at least 0).
    struct Case {
        int type;
        int chance;
        float cooldown; // the cooldown set, -1 for the type's attack interval
        float hitDelay;
        int damage; // after all hits, with attack 10
    };
    const Case cases[] = {
        {47, 100, -1.0f, 1.3f, 15 + 10},               // 1.5 x area, then the melee hit
        {52, -1, -1.0f, 0.76f, 10},                    // a plain attack keeps the plain delay
        {52, 100, -1.0f, 1.1f, 30 + 10},               // 3 x in a tight area
        {78, 100, 2.1666667f, 1.4666667f, 50},         // its own cooldown; 4 x on the target
        {64, 100, 2.0f + 0.76666665f, 0.8333333f, 40}, // the hit and three extra hits
        {49, 100, -1.0f, 0.7f, 40},
        {56, 100, -1.0f, 32.0f / 30.0f, 0}, // no row: the plain delay; a heal, no damage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " chance " << c.chance);
        EnemyBase* target = place(1, 1, {600, 350});
        EnemyBase* unit = place(c.type, 0, {560, 350});
        unit->attack = 10;
        unit->target = target;
        unit->skillChance = c.chance;
        unit->attackCooldown = -1.0f;
        unit->performAttack();
        EXPECT_EQ(unit->actionPhase, 3);
        EXPECT_EQ(unit->skillActive, c.chance >= 0);
        EXPECT_FLOAT_EQ(unit->attackCooldown, c.cooldown < 0 ? HelloWorld::getAttackInterval(c.type) : c.cooldown);
        // A second attack while cooling down only waits.
        const size_t running = unit->getActionManager()->getNumberOfRunningActionsInTarget(unit);
        unit->performAttack();
        EXPECT_EQ(unit->getActionManager()->getNumberOfRunningActionsInTarget(unit), running);
        run(c.hitDelay - 0.05f);
        EXPECT_TRUE(unit->attackPending);
        EXPECT_EQ(lost(target), 0);
        run(0.1f);
        EXPECT_FALSE(unit->attackPending);
        run(2.0f);
        EXPECT_EQ(lost(target), c.damage);
        drop({target, unit});
    }
}

TEST_F(SkillTest, SkillHitSequencesShowTheirEffects) {
    struct Case {
        int type;
        int effect;
        float first;
        int hits;
    };
    const Case cases[] = {
        {47, 17, 0.94f, 1}, {49, 21, 0.6666667f, 4}, {60, 22, 0.6333333f, 3},
        {67, 29, -1.0f, 0}, {89, 30, 0.6666667f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EnemyBase* target = place(1, 1, {600, 350});
        EnemyBase* unit = hero(c.type, target);
        unit->skillTarget = nullptr;
        unit->launchHeroSkill(3);
        EXPECT_EQ(unit->skillKind, 3);
        EXPECT_EQ(unit->skillTarget, target);
        EXPECT_EQ(unit->skillEffect, c.effect);
        unit->stopSkillVisual(); // only the hits below add sprites now
        run(0.35f);
        const ssize_t before = world->unitNode->getChildrenCount() + world->getChildrenCount();
        if (c.first < 0) {
            run(2.0f);
            EXPECT_EQ(static_cast<ssize_t>(world->unitNode->getChildrenCount() + world->getChildrenCount()), before);
        } else {
            run(c.first - 0.35f + 0.02f);
            EXPECT_GT(static_cast<ssize_t>(world->unitNode->getChildrenCount() + world->getChildrenCount()), before);
        }
        drop({target, unit});
        run(4.0f);
    }
}

TEST_F(SkillTest, TheHealersSkillHealsThreeAlliesAroundItself) {
    EnemyBase* target = place(1, 1, {900, 350});
    EnemyBase* healer = hero(56, target);
    healer->setPosition(ember::Vec2(300, 300));
    std::vector<EnemyBase*> wounded;
    for (int i = 0; i < 4; ++i) {
        wounded.push_back(place(1, 0, {300.0f + 50.0f * i, 300.0f}, 1000));
        wounded.back()->hp = 500;
    }
    EnemyBase* far = place(1, 0, {300.0f, 300.0f + 320.0f}, 1000);
    far->hp = 500;
    healer->launchHeroSkill(4);
    run(1.1f);
    for (EnemyBase* unit : wounded) EXPECT_EQ(unit->hp, 500);
    run(0.1f);
    // 10 x attack each, the first three in list order.
    EXPECT_EQ(wounded[0]->hp, 600);
    EXPECT_EQ(wounded[1]->hp, 600);
    EXPECT_EQ(wounded[2]->hp, 600);
    EXPECT_EQ(wounded[3]->hp, 500);
    EXPECT_EQ(far->hp, 500);
    // Its plain hit heals the first wounded ally by 100.
    healer->skillActive = false;
    healer->fireProjectile();
    EXPECT_EQ(wounded[0]->hp, 700);
}

TEST_F(SkillTest, TheHeroArchersArrowsFallOnTheSkillTarget) {
    EnemyBase* target = place(1, 1, {600, 350});
    EnemyBase* bystander = place(1, 1, {1000, 350});
    EnemyBase* archer = hero(51, target);
    archer->launchHeroSkill(1);
    std::vector<Movable*> arrows;
    for (ember::Node* child : world->unitNode->getChildren())
        if (auto* arrow = dynamic_cast<Movable*>(child); arrow && arrow->unitType == 100) arrows.push_back(arrow);
    ASSERT_EQ(arrows.size(), 4u);
    for (Movable* arrow : arrows) {
        arrow->retain();
        EXPECT_EQ(arrow->getOpacity(), 0);
        EXPECT_EQ(arrow->getPositionY(), 350.0f + 200.0f);
        EXPECT_LT(std::fabs(arrow->getPositionX() - 600.0f), 50.5f);
    }
    run(2.75f);
    EXPECT_EQ(lost(target), 0);
    run(0.5f);
    // Each arrow that came down inside the target's box hit it with the hero's attack.
    int inside = 0;
    for (Movable* arrow : arrows) {
        EXPECT_EQ(arrow->getPositionY(), 350.0f);
        if (target->getBoundingBox().containsPoint(arrow->getPosition())) ++inside;
        arrow->release();
    }
    EXPECT_EQ(lost(target), 10 * inside);
    EXPECT_EQ(lost(bystander), 0);
    drop({archer});
}

TEST_F(SkillTest, SkillVisualRunsUntilTheHitOrIdle) {
    EnemyBase* target = place(1, 1, {600, 350});
    EnemyBase* unit = hero(54, target);
    const ssize_t before = world->unitNode->getChildrenCount();
    unit->launchHeroSkill(0);
    EXPECT_TRUE(visualRuns(unit));
    EXPECT_EQ(static_cast<ssize_t>(world->unitNode->getChildrenCount()), before + 1); // the first step at once
    run(0.32f);
    EXPECT_GE(static_cast<ssize_t>(world->unitNode->getChildrenCount()), before + 1); // and every 0.3 s
    unit->goIdle();
    EXPECT_FALSE(visualRuns(unit));
    unit->stopAllActions();
    run(2.0f);
    EXPECT_EQ(static_cast<ssize_t>(world->unitNode->getChildrenCount()), before);

    // A hero with a skeleton ends it with its hit; one of the plain sheet keeps it until idle.
    unit->skillActive = true;
    unit->launchHeroSkill(2);
    unit->fireProjectile();
    EXPECT_EQ(visualRuns(unit), unit->skeleton == nullptr);
    unit->goIdle();
    // Without a world the step only logs.
    game()->setWorld(nullptr);
    unit->updateSkill(0.2f);
    game()->setWorld(world);
    drop({target, unit});
}

TEST_F(SkillTest, ShotsFlyTheirArcsAndSplash) {
    struct Case {
        int type;
        bool special;
        bool arcs;         // up and down: above the straight line at half time
        int splashSprites; // the splash effect's sprites at the landing (0 without splash)
    };
    const Case cases[] = {
        {3, false, true, 1},   // boulder, effect 2
        {40, false, false, 7}, // fire ball, straight, effect 16
        {67, false, true, 12}, // water, effect 29
        {73, false, false, 0}, // heart: arcs only in special attacks
        {73, true, true, 1},   // and then splashes with effect 27
        {84, true, false, 1},  // worm: straight; splash in special attacks only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << (c.special ? " special" : ""));
        EnemyBase* target = place(1, 1, {900, 350});
        EnemyBase* shooter = place(c.type, 0, {300, 350});
        shooter->attack = 10;
        shooter->target = target;
        shooter->skillActive = c.special;
        shooter->fireProjectile();
        Movable* shot = shooter->projectile;
        ASSERT_NE(shot, nullptr);
        shot->retain();
        EXPECT_EQ(shot->unitType, 15);
        EXPECT_EQ(shot->getParent(), world->unitNode);
        const float speed = c.type == 40 ? 300.0f : (c.type == 3 ? 1000.0f : 600.0f);
        const float flight = 600.0f / speed;
        run(flight / 2.0f);
        const float rise = shot->getPositionY() - 350.0f;
        if (c.arcs)
            EXPECT_GT(rise, 50.0f);
        else
            EXPECT_NEAR(rise, 0.0f, 1.0f);
        EXPECT_EQ(lost(target), 0);
        run(flight / 2.0f - 2.0f / 60.0f);
        EXPECT_NE(shot->getParent(), nullptr);
        const ssize_t before = world->unitNode->getChildrenCount();
        run(4.0f / 60.0f);
        EXPECT_EQ(shot->getParent(), nullptr);
        EXPECT_GT(lost(target), 0);
        if (c.splashSprites > 0)
            EXPECT_GE(static_cast<ssize_t>(world->unitNode->getChildrenCount()), before - 1 + c.splashSprites);
        shot->release();
        drop({target, shooter});
        run(1.0f);
    }
}

TEST_F(SkillTest, TurningShotsFaceTheirFlight) {
    EnemyBase* target = place(1, 1, {900, 650});
    EnemyBase* thrower = place(28, 0, {300, 350});
    thrower->target = target;
    thrower->fireProjectile();
    // Pointing down by default: turned by -90 minus the angle of the line of flight.
    EXPECT_NEAR(thrower->projectile->getRotation(), -90.0f - std::atan2(300.0f, 600.0f) * 180.0f / 3.14159265f, 0.01f);

    target->setPosition(ember::Vec2(900, 350));
    EnemyBase* wizard = place(61, 0, {300, 350});
    wizard->setFacingRight(true);
    wizard->target = target;
    wizard->fireProjectile();
    Movable* ball = wizard->projectile;
    ball->retain();
    EXPECT_EQ(ball->getRotation(), 45.0f);
    run(0.3f); // rising to the right
    EXPECT_LT(ball->getRotation(), -90.0f);
    EXPECT_GT(ball->getRotation(), -180.0f);
    run(0.5f); // past the top of its arc
    EXPECT_GT(ball->getRotation(), -90.0f);
    EXPECT_LT(ball->getRotation(), 0.0f);
    ball->release();
    drop({thrower, wizard, target});
}

TEST_F(SkillTest, GoblinBombBlowsItselfUp) {
    EnemyBase* own = place(1, 0, {600, 350});
    EnemyBase* aside = place(1, 0, {600.0f + 130.0f, 350.0f}); // 16900 > 15500
    EnemyBase* bomb = place(26, 1, {600, 350});
    bomb->attack = 50;
    bomb->target = own;
    bomb->retain();
    const ssize_t before = world->unitNode->getChildrenCount();
    bomb->fireProjectile();
    EXPECT_TRUE(bomb->isDead);
    EXPECT_FALSE(world->enemyUnits.contains(bomb));
    EXPECT_EQ(lost(own), 50);
    EXPECT_EQ(lost(aside), 0);
    // Effects 2 and 16 (1 + 7 sprites), the hit effect on the victim and the bomb's death blast.
    EXPECT_GE(static_cast<ssize_t>(world->unitNode->getChildrenCount()), before + 8);
    EXPECT_EQ(bomb->getParent(), nullptr);
    bomb->release();
}

TEST_F(SkillTest, DeathsInANetworkBattleAreReported) {
    world->networkBattle = 1;
    auto& sent = MultiplayManager::getInstance()->outgoing;
    sent.clear();
    EnemyBase* own = place(1, 0, {600, 350}, 30);
    EnemyBase* killer = place(23, 1, {560, 350});
    const int ownId = own->unitId, killerId = killer->unitId;
    EXPECT_FALSE(own->receiveDamage(10, killer));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(own->receiveDamage(20, killer));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, "v"); // one of our own units died
    EXPECT_EQ(sent[0].subject, std::to_string(ownId));
    EXPECT_EQ(sent[0].value1, killerId);
    EXPECT_EQ(sent[0].value2, 560);
    EXPECT_EQ(sent[0].value3, 350);
    world->onUnitDied(own);

    // An enemy bomb reports its own end after its death has freed it.
    place(1, 0, {100, 100}, 1000); // keeps the battle going
    EnemyBase* victim = place(1, 0, {900, 350}, 1000);
    EnemyBase* bomb = place(26, 1, {900, 350});
    bomb->target = victim;
    const int bombId = bomb->unitId;
    bomb->fireProjectile();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().code, "8");
    EXPECT_EQ(sent.back().subject, std::to_string(bombId));
    EXPECT_EQ(sent.back().value1, -1);
    sent.clear();
    world->networkBattle = 0;
}

TEST_F(SkillTest, ABuildingCatchesFireOnceBelowHalf) {
    EnemyBase* farm = world->createUnit(9, 1, true, {600, 400}, "farm", 1, "farm.png");
    world->newUnits.eraseObject(farm);
    world->enemyUnits.pushBack(farm);
    farm->hp = farm->maxHp = 100;
    farm->retain();
    EnemyBase* attacker = place(1, 0, {500, 400});
    farm->receiveDamage(40, attacker);
    EXPECT_TRUE(farm->attachedEffects.empty());
    for (int i = 0; i < 3; ++i) farm->receiveDamage(5, attacker);
    ASSERT_EQ(farm->attachedEffects.size(), 1u);
    ember::Sprite* fire = farm->attachedEffects.at(0);
    EXPECT_EQ(fire->getName(), "sptFire");
    EXPECT_EQ(fire->getParent(), world->unitNode);
    EXPECT_EQ(fire->getPosition(), farm->getPosition() + ember::Vec2(farm->getContentSize().width / 6.0f,
                                                                     farm->getContentSize().height / 5.0f));
    fire->retain();
    EXPECT_TRUE(farm->receiveDamage(100, attacker));
    world->onUnitDied(farm);
    EXPECT_EQ(fire->getParent(), nullptr); // the fire goes with the building
    fire->release();
    // A dead unit takes no more damage.
    EXPECT_TRUE(farm->receiveDamage(5, attacker));
    farm->release();
}

TEST_F(SkillTest, ScreenShakeReturnsTheLayer) {
    const ember::Vec2 start = world->getPosition();
    world->shakeScreenTwice();
    frame(0.0f);
    // Two pairs of 0.07 s moves by 4 points right and back.
    for (float expected : {4.0f, 0.0f, 4.0f, 0.0f}) {
        frame(0.07f);
        EXPECT_NEAR(world->getPositionX(), start.x + expected, 0.01f);
    }
    frame(0.07f);
    EXPECT_NEAR(world->getPositionX(), start.x, 0.01f);
    EXPECT_EQ(world->getPositionY(), start.y);
}

TEST_F(SkillTest, LobbedShotsLandWhenTheirDelayAndFlightAreOver) {
    EnemyBase* archer = place(2, 0, {100, 100});
    EnemyBase* victim = place(1, 1, {500, 300});
    Movable* shot = world->launchProjectile("heroArrow.png", "arrowBuried.png", {500, 500}, {500, 300}, 9, false,
                                            archer, 0.5f, -90.0f, 1.0f);
    shot->retain();
    EXPECT_EQ(shot->getOpacity(), 0);
    EXPECT_GE(shot->getRotation(), -105.0f);
    EXPECT_LE(shot->getRotation(), -76.0f);
    run(0.95f);
    EXPECT_EQ(shot->getPosition(), ember::Vec2(500, 500)); // still waiting, unseen
    EXPECT_EQ(shot->getOpacity(), 0);
    run(0.3f);
    EXPECT_EQ(shot->getOpacity(), 255);
    EXPECT_NEAR(shot->getPositionY(), 400.0f, 25.0f);
    EXPECT_EQ(lost(victim), 0);
    run(0.3f);
    EXPECT_EQ(shot->getPosition(), ember::Vec2(500, 300));
    EXPECT_EQ(lost(victim), 9);
    // The impact frame stays 1 s, fades 1 s and goes.
    run(1.5f);
    EXPECT_NE(shot->getParent(), nullptr);
    run(0.6f);
    EXPECT_EQ(shot->getParent(), nullptr);
    shot->release();
}

} // namespace
