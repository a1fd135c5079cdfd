#pragma once

#include "ember/core/Ref.h"

namespace ember {

class Renderer;

// A simulation a scene steps once per frame and whose debug geometry it may draw: the
// navigation mesh and the 3D physics world implement it in the layers above the scene.
class SceneSimulation : public Ref {
public:
    virtual void stepSimulation(float deltaTime) = 0;
    virtual bool isDebugDrawEnabled() const = 0;
    virtual void debugDraw(Renderer* renderer) = 0;
};

} // namespace ember
