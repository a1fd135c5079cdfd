// The combat checks of a played map on the editor world: shots against units and objects, the
// hit pause and shake, spawned shots, enemy targeting; and what a hit shows: effects, damage
// numbers, floating texts and debris.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ember/core/StringUtils.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/internal/EditorShared.h"
#include "game/shell/GameManager.h"

namespace {

// Tests shots against units and destructible objects by rectangle, applies the damage and shows
// the result. Enemies brought to zero are queued in killedEnemies by hitEnemy and handed to
// onEnemyKilled after the shot loop, while player units and objects are removed at once. Used-up
// shots are either collected and removed after the loop or removed from a list walked as a copy.
// hitEnemy also sets worldPaused, which endHitPause lifts through a timer. Effects, numbers and
// debris are nodes that run their own actions and take themselves off their layer. The tables at
// the end give unit values by type number.
ember::Rect shotRect(EditorBody* shot) {
    const ember::Size size(shot->getContentSize().width * shot->getScaleX(),
                           shot->getContentSize().height * shot->getScaleY());
    return ember::Rect(shot->getPositionX() - size.width / 2.0f, shot->getPositionY() - size.height / 2.0f, size.width,
                       size.height);
}

// Takes the margin off both sides: a 20 by 10 box shrunk by 3 becomes 14 by 4. A box narrower than
// twice the margin ends up with a negative size.
ember::Rect shrunk(ember::Rect r, float by) {
    return ember::Rect(r.origin.x + by, r.origin.y + by, r.size.width - 2.0f * by, r.size.height - 2.0f * by);
}

// Compares node positions, not boxes, so a tall target whose position is more than 50 away is
// missed even where the rectangles overlap.
bool nearInHeight(EditorBody* shot, ember::Node* target) {
    const float dy = target->getPositionY() - shot->getPositionY();
    return dy >= -50.0f && dy <= 50.0f;
}

ember::Sprite* frameSprite(const std::string& name) { return ember::Sprite::createWithSpriteFrameName(name); }

// The removal is an action on the node itself, so stopping the node's actions would also cancel
// it.
void removeAfter(ember::Node* node, float seconds) {
    node->runAction(ember::Sequence::create(ember::DelayTime::create(seconds), removeSelf(), nullptr));
}

} // namespace

void EditorWorld::checkEnemyShots(float dt) {
    if (missionOver) return;
    glintClock += dt;
    // The clock restarts from zero, so a long frame gives one round of effects instead of several.
    // With frames of 0.0167 a round comes on every second frame.
    if (glintClock >= 0.023f) {
        glintClock = 0.0f;
        for (EnemyBase* enemy : enemyUnits) {
            auto* body = dynamic_cast<EditorBody*>(enemy);
            if (!body) continue;
            if (body->statusKind == 1) showEffect(5, body->getPosition(), 0.0f);
            if (body->statusKind == 2) showEffect(1, body->getPosition(), 0.0f);
        }
    }
    // A copy, since forgetMover erases from enemyShots inside the loop.
    const ember::Vector<EditorBody*> shots = enemyShots;
    for (EditorBody* shot : shots) {
        // The smaller box lets a shot graze a player unit without counting as a hit.
        const ember::Rect box = shrunk(shotRect(shot), 3.0f);
        for (EnemyBase* unit : playerUnits) {
            if (!shot->armed || !nearInHeight(shot, unit) || !box.intersectsRect(unit->getBoundingBox())) continue;
            auto* body = dynamic_cast<EditorBody*>(unit);
            // A shot's hp serves as its attack strength. An invulnerable unit takes no damage but
            // still uses up the shot.
            if (body && !body->invulnerable) damagePlayerUnit(body, shot->hp);
            forgetMover(shot);
            shot->removeFromParentAndCleanup(true);
            // Needed for more than one hit per shot: damagePlayerUnit may have erased the unit
            // from playerUnits, so this loop must not go on.
            break;
        }
    }
}

