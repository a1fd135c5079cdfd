#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/models3d/Bone3D.h"

namespace ember {

class NodeData;

// The bone hierarchy of one 3D sprite.
class Skeleton3D : public Ref {
public:
    static Skeleton3D* create(const std::vector<NodeData*>& skeletonData);

    Skeleton3D() = default;
    ~Skeleton3D() override;

    size_t getBoneCount() const { return _bones.size(); }
    Bone3D* getBoneByIndex(size_t index) const { return _bones.at(index); }
    // The first bone with that name in depth-first post-order, or null.
    Bone3D* getBoneByName(const std::string& name) const;
    size_t getRootCount() const { return _rootBones.size(); }
    Bone3D* getRootBone(size_t index) const { return _rootBones.at(index); }
    int getBoneIndex(Bone3D* bone) const;
    // Blends every bone's queued states and refreshes the world matrices from the roots down.
    void updateBoneMatrix();
    void removeAllBones();

private:
    Bone3D* createBoneFromNodeData(const NodeData* nodeData);

    Vector<Bone3D*> _bones;
    Vector<Bone3D*> _rootBones;
};

} // namespace ember
