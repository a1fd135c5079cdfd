#pragma once

#include <string>
#include <vector>

#include "ember/core/Map.h"
#include "ember/editor-support/layout-loader/BoneNode.h"

namespace studio {
namespace timeline {

// The root of a layout bone tree: knows every bone below it by name, keeps them in one
// draw order, draws their skins in that order and all their racks in one batched call.
class SkeletonNode : public BoneNode {
public:
    static SkeletonNode* create();
    ~SkeletonNode() override;

    void draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) override;
    void visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) override;
    ember::Rect getBoundingBox() const override;
    bool init() override;
    void updateColor() override;

    const ember::Vec2* getRackVertices() const override { return _squareVertices; }
    // The bone entered under a name; the first bone of a name keeps it.
    BoneNode* getBoneNode(const std::string& name) const;
    // The bones in draw order, as of the last visit.
    const ember::Vector<BoneNode*>& getOrderedBones() const { return _subOrderedAllBones; }

protected:
    SkeletonNode() = default;

    void updateVertices() override;
    void onDraw(const ember::Mat4& transform, uint32_t flags) override;

private:
    void checkSubBonesDirty();
    void updateOrderedAllbones();
    void batchDrawAllSubBones(const ember::Mat4& transform);

    ember::Map<std::string, BoneNode*> _subBonesMap;
    ember::Vec2 _squareVertices[8];
    ember::Color4F _squareColors[8];
    ember::Vec3 _noMVPVertices[8];
    ember::Vector<BoneNode*> _subOrderedAllBones;
    bool _subBonesDirty = true;
    bool _subBonesOrderDirty = true;
    std::vector<ember::Vec3> _batchedBoneVertices;
    std::vector<ember::Color4F> _batchedBoneColors;
    int _batchedVerticesCount = 0;
    ember::CustomCommand _batchBoneCommand;

    friend class BoneNode;
};

} // namespace timeline
} // namespace studio
