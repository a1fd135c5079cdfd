// The story's fight at the goblin camp, played on the editor world: a stone ledge laid into the
// map's solid tiles, the hero falling onto it, goblins that close in, and a crate and a pot. The
// hero's weapon decides its shot (the item table's "shot": straight, falling or homing); the
// world's combat checks then hit, kill, break and drop as for any shot.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Sets up, runs and clears away a small fight inside the running editor world. startStoryFight
// lays the ledge, places the bodies and schedules tickStoryFight; storyFightTouch turns taps into
// walking or into fireHeroShot. The fight keeps its own lists of goblins and objects, and a body
// that has left the world's enemyUnits or destructibles counts as killed or broken. The tick calls
// endStoryFight once the hero or the last goblin is gone, counts down while the result shows, then
// calls clearStoryFight. fightActive stays true from the start until that cleanup is done.
constexpr int kLedgeTiles = 14;
constexpr int kGoblinType = 25;
constexpr float kGoblinSpeed = 60.0f;
// Goblins see the hero this far away and strike it once this close.
constexpr float kGoblinSight = 450.0f;
constexpr float kGoblinReach = 45.0f;
constexpr float kGoblinStrikeSeconds = 1.5f;
constexpr float kHeroWalkSpeed = 220.0f;
constexpr float kShotLifeSeconds = 2.5f;

// One object placed on the ledge. The column counts tiles from the ledge's left end, and the kind
// is handed on as the body's destructibleKind. An entry's place in kObjects is also its number in
// the saved broken flag, so changing the order would give old flags to other objects.
struct FightObject {
    const char* name;
    const char* frame;
    int kind;
    int hitPoints;
    int column;
};

// Their names are the drop table's rows.
const FightObject kObjects[] = {{"crate", "storyCrate.png", 0, 20, 5}, {"pot", "storyPot.png", 1, 10, 7}};
// Columns count from 0, so 13 is the last of the 14 ledge tiles; a shorter ledge would leave that
// goblin without ground.
const int kGoblinColumns[] = {11, 13};

constexpr int kObjectCount = static_cast<int>(sizeof(kObjects) / sizeof(kObjects[0]));

// The key has the form that EditorHud::resetStory clears, so a story reset brings the objects
// back. That loop covers last numbers 0 to 4, enough for five objects.
std::string potKey(int index) {
    return ember::StringUtils::formatString("KEY_POT_BROKEN_FORMAT_%d_%d_%d", 0, 0, index);
}

// Returns -1 for a name that is not in kObjects. The tick passes only names that startStoryFight
// took from that table.
int objectIndex(const std::string& name) {
    for (int i = 0; i < kObjectCount; ++i)
        if (name == kObjects[i].name) return i;
    return -1;
}

} // namespace