void EditorWorld::damagePlayerUnit(EditorBody* unit, int attack) {
    // Armour never cancels a hit: attack 10 against armour 3 does 7, attack 2 against armour 5
    // still does 1.
    const int damage = std::max(1, attack - unit->armour);
    unit->hp -= damage;
    showDamageNumber(damage, unit->getPosition());
    if (unit->hp > 0) {
        unit->startHitFlash();
        return;
    }
    showEffect(1, unit->getPosition(), 0.0f);
    // The lists and the parent drop their references here, and removePlayerUnit still needs the
    // unit afterwards.
    unit->retain();
    destructibles.eraseObject(unit);
    bodies.eraseObject(unit);
    unit->removeFromParentAndCleanup(true);
    removePlayerUnit(unit);
    unit->release();
}

// Walks the live heroShots and enemyUnits, so nothing may be erased inside the loops. Spent shots
// and killed enemies are gathered and dealt with once the loops are over.
void EditorWorld::checkHeroShots() {
    if (missionOver) return;
    ember::Vector<EditorBody*> spent;
    for (EditorBody* shot : heroShots) {
        const ember::Rect box = shotRect(shot);
        for (EnemyBase* unit : enemyUnits) {
            auto* enemy = dynamic_cast<EditorBody*>(unit);
            // An enemy already queued as killed in this pass no longer stops shots, so a second
            // shot can fly on to another enemy.
            if (!enemy || enemy->isDead || killedEnemies.contains(enemy)) continue;
            if (!nearInHeight(shot, enemy) || !box.intersectsRect(enemy->getHitRect())) continue;
            if (!enemy->invulnerable) {
                const int d = shot->hp;
                // Adds the bonus in percent: strength 20 with a bonus of 50 gives 20 + 1000 / 100
                // = 30.
                float damage = static_cast<float>(d) + static_cast<float>(d * damageBonusPercent) / 100.0f;
                // Spreads larger hits from 0.8 to just under 1.2 of their value: 30 becomes 24
                // plus 0 to 11. The limit of 10 also keeps the modulo away from zero, which damage
                // under 2.5 would produce.
                if (damage >= 10.0f)
                    damage = damage * 0.8f + static_cast<float>(std::rand() % static_cast<int>(damage * 0.4f));
                hitEnemy(enemy, static_cast<int>(damage));
                if (enemy != noKnockbackUnit && bodies.contains(enemy)) {
                    // The small hop is added to motionPosition and to the node alike, so the two
                    // do not drift apart.
                    enemy->motionPosition += ember::Vec2(0.0f, 2.0f);
                    enemy->setPosition(enemy->getPosition() + ember::Vec2(0.0f, 2.0f));
                }
                if (enemy->hp > 0) enemy->startHitFlash();
            }
            // Kind 18 is not used up and can hit again on a later call. The break below still
            // holds it to one enemy per call.
            if (shot->shotKind != 18) spent.pushBack(shot);
            showEffect(1, enemy->getPosition(), 0.0f);
            break;
        }
    }
    // The queue is copied and emptied first, so a kill queued while onEnemyKilled runs is kept for
    // later and does not disturb this loop.
    const ember::Vector<EditorBody*> killed = killedEnemies;
    killedEnemies.clear();
    for (EditorBody* enemy : killed) onEnemyKilled(enemy);
    for (EditorBody* shot : spent) {
        shot->stopAllActions();
        forgetMover(shot);
        shot->removeFromParentAndCleanup(true);
    }
}

// Does not remove the enemy, because checkHeroShots is walking enemyUnits when it calls this. An
// enemy with less than 1 hp is put into killedEnemies, at most once.
void EditorWorld::hitEnemy(EditorBody* enemy, int attack) {
    const int damage = std::max(1, attack - enemy->armour);
    enemy->hp -= damage;
    enemy->onDamaged();
    showDamageNumber(damage, enemy->getPosition());
    if (enemy->hp < 1) {
        if (!killedEnemies.contains(enemy)) killedEnemies.pushBack(enemy);
    } else {
        enemy->startHitFlash();
    }
    shake(1);
    // The hit pause: the world holds still for a moment so that the blow is felt. A timer, not
    // an action, since a touch stops the layer's actions.
    worldPaused = true;
    scheduleOnce(EMBER_SCHEDULE_SELECTOR(EditorWorld::endHitPause), 0.07f);
}

