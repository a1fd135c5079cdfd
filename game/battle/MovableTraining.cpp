/*
 * Runs a building's training queue and a builder's work on a site. Queue items are buttons tagged
 * with their unit type; only the front one counts down, in trainingTimeLeft, which onTrainingTimer
 * lowers until the unit appears and the next item starts. The radial timers merely show progress.
 * Construction goes from startConstruction, or resumeConstruction for a restored site, through
 * raiseSite, which hides the builder and waits, to onBuildingComplete, which brings the builder
 * back. One reference to the site is held in _heldSite during that time.
 */
#include <algorithm>

#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProgressTimer.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/ProgressTimer.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Button.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/internal/MovableShared.h"
#include "game/shell/GameManager.h"

namespace {

// The builder's wait inside its site, found again when the battle is saved.
constexpr int kRaisingTag = 0x5173;
// Queue items are buttons the player taps: over the field, a building's outline being placed and
// the sites' countdown boxes, under the command menus (1000), which keep off the queue rows.
constexpr int kQueueItemZ = 999;
constexpr int kSiteBoxZ = kQueueItemZ - 1;

// The radial countdown of a queue item or a site over the unit type's picture.
ember::ProgressTimer* radialTimer(int type) {
    ember::Sprite* picture = ember::Sprite::createWithSpriteFrameName(HelloWorld::getUnitFrameName(type));
    if (!picture) return nullptr;
    ember::ProgressTimer* timer = ember::ProgressTimer::create(picture);
    timer->setType(ember::ProgressTimer::Type::RADIAL);
    timer->setPercentage(0.0f);
    // startItemTimer, pauseTimers and resumeTimers find the timer by this name, so it has to be
    // the same in all of them.
    timer->setName("timer");
    return timer;
}

void startItemTimer(ember::ui::Button* item, float seconds) {
    if (ember::Node* timer = item->getChildByName("timer"))
        timer->runAction(ember::ProgressTo::create(seconds, 100.0f));
}

} // namespace

void Movable::showTimerBar(int type) {
    HelloWorld* w = world();
    ember::ui::Button* item = ember::ui::Button::create("uiBox.png", "", "", ember::ui::Button::TextureResType::PLIST);
    item->setTag(type);
    if (getParent() && getParent()->getParent()) getParent()->getParent()->addChild(item, kQueueItemZ);
    trainingQueue.pushBack(item);
    item->setScale(0.4f * (w ? w->unitScale : 0.5f));
    // The listener holds bare pointers to the building and the item, so the building has to
    // outlive its buttons.
    item->addClickEventListener([this, item](ember::Ref*) { cancelTrainingItem(item); });
    const ember::Vec2 centre(item->getContentSize().width / 2, item->getContentSize().height / 2);
    if (ember::Sprite* picture = ember::Sprite::createWithSpriteFrameName(HelloWorld::getUnitFrameName(type))) {
        picture->setOpacity(50);
        picture->setPosition(centre);
        item->addChild(picture);
    }
    if (ember::ProgressTimer* timer = radialTimer(type)) {
        timer->setPosition(centre);
        timer->setScale(2.0f);
        item->addChild(timer);
    }
    // Only an item that enters an empty queue starts the clock; a later one waits until
    // onTrainingTimer or cancelTrainingItem moves it to the front.
    if (trainingQueue.size() == 1) {
        trainingTimeLeft = HelloWorld::getBuildTime(type);
        startItemTimer(item, trainingTimeLeft);
    }
    layoutTrainingQueue();
    if (w) w->onTutorialTraining(type);
}

namespace {

constexpr int kQueuePlaces = 5;

// The queue's five places over a building: the first one's centre, the step between them and
// half an item's side. The row keeps within the building's own width: wider, the rows of two
// buildings side by side shared a spot, and a tap there cancelled the other building's unit.
struct QueueRow {
    ember::Vec2 first;
    float step;
    float half;
};

QueueRow queueRow(const Movable& building) {
    const HelloWorld* w = GameManager::getInstance()->getWorld();
    const float z = w ? w->unitScale : 0.5f;
    const ember::SpriteFrame* plate = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("uiBox.png");
    // Has to match the scale showTimerBar gives the button, 0.4 times unitScale, or the row and
    // its area no longer fit the buttons.
    const float half = (plate ? plate->getOriginalSize().width : 100.0f) * 0.4f * z / 2.0f;
    const float halfWidth = 25.0f * building.footprintSize.x;
    // With z at 0.5, a plate 100 wide and a footprint of 3, half is 10 and halfWidth 75, so the
    // step is 130 / 4 = 32.5 rather than 40, and the fifth item ends exactly at the building's
    // edge.
    const float step = std::min(80.0f * z, (2.0f * (halfWidth - half)) / (kQueuePlaces - 1));
    return {building.getPosition() + ember::Vec2(half - halfWidth, 50.0f), step, half};
}

} // namespace