// Does nothing while a fight is active or before the map's layers exist. The room check comes
// before any state is changed, so a refused start leaves nothing to undo.
void EditorWorld::startStoryFight() {
    if (fightActive || !decoLayer || !unitLayer) return;
    // The ledge runs along the lower part of the screen, inside the map.
    const ember::Vec2 left = tileAtPosition(worldPoint(ember::Vec2(viewSize.width * 0.40f, viewSize.height * 0.22f)));
    const int row = static_cast<int>(left.y);
    // Moves the start left until the whole ledge fits: on a map 40 tiles wide, column 30 becomes
    // 26 and the ledge ends at 39. On a map narrower than the ledge it becomes 0, and the check of
    // the last tile follows.
    const int first = std::max(0, std::min(static_cast<int>(left.x), static_cast<int>(mapWidthTiles) - kLedgeTiles));
    if (!tileInGrid(ember::Vec2(static_cast<float>(first), static_cast<float>(row))) ||
        !tileInGrid(ember::Vec2(static_cast<float>(first + kLedgeTiles - 1), static_cast<float>(row)))) {
        ember::log("EditorWorld: no room on the map for the camp's fight");
        return;
    }
    fightActive = true;
    fightWon = false;
    fightShotsFired = fightItemsPicked = 0;
    fightEndDelay = 0.0f;
    fightLayer = ember::Node::create();
    fightLayer->setName("fightLayer");
    unitLayer->addChild(fightLayer, 2);
    for (int i = 0; i < kLedgeTiles; ++i) {
        const ember::Vec2 tile(static_cast<float>(first + i), static_cast<float>(row));
        // What the map already holds there stays; only empty tiles become ledge.
        if (decoLayer->getTileGIDAt(tile) == 0) {
            decoLayer->setTileGID(kBlockedGid, tile);
            // Only tiles changed here are remembered, so clearStoryFight does not empty tiles that
            // belong to the map.
            fightLedgeTiles.push_back(tile);
        }
        // The stone is only the picture and is drawn on every ledge tile, including those the map
        // had already filled; the tile in decoLayer is what the map itself holds.
        if (ember::Sprite* stone = ember::Sprite::createWithSpriteFrameName("storyLedge.png")) {
            stone->setPosition(tileCentre(first + i, row));
            fightLayer->addChild(stone);
        }
    }
    // The ledge's upper edge, half a tile above the row's centre. Objects are set down on it,
    // while the hero and the goblins start higher up and drop.
    const float top = tileCentre(first, row).y + kTileSize / 2.0f;
    auto above = [&](int column, float height) { return tileCentre(first + column, row) + ember::Vec2(0.0f, height); };

    storyHero = EditorBody::create(1, getHeroMaxHealth(0), "swordmanStand0.png");
    // This reference is released in clearStoryFight. It keeps the hero's body valid after the
    // world takes it off the scene, which the tick needs in order to ask for its parent.
    storyHero->retain();
    storyHero->setName("hero");
    storyHero->side = 0;
    storyHero->isPlayer = true;
    storyHero->armour = 0;
    storyHero->speed = static_cast<int>(kHeroWalkSpeed);
    storyHero->setPosition(above(1, 200.0f));
    storyHero->motionPosition = storyHero->getPosition();
    fightLayer->addChild(storyHero, 6);
    bodies.pushBack(storyHero);
    hero = storyHero;

    for (int column : kGoblinColumns) {
        EditorBody* goblin = EditorBody::create(kGoblinType, getUnitHitPoints(kGoblinType), "goblinStand0.png");
        goblin->setName("goblin");
        goblin->side = 1;
        goblin->isEnemy = true;
        goblin->armour = 0;
        goblin->attack = getUnitAttack(kGoblinType);
        goblin->speed = static_cast<int>(kGoblinSpeed);
        goblin->setFacingRight(false);
        goblin->setPosition(above(column, 120.0f));
        goblin->motionPosition = goblin->getPosition();
        fightLayer->addChild(goblin, 6);
        bodies.pushBack(goblin);
        // enemyUnits says who is still alive, while fightEnemies keeps the full list for targeting
        // and for counting the kills.
        enemyUnits.pushBack(goblin);
        fightEnemies.pushBack(goblin);
    }
    ember::UserDefault* store = ember::UserDefault::getInstance();
    for (int i = 0; i < kObjectCount; ++i) {
        const FightObject& placed = kObjects[i];
        // An object broken in an earlier fight is not placed again. Its index is still used up, so
        // the others keep their keys.
        if (store->getBoolForKey(potKey(i).c_str(), false)) continue;
        EditorBody* object = EditorBody::create(21, placed.hitPoints, placed.frame);
        object->setName(placed.name);
        object->destructibleKind = placed.kind;
        object->armour = 0;
        // The body's position is its centre, so half its height is added: with the ledge's edge at
        // 200, an object 60 high is placed at 230.
        object->setPosition(
            ember::Vec2(tileCentre(first + placed.column, row).x, top + object->getContentSize().height / 2.0f));
        fightLayer->addChild(object, 5);
        destructibles.pushBack(object);
        fightObjects.pushBack(object);
    }
    showFightHint(true);
    schedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickStoryFight));
}

