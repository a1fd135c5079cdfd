#pragma once

#include <cstddef>
#include <string>

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"

namespace ember {

class ComponentContainer;
class Ref;

// What most nodes never use and no frame reads: made the first time a node needs one of
// them, so that a plain node carries a pointer instead.
struct NodeColdState {
    std::string name;
    size_t hashOfName = 0;
    void* userData = nullptr;
    Ref* userObject = nullptr;                // retained
    ComponentContainer* components = nullptr; // owned
    Vec2 normalizedPosition;
    // The 3D angles about the X and Y axes; the Z angle is the rotation skew.
    float rotationX = 0.f;
    float rotationY = 0.f;
    Mat4 inverse;
    // Set with the extra transform: the extra transform, then the node-to-parent transform without it.
    Mat4 additionalTransform;
    Mat4 transformWithoutAdditional;
};

} // namespace ember
