/*
 * Pauses and resumes the progress displays of a building, lets smoke rise from a unit and drives
 * the spawner that sends waves. The pause pair touches only the construction timer and the
 * training buttons, not the smoke or the spawner. updateSpawner gathers the time of its calls in
 * spawnTimer and measures it against two periods, where a negative value means off: a one-time
 * trigger that sends the unit itself to attack, and a repeating wave that runs only while the
 * trigger is off.
 */
#include <cstdlib>

#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/ProgressTimer.h"
#include "ember/widgets/Button.h"
#include "ember/core/Log.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/battle/internal/MovableShared.h"
#include "game/shell/GameManager.h"

// Only the front item's timer is filling, and that child runs its own action, so it is paused by
// name besides its button.
void Movable::pauseTimers() {
    if (constructionTimer) constructionTimer->pause();
    for (ember::ui::Button* item : trainingQueue) item->pause();
    if (!trainingQueue.empty())
        if (ember::Node* timer = trainingQueue.at(0)->getChildByName("timer")) timer->pause();
}

void Movable::resumeTimers() {
    if (constructionTimer) constructionTimer->resume();
    for (ember::ui::Button* item : trainingQueue) item->resume();
    if (!trainingQueue.empty())
        if (ember::Node* timer = trainingQueue.at(0)->getChildByName("timer")) timer->resume();
}

void Movable::reveal() { setVisible(true); }

void Movable::emitSmokeTick(float) { emitSmoke(); }

void Movable::emitSmoke() {
    ember::Node* parent = getParent();
    ember::Sprite* puff = ember::Sprite::createWithSpriteFrameName("smoke0.png");
    if (!parent || !puff) return;
    // A batch draws its children with its own sheet: a puff of another sheet beside a batched
    // farm would show a cut of the unit sheet. It goes beside the units, which stand where the
    // batch stands.
    auto* batch = dynamic_cast<ember::SpriteBatchNode*>(parent);
    HelloWorld* w = world();
    if (batch && batch->getTexture() != puff->getTexture() && w && w->unitNode) parent = w->unitNode;
    if (ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation("smoke"))
        puff->runAction(ember::RepeatForever::create(ember::Animate::create(animation)));
    puff->setPosition(smokeOrigin);
    puff->setScale(0.2f);
    puff->setRotation(static_cast<float>(std::rand() % 50 - 25));
    parent->addChild(puff);
    puff->runAction(ember::Sequence::create(ember::ScaleTo::create(0.1f, 1.0f), ember::DelayTime::create(1.0f),
                                            ember::ScaleTo::create(3.0f, 1.5f), nullptr));
    // Ends the puff after 5 seconds. The rise (3.33 + 1.67) and the fade (3.75 + 1.25) end at the
    // same moment, so the three have to be changed together.
    puff->runAction(ember::Sequence::create(ember::MoveBy::create(5.0f, ember::Vec2(200.0f, 0.0f)),
                                            ember::CallFunc::create([puff]() { puff->removeFromParent(); }), nullptr));
    puff->runAction(ember::Sequence::create(
        ember::EaseOut::create(ember::MoveBy::create(3.3333333f, ember::Vec2(0.0f, 200.0f)), 2.0f),
        ember::MoveBy::create(1.6666666f, ember::Vec2(0.0f, 10.0f)), nullptr));
    puff->runAction(ember::Sequence::create(ember::DelayTime::create(3.75f), ember::FadeOut::create(1.25f), nullptr));
}

void Movable::updateSpawner(float dt) {
    HelloWorld* w = GameManager::getInstance()->getWorld();
    if (!w || (attackTriggerSeconds < 0 && spawnIntervalSeconds < 0)) return;
    if (w->difficulty == 2 && isEnemy) {
        // Switches both periods off for good, so later calls end at the first test.
        attackTriggerSeconds = spawnIntervalSeconds = -1;
        return;
    }
    spawnTimer += dt;
    if (attackTriggerSeconds < 0) {
        // A period of nothing would be a wave every frame: such a spawner sends none.
        if (spawnIntervalSeconds <= 0 || spawnTimer <= static_cast<float>(spawnIntervalSeconds)) return;
        // Subtracts the period instead of clearing the timer, so the overshoot counts towards the
        // next wave: 30.02 at a period of 30 leaves 0.02.
        spawnTimer -= static_cast<float>(spawnIntervalSeconds);
        ember::logDebug("move new");
        const float z = w->unitScale;
        for (int i = 0; i < spawnCount; ++i) {
            int type = spawnType;
            if (type == 23) type = 23 + std::rand() % 2;
            if (type == 31) type = 30 + std::rand() % 2;
            // With z at 0.5, three units stand 0, 50 and 100 to the right of the spawner and 100
            // below it.
            const ember::Vec2 at(getPositionX() + 100.0f * i * z, getPositionY() - 200.0f * z);
            EnemyBase* unit = w->createUnit(type, isEnemy ? 1 : 0, false, at, GameManager::getUnitName(type), 1,
                                            "workerAxeStand1.png");
            unit->isWaveAttacker = true;
        }
        return;
    }
    if (spawnTimer <= static_cast<float>(attackTriggerSeconds)) return;
    // Clearing the trigger makes the attack start once; later calls take the wave branch, or stop
    // at the first test if no wave period is set.
    attackTriggerSeconds = -1;
    isWaveAttacker = true;
    w->targetNearestOwnUnit(this);
}