// Returns true when the fight has used the touch, and false when there is no fight, the hero is
// gone or the result is showing. Living goblins are tested before objects, so a goblin standing in
// front of the crate is the one shot at. A tap elsewhere sets the hero walking.
bool EditorWorld::storyFightTouch(const ember::Vec2& screenPoint) {
    if (!fightActive || !storyHero || !storyHero->getParent() || fightEndDelay > 0.0f) return false;
    const ember::Vec2 point = worldPoint(screenPoint);
    for (EditorBody* goblin : fightEnemies)
        if (enemyUnits.contains(goblin) && goblin->getBoundingBox().containsPoint(point)) {
            fireHeroShot(goblin->getPosition(), goblin);
            return true;
        }
    for (EditorBody* object : fightObjects)
        if (destructibles.contains(object) && object->getBoundingBox().containsPoint(point)) {
            fireHeroShot(object->getPosition(), object);
            return true;
        }
    heroWalkTargetX = point.x;
    // A tap within 8 of the hero makes it stand still, also out of a walk. The tick stops the walk
    // at the same distance, so the hero does not swing to and fro around the target.
    heroWalking = std::fabs(point.x - storyHero->getPositionX()) > 8.0f;
    storyHero->moveLeft = heroWalking && point.x < storyHero->getPositionX();
    storyHero->moveRight = heroWalking && point.x > storyHero->getPositionX();
    return true;
}

// Builds one shot from hero 0's weapon: its sprite, its strength and the way it flies. The shot
// joins heroShots and also the one list for its kind. Only a homing shot keeps the aimed body; the
// others use just the target point.
void EditorWorld::fireHeroShot(const ember::Vec2& target, EditorBody* aimed) {
    if (!storyHero) return;
    const std::string weapon = getHeroWeapon(0);
    std::string frame = getItemSprite(0, weapon);
    if (frame.empty()) frame = "itemSword.png";
    const std::string kind = getItemValue(0, weapon, "shot");
    int bonus = 0;
    const std::string ap = getItemProperty(weapon, "ap");
    // A property that does not begin with a number adds 0, as atoi gives 0 for it.
    if (!ap.empty()) bonus = std::atoi(ap.c_str());
    // Any other value, including an empty one, makes a straight shot.
    const int tag = kind == "falling"  ? EditorBody::kFallingShot
                    : kind == "homing" ? EditorBody::kHomingShot
                                       : EditorBody::kStraightShot;
    // The strength is kept at 1 or more, even when a negative bonus outweighs the hero's attack.
    EditorBody* shot = EditorBody::create(tag, std::max(1, getUnitAttack(1) + bonus), frame);
    shot->setTag(tag);
    shot->setName("heroShot");
    const ember::Vec2 from = storyHero->getPosition();
    shot->setPosition(from);
    shot->motionPosition = from;
    const ember::Vec2 offset = target - from;
    // Gives the direction in whole degrees from 0 to 359. Straight down comes from atan2 as -90
    // and becomes 270; adding 360 before the remainder keeps the result from being negative.
    const int towards =
        static_cast<int>(std::lround(std::atan2(offset.y, offset.x) * 180.0f / 3.14159265f) + 360) % 360;
    storyHero->setFacingRight(offset.x >= 0.0f);
    fightLayer->addChild(shot, 7);
    heroShots.pushBack(shot);
    if (tag == EditorBody::kFallingShot) {
        // Thrown in an arc onto the target; its actions carry it.
        shot->runAction(ember::JumpBy::create(0.6f, offset, 160.0f, 1));
        shot->runAction(ember::RotateBy::create(0.6f, offset.x >= 0.0f ? 540.0f : -540.0f));
        fallingShots.pushBack(shot);
    } else if (tag == EditorBody::kHomingShot) {
        // Sent off upward, it turns onto the target on its way.
        shot->heading = (towards + 40) % 360;
        shot->shotSpeed = 500.0f;
        shot->target = aimed;
        // The heading grows counter-clockwise while a node's rotation grows clockwise, hence the
        // minus sign here and for straight shots.
        shot->setRotation(static_cast<float>(-shot->heading));
        homingShots.pushBack(shot);
    } else {
        shot->heading = towards;
        shot->shotSpeed = 900.0f;
        shot->setRotation(static_cast<float>(-towards));
        straightShots.pushBack(shot);
    }
    // A shot that meets nothing leaves the map after a while instead of flying on for ever.
    shot->runAction(ember::Sequence::create(ember::DelayTime::create(kShotLifeSeconds),
                                            ember::CallFuncN::create([this](ember::Node* node) { removeShot(node); }),
                                            nullptr));
    ++fightShotsFired;
    GameManager::getInstance()->playSound(7);
}