void EditorWorld::endHitPause(float) { resumeWorld(); }

// Each round moves the layer 4 to the right and 4 back, so it ends where it began. A count of 3
// makes six moves and lasts 0.42 seconds.
void EditorWorld::shake(int count) {
    ember::Vector<ember::FiniteTimeAction*> moves;
    for (int i = 0; i < count; ++i) {
        moves.pushBack(ember::MoveBy::create(0.07f, ember::Vec2(4.0f, 0.0f)));
        moves.pushBack(ember::MoveBy::create(0.07f, ember::Vec2(-4.0f, 0.0f)));
    }
    // A count of zero leaves the list empty, and there is no sequence to build from it.
    if (!moves.empty()) runAction(ember::Sequence::create(moves));
}

void EditorWorld::checkDestructibleHits() {
    if (missionOver) return;
    ember::Vector<EditorBody*> spent;
    GameManager* manager = GameManager::getInstance();
    // Debris and loot come first, while the object still stands in its place; after that it leaves
    // its lists and its parent. The copy being walked keeps it alive until the loop ends.
    auto broken = [&](EditorBody* object) {
        breakDestructible(object);
        dropLoot(object);
        object->leaveWorld();
        destructibles.eraseObject(object);
        object->removeFromParentAndCleanup(true);
    };
    const ember::Vector<EditorBody*> heroes = heroShots;
    for (EditorBody* shot : heroes) {
        const ember::Vector<EditorBody*> objects = destructibles;
        for (EditorBody* object : objects) {
            if (object->isDead || !nearInHeight(shot, object) ||
                !shot->getBoundingBox().intersectsRect(object->getHitRect()))
                continue;
            // Read before the object can be broken, so the effect appears where it stood.
            const ember::Vec2 at = object->getPosition();
            if (!object->invulnerable) {
                float damage = static_cast<float>(shot->hp);
                // From 10 upward the result lies between 0.8 and just under the full strength: 20
                // becomes 16 plus 0 to 3. The damage bonus used against enemies plays no part
                // here.
                if (damage >= 10.0f)
                    damage = damage * 0.8f + static_cast<float>(std::rand() % static_cast<int>(damage * 0.2f));
                object->hp -= static_cast<int>(damage);
                if (object->hp <= 0) {
                    // The score depends on the kind, 30 for kind 3, while the manager's counter
                    // gets a flat 10 for each broken object.
                    score += 10 * object->destructibleKind;
                    broken(object);
                    manager->destroyedObjectCounter += 1;
                    manager->scoreCounter += 10;
                }
            }
            // Any hero shot is used up by an object, kind 18 included, and also when the object is
            // invulnerable.
            spent.pushBack(shot);
            showEffect(1, at, shot->getRotation() + 180.0f);
            break;
        }
    }
    const ember::Vector<EditorBody*> enemies = enemyShots;
    for (EditorBody* shot : enemies) {
        const ember::Vector<EditorBody*> objects = destructibles;
        for (EditorBody* object : objects) {
            if (object->isDead || !nearInHeight(shot, object) || !shotRect(shot).intersectsRect(object->getHitRect()))
                continue;
            const ember::Vec2 at = object->getPosition();
            if (!object->invulnerable) {
                // Enemy shots take a flat 10 whatever their own strength and earn no score. An
                // object with 25 hp goes to 15, 5 and -5 and breaks on the third hit.
                object->hp -= 10;
                if (object->hp < 1) broken(object);
            }
            spent.pushBack(shot);
            showEffect(2, at, 0.0f);
            break;
        }
    }
    for (EditorBody* shot : spent) {
        shot->stopAllActions();
        shot->retain();
        // forgetMover clears tileBodies for the kTileBody tag alone, so the shot is taken out here
        // whatever its tag is.
        tileBodies.eraseObject(shot);
        forgetMover(shot);
        shot->removeFromParentAndCleanup(true);
        shot->release();
    }
}

