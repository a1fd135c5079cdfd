/*
 * Answers scene graph queries from the live node tree. The root and the cameras come from the
 * scene running at the moment of the call, so both are empty while no scene runs; the other
 * queries work on the node passed in.
 */
#include "ember/scene/NodeSceneGraph.h"

#include <vector>

#include "ember/scene/Camera.h"
#include "ember/scene/Node.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SceneRunner.h"

namespace ember {

NodeSceneGraph* NodeSceneGraph::getInstance() {
    static NodeSceneGraph instance;
    return &instance;
}

Node* NodeSceneGraph::getRoot() const {
    SceneRunner* runner = SceneRunner::get();
    return runner ? runner->getRunningScene() : nullptr;
}

bool NodeSceneGraph::isRunning(const Node* node) const { return node->isRunning(); }

void NodeSceneGraph::forEachChild(Node* node, const std::function<void(Node*)>& visit) const {
    for (Node* child : node->getChildren()) visit(child);
}

void NodeSceneGraph::visitInDrawingOrder(Node* root, const std::function<void(Node*, float)>& visit) const {
    // The split below relies on children with a negative local z-order coming first, so the sort
    // must precede the walk.
    root->sortAllChildren();
    const auto& children = root->getChildren();
    const size_t count = children.size();
    size_t i = 0;
    // Local z-orders -1, 0, 2 give that first child, then root, then the other two; i carries over
    // between the loops.
    for (; i < count; ++i) {
        Node* child = children.at(i);
        if (child->getLocalZOrder() >= 0) break;
        visitInDrawingOrder(child, visit);
    }
    visit(root, root->getGlobalZOrder());
    for (; i < count; ++i) visitInDrawingOrder(children.at(i), visit);
}

void NodeSceneGraph::forEachCamera(const std::function<bool(unsigned short cameraFlag)>& offer) const {
    SceneRunner* runner = SceneRunner::get();
    Scene* scene = runner ? runner->getRunningScene() : nullptr;
    if (!scene) return;
    std::vector<Camera*> cameras = scene->getCameras();
    // The last camera in the list is offered first, and offer ends the walk by returning true.
    for (auto camera = cameras.rbegin(); camera != cameras.rend(); ++camera) {
        if (!(*camera)->isVisible()) continue;
        // Set before offer so that code it calls can read the camera; cleared once the loop ends,
        // also after a break.
        Camera::s_visitingCamera = *camera;
        if (offer((*camera)->getCameraFlag())) break;
    }
    Camera::s_visitingCamera = nullptr;
}

unsigned short NodeSceneGraph::getCameraMask(const Node* node) const { return node->getCameraMask(); }

} // namespace ember