// The order of the checks matters: first the inactive fight, then the result's countdown, then the
// pause. After those come the hero's death, its walk, the drops, the broken objects and the
// goblins.
void EditorWorld::tickStoryFight(float dt) {
    if (!fightActive) {
        unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickStoryFight));
        return;
    }
    // This stands before the pause and mission checks, so the fight is still cleared away when the
    // mission has ended or the world is paused.
    if (fightEndDelay > 0.0f) {
        fightEndDelay -= dt;
        if (fightEndDelay <= 0.0f) clearStoryFight();
        return;
    }
    if (worldPaused || missionOver) return;
    // Having no parent is the sign that the hero has been taken off the scene, which counts as a
    // loss.
    if (!storyHero->getParent()) {
        endStoryFight(false);
        return;
    }
    if (heroWalking && std::fabs(storyHero->getPositionX() - heroWalkTargetX) < 8.0f) {
        heroWalking = storyHero->moveLeft = storyHero->moveRight = false;
    }
    // The hero picks up what it walks over.
    EditorHud* page = hud();
    // The loop runs over a copy because removeDrop takes entries away while it is under way. The
    // objects below are copied for the same reason.
    const ember::Vector<ember::Node*> lying = drops;
    for (ember::Node* drop : lying)
        if (storyHero->getBoundingBox().intersectsRect(drop->getBoundingBox())) {
            const std::string item = drop->getName();
            if (page && page->itemInventory) {
                // Items of category 4 are added with 1 as the second argument, all others with 0.
                page->itemInventory->addItem(item, getItemCategory(item) == 4 ? 1 : 0);
                page->itemInventory->save();
            }
            ++fightItemsPicked;
            drop->stopAllActions();
            removeDrop(drop);
        }
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const ember::Vector<EditorBody*> objects = fightObjects;
    for (EditorBody* object : objects)
        if (!destructibles.contains(object)) {
            // The flag is stored on the first tick after the object has left the world's list.
            // Taking it out of fightObjects means it is stored once, and the cleanup later meets
            // only objects that still stand.
            store->setBoolForKey(potKey(objectIndex(object->getName())).c_str(), true);
            fightObjects.eraseObject(object);
        }
    bool anyAlive = false;
    for (EditorBody* goblin : fightEnemies) {
        if (!enemyUnits.contains(goblin)) continue;
        anyAlive = true;
        const float dx = storyHero->getPositionX() - goblin->getPositionX();
        // Only the horizontal distance counts. With the hero 200 to the left, dx is -200 and the
        // goblin walks left; at 30 it stands still and strikes; at 500 it does nothing.
        const bool sees = std::fabs(dx) < kGoblinSight, reaches = std::fabs(dx) < kGoblinReach;
        goblin->moveLeft = sees && !reaches && dx < 0.0f;
        goblin->moveRight = sees && !reaches && dx > 0.0f;
        // The wait runs down at any distance, so a goblin that comes back into reach later than
        // 1.5 seconds after its last strike can hit at once.
        goblin->strikeCooldown = std::max(0.0f, goblin->strikeCooldown - dt);
        if (reaches && goblin->strikeCooldown <= 0.0f) {
            goblin->strikeCooldown = kGoblinStrikeSeconds;
            damagePlayerUnit(storyHero, goblin->attack);
        }
        // Checked after each goblin, because the strike just made may have removed the hero.
        // Returning here keeps the remaining goblins from striking it and keeps the win check from
        // running.
        if (!storyHero->getParent()) {
            endStoryFight(false);
            return;
        }
    }
    // Reached only with the hero still on the scene, so a win needs a living hero and no living
    // goblin.
    if (!anyAlive) endStoryFight(true);
}

