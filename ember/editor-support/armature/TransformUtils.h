#pragma once

#include "ember/core/AffineTransform.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"

namespace ember {
class Node;
}

namespace studio {

class BaseData;

// Conversions between armature samples (position, two skews, two scales) and matrices.
class TransformUtils {
public:
    static void sampleToAffine(const BaseData& sample, ember::AffineTransform& out);
    static void affineToSample(const ember::AffineTransform& transform, BaseData& out);
    static void sampleToMatrix(const BaseData& sample, ember::Mat4& out);
    static void matrixToSample(const ember::Mat4& matrix, BaseData& out);
    static void addSample(BaseData& target, const BaseData& source);
    static void subtractSample(BaseData& target, const BaseData& source);
    static void relativeToParent(BaseData& sample, const BaseData& parent);
};

// Whether a world point lies inside the sprite's content rectangle, edges included.
bool spriteContainsPoint(ember::Node* sprite, const ember::Vec2& point, ember::Vec2* outPoint = nullptr);

} // namespace studio
