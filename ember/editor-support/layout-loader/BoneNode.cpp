/*
 * Implements a bone: a scene node that sorts its children into bones and skins, in two lists kept
 * beside the ordinary child list. While a bone belongs to a root skeleton, changes to its child
 * bones, name, order or visibility are also entered in that skeleton's name index or dirty flags.
 * A bone without a skeleton draws its skins and its debug rack during its own visit. Inside a
 * skeleton, visit leaves both out; visitSkins and batchBoneDrawToSkeleton do that work per bone
 * instead.
 */
#include "ember/editor-support/layout-loader/BoneNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "ember/core/AffineTransform.h"
#include "ember/core/Utils.h"
#include "ember/core/math/Vec4.h"
#include "ember/editor-support/layout-loader/SkeletonNode.h"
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

namespace {

bool byOrderKey(const Node* a, const Node* b) { return a->getOrderKey() < b->getOrderKey(); }

} // namespace

// Moves a point into view space on the CPU, since the rack's shader program applies no model-view
// matrix. The division by w brings the result back to three coordinates.
ember::Vec3 BoneNode::toView(const ember::Mat4& modelView, const ember::Vec2& point, float z) {
    ember::Vec4 position(point.x, point.y, z, 1.f);
    modelView.transformVector(&position);
    return ember::Vec3(position.x / position.w, position.y / position.w, position.z / position.w);
}

BoneNode* BoneNode::create() {
    auto* bone = new (std::nothrow) BoneNode();
    if (bone && bone->init()) {
        bone->autorelease();
        return bone;
    }
    delete bone;
    return nullptr;
}

BoneNode::~BoneNode() = default;

// Sets the rack size directly, so the vertices are computed once rather than once per setter.
bool BoneNode::init() {
    _rackLength = 50;
    _rackWidth = 20;
    updateVertices();
    updateColor();
    setGLProgramState(
        ember::GLProgramState::getOrCreateWithGLProgramName(ember::GLProgramCache::SHADER_NAME_POSITION_COLOR_NO_MVP));
    return true;
}

void BoneNode::addChild(Node* child, int localZOrder, int tag) {
    addToChildrenListHelper(child);
    Node::addChild(child, localZOrder, tag);
}

void BoneNode::addChild(Node* child, int localZOrder, const std::string& name) {
    addToChildrenListHelper(child);
    Node::addChild(child, localZOrder, name);
}

void BoneNode::removeChild(Node* child, bool cleanup) {
    // A node that is not a child is ignored here; otherwise a foreign bone could be taken out of
    // its skeleton's index.
    if (!child || _children.getIndex(child) < 0) return;
    removeFromChildrenListHelper(child);
    Node::removeChild(child, cleanup);
}

// Whatever is not a BoneNode counts as a skin.
void BoneNode::addToChildrenListHelper(Node* child) {
    if (!child) return;
    if (auto* bone = dynamic_cast<BoneNode*>(child))
        addToBoneList(bone);
    else
        addToSkinList(child);
}

void BoneNode::removeFromChildrenListHelper(Node* child) {
    if (!child) return;
    if (auto* bone = dynamic_cast<BoneNode*>(child))
        removeFromBoneList(bone);
    else
        removeFromSkinList(child);
}

// A skin that supports blending takes over the bone's blend function when it is added, and keeps
// it after removal.
void BoneNode::addToSkinList(Node* skin) {
    _boneSkins.pushBack(skin);
    if (auto* blend = dynamic_cast<ember::BlendProtocol*>(skin)) {
        if (blend->getBlendFunc() != _blendFunc) blend->setBlendFunc(_blendFunc);
    }
}

void BoneNode::removeFromSkinList(Node* skin) { _boneSkins.eraseObject(skin); }