// A negative kind breaks without debris, effect or sound. Kinds above 3 share the picture of kind
// 3.
void EditorWorld::breakDestructible(EditorBody* object) {
    if (object->destructibleKind < 0) return;
    const int kind = std::min(object->destructibleKind, 3);
    const std::string frame = ember::StringUtils::formatString("destructable%d_0.png", kind);
    for (int i = 0; i < 3; ++i) {
        EditorBody* piece = EditorBody::create(17, 1, frame);
        piece->setPosition(object->getPosition());
        unitLayer->addChild(piece, 1);
        piece->runAction(ember::RotateBy::create(1.0f, std::rand() % 2 ? -300.0f : 300.0f));
        // The piece drifts from -40 to 39 sideways and from 0 to 29 upward during its first
        // second, then lies still until removeDebris is called at three seconds.
        piece->runAction(ember::MoveBy::create(
            1.0f, ember::Vec2(static_cast<float>(std::rand() % 80 - 40), static_cast<float>(std::rand() % 30))));
        piece->runAction(ember::Sequence::create(ember::DelayTime::create(3.0f),
                                                 ember::CallFunc::create([this, piece]() { removeDebris(piece); }),
                                                 nullptr));
        debrisPieces.pushBack(piece);
    }
    showEffect(3, object->getPosition(), 0.0f);
}

// Leaves the lists first, so the world no longer counts the piece while it fades. Its parent holds
// it for that last second.
void EditorWorld::removeDebris(ember::Node* node) {
    if (!node) return;
    fadingNodes.eraseObject(node);
    debrisPieces.eraseObject(node);
    node->runAction(ember::Sequence::create(ember::FadeOut::create(1.0f), removeSelf(), nullptr));
}

// The unit has to leave enemyUnits before its parent lets go of it, since that last step may free
// it. A node that is not an enemy is just stopped and removed.
void EditorWorld::removeEnemyCallback(ember::Node* node) {
    if (!node) return;
    node->stopAllActions();
    if (auto* unit = dynamic_cast<EnemyBase*>(node)) {
        unit->leaveWorld();
        enemyUnits.eraseObject(unit);
    }
    node->removeFromParentAndCleanup(true);
}

// Empties the queue of each spawner from the front, so units appear in the order they were queued,
// all within one call.
void EditorWorld::spawnPendingUnits() {
    if (missionOver) return;
    const ember::Vector<EditorBody*> spawners = spawnerUnits;
    for (EditorBody* spawner : spawners) {
        while (!spawner->pendingSpawns.empty()) {
            ember::Node* node = spawner->pendingSpawns.front();
            // Erasing from the queue drops its reference, so the node is held by hand until the
            // layer and the lists have taken it.
            node->retain();
            spawner->pendingSpawns.erase(0);
            if (ember::Sprite* flash = frameSprite("whiteBigCircle.png")) {
                flash->setColor(ember::Color3B(255, 180, 0));
                flash->setOpacity(255);
                flash->setPosition(node->getPosition());
                addChild(flash, 20);
                flash->runAction(ember::RepeatForever::create(ember::Sequence::create(
                    ember::ScaleTo::create(0.0f, 0.9f), ember::DelayTime::create(0.3f),
                    ember::ScaleTo::create(0.0f, 1.0f), ember::DelayTime::create(0.3f), nullptr)));
                // The flash turns reddish after a tenth of a second and is removed by the next
                // action in the sequence.
                flash->runAction(ember::Sequence::create(
                    ember::DelayTime::create(0.1f),
                    ember::CallFunc::create([flash]() { flash->setColor(ember::Color3B(250, 100, 100)); }),
                    removeSelf(), nullptr));
            }
            // Grows the node to full size only when both scales are equal. One mirrored with -1
            // and 1, or stretched, keeps its scale.
            if (node->getScaleX() == node->getScaleY()) node->runAction(ember::ScaleTo::create(0.2f, 1.0f));
            // A node that already has a parent stays there.
            if (!node->getParent()) unitLayer->addChild(node, 5);
            if (auto* body = dynamic_cast<EditorBody*>(node)) {
                // The tag decides which mover list drives the body. Membership of enemyShots is
                // what makes checkEnemyShots and checkDestructibleHits look at it. A new tag needs
                // its counterpart in forgetMover, or the body would stay in its list.
                switch (node->getTag()) {
                    case EditorBody::kTileBody:
                        tileBodies.pushBack(body);
                        enemyShots.pushBack(body);
                        break;
                    case EditorBody::kStraightShot:
                        straightShots.pushBack(body);
                        enemyShots.pushBack(body);
                        break;
                    case EditorBody::kFallingShot:
                        fallingShots.pushBack(body);
                        enemyShots.pushBack(body);
                        break;
                    case EditorBody::kHomingShot:
                        homingShots.pushBack(body);
                        break;
                    default:
                        break;
                }
            }
            node->release();
        }
    }
}

