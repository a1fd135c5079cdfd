#pragma once

#include <string>

#include "ember/core/Vector.h"
#include "game/battle/EnemyBase.h"

// A unit, shot or object of a story map played on the editor world that moves by its own
// velocity against the map's tiles: bodies fall and land, shots fly along a heading or home in
// on a target. The world's lists hold it; the behaviour that works on it lives with the world.
class EditorBody : public EnemyBase {
public:
    // Shots by the list their tag puts them in.
    static constexpr int kStraightShot = 15;
    static constexpr int kHomingShot = 16;
    static constexpr int kFallingShot = 18;
    static constexpr int kTileBody = 19;
    // Points a second fallen at most, and the pull that gets a body there.
    static constexpr float kGravity = 1800.0f;
    static constexpr float kFallLimit = 900.0f;

    // Autoreleased; the picture is centred on the position.
    static EditorBody* create(int type, int hitPoints, const std::string& frameName);
    // Autoreleased; a unit of the map, placed by its foot as every unit is, standing until the
    // world makes it a body.
    static EditorBody* createUnit(int type, int hitPoints, int speed, const std::string& frameName);

    // Horizontal velocity from the move flags, vertical from gravity; the step lands in the
    // physics position, which the tile collision corrects before the node follows.
    void updateMovement(float dt) override;
    void onWallHit(float floorLift) override;
    // One step along the heading (degrees, counter-clockwise from the right).
    void moveAlongAngle(float dt);
    // One step toward the target, at `shotSpeed` points a second.
    void stepTowardTarget(float dt);
    // The physics position copied to the node.
    void placeOnPhysics();

    float shotSpeed = 600.0f;
    int heading = 0;
    int shotKind = 0;
    bool armed = true;
    bool invulnerable = false;
    bool movementLocked = false;
    bool attacksOnSight = false;
    int statusKind = 0;
    int experienceValue = 10;
    // Seconds until a fighter that has struck may strike again.
    float strikeCooldown = 0.0f;
    // By unit type, as the unit factory's table gives it.
    int attackStyle = 2;
    // 0-3 picks the debris picture of a broken object.
    int destructibleKind = 0;
    // Wall hits so far, and the floor found after the last.
    int wallHits = 0;
    float lastWallFloor = -1.0f;
    // Shots and objects this unit releases; the world's tick shows them.
    ember::Vector<ember::Node*> pendingSpawns;
    ember::Vec2 moveFlagPoint;

protected:
    EditorBody() = default;
};