// Joins a child bone, with all bones below it, to this bone's skeleton. Without a skeleton only
// the list changes.
void BoneNode::addToBoneList(BoneNode* bone) {
    _childBones.pushBack(bone);
    if (!_rootSkeleton) return;
    // A nested skeleton, or a bone that already has a skeleton, is not entered in the index; the
    // flags alone record that the tree changed.
    if (dynamic_cast<SkeletonNode*>(bone) || bone->_rootSkeleton) {
        _rootSkeleton->_subBonesDirty = true;
        _rootSkeleton->_subBonesOrderDirty = true;
        return;
    }
    ember::Vector<BoneNode*> joining = bone->getAllSubBones();
    // getAllSubBones leaves out the bone it is called on, so that bone is added by hand.
    joining.pushBack(bone);
    for (BoneNode* joiner : joining) {
        joiner->_rootSkeleton = _rootSkeleton;
        const std::string& name = joiner->getName();
        // The first bone to use a name keeps it. A second "arm" gets the skeleton pointer but
        // cannot be found by name.
        if (_rootSkeleton->_subBonesMap.find(name) == _rootSkeleton->_subBonesMap.end()) {
            _rootSkeleton->_subBonesMap.insert(name, joiner);
            _rootSkeleton->_subBonesDirty = true;
            _rootSkeleton->_subBonesOrderDirty = true;
        }
    }
    // A bone whose name is taken still draws: the order is rebuilt from the tree.
    _rootSkeleton->_subBonesDirty = true;
    _rootSkeleton->_subBonesOrderDirty = true;
}

// Undoes addToBoneList: the bone and those below it lose their skeleton pointer and index entries.
// A nested skeleton keeps its own bones, so only the flags are set for it.
void BoneNode::removeFromBoneList(BoneNode* bone) {
    if (_rootSkeleton) {
        if (dynamic_cast<SkeletonNode*>(bone)) {
            _rootSkeleton->_subBonesDirty = true;
            _rootSkeleton->_subBonesOrderDirty = true;
        } else {
            ember::Vector<BoneNode*> leaving = bone->getAllSubBones();
            leaving.pushBack(bone);
            for (BoneNode* leaver : leaving) {
                SkeletonNode* skeleton = leaver->_rootSkeleton;
                if (!skeleton) continue;
                leaver->_rootSkeleton = nullptr;
                auto entry = skeleton->_subBonesMap.find(leaver->getName());
                // The entry may belong to another bone of the same name, which must stay findable;
                // hence the comparison of pointers.
                if (entry != skeleton->_subBonesMap.end() && entry->second == leaver)
                    skeleton->_subBonesMap.erase(entry);
                skeleton->_subBonesDirty = true;
                skeleton->_subBonesOrderDirty = true;
            }
        }
    }
    _childBones.eraseObject(bone);
}

void BoneNode::addSkin(Node* skin, bool display) { addSkin(skin, display, false); }

// hideOthers affects the skins already present, while display alone decides about the new one.
// Adding a skin with display false and hideOthers true therefore leaves no skin visible.
void BoneNode::addSkin(Node* skin, bool display, bool hideOthers) {
    if (!skin) return;
    if (hideOthers)
        for (Node* other : _boneSkins) other->setVisible(false);
    addChild(skin);
    skin->setVisible(display);
}

// Without hideOthers the skin is shown in addition to those already visible. With it, a skin that
// is not on this bone matches nothing, so all of the bone's skins end up hidden.
void BoneNode::displaySkin(Node* skin, bool hideOthers) {
    for (Node* each : _boneSkins) {
        if (each == skin)
            each->setVisible(true);
        else if (hideOthers)
            each->setVisible(false);
    }
}

// Names need not be unique: every skin called skinName is shown.
void BoneNode::displaySkin(const std::string& skinName, bool hideOthers) {
    for (Node* each : _boneSkins) {
        if (each->getName() == skinName)
            each->setVisible(true);
        else if (hideOthers)
            each->setVisible(false);
    }
}

ember::Vector<Node*> BoneNode::getVisibleSkins() const {
    ember::Vector<Node*> visible;
    for (Node* skin : _boneSkins)
        if (skin->isVisible()) visible.pushBack(skin);
    return visible;
}

void BoneNode::setBlendFunc(const ember::BlendFunc& blendFunc) {
    // Setting the same value again does nothing, so a skin whose blend function was changed on its
    // own keeps it.
    if (blendFunc == _blendFunc) return;
    _blendFunc = blendFunc;
    for (Node* skin : _boneSkins)
        if (auto* blend = dynamic_cast<ember::BlendProtocol*>(skin)) blend->setBlendFunc(blendFunc);
}