// Picks the closest player unit and sends the enemy to a point, not after the unit itself. Without
// a candidate the enemy keeps what it had.
void EditorWorld::targetNearestPlayerUnit(EnemyBase* enemy) {
    EnemyBase* nearest = nullptr;
    // Also the outer limit: a unit at a distance of 50000 or more is not chosen.
    int best = 50000;
    for (EnemyBase* unit : playerUnits) {
        // Attack kind 0 cannot pick air units.
        if (enemy->attackKind == 0 && unit->isAir) continue;
        const ember::Vec2 d = unit->getPosition() - enemy->getPosition();
        // Sum of both axes instead of the straight distance: 300 across and 400 down count as 700,
        // not 500. On a tie the unit earlier in the list stays chosen.
        const int distance = static_cast<int>(std::abs(d.x) + std::abs(d.y));
        if (distance < best) {
            best = distance;
            nearest = unit;
        }
    }
    if (!nearest) return;
    ember::Vec2 goal = nearest->getPosition();
    // Buildings are approached at a random access point, which spreads the attackers. The count is
    // capped at the number of slots, so the index stays inside the array.
    if (nearest->isBuilding && nearest->accessPointCount > 0)
        goal = nearest->accessPoints[std::rand() % std::min(nearest->accessPointCount, EnemyBase::kAccessPointSlots)];
    if (auto* body = dynamic_cast<EditorBody*>(enemy)) body->moveFlagPoint = goal;
    // Cleared so that the point set on the next line is the goal, not an earlier unit.
    enemy->target = nullptr;
    enemy->setMoveTarget(goal);
    enemy->keepsChasing = enemy->attackKind != 2;
}

// Takes the unit out of the lists before its parent releases it, and holds a reference throughout
// because any of them may own the last one.
void EditorWorld::removePlayerUnit(EditorBody* unit) {
    unit->leaveWorld();
    unit->stopAllActions();
    unit->retain();
    for (auto* list : {&homingShots, &straightShots, &bodies, &guidedUnits, &climbingUnits, &spawnerUnits})
        list->eraseObject(unit);
    playerUnits.eraseObject(unit);
    // The energy bars are removed on their own, and the pointers are then cleared so that nothing
    // reaches a bar that may have been freed.
    for (ember::Sprite* bar : {unit->energyBarFrame, unit->energyBarFill, unit->energyBarBack})
        if (bar) bar->removeFromParent();
    unit->energyBarFrame = unit->energyBarFill = unit->energyBarBack = nullptr;
    unit->removeFromParentAndCleanup(true);
    unit->release();
}

