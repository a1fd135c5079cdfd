#include "ember/core/Scheduler.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"

namespace {

bool isWorkerType(int type) { return type == 0 || type == 45; }

// Command ids of the two build pages per worker race; -1 hides the slot.
const int kFirstPage[2][6] = {{11, 12, 13, 14, 15, 31}, {25, 30, 26, 27, -1, 31}};
const int kSecondPage[2][6] = {{17, 16, -1, -1, -1, 31}, {28, 29, -1, -1, -1, 31}};

void loopAnimation(ember::Sprite* sprite, const std::string& name) {
    if (ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation(name))
        sprite->runAction(ember::RepeatForever::create(ember::Animate::create(animation)));
}

} // namespace

void HelloWorld::showBuildMenu() {
    if (selectedUnits.empty() || commandMode == 4) return;
    Movable* first = selectedUnits.at(0);
    if (!isWorkerType(first->unitType)) return;
    commandMode = 4;
    const int race = first->unitType == 45 ? 1 : 0;
    if (!hud) return;
    for (int slot = 0; slot < 6; ++slot) hud->setMenuButton(slot, kFirstPage[race][slot]);
    hud->openRadialMenu(first->getPosition());
}

void HelloWorld::showAdvancedBuildMenu() {
    if (selectedUnits.empty() || commandMode == 4 || commandMode == 5) return;
    Movable* first = selectedUnits.at(0);
    if (!isWorkerType(first->unitType)) return;
    commandMode = 5;
    const int race = first->unitType == 45 ? 1 : 0;
    if (!hud) return;
    for (int slot = 0; slot < 6; ++slot) hud->setMenuButton(slot, kSecondPage[race][slot]);
    hud->openRadialMenu(first->getPosition());
}

ember::Sprite* HelloWorld::createUnitSprite(int type) {
    ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(getUnitFrameName(type));
    if (sprite) sprite->setScale(1.0f / unitScale);
    return sprite;
}

void HelloWorld::addBuildingDecoration(Movable* building) {
    const float z = unitScale;
    auto child = [&](const std::string& frame, const ember::Vec2& at, const std::string& animation) {
        ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(frame);
        if (!sprite) return;
        sprite->setPosition(at * z);
        building->addChild(sprite);
        loopAnimation(sprite, animation);
    };
    switch (building->unitType) {
        case 5:
            child("airportPropeller0.png", {134, 206}, "propeller");
            break;
        case 7:
            child("blueFlag0.png", {192, 255}, "blueFlag");
            break;
        case 29:
            child("redFlag0.png", {232, 335}, "redFlag");
            break;
        case 9:
            building->smokeOrigin = building->getPosition() + ember::Vec2(-18.0f, 110.0f) * z;
            building->schedule(EMBER_SCHEDULE_SELECTOR(Movable::emitSmokeTick), 1.7f);
            break;
        default:
            break;
    }
}
