/*
 * Controls how a unit looks: its animation, hit flash, energy bar, selection circle and
 * visibility. setAnimationState turns a state number into a skeleton animation or, through
 * runAnimation, a cached sprite animation. The bar and circle are created on first use and hang in
 * the world's nodes, not under the unit, so placeOverlays has to move them along with it. The bar,
 * the circle and the flash keep their state in the unit's fields between calls.
 */
#include <cstdlib>

#include "ember/core/Scheduler.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/scene/Animate.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/shell/GameManager.h"

namespace {

ember::Sprite* spriteOf(const char* name) {
    ember::SpriteFrame* frame = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    return frame ? ember::Sprite::createWithSpriteFrame(frame) : ember::Sprite::create();
}

// updateHitFlash recognises this colour by its green value of 115, so the two must change
// together.
const ember::Color3B kFlashRed(255, 115, 115);

} // namespace

// Both kinds of action carry tag 0, which lets the next call stop the one before. The old
// animation is stopped before the lookup, so an unknown name returns false with nothing new
// started.
bool Movable::runAnimation(const std::string& name, bool loop) {
    stopActionByTag(0);
    ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation(name);
    if (!animation) return false;
    ember::Animate* animate = ember::Animate::create(animation);
    if (!loop) {
        animate->setTag(0);
        runAction(animate);
        return true;
    }
    auto* repeat = ember::RepeatForever::create(animate);
    repeat->setTag(0);
    runAction(repeat);
    // Units of one kind do not move in step: start at a random frame. A building's scaffold
    // starts at its first, and so takes no draw from the battle's seeded sequence.
    size_t frames = animation->getFrames().size();
    if (frames > 0 && !isBuilding) {
        size_t first = static_cast<size_t>(std::rand()) % frames;
        repeat->step(0.0f);
        // Skips ahead by the chosen share of the full duration: with 8 frames over 0.8 and first =
        // 3, the loop begins 0.3 in.
        repeat->step(animate->getDuration() * static_cast<float>(first) / static_cast<float>(frames));
    }
    return true;
}

// States are 1 for running, 2 for attacking and others for standing. Repeating a state is ignored
// so that a loop does not restart, except for 2, where each attack must play from its beginning. A
// frozen unit drops the request and does not catch up later.
void Movable::setAnimationState(int state) {
    if (frozen) return;
    if (state != 2 && state == animationState) return;
    if (skeleton) {
        if (state == 2)
            skeleton->setAnimation(0, skillActive ? "skill" : "attack", false);
        else
            skeleton->setAnimation(0, state == 1 ? "run" : "idle", true);
    } else {
        const char* suffix = state == 2 ? "Attack" : (state == 1 ? "Run" : "Stand");
        runAnimation(animationName + suffix, state != 2);
    }
    animationState = state;
}

void Movable::startHitFlash() {
    // Read before the time is reset: a new hit during a flash extends it to 0.6 again without
    // scheduling the update a second time.
    bool running = hitFlashTime > 0.0f;
    hitFlashTime = 0.6f;
    if (!running) schedule(EMBER_SCHEDULE_SELECTOR(Movable::updateHitFlash), 0.1f);
}

void Movable::updateHitFlash(float dt) {
    setColor(getColor().g == 115 ? ember::Color3B::WHITE : kFlashRed);
    hitFlashTime -= dt;
    if (hitFlashTime < 0.0f) {
        unschedule(EMBER_SCHEDULE_SELECTOR(Movable::updateHitFlash));
        // The last toggle may have left the unit red, so the flash ends by setting white.
        setColor(ember::Color3B::WHITE);
    }
}