void BoneNode::setDebugDrawLength(float length) {
    // The rack size is kept in whole units: a length of 12.9 is drawn as 12.
    _rackLength = ember::utils::truncateToward0<int>(length);
    updateVertices();
}

void BoneNode::setDebugDrawWidth(float width) {
    _rackWidth = ember::utils::truncateToward0<int>(width);
    updateVertices();
}

void BoneNode::setDebugDrawColor(const ember::Color4F& color) {
    _rackColor = color;
    updateColor();
}

// The rack begins at the anchor in points, so its corners must follow a change of the anchor, and
// likewise of the content size in the next method.
void BoneNode::setAnchorPoint(const ember::Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    updateVertices();
}

void BoneNode::setContentSize(const ember::Size& contentSize) {
    Node::setContentSize(contentSize);
    updateVertices();
}

void BoneNode::setLocalZOrder(int localZOrder) {
    Node::setLocalZOrder(localZOrder);
    // Only the order is marked, since a new z order does not change which bones belong to the
    // skeleton.
    if (_rootSkeleton) _rootSkeleton->_subBonesOrderDirty = true;
}

void BoneNode::setVisible(bool visible) {
    // Leaves early so that an unchanged value does not make the skeleton rebuild its bone lists.
    if (visible == isVisible()) return;
    Node::setVisible(visible);
    if (_rootSkeleton) {
        _rootSkeleton->_subBonesDirty = true;
        _rootSkeleton->_subBonesOrderDirty = true;
    }
}

void BoneNode::setName(const std::string& name) {
    // Copied before the base class replaces it, because the skeleton's index is still keyed by the
    // old name.
    const std::string oldName = getName();
    Node::setName(name);
    if (!_rootSkeleton) return;
    auto& index = _rootSkeleton->_subBonesMap;
    auto entry = index.find(oldName);
    // A new name that is already indexed leaves the index as it is. Setting the current name again
    // also ends here.
    if (entry == index.end() || index.find(name) != index.end()) return;
    BoneNode* bone = entry->second;
    // Erasing the entry drops the index's reference; this one keeps the bone alive until it is
    // inserted under the new name.
    bone->retain();
    index.erase(entry);
    index.insert(name, bone);
    bone->release();
}

void BoneNode::sortAllChildren() {
    // The flag is read before the base class call, so that the two typed lists are sorted for the
    // same change as _children. visitSkins relies on the order of _boneSkins.
    if (nodeState().reorderChildDirty) {
        std::sort(_childBones.begin(), _childBones.end(), byOrderKey);
        std::sort(_boneSkins.begin(), _boneSkins.end(), byOrderKey);
    }
    Node::sortAllChildren();
}

// The parent's opacity is not used. The bone's own displayed opacity goes to its skins only; child
// bones are not reached from here.
void BoneNode::updateDisplayedOpacity(uint8_t) {
    if (!_cascadeOpacityEnabled) return;
    for (Node* skin : _boneSkins) skin->updateDisplayedOpacity(_displayedOpacity);
}

void BoneNode::updateDisplayedColor(const ember::Color3B&) {
    if (!_cascadeColorEnabled) return;
    for (Node* skin : _boneSkins) skin->updateDisplayedColor(_displayedColor);
}

// Gives the skins a neutral parent value, 255 here and white for the colour below, so the bone no
// longer dims or tints them.
void BoneNode::disableCascadeOpacity() {
    for (Node* skin : _boneSkins) skin->updateDisplayedOpacity(255);
}

void BoneNode::disableCascadeColor() {
    for (Node* skin : _boneSkins) skin->updateDisplayedColor(ember::Color3B::WHITE);
}

void BoneNode::updateColor() {
    for (ember::Color4F& color : _squareColors) color = _rackColor;
    nodeState().transformUpdated = nodeState().transformDirty = nodeState().inverseDirty =
        nodeState().contentSizeDirty = true;
}

