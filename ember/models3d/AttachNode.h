#pragma once

#include "ember/scene/Node.h"

namespace ember {

class Bone3D;

// A child of a 3D sprite that follows one bone of its skeleton.
class AttachNode : public Node {
public:
    static AttachNode* create(Bone3D* attachBone);

    ~AttachNode() override = default;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    const Mat4& getNodeToParentTransform() const override;
    Mat4 getNodeToWorldTransform() const override;
    Mat4 getWorldToNodeTransform() const override;

protected:
    AttachNode() = default;

    Bone3D* _attachBone = nullptr; // lives in the sprite's skeleton
    mutable Mat4 _transformCache;
};

} // namespace ember
