#include <cstdlib>

#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animate.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/ProgressTimer.h"
#include "ember/widgets/Button.h"
#include "game/battle/Movable.h"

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
    if (ember::Animation* animation = ember::AnimationCache::getInstance()->getAnimation("smoke"))
        puff->runAction(ember::RepeatForever::create(ember::Animate::create(animation)));
    puff->setPosition(smokeOrigin);
    puff->setScale(0.2f);
    puff->setRotation(static_cast<float>(std::rand() % 50 - 25));
    parent->addChild(puff);
    puff->runAction(ember::Sequence::create(ember::ScaleTo::create(0.1f, 1.0f), ember::DelayTime::create(1.0f),
                                            ember::ScaleTo::create(3.0f, 1.5f), nullptr));
    puff->runAction(ember::Sequence::create(ember::MoveBy::create(5.0f, ember::Vec2(200.0f, 0.0f)),
                                            ember::CallFunc::create([puff]() { puff->removeFromParent(); }), nullptr));
    puff->runAction(ember::Sequence::create(
        ember::EaseOut::create(ember::MoveBy::create(3.3333333f, ember::Vec2(0.0f, 200.0f)), 2.0f),
        ember::MoveBy::create(1.6666666f, ember::Vec2(0.0f, 10.0f)), nullptr));
    puff->runAction(ember::Sequence::create(ember::DelayTime::create(3.75f), ember::FadeOut::create(1.25f), nullptr));
}