// Computes the rack as a kite that starts at the anchor. With length 50, width 20 and the anchor
// at (0, 0) the corners are (5, -10), (0, 0), (5, 10) and (50, 0). They run round the outline in
// this order because onDraw uses them as a triangle fan.
void BoneNode::updateVertices() {
    const float length = static_cast<float>(_rackLength);
    const float width = static_cast<float>(_rackWidth);
    const ember::Vec2& anchor = getAnchorPointInPoints();
    _squareVertices[0] = ember::Vec2(anchor.x + 0.1f * length, anchor.y - 0.5f * width);
    _squareVertices[1] = anchor;
    _squareVertices[2] = ember::Vec2(anchor.x + 0.1f * length, anchor.y + 0.5f * width);
    _squareVertices[3] = ember::Vec2(anchor.x + length, anchor.y);
    nodeState().transformUpdated = nodeState().transformDirty = nodeState().inverseDirty =
        nodeState().contentSizeDirty = true;
}

// Unites the boxes of the visible skins in this bone's space. Boxes (10, 10, 20, 20) and (25, 5,
// 10, 10), given as x, y, width and height, yield (10, 5, 25, 25). Without a skin that counts, the
// result is the zero rectangle.
ember::Rect BoneNode::getVisibleSkinsRect() const {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    // When both the bone and its skeleton show debug drawing, the union starts from the rack's
    // length and width instead of the first skin's box.
    if (_debugDrawEnabled && _rootSkeleton && _rootSkeleton->_debugDrawEnabled) {
        maxX = static_cast<float>(_rackLength);
        maxY = static_cast<float>(_rackWidth);
        first = false;
    }
    ember::Rect bounds(0, 0, 0, 0);
    for (Node* skin : _boneSkins) {
        if (!skin->isVisible()) continue;
        const ember::Rect box = skin->getBoundingBox();
        // An all-zero box would otherwise stretch the union to the origin.
        if (box.equals(ember::Rect::ZERO)) continue;
        if (first) {
            minX = box.getMinX(), minY = box.getMinY(), maxX = box.getMaxX(), maxY = box.getMaxY();
            first = false;
        } else {
            minX = std::min(minX, box.getMinX()), minY = std::min(minY, box.getMinY());
            maxX = std::max(maxX, box.getMaxX()), maxY = std::max(maxY, box.getMaxY());
        }
        bounds.setRect(minX, minY, maxX - minX, maxY - minY);
    }
    return bounds;
}

// Covers this bone's skins, carried into the parent's space. Child bones are not included.
ember::Rect BoneNode::getBoundingBox() const {
    return ember::rectApplyAffineTransform(getVisibleSkinsRect(), getNodeToParentAffineTransform());
}

// Collects the bones below this one, without itself. A bone comes before its descendants, and
// siblings come out last first, because they are popped from the end of the stack.
ember::Vector<BoneNode*> BoneNode::getAllSubBones() const {
    ember::Vector<BoneNode*> all;
    std::vector<BoneNode*> stack(_childBones.begin(), _childBones.end());
    while (!stack.empty()) {
        BoneNode* top = stack.back();
        stack.pop_back();
        all.pushBack(top);
        for (BoneNode* child : top->_childBones) stack.push_back(child);
    }
    return all;
}

void BoneNode::draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) {
    _customCommand.init(nodeState().globalZOrder, transform, flags);
    // The callback runs when the renderer executes the command, after this method has returned. It
    // captures this, so the bone must still exist then.
    _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
    renderer->addCommand(&_customCommand);
    // The corners are converted now, with the model-view matrix of this visit, and onDraw later
    // reads them from the member array.
    for (int i = 0; i < 4; ++i)
        _noMVPVertices[i] = toView(modelViewTransform(), _squareVertices[i], nodeState().positionZ);
}

void BoneNode::onDraw(const ember::Mat4& transform, uint32_t) {
    drawShapes(transform, _noMVPVertices, _squareColors, GL_TRIANGLE_FAN, 1);
}

