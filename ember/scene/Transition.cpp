#include "ember/scene/Transition.h"

#include <new>

#include "ember/core/Director.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/Scheduler.h"

namespace ember {

TransitionScene* TransitionScene::create(float duration, Scene* scene) {
    auto* transition = new (std::nothrow) TransitionScene();
    if (transition && transition->initWithDuration(duration, scene)) {
        transition->autorelease();
        return transition;
    }
    delete transition;
    return nullptr;
}

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene || !Scene::init()) return false;
    _duration = duration;
    _inScene = scene;
    _inScene->retain();
    _outScene = Director::getInstance()->getRunningScene();
    if (!_outScene) {
        _outScene = Scene::create();
        // Balances the onExit the transition sends to the outgoing scene.
        _outScene->onEnter();
    }
    _outScene->retain();
    return true;
}

TransitionScene::~TransitionScene() {
    safeRelease(_inScene);
    safeRelease(_outScene);
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    _eventDispatcher->setEnabled(false);
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
}

void TransitionScene::onExit() {
    Scene::onExit();
    _eventDispatcher->setEnabled(true);
    _outScene->onExit();
    _inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    if (_isSendCleanupToScene) _outScene->cleanup();
}

void TransitionScene::finish() {
    _inScene->setVisible(true);
    _outScene->setVisible(false);
    schedule(EMBER_SCHEDULE_SELECTOR(TransitionScene::setNewScene), 0);
}

void TransitionScene::setNewScene(float dt) {
    unschedule(EMBER_SCHEDULE_SELECTOR(TransitionScene::setNewScene));
    Director* director = Director::getInstance();
    _isSendCleanupToScene = director->isSendCleanupToScene();
    director->replaceScene(_inScene);
    _outScene->setVisible(true);
}

} // namespace ember