void Movable::updateEnergyBar() {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // The three sprites are created together, so energyBarFrame alone tells whether they exist.
    // Back and fill share one picture; the back is tinted dark and shows where the fill has
    // shrunk.
    if (!energyBarFrame) {
        if (!world || !world->unitNode) return;
        energyBarBack = spriteOf(isBuilding ? "energyBarContentForBuilding.png" : "energyBarContent.png");
        energyBarFill = spriteOf(isBuilding ? "energyBarContentForBuilding.png" : "energyBarContent.png");
        energyBarFrame = spriteOf(isBuilding ? "energyBarFrame0ForBuilding.png" : "energyBarFrame0.png");
        for (ember::Sprite* part : {energyBarBack, energyBarFill, energyBarFrame})
            world->unitNode->addChild(part, 20000);
        energyBarBack->setColor(ember::Color3B(38, 44, 52));
        // Anchored at its left edge, the fill loses width from the right as hp drops.
        energyBarFill->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
        if (ember::Animation* blink = ember::AnimationCache::getInstance()->getAnimation(
                isBuilding ? "energyBarFrameForBuilding" : "energyBarFrame"))
            energyBarFrame->runAction(ember::RepeatForever::create(ember::Animate::create(blink)));
    }
    // A negative offset means not measured yet. Once set it is kept, so later changes of the
    // bounding box do not move the bar.
    if (energyBarOffsetY < 0.0f) {
        float scale = world ? world->unitScale : 0.5f;
        if (isBuilding && !skeleton)
            energyBarOffsetY = 60.0f * scale;
        else
            energyBarOffsetY =
                0.9f * (skeleton ? skeleton->getBoundingBox().size.height : getBoundingBox().size.height);
    }
    placeOverlays();
    // A maxHp of 0 counts as empty and avoids the division. At 50 of 100 hp the fill is 18.5 wide
    // and yellow; exactly 70 of 100 is yellow too, as green needs more than 0.7.
    float ratio = maxHp > 0 ? static_cast<float>(hp) / static_cast<float>(maxHp) : 0.0f;
    ember::Rect rect = energyBarFill->getTextureRect();
    energyBarFill->setTextureRect(ember::Rect(rect.origin.x, rect.origin.y, 37.0f * ratio, 12.0f));
    if (ratio > 0.7f)
        energyBarFill->setColor(ember::Color3B(141, 254, 33));
    else if (ratio > 0.3f)
        energyBarFill->setColor(ember::Color3B(244, 236, 5));
    else
        energyBarFill->setColor(ember::Color3B(244, 30, 5));
}

void Movable::placeOverlays() {
    if (energyBarFrame && energyBarBack && energyBarFill) {
        const ember::Vec2 at = getPosition() + ember::Vec2(0.0f, energyBarOffsetY);
        energyBarFrame->setPosition(at);
        energyBarBack->setPosition(at);
        // The fill starts half of its full width of 37 left of the centre, which lines it up with
        // the centred frame.
        energyBarFill->setPosition(at + ember::Vec2(-18.5f, 0.0f));
    }
    if (selectionCircle) selectionCircle->setPosition(getBasePoint());
}

void Movable::showSelectionCircle(bool show) {
    if (!show) {
        if (selectionCircle) selectionCircle->setVisible(false);
        return;
    }
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!selectionCircle) {
        if (!world) return;
        selectionCircle = spriteOf(isBuilding ? "selectedCircleBuilding.png" : "selectedCircle.png");
        // A batch node draws with a single texture, so the circle joins unitBatch only if it
        // shares that texture and otherwise goes into unitNode.
        ember::Node* parent = world->unitBatch && selectionCircle->getTexture() == world->unitBatch->getTexture()
                                  ? static_cast<ember::Node*>(world->unitBatch)
                                  : world->unitNode;
        parent->addChild(selectionCircle, -20000);
        float width = selectionCircle->getContentSize().width;
        float factor = skeleton ? 1.5f : (isBuilding ? 1.3f : 1.0f);
        // Fits the circle to the unit's width: for a building 60 wide and a circle 40 wide the
        // scale is 1.3 * 60 / 40 = 1.95. Scale and colour are set only at creation.
        if (width > 0.0f) selectionCircle->setScale(factor * getContentSize().width / width);
        selectionCircle->setColor(isEnemy
                                      ? ember::Color3B(244, 30, 5)
                                      : (isUncommandable ? ember::Color3B(244, 236, 5) : ember::Color3B(141, 254, 33)));
    }
    // Ends a blink still running from blinkSelectionCircle, which would otherwise go on switching
    // the visibility.
    selectionCircle->stopAllActions();
    selectionCircle->setVisible(true);
    selectionCircle->setPosition(getBasePoint());
    insideMine = false;
}

void Movable::blinkSelectionCircle() {
    // Showing first creates and places the circle and stops an earlier blink; hiding it again
    // means the new blink starts from a hidden circle.
    showSelectionCircle(true);
    showSelectionCircle(false);
    if (selectionCircle) selectionCircle->runAction(ember::Blink::create(3.0f, 3));
}

void Movable::refreshVisibility() {
    // A worker in a mine or a unit under construction has its visibility set elsewhere, and fog
    // updates must not override it.
    if (insideMine || underConstruction) return;
    bool visible = shownFlag && !hiddenByFog;
    setVisible(visible);
    if (skeleton) skeleton->setVisible(visible);
}
