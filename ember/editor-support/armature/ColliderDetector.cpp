/*
 * Makes one body for each contour and, while active, maps the contour's vertices through the given
 * matrix into that body's world vertices. addContour sizes the world array and updateTransform
 * overwrites it in place. A new detector is inactive, so the vertices stay at the origin until
 * setActive(true) and a later update.
 */
#include "ember/editor-support/armature/ColliderDetector.h"

#include <new>

#include "ember/core/AffineTransform.h"

namespace studio {

ColliderBody::ColliderBody(ContourData* contour) : _contour(contour) {
    if (_contour) _contour->retain();
}

ColliderBody::~ColliderBody() { ember::safeRelease(_contour); }

ColliderDetector* ColliderDetector::create(Bone* bone) {
    auto* detector = new (std::nothrow) ColliderDetector();
    if (detector && detector->init(bone)) {
        detector->autorelease();
        return detector;
    }
    delete detector;
    return nullptr;
}

bool ColliderDetector::init() {
    _bodies.clear();
    return true;
}

bool ColliderDetector::init(Bone* bone) {
    init();
    setBone(bone);
    return true;
}

void ColliderDetector::addContour(ContourData* contour) {
    auto* body = new ColliderBody(contour);
    _bodies.pushBack(body);
    // pushBack holds a reference of its own, so the list keeps the body alive for the next line.
    body->release();
    body->worldVertices().assign(contour->vertices.size(), ember::Vec2(0, 0));
}

void ColliderDetector::addContours(const ember::RefVector<ContourData*>& contours) {
    for (ContourData* contour : contours) addContour(contour);
}

void ColliderDetector::updateTransform(const ember::Mat4& transform) {
    if (!_active) return;
    for (ColliderBody* body : _bodies) {
        const std::vector<ember::Vec2>& vertices = body->getContour()->vertices;
        std::vector<ember::Vec2>& world = body->worldVertices();
        // Both bounds count: a contour that has grown since addContour must not write past the
        // world array.
        for (size_t i = 0; i < vertices.size() && i < world.size(); ++i)
            world[i] = ember::pointApplyTransform(vertices[i], transform);
    }
}

} // namespace studio
