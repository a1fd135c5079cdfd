#pragma once

#include <string>

#include "ember/core/BlendProtocol.h"
#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Vec3.h"
#include "ember/renderer/CustomCommand.h"
#include "ember/scene/Node.h"

namespace studio {
namespace timeline {

class SkeletonNode;

// One bone of a layout skeleton. Child bones form the bone tree; every other child is a
// skin the bone carries. A bone may draw a debug rack, a kite along its length. Inside a
// skeleton the skeleton draws the skins and racks, in its bone order.
class BoneNode : public ember::Node, public ember::BlendProtocol {
public:
    static BoneNode* create();
    ~BoneNode() override;

    using ember::Node::addChild;
    void addChild(ember::Node* child, int localZOrder, int tag) override;
    void addChild(ember::Node* child, int localZOrder, const std::string& name) override;
    void removeChild(ember::Node* child, bool cleanup = true) override;
    void sortAllChildren() override;

    void setLocalZOrder(int localZOrder) override;
    void setAnchorPoint(const ember::Vec2& anchorPoint) override;
    void setContentSize(const ember::Size& contentSize) override;
    void setVisible(bool visible) override;
    void setName(const std::string& name) override;

    void draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) override;
    void visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) override;
    ember::Rect getBoundingBox() const override;

    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const ember::Color3B& parentColor) override;
    bool init() override;
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;
    void updateColor() override;

    virtual ember::Vector<BoneNode*>& getChildBones() { return _childBones; }
    virtual const ember::Vector<BoneNode*>& getChildBones() const { return _childBones; }
    virtual SkeletonNode* getRootSkeletonNode() const { return _rootSkeleton; }

    virtual void addSkin(ember::Node* skin, bool display);
    virtual void addSkin(ember::Node* skin, bool display, bool hideOthers);
    virtual void displaySkin(ember::Node* skin, bool hideOthers);
    virtual void displaySkin(const std::string& skinName, bool hideOthers);
    virtual ember::Vector<ember::Node*> getVisibleSkins() const;
    virtual ember::Vector<ember::Node*>& getSkins() { return _boneSkins; }
    virtual const ember::Vector<ember::Node*>& getSkins() const { return _boneSkins; }

    void setBlendFunc(const ember::BlendFunc& blendFunc) override;
    const ember::BlendFunc& getBlendFunc() const override { return _blendFunc; }

    virtual void setDebugDrawEnabled(bool enabled) { _debugDrawEnabled = enabled; }
    virtual bool isDebugDrawEnabled() const { return _debugDrawEnabled; }
    virtual void setDebugDrawLength(float length);
    virtual float getDebugDrawLength() const { return static_cast<float>(_rackLength); }
    virtual void setDebugDrawWidth(float width);
    virtual float getDebugDrawWidth() const { return static_cast<float>(_rackWidth); }
    virtual void setDebugDrawColor(const ember::Color4F& color);
    virtual const ember::Color4F& getDebugDrawColor() const { return _rackColor; }

    virtual ember::Rect getVisibleSkinsRect() const;

    // The rack outline in node space (4 points for a bone, 8 for a skeleton).
    virtual const ember::Vec2* getRackVertices() const { return _squareVertices; }

protected:
    BoneNode() = default;

    virtual void addToChildrenListHelper(ember::Node* child);
    virtual void removeFromChildrenListHelper(ember::Node* child);
    virtual void addToBoneList(BoneNode* bone);
    virtual void removeFromBoneList(BoneNode* bone);
    virtual void addToSkinList(ember::Node* skin);
    virtual void removeFromSkinList(ember::Node* skin);
    virtual void updateVertices();
    virtual void onDraw(const ember::Mat4& transform, uint32_t flags);
    // Draws shapes of four vertices each from client arrays (positions xyz, colours rgba as
    // floats) with the node's program and blend; counts one batch.
    void drawShapes(const ember::Mat4& transform, const void* positions, const void* colours, uint32_t mode,
                    int shapes);
    // A point of node space in view space, as the no-MVP shader expects it.
    static ember::Vec3 toView(const ember::Mat4& modelView, const ember::Vec2& point, float z);
    virtual void batchBoneDrawToSkeleton(BoneNode* bone) const;
    virtual void visitSkins(ember::Renderer* renderer, BoneNode* bone) const;

    // Every bone below this one; the last child's subtree comes first.
    ember::Vector<BoneNode*> getAllSubBones() const;

    ember::CustomCommand _customCommand;
    ember::BlendFunc _blendFunc = ember::BlendFunc::ALPHA_NON_PREMULTIPLIED;
    bool _debugDrawEnabled = false;
    ember::Color4F _rackColor{1, 1, 1, 1};
    int _rackLength = 50;
    int _rackWidth = 20;
    ember::Vector<BoneNode*> _childBones;
    ember::Vector<ember::Node*> _boneSkins;
    SkeletonNode* _rootSkeleton = nullptr;

private:
    ember::Vec2 _squareVertices[4];
    ember::Color4F _squareColors[4];
    ember::Vec3 _noMVPVertices[4];

    friend class SkeletonNode;
};

} // namespace timeline
} // namespace studio