// Unlisted kinds show nothing. The angle turns just the animated kinds 2, 3 and 15; the particle
// kinds ignore it.
void EditorWorld::showEffect(int kind, const ember::Vec2& position, float angle) {
    GameManager* manager = GameManager::getInstance();
    // Does nothing if the frame or the layer is missing. The sprite goes after life seconds,
    // however long the animation itself runs.
    auto animated = [&](const char* frame, const char* animation, float life, ember::Node* layer) {
        ember::Sprite* sprite = frameSprite(frame);
        if (!sprite || !layer) return;
        sprite->setPosition(position);
        sprite->setRotation(angle);
        layer->addChild(sprite, 5);
        manager->playAnimation(sprite, animation, false, false);
        removeAfter(sprite, life);
    };
    switch (kind) {
        case 0:
            if (ember::Sprite* sprite = frameSprite("twinkle0.png")) {
                sprite->setPosition(position);
                unitLayer->addChild(sprite, 11);
                // No removal is scheduled here, unlike in the animated kinds, and the last
                // argument of playAnimation differs from theirs as well.
                manager->playAnimation(sprite, "twinkle", false, true);
            }
            break;
        case 1: {
            // A quick burst: flakes fly up to 20 points along each axis in 0.15 seconds. The fade
            // fills the second half of that time, so they are clear when they are removed.
            for (int i = 0; i < 10; ++i) {
                ember::Sprite* flake =
                    frameSprite(ember::StringUtils::formatString("snowFlake%d.png", std::rand() % 4));
                if (!flake) continue;
                flake->setPosition(position);
                unitLayer->addChild(flake, 5);
                const ember::Vec2 by(static_cast<float>(std::rand() % 40 - 20),
                                     static_cast<float>(std::rand() % 40 - 20));
                flake->runAction(ember::Sequence::create(ember::MoveBy::create(0.15f, by), removeSelf(), nullptr));
                flake->runAction(
                    ember::Sequence::create(ember::DelayTime::create(0.075f), ember::FadeOut::create(0.075f), nullptr));
                flake->runAction(ember::RotateBy::create(0.15f, static_cast<float>(std::rand() % 260 - 130)));
            }
            // A flash that goes from black to white in 0.07 seconds and is gone after 0.16.
            if (ember::Sprite* circle = frameSprite("whiteCircle.png")) {
                circle->setPosition(position);
                circle->setColor(ember::Color3B::BLACK);
                unitLayer->addChild(circle, 5);
                circle->runAction(ember::Sequence::create(ember::TintTo::create(0.07f, 255, 255, 255),
                                                          ember::DelayTime::create(0.09f), removeSelf(), nullptr));
            }
            // A slower grey haze that follows the burst. It starts invisible, shows after a
            // quarter of a second, and its four quarter-second steps add up to the one second of
            // the rise.
            for (int i = 0; i < 15; ++i) {
                ember::Sprite* flake =
                    frameSprite(ember::StringUtils::formatString("snowFlake%d.png", std::rand() % 4));
                if (!flake) continue;
                flake->setColor(ember::Color3B(90, 90, 90));
                flake->setOpacity(0);
                flake->setPosition(position + ember::Vec2(static_cast<float>(std::rand() % 10 - 5),
                                                          static_cast<float>(std::rand() % 10 - 5)));
                unitLayer->addChild(flake, 5);
                flake->runAction(ember::Sequence::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 10.0f)),
                                                         removeSelf(), nullptr));
                flake->runAction(
                    ember::Sequence::create(ember::DelayTime::create(0.25f), ember::FadeTo::create(0.25f, 100),
                                            ember::DelayTime::create(0.25f), ember::FadeOut::create(0.25f), nullptr));
                flake->runAction(ember::RotateBy::create(1.0f, static_cast<float>(std::rand() % 260 + 250)));
            }
            break;
        }
        case 2:
            animated("cartoonyFastExplosion0.png", "cartoonyExplosion", 0.56f, effectLayer);
            break;
        case 3:
            // Played before the sprite is made, so it is heard even when the picture cannot be
            // shown.
            manager->playSound(9);
            animated("cartoonyExplosion0.png", "cartoonyExplosionBig", 0.56f, effectLayer);
            break;
        case 5:
            if (ember::Sprite* puff = frameSprite("whiteCircle.png")) {
                puff->setPosition(position + ember::Vec2(static_cast<float>(4 - std::rand() % 8), 4.0f));
                puff->setScale(static_cast<float>(std::rand() % 5 + 5) * 0.1f);
                puff->setOpacity(100);
                // The negative range wraps on conversion to a byte: -106 becomes 150 and -7
                // becomes 249, so the puff is light grey.
                const auto grey = static_cast<uint8_t>(std::rand() % 100 - 106);
                puff->setColor(ember::Color3B(grey, grey, grey));
                unitLayer->addChild(puff, 100);
                // The upward and the sideways move run side by side and add up. One speeds up and
                // the other slows down, so the puff follows a curve.
                puff->runAction(ember::Sequence::create(
                    ember::EaseIn::create(ember::MoveBy::create(0.5f, ember::Vec2(0.0f, 7.0f)), 2.0f), removeSelf(),
                    nullptr));
                puff->runAction(ember::EaseOut::create(
                    ember::MoveBy::create(0.5f, ember::Vec2(static_cast<float>(8 - std::rand() % 16), 0.0f)), 4.0f));
                puff->runAction(ember::FadeOut::create(0.5f));
                puff->runAction(ember::TintTo::create(0.5f, 0, 0, 0));
                // Relative to the random start size: a puff at 0.5 ends at 0.75.
                puff->runAction(ember::ScaleBy::create(0.5f, 1.5f));
                puff->runAction(ember::RotateBy::create(0.5f, 160.0f));
            }
            break;
        case 15:
            animated("cartoonyHitEffect0.png", "cartoonyHitEffect", 0.24f, effectLayer);
            break;
        default:
            break;
    }
}

