/*
 * Pairs collision contours with their transformed vertices. The detector owns one body per
 * contour, and each body retains its contour and keeps a second vertex array beside it. The source
 * contour is read and not changed by an update, so repeated updates don't add up.
 */
#pragma once

#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec2.h"
#include "ember/editor-support/armature/ArmatureDatas.h"

namespace studio {

class Bone;

// One collision contour of an image and where its vertices lie now.
class ColliderBody : public ember::Ref {
public:
    explicit ColliderBody(ContourData* contour);
    ~ColliderBody() override;

    virtual const std::vector<ember::Vec2>& getWorldVertices() const { return _worldVertices; }
    ContourData* getContour() const { return _contour; }
    // Writable access for updateTransform; the size must go on matching the contour for all
    // vertices to be updated.
    std::vector<ember::Vec2>& worldVertices() { return _worldVertices; }

private:
    std::vector<ember::Vec2> _worldVertices;
    ContourData* _contour;
};

// Keeps the contours of a bone's current image in the armature's parent space.
class ColliderDetector : public ember::Ref {
public:
    static ColliderDetector* create(Bone* bone);

    virtual bool init();
    virtual bool init(Bone* bone);
    virtual void setBone(Bone* bone) { _bone = bone; }
    virtual Bone* getBone() const { return _bone; }

    void addContour(ContourData* contour);
    void addContours(const ember::RefVector<ContourData*>& contours);
    void setActive(bool active) { _active = active; }
    bool getActive() const { return _active; }
    const ember::RefVector<ColliderBody*>& getBodies() const { return _bodies; }
    void updateTransform(const ember::Mat4& transform);

private:
    ember::RefVector<ColliderBody*> _bodies;
    // Stored as a plain pointer without retain, so the detector doesn't keep the bone alive.
    Bone* _bone = nullptr;
    bool _active = false;
};

} // namespace studio