ember::Rect Movable::trainingQueueArea() const {
    const QueueRow row = queueRow(*this);
    return ember::Rect(row.first.x - row.half, row.first.y - row.half, row.step * (kQueuePlaces - 1) + 2.0f * row.half,
                       2.0f * row.half);
}

void Movable::layoutTrainingQueue() {
    const QueueRow row = queueRow(*this);
    for (size_t i = 0; i < trainingQueue.size(); ++i)
        trainingQueue.at(i)->setPosition(row.first + ember::Vec2(row.step * static_cast<float>(i), 0.0f));
}

void Movable::cancelTrainingItem(ember::ui::Button* item) {
    const ssize_t index = trainingQueue.getIndex(item);
    if (index < 0) return;
    // Losing the front item hands the clock to the next one with its full build time; cancelling
    // an item further back leaves the running countdown alone.
    if (index == 0 && trainingQueue.size() > 1) {
        ember::ui::Button* next = trainingQueue.at(1);
        trainingTimeLeft = HelloWorld::getBuildTime(next->getTag());
        startItemTimer(next, trainingTimeLeft);
    }
    HelloWorld* w = world();
    if (!isEnemy && w) {
        // Gives back 70 percent of each cost, cut to a whole number: 75 gives 52.
        w->addGold(static_cast<int>(HelloWorld::getGoldCost(item->getTag()) * 0.7));
        w->addLumber(static_cast<int>(HelloWorld::getLumberCost(item->getTag()) * 0.7));
    }
    // Erasing from the queue and removing from the parent each give up a reference. The extra one
    // keeps the button alive through both, also when its own click listener made this call.
    item->retain();
    trainingQueue.eraseObject(item);
    item->removeFromParent();
    item->release();
    layoutTrainingQueue();
}

void Movable::startTrainingTimer() { schedule(EMBER_SCHEDULE_SELECTOR(Movable::onTrainingTimer), 0.5f); }

void Movable::onTrainingTimer(float dt) {
    if (trainingQueue.empty()) return;
    trainingTimeLeft -= dt;
    // An item whose time is up stays in front while the food does not suffice and is tried again
    // at each half-second tick, so the next item does not start either.
    if (trainingTimeLeft > 0.0f) return;
    HelloWorld* w = world();
    if (!w) return;
    ember::ui::Button* item = trainingQueue.at(0);
    const int type = item->getTag();
    // Units trained in a network battle count from the moment they are announced.
    if (w->foodCap < w->foodUsed + w->pendingTrainedFood() + GameManager::getFoodCost(type)) return;
    // Units trained one after another stand beside each other, not on one point.
    const ember::Vec2 at = w->freePlaceNear(accessPointCount > 0 ? accessPoints[0] : getPosition());
    if (w->networkBattle && !isEnemy)
        w->queueTrainedUnit(type, at);
    else
        w->createUnit(type, isEnemy ? 1 : 0, false, at, GameManager::getUnitName(type), 1,
                      HelloWorld::getUnitFrameName(type));
    item->retain();
    trainingQueue.eraseObject(item);
    item->removeFromParent();
    item->release();
    if (!trainingQueue.empty()) {
        ember::ui::Button* next = trainingQueue.at(0);
        trainingTimeLeft = HelloWorld::getBuildTime(next->getTag());
        startItemTimer(next, trainingTimeLeft);
    }
    GameManager* manager = GameManager::getInstance();
    if (!manager->isColosseum && manager->stageIndex == 0) w->updateMissions();
    ++w->unitsTrained;
    layoutTrainingQueue();
}

void Movable::startConstruction() {
    buildPending = false;
    ember::logDebug("builder building start");
    HelloWorld* w = world();
    if (!w) return;
    EnemyBase* building =
        w->placeBuildingSite(buildType, static_cast<int>(buildTileX), static_cast<int>(buildTileY),
                             static_cast<int>(buildSize.x), static_cast<int>(buildSize.y), buildFrameName, side, false);
    if (!building) return;
    raiseSite(building, HelloWorld::getBuildTime(buildType), 0.0f);
}