// Stops the hero, shows the result and starts the two-second countdown, but leaves the lists
// alone. The kills are counted here because clearStoryFight empties the goblin list they are
// counted from.
void EditorWorld::endStoryFight(bool won) {
    fightWon = won;
    showFightHint(false);
    heroWalking = false;
    if (storyHero) storyHero->moveLeft = storyHero->moveRight = false;
    const std::string text = LanguageManager::getInstance()->getString(won ? "story fight won" : "story fight lost");
    // The text appears above the hero, or in the middle of the view when the hero is no longer on
    // the scene.
    const ember::Vec2 at = storyHero && storyHero->getParent()
                               ? storyHero->getPosition() + ember::Vec2(0.0f, 80.0f)
                               : worldPoint(ember::Vec2(viewSize.width / 2.0f, viewSize.height / 2.0f));
    if (ember::Label* label = LanguageManager::getInstance()->createLabel(text, ember::Color4B::WHITE, 60.0f)) {
        label->setName("fightResult");
        label->enableOutline(ember::Color4B::BLACK, 4);
        label->setPosition(at);
        label->runAction(ember::MoveBy::create(1.5f, ember::Vec2(0.0f, 40.0f)));
        // As a child of fightLayer, the label goes away with the layer and needs no removal of its
        // own. Its 1.5 seconds of drifting fit within the countdown.
        fightLayer->addChild(label, 20);
    }
    // The ledge stays while the result shows, then the camp's fight is cleared away.
    fightEndDelay = 2.0f;
    // The camp is a story mission: its end opens the mission result, with the goblins it cost.
    missionStats[5] += fightKills();
    // A win only sets a flag, whereas a loss finishes the mission directly.
    if (won)
        missionComplete = true;
    else
        finishMission(false);
}

void EditorWorld::showFightHint(bool shown) {
    EditorHud* page = hud();
    if (!page) return;
    // The old hint is removed first in either case, so showing it twice does not leave two on the
    // screen.
    page->removeChildByName("lblFightHint");
    if (!shown) return;
    // What the player does here, along the top of the screen until the fight ends.
    LanguageManager* language = LanguageManager::getInstance();
    ember::Label* hint = language->createLabel(language->getString("camp fight hint"), ember::Color4B::WHITE, 40.0f);
    if (!hint) return;
    hint->setName("lblFightHint");
    hint->enableOutline(ember::Color4B::BLACK, 3);
    // A height of 0 leaves the label free to grow downward with its lines, while the width wraps
    // them at 60 percent of the view.
    hint->setDimensions(viewSize.width * 0.6f, 0.0f);
    hint->setAlignment(ember::TextHAlignment::CENTER, ember::TextVAlignment::CENTER);
    hint->setPosition(ember::Vec2(viewSize.width / 2.0f, viewSize.height - 200.0f));
    page->addChild(hint, 9);
}

// Counts the fight's goblins that are no longer in enemyUnits. The result holds only until
// clearStoryFight empties the list, after which it is 0.
int EditorWorld::fightKills() const {
    int killed = 0;
    for (EditorBody* goblin : fightEnemies)
        if (!enemyUnits.contains(goblin)) ++killed;
    return killed;
}

// Takes back what startStoryFight put into the world: the schedule, the hint, the shots, the ledge
// tiles, the layer and the bodies. The shots go before the layer because they are recognised by
// having it as their parent.
void EditorWorld::clearStoryFight() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorWorld::tickStoryFight));
    showFightHint(false);
    const ember::Vector<EditorBody*> flying = heroShots;
    for (EditorBody* shot : flying)
        if (shot->getParent() == fightLayer) removeShot(shot);
    // A tile is emptied only if it still holds the ledge's value, so a tile changed during the
    // fight is left as it is.
    for (const ember::Vec2& tile : fightLedgeTiles)
        if (decoLayer && decoLayer->getTileGIDAt(tile) == kBlockedGid) decoLayer->setTileGID(0, tile);
    fightLedgeTiles.clear();
    if (fightLayer) fightLayer->removeFromParent();
    fightLayer = nullptr;
    // Goblins still alive, as after a lost fight, are taken out of the world's lists as well as
    // off the scene. Those already missing from enemyUnits are passed over.
    for (EditorBody* goblin : fightEnemies) {
        if (!enemyUnits.contains(goblin)) continue;
        enemyUnits.eraseObject(goblin);
        bodies.eraseObject(goblin);
        goblin->removeFromParentAndCleanup(true);
    }
    fightEnemies.clear();
    for (EditorBody* object : fightObjects) {
        destructibles.eraseObject(object);
        object->removeFromParentAndCleanup(true);
    }
    fightObjects.clear();
    if (storyHero) {
        if (storyHero->getParent()) removePlayerUnit(storyHero);
        // The world's hero pointer is cleared before the release, as it would otherwise go on
        // pointing at a body that may be gone. If it names another body by now, it is kept.
        if (hero == storyHero) hero = nullptr;
        storyHero->release();
        storyHero = nullptr;
    }
    // Set last, so startStoryFight refuses a new fight until everything above has been cleared.
    fightActive = false;
}
