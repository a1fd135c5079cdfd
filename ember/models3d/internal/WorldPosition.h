#pragma once

#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec3.h"
#include "ember/scene/Node.h"

namespace ember {

// Where a node's origin lies in the world.
inline Vec3 worldPosition(const Node* node) {
    const Mat4 world = node->getNodeToWorldTransform();
    return Vec3(world.m[12], world.m[13], world.m[14]);
}

} // namespace ember