// Builds the number from one sprite per digit, laid out from the left edge. A negative value gives
// null, and a digit without a frame is skipped without leaving a gap.
ember::Node* EditorWorld::createNumberSprite(int value) {
    if (value < 0) return nullptr;
    ember::Node* number = ember::Node::create();
    const std::string digits = std::to_string(value);
    float x = 0.0f;
    for (char digit : digits) {
        ember::Sprite* sprite = frameSprite(std::string(1, digit) + ".png");
        if (!sprite) continue;
        sprite->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
        sprite->setPosition(ember::Vec2(x, 0.0f));
        number->addChild(sprite);
        // Each digit overlaps the one before by a point, as the pixel font is drawn.
        x += sprite->getContentSize().width - 1.0f;
    }
    // Gives back the point taken off after the last digit. Three digits 8 wide end at x = 21, and
    // the full width is 22.
    number->setContentSize(ember::Size(x + 1.0f, 0.0f));
    return number;
}

void EditorWorld::showDamageNumber(int value, const ember::Vec2& position) {
    if (value < 1 || !unitLayer) return;
    ember::Node* number = createNumberSprite(value);
    if (!number) return;
    number->setScale(1.5f);
    // Centres the number: at scale 1.5 half the shown width is 0.75 of the unscaled one, so a
    // width of 20 is shifted by 15.
    number->setPosition(position - ember::Vec2(number->getContentSize().width * 0.75f, 0.0f));
    unitLayer->addChild(number, 100);
    number->runAction(ember::EaseIn::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 25.0f)), 0.3f));
    // The fade runs on the digits because the holding node draws nothing itself. 0.7 plus 0.3
    // seconds ends just as the number is removed.
    for (ember::Node* digit : number->getChildren())
        digit->runAction(
            ember::Sequence::create(ember::DelayTime::create(0.7f), ember::FadeOut::create(0.3f), nullptr));
    removeAfter(number, 1.0f);
}

// Takes labels from a fixed pool in turn. With five labels the sixth call reuses the first one,
// even if its text is still showing. The returned label stays part of the pool, and its scale and
// colour are set again on the next use.
ember::Label* EditorWorld::showFloatingText(ember::Node* parent, const ember::Vec2& position, const std::string& text,
                                            float rise, float delay) {
    if (floatingLabels.empty() || !parent) return nullptr;
    // Brings the index back into range in case the pool has become smaller since the last call.
    floatingLabelNext %= static_cast<int>(floatingLabels.size());
    ember::Label* label = floatingLabels.at(floatingLabelNext);
    floatingLabelNext = (floatingLabelNext + 1) % static_cast<int>(floatingLabels.size());
    // Holds the label while it changes parents, when neither of them has a reference to it.
    label->retain();
    if (label->getParent()) label->removeFromParentAndCleanup(false);
    parent->addChild(label, 10);
    label->release();
    label->setString(text);
    // A reused label may have been dressed up for a level-up.
    label->setScale(0.4f);
    label->setTextColor(ember::Color4B(78, 78, 78, 255));
    // The label was taken off its parent without cleanup, so old actions may still be attached.
    // The old closing callback would otherwise pull it away in the middle of the new text.
    label->stopAllActions();
    label->setPosition(position);
    // Invisible at first, so the text does not show during the delay.
    label->setOpacity(0);
    label->runAction(ember::Sequence::create(ember::DelayTime::create(delay),
                                             ember::MoveBy::create(1.5f, ember::Vec2(0.0f, rise)), nullptr));
    // Fading in, holding and fading out take 1.6 seconds after the delay, slightly longer than the
    // 1.5 of the rise. The label then leaves its parent but stays in the pool for reuse.
    label->runAction(ember::Sequence::create(
        ember::DelayTime::create(delay), ember::FadeIn::create(0.1f), ember::DelayTime::create(0.5f),
        ember::FadeOut::create(1.0f), ember::CallFunc::create([label]() { label->removeFromParentAndCleanup(false); }),
        nullptr));
    return label;
}

