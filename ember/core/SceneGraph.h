#pragma once

#include <functional>

namespace ember {

class Node;

// The scene graph as the event dispatcher sees it. The graph lives in a layer above the
// dispatcher, so that layer implements this and the dispatcher's owner installs it.
class SceneGraph {
public:
    virtual ~SceneGraph() = default;

    // The running scene, root of the drawing order; null while none runs.
    virtual Node* getRoot() const = 0;
    virtual bool isRunning(const Node* node) const = 0;
    virtual void forEachChild(Node* node, const std::function<void(Node*)>& visit) const = 0;
    // Every node under root (root included) in drawing order: children sorted, those of
    // negative local z before their parent, with each node's global z order.
    virtual void visitInDrawingOrder(Node* root, const std::function<void(Node*, float)>& visit) const = 0;
    // Each visible camera of the running scene, the one drawn last first, while that camera
    // is the visiting one; offer gets its flag and returns true to stop.
    virtual void forEachCamera(const std::function<bool(unsigned short cameraFlag)>& offer) const = 0;
    virtual unsigned short getCameraMask(const Node* node) const = 0;
};

} // namespace ember
