/*
 * Builds and runs the change between two scenes. create() retains both scenes, onEnter() starts
 * the incoming one and turns input off, and draw() visits both while the animation runs.
 * TransitionFade drives that time with a curtain whose action sequence calls hideOutShowIn() at
 * the midpoint and finish() at the end. finish() schedules setNewScene(), which hands the incoming
 * scene to the runner; the transition's own onExit() then turns input on again and completes the
 * calls owed to both scenes.
 */
#include "ember/scene/Transition.h"

#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/Scheduler.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/scene/SceneRunner.h"

namespace ember {

// The value does not fit a signed int, so the cast wraps it to the negative tag -86050082.
const int TransitionFade::FADE_CURTAIN_TAG = static_cast<int>(0xFADEFADEu);

// ---- TransitionScene ----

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
    // A null scene fails before anything is retained, and create() then deletes the object.
    if (!scene || !Scene::init()) return false;
    _duration = duration;
    _inScene = scene;
    _inScene->retain();
    _outScene = SceneRunner::get()->getRunningScene();
    if (!_outScene) {
        _outScene = Scene::create();
        // Balances the onExit the transition sends to the outgoing scene.
        _outScene->onEnter();
    }
    _outScene->retain();
    // Called from init and not from the constructor, so that a subclass override takes effect.
    sceneOrder();
    return true;
}

TransitionScene::~TransitionScene() {
    safeRelease(_inScene);
    safeRelease(_outScene);
}

void TransitionScene::sceneOrder() { _isInSceneOnTop = true; }

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // The two scenes are not children of the transition, so they are visited by hand; the second
    // one visited covers the first.
    Scene::draw(renderer, transform, flags);
    Scene* first = _isInSceneOnTop ? _outScene : _inScene;
    Scene* second = _isInSceneOnTop ? _inScene : _outScene;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    _eventDispatcher->setEnabled(false);
    // The outgoing scene only hears that its exit began; its onExit waits for the transition's own
    // onExit.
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
    // The flag stays false until setNewScene() copies it from the runner.
    if (_isSendCleanupToScene) _outScene->cleanup();
}

void TransitionScene::finish() {
    for (Scene* scene : {_inScene, _outScene}) {
        scene->setVisible(scene == _inScene);
        scene->setPosition(0, 0);
        scene->setScale(1.0f);
        scene->setRotation(0.0f);
        scene->setAdditionalTransform(nullptr);
    }
    // Waiting for the scheduler keeps the replacement out of the action callback that calls
    // finish().
    schedule(EMBER_SCHEDULE_SELECTOR(TransitionScene::setNewScene), 0);
}

void TransitionScene::setNewScene(float dt) {
    unschedule(EMBER_SCHEDULE_SELECTOR(TransitionScene::setNewScene));
    SceneRunner* runner = SceneRunner::get();
    _isSendCleanupToScene = runner->isSendCleanupToScene();
    runner->replaceScene(_inScene);
    // Undoes the hiding done in finish(), so the outgoing scene can be shown again later.
    _outScene->setVisible(true);
}

void TransitionScene::hideOutShowIn() {
    _inScene->setVisible(true);
    _outScene->setVisible(false);
}

// ---- TransitionFade ----

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* transition = new (std::nothrow) TransitionFade();
    if (transition && transition->initWithDuration(duration, scene, color)) {
        transition->autorelease();
        return transition;
    }
    delete transition;
    return nullptr;
}

TransitionFade* TransitionFade::create(float duration, Scene* scene) { return create(duration, scene, Color3B::BLACK); }

bool TransitionFade::initWithDuration(float duration, Scene* scene, const Color3B& color) {
    if (!TransitionScene::initWithDuration(duration, scene)) return false;
    // Alpha starts at 0, so the curtain is invisible until FadeIn raises it.
    _color = Color4B(color.r, color.g, color.b, 0);
    return true;
}

TransitionFade::~TransitionFade() = default;

void TransitionFade::onEnter() {
    TransitionScene::onEnter();

    LayerColor* curtain = LayerColor::create(_color);
    _inScene->setVisible(false);
    addChild(curtain, 2, FADE_CURTAIN_TAG);
    Node* f = getChildByTag(FADE_CURTAIN_TAG);

    // A duration of 1 second gives 0.5 for covering and 0.5 for uncovering.
    const float half = _duration / 2;
    f->runAction(Sequence::create(FadeIn::create(half), CallFunc::create([this]() { hideOutShowIn(); }),
                                  FadeOut::create(half), CallFunc::create([this]() { finish(); }), nullptr));
}

void TransitionFade::onExit() {
    TransitionScene::onExit();
    removeChildByTag(FADE_CURTAIN_TAG, false);
}

} // namespace ember