// Takes over a site that needs duration seconds in all, of which done have passed. At 60 and 45
// the builder waits 15 more and the display starts at 75 percent. An enemy builder gets no display
// but waits just the same.
void Movable::raiseSite(Movable* building, float duration, float done) {
    HelloWorld* w = world();
    if (!w) return;
    const float left = std::max(duration - done, 0.0f);
    if (!isEnemy) {
        if (ember::Sprite* box = ember::Sprite::createWithSpriteFrameName("uiBox.png")) {
            box->setPosition(building->getPosition() +
                             ember::Vec2(50.0f, building->getContentSize().height / 2 + 10.0f));
            box->setScale(0.3f);
            // Under the command menus, which open at 1000: a site raised while one is open would
            // otherwise cover its prices.
            w->addChild(box, kSiteBoxZ);
            if (ember::ProgressTimer* timer = radialTimer(building->unitType)) {
                timer->setPosition(ember::Vec2(box->getContentSize().width / 2, box->getContentSize().height / 2));
                if (duration > 0.0f) timer->setPercentage(100.0f * (duration - left) / duration);
                box->addChild(timer);
                constructionTimer = timer;
                ember::logDebug("building dur %f", duration);
                // constructionTimer is cleared before the box goes, because the timer is the box's
                // child and pauseTimers would otherwise reach a removed node.
                timer->runAction(ember::Sequence::create(ember::ProgressTo::create(left, 100.0f),
                                                         // The box outlives a builder that falls meanwhile.
                                                         ember::CallFunc::create([builder = UnitRef(this)]() {
                                                             if (builder) builder->clearConstructionNode();
                                                         }),
                                                         ember::CallFunc::create([box]() { box->removeFromParent(); }),
                                                         nullptr));
            }
        }
    }
    if (w->selectedUnits.contains(this)) {
        showSelectionCircle(false);
        w->selectedUnits.eraseObject(this);
    }
    buildingUnderConstruction = building;
    // The reference the site was placed (or restored) with is the builder's from now on.
    if (_heldSite) _heldSite->release();
    // No retain here: the caller brings one reference, as resumeConstruction does with its own
    // retain, and onBuildingComplete releases it.
    _heldSite = building;
    building->setRotation(0.0f);
    building->constructionDuration = duration;
    building->refreshVisibility();
    building->setSpriteFrame("underConstrunction0.png");
    building->runAnimation("underConstrunction", true);
    ember::logDebug("builer building");
    // Only work that starts from nothing is heard, as seven strokes 0.2 seconds apart; a site
    // restored partway stays silent.
    if (done <= 0.0f) {
        ember::Vector<ember::FiniteTimeAction*> steps;
        for (int i = 0; i < 7; ++i) {
            steps.pushBack(ember::CallFunc::create([this]() { playWoodHitSound(); }));
            steps.pushBack(ember::DelayTime::create(0.2f));
        }
        runAction(ember::Sequence::create(steps));
    }
    // This wait, not the radial timer, completes the building, so a site without a display
    // finishes too. constructionTimeLeft finds it by its tag.
    ember::Action* raising = ember::Sequence::create(
        ember::DelayTime::create(left), ember::CallFunc::create([this]() { onBuildingComplete(); }), nullptr);
    raising->setTag(kRaisingTag);
    runAction(raising);
    setVisible(false);
    underConstruction = true;
    attackKind = 2;
    untargetable = true;
}

// Reads the rest from the waiting action, whose duration is the time that was left when raiseSite
// ran: 15 with 5 elapsed gives 10. Without a wait or a site the answer is 0.
float Movable::constructionTimeLeft() {
    auto* raising = dynamic_cast<ember::ActionInterval*>(getActionByTag(kRaisingTag));
    if (!raising || !buildingUnderConstruction) return 0.0f;
    return std::max(raising->getDuration() - raising->getElapsed(), 0.0f);
}

void Movable::resumeConstruction(Movable* site, float secondsLeft) {
    const float duration = HelloWorld::getBuildTime(site->unitType);
    // The builder holds its site until it is complete, as a freshly placed site is held.
    site->retain();
    site->isActive = false;
    // Turns the time left into time done: 60 with 15 left gives 45. A negative rest counts as 0,
    // and one longer than the duration starts the work over.
    raiseSite(site, duration, duration - std::min(std::max(secondsLeft, 0.0f), duration));
}

void Movable::clearConstructionNode() { constructionTimer = nullptr; }

void Movable::onBuildingComplete() {
    ember::logDebug("building complete");
    HelloWorld* w = world();
    if (w) w->onTutorialBuildingComplete();
    ember::Vec2 out = getPosition();
    // The site goes to completeBuilding before its reference is released below, since that may be
    // the last one. The returned point is where the builder reappears; without a world or a site
    // the builder keeps its position.
    if (w && buildingUnderConstruction) out = w->completeBuilding(buildingUnderConstruction);
    buildingUnderConstruction = nullptr;
    if (_heldSite) _heldSite->release();
    _heldSite = nullptr;
    untargetable = false;
    setVisible(true);
    setPosition(out);
    if (!carryingGold && !carryingWood) attackKind = 0;
    underConstruction = false;
    goIdle();
}
