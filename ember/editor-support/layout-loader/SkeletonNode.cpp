/*
 * Draws a bone tree from its root: visit goes through the child nodes, then the skins of the
 * visible bones in sorted order, and with debug drawing on also queues the racks. The bone list is
 * cached, and two dirty flags tell checkSubBonesDirty whether to rebuild or sort it before use.
 * The skeleton's rack vertices are moved to view space on the CPU, which is why init picks a
 * shader without a model-view-projection step.
 */
#include "ember/editor-support/layout-loader/SkeletonNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <new>

#include "ember/core/AffineTransform.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/Renderer.h"

namespace studio {
namespace timeline {

using ember::Node;

SkeletonNode* SkeletonNode::create() {
    auto* skeleton = new (std::nothrow) SkeletonNode();
    if (skeleton && skeleton->init()) {
        skeleton->autorelease();
        return skeleton;
    }
    delete skeleton;
    return nullptr;
}

SkeletonNode::~SkeletonNode() {
    // Bones may outlive their skeleton; none may keep pointing at it. Bones whose name
    // was taken are not in the index, so the tree is walked as well.
    for (auto& entry : _subBonesMap) entry.second->_rootSkeleton = nullptr;
    for (BoneNode* bone : getAllSubBones())
        if (bone->_rootSkeleton == this) bone->_rootSkeleton = nullptr;
}

// The rack sizes must be set before updateVertices, which computes the outline from them. The
// skeleton is its own root.
bool SkeletonNode::init() {
    _rackLength = 20;
    _rackWidth = 20;
    updateVertices();
    setGLProgramState(
        ember::GLProgramState::getOrCreateWithGLProgramName(ember::GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP));
    _rootSkeleton = this;
    return true;
}

BoneNode* SkeletonNode::getBoneNode(const std::string& name) const {
    auto entry = _subBonesMap.find(name);
    return entry == _subBonesMap.end() ? nullptr : entry->second;
}

// The eight points form two thin diamonds crossing at the anchor, four points each. With a rack of
// 20 by 20, rl and rw are 10 and rl4 and rw4 are 2.5, so the first diamond runs from (0, -10) to
// (0, 10) and is 5 wide at its middle.
void SkeletonNode::updateVertices() {
    const float rl = 0.5f * static_cast<float>(_rackLength);
    const float rw = 0.5f * static_cast<float>(_rackWidth);
    const float rl4 = rl / 4, rw4 = rw / 4;
    const ember::Vec2& anchor = getAnchorPointInPoints();
    const ember::Vec2 outline[8] = {{0, -rw}, {rl4, 0}, {-rl4, 0}, {0, rw}, {0, -rw4}, {-rl, 0}, {rl, 0}, {0, rw4}};
    for (int i = 0; i < 8; ++i) _squareVertices[i] = outline[i] + anchor;
    nodeState().transformUpdated = nodeState().transformDirty = nodeState().inverseDirty =
        nodeState().contentSizeDirty = true;
}

void SkeletonNode::updateColor() {
    for (ember::Color4F& color : _squareColors) color = _rackColor;
    nodeState().transformUpdated = nodeState().transformDirty = nodeState().inverseDirty =
        nodeState().contentSizeDirty = true;
}

// The callback reads _noMVPVertices from the skeleton, so the vertices filled in below must be
// ready when the command runs, not when it is queued.
void SkeletonNode::draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) {
    _customCommand.init(nodeState().globalZOrder, transform, flags);
    _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand);
    for (int i = 0; i < 8; ++i)
        _noMVPVertices[i] = toView(modelViewTransform(), _squareVertices[i], nodeState().positionZ);
}

void SkeletonNode::onDraw(const ember::Mat4& transform, uint32_t) {
    drawShapes(transform, _noMVPVertices, _squareColors, GL_TRIANGLE_STRIP, 2);
}

