/*
 * Converts between a sample, made of position, scale and skew, and the matrix forms of the same
 * placement. Both directions go through one pair of helpers, so the affine and the 4x4 versions
 * agree. relativeToParent uses them to express one sample in the space of another.
 */
#include "ember/editor-support/armature/TransformUtils.h"

#include <cmath>

#include "ember/core/Geometry.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/internal/ArmatureMath.h"
#include "ember/scene/Node.h"

namespace studio {

namespace {

void twoByTwo(const BaseData& s, float& a, float& b, float& c, float& d) {
    // Equal and opposite skews are a plain rotation, which needs one sine and one cosine; the
    // general branch gives the same values at a higher cost.
    if (s.skewX == -s.skewY) {
        const float sine = std::sin(s.skewX);
        const float cosine = std::cos(s.skewX);
        a = s.scaleX * cosine;
        b = -s.scaleX * sine;
        c = s.scaleY * sine;
        d = s.scaleY * cosine;
    } else {
        a = s.scaleX * std::cos(s.skewY);
        b = s.scaleX * std::sin(s.skewY);
        c = s.scaleY * std::sin(s.skewX);
        d = s.scaleY * std::cos(s.skewX);
    }
}

void sampleFrom(float a, float b, float c, float d, float tx, float ty, BaseData& out) {
    // Undoes twoByTwo: c and d are scaleY times the sine and cosine of skewX, so atan2(d, c) is
    // half pi minus skewX.
    out.skewX = -(std::atan2(d, c) - kHalfPi);
    out.skewY = std::atan2(b, a);
    // A length has no sign, so a mirrored axis returns as a turn: scaleX -1 with no skew comes
    // back as scaleX 1 and skewY pi.
    out.scaleX = std::sqrt(a * a + b * b);
    out.scaleY = std::sqrt(c * c + d * d);
    out.x = tx;
    out.y = ty;
}

} // namespace

void TransformUtils::sampleToAffine(const BaseData& sample, ember::AffineTransform& out) {
    twoByTwo(sample, out.a, out.b, out.c, out.d);
    out.tx = sample.x;
    out.ty = sample.y;
}

void TransformUtils::affineToSample(const ember::AffineTransform& t, BaseData& out) {
    sampleFrom(t.a, t.b, t.c, t.d, t.tx, t.ty, out);
}

void TransformUtils::sampleToMatrix(const BaseData& sample, ember::Mat4& out) {
    out = ember::Mat4::IDENTITY;
    // Column-major slots: the x axis goes to 0 and 1, the y axis to 4 and 5.
    twoByTwo(sample, out.m[0], out.m[1], out.m[4], out.m[5]);
    out.m[12] = sample.x;
    out.m[13] = sample.y;
}

void TransformUtils::matrixToSample(const ember::Mat4& m, BaseData& out) {
    sampleFrom(m.m[0], m.m[1], m.m[4], m.m[5], m.m[12], m.m[13], out);
}

void TransformUtils::addSample(BaseData& target, const BaseData& source) {
    target.x += source.x;
    target.y += source.y;
    target.skewX += source.skewX;
    target.skewY += source.skewY;
    // Scales are added like the other fields, not multiplied: 1 and 0.5 give 1.5. subtractSample
    // reverses this.
    target.scaleX += source.scaleX;
    target.scaleY += source.scaleY;
}

void TransformUtils::subtractSample(BaseData& target, const BaseData& source) {
    target.x -= source.x;
    target.y -= source.y;
    target.skewX -= source.skewX;
    target.skewY -= source.skewY;
    target.scaleX -= source.scaleX;
    target.scaleY -= source.scaleY;
}

void TransformUtils::relativeToParent(BaseData& sample, const BaseData& parent) {
    ember::AffineTransform own, parentTransform;
    sampleToAffine(sample, own);
    sampleToAffine(parent, parentTransform);
    // A parent scaled to nothing has no inverse: the sample stays as it is.
    const float determinant = parentTransform.a * parentTransform.d - parentTransform.b * parentTransform.c;
    if (determinant == 0 || !std::isfinite(determinant)) return;
    // Applies the sample, then the parent's inverse. With an unrotated parent at x 10 and scale 2,
    // a sample at x 30 and scale 1 becomes x 10 and scale 0.5.
    own = ember::affineTransformConcat(own, ember::affineTransformInvert(parentTransform));
    affineToSample(own, sample);
}

bool spriteContainsPoint(ember::Node* sprite, const ember::Vec2& point, ember::Vec2* outPoint) {
    if (!sprite) return false;
    const ember::Vec2 local = sprite->convertToNodeSpace(point);
    // Written whether or not the point is inside, but left alone when the sprite is null.
    if (outPoint) *outPoint = local;
    const ember::Size& size = sprite->getContentSize();
    return ember::Rect(0, 0, size.width, size.height).containsPoint(local);
}

} // namespace studio
