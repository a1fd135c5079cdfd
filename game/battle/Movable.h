#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/core/Vector.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "game/battle/UnitRef.h"

namespace ember {
class PointArray;
class ProgressTimer;
namespace ui {
class Text;
}
} // namespace ember
namespace skel {
class SkeletonAnimation;
}

// The record of every object on a battle map: units, buildings, trees, gold mines and
// projectiles. A plain record with public fields; the behaviour that works on it lives
// with the world and the unit logic.
class Movable : public ember::Sprite {
public:
    // Not autoreleased: the caller holds the first reference and gives it up once the
    // world holds the object.
    static Movable* create(int32_t type, int32_t hp, const std::string& frameName, float speed);

    Movable();
    ~Movable() override;
    // The world lets the object go (it died, was felled, landed, was taken off the map): every
    // handle to it resolves to null from now on (UnitRef.h).
    void leaveWorld();
    bool hasLeftWorld() const { return _leftWorld; }
    bool init(int32_t type, int32_t hp, const std::string& frameName, float speed);
    using ember::Sprite::init;

    void setPosition(const ember::Vec2& position) override;
    using ember::Sprite::setPosition;
    void setVisible(bool visible) override;

    virtual void setFacingRight(bool right);
    virtual void afterSetFacingHook() {}
    virtual void setClimbing(bool value) { climbing = value; }
    virtual void updateMovement(float dt);
    virtual float getBaseY() { return getPositionY(); }
    virtual void onLanded();
    virtual void afterOnLandedHook() {}
    virtual void markAirborne() {}
    virtual void onKilled() {}
    virtual void onDamaged() {}
    virtual void onWallHit(float) {}
    virtual void afterOnWallHitHook() {}
    virtual ember::Rect getHitRect();
    virtual ember::Rect getCollisionRect();
    virtual ember::Rect getBodyRect();
    virtual ember::Vec2 getFootPoint();
    virtual void onCreate() {}

    // Orders and footprints.
    void goIdle();
    void stop(int flag = 0);
    void setMoveTarget(const ember::Vec2& point);
    void stopCurrentAction();
    void clearPath();
    void updateFootprint();
    // The ground a building (or tree) stands on, in world points; empty without a footprint.
    ember::Rect getFootprintRect() const;
    ember::Vec2 getNearestAccessPoint(const ember::Vec2& from);
    void setAnimationState(int state);
    bool runAnimation(const std::string& name, bool loop);
    void startHitFlash();
    void updateHitFlash(float dt);
    void updateEnergyBar();
    void showSelectionCircle(bool show);
    // The energy bar over the unit and the selection circle at its base point.
    void placeOverlays();
    void blinkSelectionCircle();
    void refreshVisibility();
    // Where the selection circle and the level badge sit.
    ember::Vec2 getBasePoint() const;
    // The level-up decorations around the unit (kinds 11 to 14).
    void addWingEffect(int kind, float delay);
    void setTargetUnit(Movable* unit);
    void buildPathFrom(ember::PointArray* tiles, const ember::Vec2& goal, bool checkSoil);
    bool tryAttackTarget();
    void updateUnit(float dt);
    // A catapult leans 10 degrees with the slope it walks: rise is the step's change of height.
    void tiltOnSlope(float rise);
    ember::Rect getTouchRect() const;
    // Whether this unit stands on the ground beside the building's footprint, where it can strike.
    bool standsBeside(const Movable* building) const;
    // What a tap on the unit finds, in its parent's points: a skeleton's touch rectangle, a
    // building's box, else the figure its frame draws (the frame's empty margin left out).
    ember::Rect getFigureRect() const;

    // Gathering gold and lumber.
    void goMineGold(Movable* goldMine);
    void goCutTree(Movable* nextOne);
    void chopTreeTick();
    void playWoodHitSound();
    // One step of the gold or wood cycle; true when the step ends there.
    bool updateGathering(float dt);
    void leaveMine();

    // Construction and the training queue.
    void startConstruction();
    void onBuildingComplete();
    void clearConstructionNode();
    void showTimerBar(int type);
    void cancelTrainingItem(ember::ui::Button* item);
    void layoutTrainingQueue();
    // Where the queue's buttons stand over a building, in its parent's points, empty places too.
    ember::Rect trainingQueueArea() const;
    void startTrainingTimer();
    void onTrainingTimer(float dt);
    void pauseTimers();
    void resumeTimers();
    void reveal();
    void emitSmoke();
    void emitSmokeTick(float dt);
    // Waves of a spawner building and its own attack trigger.
    void updateSpawner(float dt);
    // Saved building sites: the builder's seconds still to go, and a site raised again after a restore.
    float constructionTimeLeft();
    void resumeConstruction(Movable* site, float secondsLeft);
    void raiseSite(Movable* site, float duration, float done);

    // Attacks and damage.
    void performAttack();
    void fireProjectile();
    void onProjectileHit();
    bool receiveDamage(int32_t damage, Movable* attacker);

    // Hero skills and projectile flight.
    void launchHeroSkill(int kind);
    void updateSkill(float dt);
    void stopSkillVisual();
    void onSkillHit();
    void showIceBurst(const ember::Vec2& at);
    void healNearbyAlly();
    void dealSpecialHit();
    void runExtraSpecialHits();
    void launchShot();
    void updateProjectileRotation(float dt);
    // The hit delay of a hero's special attack; plainDelay for types without one.
    static float getSpecialHitDelay(int type, float plainDelay);
    // The fire of a building below half its hit points, kept in attachedEffects.
    void startBurning();

