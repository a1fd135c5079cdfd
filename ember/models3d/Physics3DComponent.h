#pragma once

#include <cstdint>

#include "ember/core/math/Mat4.h"
#include "ember/scene/Component.h"

namespace ember {

class Physics3DObject;

// Keeps a physics object and its owner node in step: node to physics before a step,
// physics to node after it.
class Physics3DComponent : public Component {
public:
    enum PhysicsSyncFlag : uint8_t { NONE = 0, NODE_TO_PHYSICS = 1, PHYSICS_TO_NODE = 2, NODE_AND_NODE = 3 };

    static Physics3DComponent* create(Physics3DObject* physicsObj, const Mat4& nodeToPhysicsOffset = Mat4::IDENTITY);
    ~Physics3DComponent() override;

    void setSyncFlag(uint8_t flags) { _syncFlag = flags; }
    Physics3DObject* getPhysics3DObject() const { return _physics3DObj; }
    // The offset applied when the node drives the object; the other way takes its inverse.
    void setTransformInPhysics(const Mat4& nodeToPhysicsOffset);

    void preSimulate();
    void postSimulate();
    void syncNodeToPhysics();
    void syncPhysicsToNode();

protected:
    Physics3DComponent() = default;

    Physics3DObject* _physics3DObj = nullptr;
    Mat4 _transformInPhysics;
    Mat4 _invTransformInPhysics;
    uint8_t _syncFlag = NODE_AND_NODE;
};

} // namespace ember