// The tables from here on are separate switches, and a type without an entry silently gets the
// default. Type 22 has its own 20 hit points but takes the default speed, attack, range and
// interval.
int EditorWorld::getUnitHitPoints(int type) {
    switch (type) {
        case 0:
            return 60;
        case 1:
            return 150;
        case 2:
            return 90;
        case 3:
            return 400;
        case 4:
            return 70;
        case 5:
            return 2000;
        case 6:
            return 1400;
        case 7:
            return 4000;
        case 8:
            return 1500;
        case 9:
            return 700;
        case 10:
            return 1000;
        case 11:
            return 50000;
        case 12:
            return 500;
        case 22:
            return 20;
        case 23:
            return 180;
        case 24:
            return 120;
        case 25:
            return 80;
        case 26:
            return 80;
        case 27:
            return 580;
        case 28:
            return 800;
        case 29:
            return 2000;
        case 30:
            return 200;
        case 31:
            return 180;
        case 32:
            return 4000;
        case 33:
            return 2000;
        default:
            return 60;
    }
}

// Types 12, 28 and 29 get 0 and so have no speed; the same three also share a range and an attack
// interval below.
int EditorWorld::getUnitSpeed(int type) {
    switch (type) {
        case 0:
        case 2:
            return 600;
        case 1:
        case 4:
            return 650;
        case 3:
            return 300;
        case 12:
        case 28:
        case 29:
            return 0;
        case 23:
        case 24:
            return 550;
        case 25:
        case 26:
            return 900;
        case 27:
            return 330;
        case 30:
        case 31:
            return 250;
        default:
            return 450;
    }
}

int EditorWorld::getUnitAttack(int type) {
    switch (type) {
        case 0:
            return 3;
        case 1:
            return 10;
        case 2:
            return 13;
        case 3:
            return 40;
        case 12:
            return 15;
        case 23:
            return 13;
        case 24:
            return 18;
        case 25:
            return 15;
        case 26:
            return 500;
        case 27:
            return 25;
        case 28:
        case 29:
            return 18;
        case 30:
            return 12;
        case 31:
            return 10;
        default:
            return 5;
    }
}

// Squared, so it can be compared with a squared distance without taking a root. 300000 is a reach
// of about 548 points, 600000 about 775, 950000 about 975 and 1200000 about 1095.
int EditorWorld::getUnitRangeSquared(int type) {
    switch (type) {
        case 0:
        case 1:
        case 23:
        case 24:
        case 25:
        case 26:
        case 27:
            return 300000;
        case 3:
            return 1200000;
        case 4:
            return 0;
        case 12:
        case 28:
        case 29:
            return 950000;
        default:
            return 600000;
    }
}

// Read together with getUnitAttack: type 3 does 40 every 4.0, which is 10 per unit of time, while
// type 25 does 15 every 0.7, about 21.
float EditorWorld::getUnitAttackInterval(int type) {
    switch (type) {
        case 0:
        case 27:
            return 1.0f;
        case 1:
        case 23:
            return 1.2f;
        case 2:
        case 24:
            return 1.5f;
        case 3:
            return 4.0f;
        case 12:
        case 28:
        case 29:
            return 1.1f;
        case 25:
            return 0.7f;
        default:
            return 2.0f;
    }
}
