#pragma once

#include <string>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Vec4.h"
#include "ember/models3d/Bone3D.h"

namespace ember {

class Skeleton3D;

// Binds a mesh to the bones that deform it and builds the matrix palette of its skinning program.
class MeshSkin : public Ref {
public:
    // Null when the pose list is shorter than the bone list. A name the skeleton lacks is
    // skipped together with its own pose.
    static MeshSkin* create(Skeleton3D* skeleton, const std::vector<std::string>& boneNames,
                            const std::vector<Mat4>& invBindPose);

    MeshSkin() = default;
    ~MeshSkin() override;

    size_t getBoneCount() const { return _skinBones.size(); }
    Bone3D* getBoneByIndex(size_t index) const { return _skinBones.at(index); }
    int getBoneIndex(Bone3D* bone) const;
    // The identity for a bone outside the skin.
    const Mat4& getInvBindPose(const Bone3D* bone) const;
    // Three rows of bone world × inverse bind pose per skin bone, rebuilt on every call.
    const Vec4* getMatrixPalette();
    int getMatrixPaletteSize() const { return static_cast<int>(_skinBones.size() * 3); }
    Skeleton3D* getSkeleton() const { return _skeleton; }
    void removeAllBones();

private:
    Vector<Bone3D*> _skinBones;
    std::vector<Mat4> _invBindPoses;
    Skeleton3D* _skeleton = nullptr;
    std::vector<Vec4> _matrixPalette;
};

} // namespace ember
