/*
 * Fills the build menus for a selected worker and makes the pictures that go with unit types:
 * plain sprites, cropped icons and the moving parts of finished buildings. Both menus look only at
 * the first selected unit, record the open page in commandMode (4 for the first, 5 for the second)
 * and then fill the HUD's six slots. Offsets inside pictures are written for full size and
 * multiplied by unitScale, so they hold for scaled artwork too.
 */
#include <algorithm>

#include "ember/core/Scheduler.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"

namespace {

// Type 45 is the worker of the second race: it selects row 1 of the tables below, and type 0
// selects row 0.
bool isWorkerType(int type) { return type == 0 || type == 45; }

// Command ids of the two build pages per worker race; -1 hides the slot.
const int kFirstPage[2][6] = {{11, 12, 13, 14, 15, 31}, {25, 30, 26, 27, -1, 31}};
// Each row needs exactly six entries, because the menu loops read slots 0 to 5. The row order must
// match the race index worked out in both menu methods.
const int kSecondPage[2][6] = {{17, 16, -1, -1, -1, 31}, {28, 29, -1, -1, -1, 31}};

// An animation that is not in the cache leaves the sprite on its still frame.
void loopAnimation(ember::Sprite* sprite, const std::string& name) {
    if (ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation(name))
        sprite->runAction(ember::RepeatForever::create(ember::Animate::create(animation)));
}

} // namespace

// Does nothing if the first page's mode is already set or the first selected unit is no worker. A
// mixed selection is judged by its first unit alone.
void HelloWorld::showBuildMenu() {
    if (selectedUnits.empty() || commandMode == 4) return;
    Movable* first = selectedUnits.at(0);
    if (!isWorkerType(first->unitType)) return;
    // The mode changes before the HUD is looked at, so the command state is the same with or
    // without one.
    commandMode = 4;
    const int race = first->unitType == 45 ? 1 : 0;
    if (!hud) return;
    for (int slot = 0; slot < 6; ++slot) hud->setMenuButton(slot, kFirstPage[race][slot]);
    hud->openRadialMenu(first->getPosition());
}

// Refused while either page's mode is set, so commandMode must have left 4 before this page can
// open. showBuildMenu checks only for 4 and can follow this page directly.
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

// The scale undoes unitScale: at 0.5 the sprite is drawn at 2. The result is null when the frame
// is not loaded, so callers have to check.
ember::Sprite* HelloWorld::createUnitSprite(int type) {
    ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(getUnitFrameName(type));
    if (sprite) sprite->setScale(1.0f / unitScale);
    return sprite;
}

// Adds the moving parts of a finished building; types without a case get none. Each call adds new
// children, so it should run once for a building, as completeBuilding does.
void HelloWorld::addBuildingDecoration(Movable* building) {
    const float z = unitScale;
    // The children's positions count from the building's own lower left corner. With unitScale at
    // 0.5 the propeller's (134, 206) becomes (67, 103). A missing frame leaves out just that part.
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
            // Unlike the children's offsets this is a point in the world, worked out from where
            // the building stands at this moment. The tick then runs every 1.7 seconds.
            building->smokeOrigin = building->getPosition() + ember::Vec2(-18.0f, 110.0f) * z;
            building->schedule(EMBER_SCHEDULE_SELECTOR(Movable::emitSmokeTick), 1.7f);
            break;
        default:
            break;
    }
}

// Picks a frame by type, crops it to the telling part and doubles its size. A type without a case
// gets a separate image file; null comes back if the picture cannot be loaded.
ember::Sprite* HelloWorld::createUnitIcon(int type) {
    const float us = unitScale;
    std::string frame;
    switch (type) {
        case 0:
            frame = "workerAxeStand0.png";
            break;
        case 1:
            frame = "swordmanStand0.png";
            break;
        case 2:
            frame = "archerStand0.png";
            break;
        case 3:
            frame = "catapult0.png";
            break;
        case 4:
            frame = "helicopter0.png";
            break;
        case 5:
            frame = "airport.png";
            break;
        case 6:
            frame = "barracks.png";
            break;
        case 7:
            frame = "castle.png";
            break;
        case 8:
            frame = "factory.png";
            break;
        case 9:
            frame = "farm.png";
            break;
        case 10:
            frame = "lumberMill.png";
            break;
        case 12:
            frame = "watcherTower.png";
            break;
        case 23:
            frame = "orcAxeStand0.png";
            break;
        case 24:
            frame = "orcSpearStand0.png";
            break;
        case 25:
            frame = "goblinStand0.png";
            break;
        case 26:
            frame = "goblinBombStand0.png";
            break;
        case 27:
            frame = "trollStand0.png";
            break;
        case 28:
            frame = "bunker.png";
            break;
        case 29:
            frame = "hq.png";
            break;
        case 40:
            frame = "wizardStand0.png";
            break;
        case 41:
            frame = "alter.png";
            break;
        case 42:
            frame = "axeport.png";
            break;
        case 43:
            frame = "statueHouse.png";
            break;
        case 45:
            frame = "goblinAxeStand0.png";
            break;
        case 46:
            frame = "barbecue.png";
            break;
        default:
            break;
    }
    ember::Sprite* icon =
        frame.empty() ? ember::Sprite::create("hh.png") : ember::Sprite::createWithSpriteFrameName(frame);
    if (!icon) return nullptr;
    // Cuts relative to the frame's own rectangle keep the recognisable part of large pictures.
    const ember::Rect r = icon->getTextureRect();
    // Read before any cut, since setting the texture rectangle also changes the content size.
    const float W = icon->getContentSize().width, H = icon->getContentSize().height;
    // The smaller value keeps a cut inside its own frame, so it cannot show a neighbour from the
    // same sheet. At unitScale 1, a frame 150 wide cut from 20 with a width of 160 is limited to
    // 130.
    auto cut = [&](float dx, float dy, float w, float h) {
        icon->setTextureRect(ember::Rect(r.origin.x + dx, r.origin.y + dy, std::min(w, r.size.width - dx),
                                         std::min(h, r.size.height - dy)));
    };
    switch (type) {
        case 3:
            cut(20 * us, 0, 160 * us, H);
            break;
        case 5:
            cut(0, 0, W, 200 * us);
            // The cut keeps the top of the picture and children are placed from its bottom edge,
            // so the propeller sits at 176 here against 206 on the whole building.
            if (ember::Sprite* propeller = ember::Sprite::createWithSpriteFrameName("airportPropeller0.png")) {
                propeller->setPosition(ember::Vec2(134 * us, 176 * us));
                icon->addChild(propeller);
            }
            break;
        case 6:
        case 8:
        case 10:
            cut(0, 0, 230 * us, H);
            break;
        case 7:
        case 29:
            cut(0, 50 * us, 230 * us, 210 * us);
            break;
        case 9:
            cut(0, 50 * us, 230 * us, H * us);
            break;
        case 12:
            cut(0, 0, W, 210 * us);
            break;
        default:
            break;
    }
    icon->setScale(2.0f);
    return icon;
}
