#pragma once

#include "ember/core/SceneGraph.h"

namespace ember {

// The node tree of the running scene, as the event dispatcher orders its listeners by it.
class NodeSceneGraph : public SceneGraph {
public:
    static NodeSceneGraph* getInstance();

    Node* getRoot() const override;
    bool isRunning(const Node* node) const override;
    void forEachChild(Node* node, const std::function<void(Node*)>& visit) const override;
    void visitInDrawingOrder(Node* root, const std::function<void(Node*, float)>& visit) const override;
    void forEachCamera(const std::function<bool(unsigned short cameraFlag)>& offer) const override;
    unsigned short getCameraMask(const Node* node) const override;
};

} // namespace ember