void SkeletonNode::visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    ember::MatrixStack* stack = ember::MatrixStack::getCurrent();
    stack->push(ember::MatrixStackType::MODELVIEW);
    stack->load(ember::MatrixStackType::MODELVIEW, modelViewTransform());

    if (!_children.empty()) {
        sortAllChildren();
        for (Node* child : _children) child->visit(renderer, modelViewTransform(), flags);
    }
    checkSubBonesDirty();
    for (BoneNode* bone : _subOrderedAllBones) visitSkins(renderer, bone);

    if (_debugDrawEnabled) {
        draw(renderer, modelViewTransform(), flags);
        const ember::Mat4 modelView = modelViewTransform();
        _batchBoneCommand.init(nodeState().globalZOrder, modelView, parentFlags);
        _batchBoneCommand.func = [this, modelView]() { batchDrawAllSubBones(modelView); };
        renderer->addCommand(&_batchBoneCommand);
    }
    stack->pop(ember::MatrixStackType::MODELVIEW);
}

// The rebuild comes before the sort because it leaves the bones in tree order. It does not set
// _subBonesOrderDirty, so a new list in key order needs both flags. Bones with equal keys keep
// their tree order through the stable sort.
void SkeletonNode::checkSubBonesDirty() {
    if (_subBonesDirty) {
        updateOrderedAllbones();
        _subBonesDirty = false;
    }
    if (_subBonesOrderDirty) {
        std::stable_sort(_subOrderedAllBones.begin(), _subOrderedAllBones.end(),
                         [](const BoneNode* a, const BoneNode* b) { return a->getOrderKey() < b->getOrderKey(); });
        _subBonesOrderDirty = false;
    }
}

// A hidden bone is not pushed, which leaves out everything below it too. The last bone pushed is
// taken first: of visible siblings A and B, B and its visible descendants are listed before A.
void SkeletonNode::updateOrderedAllbones() {
    _subOrderedAllBones.clear();
    std::vector<BoneNode*> stack;
    for (BoneNode* bone : _childBones)
        if (bone->isVisible()) stack.push_back(bone);
    while (!stack.empty()) {
        BoneNode* top = stack.back();
        stack.pop_back();
        _subOrderedAllBones.pushBack(top);
        for (BoneNode* child : top->_childBones)
            if (child->isVisible()) stack.push_back(child);
    }
}

void SkeletonNode::batchDrawAllSubBones(const ember::Mat4& transform) {
    checkSubBonesDirty();
    _batchedVerticesCount = 0;
    for (BoneNode* bone : _subOrderedAllBones) batchBoneDrawToSkeleton(bone);
    if (_batchedVerticesCount == 0) return;

    // The last argument counts shapes of four points, so 12 batched vertices are drawn as 3 fans.
    drawShapes(transform, _batchedBoneVertices.data(), _batchedBoneColors.data(), GL_TRIANGLE_FAN,
               _batchedVerticesCount / 4);
}

// Joins the boxes of the visible skins in the skeleton's own space, then converts the result to
// the parent's. A zero rect stands for no visible skins and is skipped. The first real box sets
// the limits, so the origin is not pulled in: x ranges of 5 to 8 and 2 to 6 give 2 to 8, a width
// of 6. Without skins an empty rect is converted instead.
ember::Rect SkeletonNode::getBoundingBox() const {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    auto take = [&](const ember::Rect& box) {
        if (first) {
            minX = box.getMinX(), minY = box.getMinY(), maxX = box.getMaxX(), maxY = box.getMaxY();
            first = false;
            return;
        }
        minX = std::min(minX, box.getMinX()), minY = std::min(minY, box.getMinY());
        maxX = std::max(maxX, box.getMaxX()), maxY = std::max(maxY, box.getMaxY());
    };
    const ember::Rect own = getVisibleSkinsRect();
    if (!own.equals(ember::Rect::ZERO)) take(own);
    for (BoneNode* bone : getAllSubBones()) {
        const ember::Rect skins = bone->getVisibleSkinsRect();
        if (skins.equals(ember::Rect::ZERO)) continue;
        take(ember::rectApplyAffineTransform(skins,
                                             bone->getNodeToParentAffineTransform(const_cast<SkeletonNode*>(this))));
    }
    const ember::Rect bounds = first ? ember::Rect(0, 0, 0, 0) : ember::Rect(minX, minY, maxX - minX, maxY - minY);
    return ember::rectApplyAffineTransform(bounds, getNodeToParentAffineTransform());
}

} // namespace timeline
} // namespace studio
