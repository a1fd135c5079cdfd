/*
 * Builds the bodies the editor world plays with and moves them one tick at a time. Movement by
 * flags or by heading only proposes a place in motionPosition; the node stays put until
 * placeOnPhysics copies it over, which leaves room for the tile collision between the two. Homing
 * steps move the node at once and bring motionPosition along.
 */
#include "game/editor/EditorBody.h"

#include <algorithm>
#include <cmath>

EditorBody* EditorBody::create(int type, int hitPoints, const std::string& frameName) {
    auto* body = new EditorBody();
    body->init(type, hitPoints, frameName, 0.0f);
    body->setAnchorPoint(ember::Vec2(0.5f, 0.5f));
    body->motionPosition = body->getPosition();
    body->velocity = ember::Vec2::ZERO;
    body->onGround = false;
    body->autorelease();
    return body;
}

EditorBody* EditorBody::createUnit(int type, int hitPoints, int speed, const std::string& frameName) {
    auto* unit = new EditorBody();
    unit->init(type, hitPoints, frameName, static_cast<float>(speed));
    unit->sightRangeSq = 100;
    unit->facingLeft = false;
    unit->autorelease();
    return unit;
}

void EditorBody::updateMovement(float dt) {
    if (moveLeft && !facingLeft) setFacingRight(false);
    if (moveRight && facingLeft) setFacingRight(true);
    const float run = static_cast<float>(speed);
    velocity.x = moveLeft ? -run : (moveRight ? run : 0.0f);
    // Climbing replaces gravity. Otherwise, at 60 ticks a second, the fall gains 30 each tick, so
    // a body dropped from rest reaches the limit of 900 after half a second.
    if (climbing)
        velocity.y = moveUp ? climbSpeed : (moveDown ? -climbSpeed : 0.0f);
    else
        velocity.y = std::max(-kFallLimit, velocity.y - kGravity * dt);
    motionPosition = getPosition() + velocity * dt;
}

void EditorBody::onWallHit(float floorLift) {
    ++wallHits;
    lastWallFloor = floorLift;
}

void EditorBody::moveAlongAngle(float dt) {
    const float radians = static_cast<float>(heading) * 3.14159265f / 180.0f;
    motionPosition = getPosition() + ember::Vec2(std::cos(radians), std::sin(radians)) * (shotSpeed * dt);
}

void EditorBody::stepTowardTarget(float dt) {
    if (!target) return;
    const ember::Vec2 offset = target->getPosition() - getPosition();
    const float distance = offset.length();
    const float step = shotSpeed * dt;
    // Snapping stops a shot from overshooting its target, and also avoids dividing by a zero
    // distance.
    if (distance <= step || distance <= 0.0f)
        setPosition(target->getPosition());
    else
        setPosition(getPosition() + offset * (step / distance));
    motionPosition = getPosition();
}

void EditorBody::placeOnPhysics() { setPosition(motionPosition); }
