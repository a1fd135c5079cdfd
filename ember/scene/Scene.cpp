/*
 * Draws the whole node tree once for each visible camera and keeps what that needs: the default
 * camera, the listener for projection changes and the retained simulations. In each pass the
 * camera is made known through Camera::s_visitingCamera, the projection stack and CameraPass. The
 * tree is then visited with the renderer, which renders before that state is taken down again.
 * Physics debug lines get a pass of their own after the cameras.
 */
#include "ember/scene/Scene.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerCustom.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/CameraPass.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Camera.h"
#include "ember/scene/SceneRunner.h"
#include "ember/scene/SceneSimulation.h"

namespace ember {

Scene::Scene() {
    nodeState().ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _cameraOrderDirty = true;
    _defaultCamera = Camera::create();
    if (_defaultCamera) addChild(_defaultCamera);
    if (_eventDispatcher) {
        // The callback holds a bare this, so the listener must not outlive the scene. The extra
        // retain keeps the pointer valid until the destructor removes it from the dispatcher.
        _event = _eventDispatcher->addCustomEventListener(SceneRunner::PROJECTION_CHANGED_EVENT,
                                                          [this](EventCustom*) { onProjectionChanged(); });
        safeRetain(_event);
    }
    Camera::s_visitingCamera = nullptr;
}

Scene::~Scene() {
    if (_event) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_event);
        _event->release();
        _event = nullptr;
    }
    safeRelease(_physics3DWorld);
    safeRelease(_physics3DDebugCamera);
    safeRelease(_navMesh);
}

void Scene::stepPhysicsAndNavigation(float deltaTime) {
    if (_physics3DWorld) _physics3DWorld->stepSimulation(deltaTime);
    if (_navMesh) _navMesh->stepSimulation(deltaTime);
}

// The three setters go through assignRetained to match the single release of each pointer in the
// destructor; a plain assignment would upset that balance.
void Scene::setNavMesh(SceneSimulation* navMesh) { assignRetained(_navMesh, navMesh); }

void Scene::setPhysics3DWorld(SceneSimulation* world) { assignRetained(_physics3DWorld, world); }

void Scene::setPhysics3DDebugCamera(Camera* camera) { assignRetained(_physics3DDebugCamera, camera); }

Scene* Scene::create() {
    Scene* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool Scene::init() {
    // The size is taken once, here. A later projection change sets up the default camera again but
    // leaves this size as it is.
    setContentSize(SceneRunner::get()->getWinSize());
    return true;
}

std::string Scene::getDescription() const {
    char buffer[64];
    // The text needs at most 27 characters, with 11 for the longest int and its sign, so the
    // buffer cannot cut it short.
    std::snprintf(buffer, sizeof(buffer), "<Scene | tag = %d>", _tag);
    return buffer;
}

void Scene::onProjectionChanged() {
    if (_defaultCamera) _defaultCamera->initDefault();
}

const std::vector<Camera*>& Scene::getCameras() {
    // Sorting waits until the list is asked for, so whatever adds a camera or changes a render
    // order has to set the flag, or the old order stays.
    if (_cameraOrderDirty) {
        std::stable_sort(_cameras.begin(), _cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

// The default camera is a child like the others, so clearing the tree takes it out too. The extra
// reference keeps it alive until it has been added again, and is then given back.
void Scene::removeAllChildren() {
    Camera* camera = _defaultCamera;
    if (camera) camera->retain();
    Node::removeAllChildren();
    if (camera) {
        addChild(camera);
        camera->release();
    }
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection) {
    render(renderer, &eyeTransform, eyeProjection, 1);
}

void Scene::render(Renderer* renderer, const Mat4* eyeTransforms, const Mat4* eyeProjections,
                   unsigned int multiViewCount) {
    const Mat4& transform = getNodeToParentTransform();
    MatrixStack* stack = MatrixStack::getCurrent();
    SceneRunner* runner = SceneRunner::get();
    Scene* running = runner ? runner->getRunningScene() : nullptr;
    const Size winSize = runner ? runner->getWinSize() : Size::ZERO;
    GLView* view = GLView::getCurrent();
    const Rect visible = view ? Rect(view->getVisibleOrigin(), view->getVisibleSize()) : Rect::ZERO;
    // Copy: a camera entering or leaving during the visit must not move the list under us.
    // The copy borrows a kept buffer (a nested render finds it empty and makes its own).
    std::vector<Camera*> cameras = std::move(_renderCameras);
    cameras.assign(getCameras().begin(), getCameras().end());
    for (Camera* camera : cameras) {
        if (!camera->isVisible()) continue;
        Camera::s_visitingCamera = camera;

        for (unsigned int i = 0; i < multiViewCount; ++i) {
            // This has to come before the view projection is read for the same eye, so that the
            // matrix loaded into stack i can take the eye into account.
            if (eyeTransforms) camera->setAdditionalTransform(eyeTransforms[i].getInversed());
            stack->pushProjection(i);
            stack->loadProjection(camera->getViewProjectionMatrix(), i);
        }
        // Only the running scene's default camera culls against the screen.
        CameraPass::begin(camera->getNodeToWorldTransform(), camera->getViewProjectionMatrix(), winSize,
                          running && camera == running->getDefaultCamera(), visible);

        // No GL call before the renderer has its view (tests visit without a context).
        bool useGL = renderer && renderer->isGLViewAssigned();
        if (useGL) {
            camera->apply();
            camera->clearBackground();
        }

        visit(renderer, transform, 0);
        if (_navMesh && camera == _navMeshDebugCamera && renderer) _navMesh->debugDraw(renderer);
        // Rendering happens inside the loop because what this visit produced belongs to this
        // camera: it has to go out before the pass ends and the camera's state is restored.
        if (renderer) renderer->render();

        CameraPass::end();
        if (useGL) camera->restore();
        for (unsigned int i = 0; i < multiViewCount; ++i) stack->popProjection(i);
    }
    if (_physics3DWorld && _physics3DWorld->isDebugDrawEnabled() && renderer) {
        Camera* physicsCamera = _physics3DDebugCamera;
        // Used only when no debug camera is set. Walking backwards finds the last camera in render
        // order that is visible and has flag 1: with flags 1, 1 and 2 in that order, the second is
        // taken.
        for (auto it = cameras.rbegin(); !physicsCamera && it != cameras.rend(); ++it) {
            if ((*it)->isVisible() && (*it)->getCameraFlag() == 1) physicsCamera = *it;
        }
        if (physicsCamera) {
            Camera::s_visitingCamera = physicsCamera;
            stack->pushProjection(0);
            stack->loadProjection(physicsCamera->getViewProjectionMatrix(), 0);
            _physics3DWorld->debugDraw(renderer);
            renderer->render();
            stack->popProjection(0);
        }
    }
    Camera::s_visitingCamera = nullptr;
    // Clearing a vector keeps its capacity, so handing it back lets the next frame fill the list
    // without a new allocation.
    cameras.clear();
    _renderCameras = std::move(cameras);
}

} // namespace ember