    static constexpr int kAccessPointSlots = 21;

    int32_t unitId = 0;
    float climbSpeed = 100.0f;
    float climbLimitX = 50.0f;
    float climbLimitY = 60.0f;
    int32_t orderState = 0;
    float restTimer = 0.0f;
    int32_t actionPhase = 0;
    ember::Vec2 activeDestination;
    ember::Vec2 destination;
    ember::Vec2 stepTarget;
    bool attackPending = false;
    ember::Vec2 velocity{0.0f, -100.0f};
    ember::Vec2 motionPosition;
    UnitRef target;
    bool deliveredFlag = false;
    bool miningAssigned = false;
    bool insideMine = false;
    float miningTimer = 0.0f;
    UnitRef mine;
    bool carryingGold = false;
    bool choppingAssigned = false;
    UnitRef tree;
    bool carryingWood = false;
    bool buildPending = false;
    float buildTileX = 0.0f;
    float buildTileY = 0.0f;
    ember::Vec2 buildSize;
    std::string buildFrameName;
    int32_t buildType = 0;
    UnitRef buildingUnderConstruction;
    double constructionDuration = 0.0;
    double baseTimerLeft = 0.0;
    bool isActive = false;
    bool canTargetAllies = false;
    ember::Vector<ember::ui::Button*> trainingQueue;
    float trainingTimeLeft = 0.0f;
    UnitRef dropOff;
    bool isAir = false;
    bool moveDirect = false;
    ember::PointArray* path = nullptr;
    bool pathDone = true;
    int32_t pathIndex = 0;
    int32_t hp = 0;
    int32_t maxHp = 0;
    int32_t skillChance = 0;
    int32_t attack = 5;
    int32_t armour = 1;
    int32_t animationState = -1;
    bool frozen = false;
    int32_t speed = 10;
    int32_t moveAngle = 0;
    int32_t unitType = 0;
    int32_t attackKind = 0;
    int32_t splash = 0;
    int32_t attackRangeSq = 300;
    float hitFlashTime = 0.0f;
    bool facingLeft = false;
    bool climbing = false;
    bool untargetable = false;
    bool moveLeft = false;
    bool moveRight = false;
    bool moveUp = false;
    bool moveDown = false;
    int32_t sightRangeSq = 500;
    bool onGround = true;
    bool isEnemy = false;
    int32_t side = 0;
    bool isUncommandable = false;
    // A reinforcement comes with its own supplies: it eats no farm's food.
    bool bringsOwnFood = false;
    bool isBuilding = false;
    bool isPlayer = false;
    ember::Vector<ember::Sprite*> attachedEffects;
    bool isBurning = false;
    bool isDead = false;
    UnitRef projectile;
    UnitRef shooter;
    // A projectile's shooter's type, which picks its impact even when the shooter is gone.
    int32_t shooterType = -1;
    float attackCooldown = 0.0f;
    float hitDelay = 0.0f;
    float attackInterval = 1.5f;
    ember::Vec2 destinationTile;
    ember::Vec2 resumeDestination;
    bool isWaveAttacker = false;
    bool facesTarget = true;
    ember::Vec2 accessPoints[kAccessPointSlots];
    ember::Vec2 lastFlightPosition;
    ember::Vec2 footprintTile;
    ember::Vec2 footprintSize;
    int32_t accessPointCount = 0;
    float energyBarOffsetY = -1.0f;
    ember::Sprite* energyBarFrame = nullptr;
    ember::Sprite* energyBarFill = nullptr;
    ember::Sprite* energyBarBack = nullptr;
    ember::Vec2 smokeOrigin;
    ember::Sprite* selectionCircle = nullptr;
    ember::Node* overheadMarker = nullptr;
    float spawnTimer = 0.0f;
    int32_t attackTriggerSeconds = -1;
    int32_t spawnIntervalSeconds = -1;
    int32_t spawnType = -1;
    int32_t spawnCount = -1;
    bool keepsChasing = false;
    ember::Vec2 failedPathStart;
    ember::Vec2 failedPathGoal;
    std::string frameName;
    ember::ProgressTimer* constructionTimer = nullptr;
    int32_t level = 0;
    int32_t rank = 0;
    int32_t baseTimerState = 0;
    // Base work: the server time at which it ends.
    double baseTimerEnd = 0.0;
    ember::ui::Text* baseTimerLabel = nullptr;
    ember::Sprite* upgradeArrow = nullptr;
    std::string animationName;
    skel::SkeletonAnimation* skeleton = nullptr;
    bool skillActive = false;
    int32_t skillKind = -1;
    int32_t skillEffect = -1;
    UnitRef skillTarget;
    int32_t actionTag = 78;
    UnitRef lastTarget;
    UnitRefs unreachableTargets;
    // Seconds until the unreachable targets are tried again: a way blocked for a while (a crowd,
    // a building since fallen) opens, and one walled off costs a search now and then, no more.
    static constexpr float kUnreachableRetrySeconds = 5.0f;
    float unreachableRetry = 0.0f;
    bool isAutoTargeting = true;
    bool shownFlag = true;
    bool hiddenByFog = false;
    bool underConstruction = false;
    UnitRefs excludedTrees;
    UnitRef nextTree;

private:
    friend std::shared_ptr<UnitLink> linkOf(Movable* unit);

    std::shared_ptr<UnitLink> _link;
    bool _leftWorld = false;
    // A builder inside its site holds it (a retain of its own) until it comes out, whatever
    // became of the site meanwhile.
    Movable* _heldSite = nullptr;
};