// Draws shapes of four vertices each from packed arrays, with three floats per position and four
// per colour. Both arrays must hold at least shapes * 4 entries. Nothing is drawn without a
// program.
void BoneNode::drawShapes(const ember::Mat4& transform, const void* positions, const void* colours, uint32_t mode,
                          int shapes) {
    ember::GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);

    ember::glStateEnableVertexAttribs(ember::VERTEX_ATTRIB_FLAG_POSITION | ember::VERTEX_ATTRIB_FLAG_COLOR);
    const ember::ClientVertexAttribute attributes[] = {
        {ember::GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, false, 0, positions},
        {ember::GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, false, 0, colours},
    };
    ember::glStateBlendFunc(_blendFunc.src, _blendFunc.dst);
    // One call per shape, since a fan would otherwise connect neighbouring shapes. Shape 2 starts
    // at vertex 8.
    for (int shape = 0; shape < shapes; ++shape)
        ember::GeometryBuffer::drawClientArrays(mode, shape * 4, 4, attributes, 2);

    if (ember::Renderer* renderer = ember::Renderer::getCurrent()) {
        renderer->addDrawnBatches(1);
        renderer->addDrawnVertices(shapes * 4);
    }
}

// Visits children with a negative z order first, then draws the rack, then visits the rest, so the
// rack lies between the two groups. An invisible bone skips its whole subtree.
void BoneNode::visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    ember::MatrixStack* stack = ember::MatrixStack::getCurrent();
    stack->push(ember::MatrixStackType::MODELVIEW);
    stack->load(ember::MatrixStackType::MODELVIEW, modelViewTransform());

    const bool drawsRack = isVisitableByVisitingCamera() && _debugDrawEnabled && !_rootSkeleton;
    if (!_children.empty()) {
        // The first loop stops at the first child whose z order is not negative, so the children
        // must be sorted by then.
        sortAllChildren();
        // In a skeleton the skeleton visits the skins, in its bone order.
        auto visitsChild = [this](Node* child) {
            return !_rootSkeleton || dynamic_cast<BoneNode*>(child) || !_boneSkins.contains(child);
        };
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child->getLocalZOrder() >= 0) break;
            if (visitsChild(child)) child->visit(renderer, modelViewTransform(), flags);
        }
        if (drawsRack) draw(renderer, modelViewTransform(), flags);
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (visitsChild(child)) child->visit(renderer, modelViewTransform(), flags);
        }
    } else if (drawsRack) {
        draw(renderer, modelViewTransform(), flags);
    }
    stack->pop(ember::MatrixStackType::MODELVIEW);
}

// Draws the skins of the given bone, which need not be this one. It uses the model-view matrix
// stored in that bone, so the matrix must be up to date before the call.
void BoneNode::visitSkins(ember::Renderer* renderer, BoneNode* bone) const {
    if (!bone->isVisible()) return;
    ember::MatrixStack* stack = ember::MatrixStack::getCurrent();
    const ember::Mat4& modelView = bone->getModelViewTransform();
    stack->push(ember::MatrixStackType::MODELVIEW);
    stack->load(ember::MatrixStackType::MODELVIEW, modelView);
    bone->sortAllChildren();
    // The dirty flag is passed each time, so the skins do not count on an unchanged parent
    // transform.
    for (Node* skin : bone->_boneSkins) skin->visit(renderer, modelView, Node::FLAGS_TRANSFORM_DIRTY);
    stack->pop(ember::MatrixStackType::MODELVIEW);
}

// Appends one rack to the skeleton's shared arrays. _batchedVerticesCount, not the array size,
// tells how much is filled, and the colours stay in step with the vertices.
void BoneNode::batchBoneDrawToSkeleton(BoneNode* bone) const {
    if (!bone->isVisitableByVisitingCamera() || !_rootSkeleton) return;
    SkeletonNode* skeleton = _rootSkeleton;
    const int count = skeleton->_batchedVerticesCount;
    // Room is added in blocks, not for each bone: at count 96 an array of 100 is below the 104
    // asked for and grows to 196.
    if (static_cast<int>(skeleton->_batchedBoneVertices.size()) < count + 8) {
        skeleton->_batchedBoneVertices.resize(count + 100);
        skeleton->_batchedBoneColors.resize(count + 100);
    }
    for (int i = 0; i < 4; ++i) {
        // Bones in the batch have different transforms, so each corner is stored in view space
        // already.
        skeleton->_batchedBoneVertices[count + i] =
            toView(bone->getModelViewTransform(), bone->_squareVertices[i], bone->nodeState().positionZ);
        skeleton->_batchedBoneColors[count + i] = bone->_squareColors[i];
    }
    skeleton->_batchedVerticesCount = count + 4;
}

} // namespace timeline
} // namespace studio
