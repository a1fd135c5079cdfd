/*
 * Builds a skeleton of bones from shared armature data, moves it and draws it. init fetches the
 * data by name, creates the bones with their parents first, poses them on the first movement and
 * fits the content size to them. Each update advances the animation and then the top bones. Every
 * bone, nested or not, is also a direct child of the armature node, so draw walks one flat list in
 * child order while the parent links serve the movement.
 */
#include "ember/editor-support/armature/Armature.h"

#include <cmath>
#include <new>
#include <vector>

#include "ember/core/AffineTransform.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/ColliderDetector.h"
#include "ember/editor-support/armature/DisplayManager.h"
#include "ember/editor-support/armature/Skin.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/MatrixStack.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/DrawPrimitives.h"

namespace studio {

namespace {

const char* const kNewArmature = "new_armature";

// All four numbers must be close to zero: an empty box at (5, 5) does not pass, and getBoundingBox
// counts it.
bool nearlyZero(const ember::Rect& r) {
    const float e = 1.192092896e-07f;
    return std::fabs(r.origin.x) < e && std::fabs(r.origin.y) < e && std::fabs(r.size.width) < e &&
           std::fabs(r.size.height) < e;
}

} // namespace

Armature* Armature::create() { return create(""); }

Armature* Armature::create(const std::string& name) {
    auto* armature = new (std::nothrow) Armature();
    if (armature && armature->init(name)) {
        armature->autorelease();
        return armature;
    }
    delete armature;
    return nullptr;
}

Armature* Armature::create(const std::string& name, Bone* parentBone) {
    auto* armature = new (std::nothrow) Armature();
    if (armature && armature->init(name, parentBone)) {
        armature->autorelease();
        return armature;
    }
    delete armature;
    return nullptr;
}

Armature::~Armature() {
    _boneDic.clear();
    _topBoneList.clear();
    ember::safeRelease(_animation);
    ember::safeRelease(_armatureData);
}

bool Armature::init() { return init(""); }

bool Armature::init(const std::string& name, Bone* parentBone) {
    // Stored before the bones are built, so the parent bone is already in place when addBone calls
    // setArmature on each of them.
    _parentBone = parentBone;
    return init(name);
}

// Can run again on a live object: children, animation and both bone collections are emptied before
// anything is built.
bool Armature::init(const std::string& name) {
    if (!Node::init()) return false;
    removeAllChildren();
    ember::safeRelease(_animation);
    _animation = ArmatureAnimation::create(this);
    _animation->retain();
    _boneDic.clear();
    _topBoneList.clear();
    _blendFunc = ember::BlendFunc::ALPHA_PREMULTIPLIED;
    setName(name);

    auto* manager = ArmatureDataManager::getInstance();
    if (!name.empty()) {
        AnimationData* animationData = manager->getAnimationData(name);
        _animation->setAnimationData(animationData);
        setArmatureData(manager->getArmatureData(name));
        // If the manager gives no armature data, the node stays without bones and init still
        // returns true.
        if (_armatureData) {
            // Bones are built from a copy of the names: building may run callbacks.
            const std::vector<std::string> names = _armatureData->bones.keys();
            // The first movement in the list supplies the starting pose; without one the bones
            // keep the hidden display set by createBone.
            MovementData* first = nullptr;
            if (animationData && !animationData->movementNames.empty())
                first = animationData->getMovement(animationData->movementNames.front());
            for (const std::string& boneName : names) {
                // May return a bone made earlier in this loop as the parent of another one.
                Bone* bone = createBone(boneName);
                if (!bone || !first) continue;
                MovementBoneData* track = first->getMovementBoneData(boneName);
                if (!track || track->frames.empty()) continue;
                FrameData* frame = track->getFrameData(0);
                bone->getAnimatedValues()->copy(frame);
                bone->showDisplay(frame->displayIndex, false);
            }
        }
        // Brings the bones into the starting pose; fitContentToBones measures them, so it has to
        // come after.
        update(0);
        fitContentToBones();
    } else {
        // An armature without a name gets empty data of its own, registered under one fixed name
        // that all such armatures share.
        setName(kNewArmature);
        ArmatureData* armatureData = ArmatureData::create();
        armatureData->name = kNewArmature;
        AnimationData* animationData = AnimationData::create();
        animationData->name = kNewArmature;
        manager->addArmatureData(kNewArmature, armatureData);
        manager->addAnimationData(kNewArmature, animationData);
        setArmatureData(armatureData);
        _animation->setAnimationData(animationData);
    }

    setGLProgramState(ember::GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor"));
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    return true;
}

void Armature::setArmatureData(ArmatureData* data) { ember::assignRetained(_armatureData, data); }

// Returns the existing bone if the name is already built, and null if the armature data does not
// know it.
Bone* Armature::createBone(const std::string& boneName) {
    if (Bone* existing = _boneDic.at(boneName)) return existing;
    BoneData* boneData = _armatureData ? _armatureData->getBoneData(boneName) : nullptr;
    if (!boneData) return nullptr;

    // A parent chain that loops back (a damaged file) ends at the bone that closes it.
    std::string parentName = boneData->parentName;
    for (std::string ancestor = parentName; !ancestor.empty() && !_boneDic.at(ancestor);) {
        if (ancestor == boneName) {
            parentName.clear();
            break;
        }
        BoneData* up = _armatureData->getBoneData(ancestor);
        ancestor = up ? up->parentName : std::string();
    }
    // The parent is built first, recursively, because addBone looks it up by name. If it cannot be
    // built, the bone becomes a top bone.
    if (!parentName.empty() && !createBone(parentName)) parentName.clear();

    Bone* bone = Bone::create(boneName);
    addBone(bone, parentName);
    bone->setBoneData(boneData);
    // No display is chosen yet; init picks one for bones that have a track in the first movement.
    bone->showDisplay(-1, false);
    return bone;
}

// Files a bone in three places: under its parent or, failing that, in the top list; in the name
// dictionary; and among the node's children. A parent name that is not found is treated like an
// empty one.
void Armature::addBone(Bone* bone, const std::string& parentName) {
    if (!bone) return;
    Bone* parent = parentName.empty() ? nullptr : _boneDic.at(parentName);
    if (parent)
        parent->addChildBone(bone);
    else
        _topBoneList.pushBack(bone);
    bone->setArmature(this);
    _boneDic.insert(bone->getName(), bone);
    addChild(bone);
}

Bone* Armature::getBone(const std::string& name) const { return _boneDic.at(name); }

void Armature::setBoneParent(Bone* bone, const std::string& parentName) {
    if (Bone* old = bone->getParentBone()) {
        // Detaching may drop the last reference, so the bone is held during the move; the
        // autorelease below balances this.
        bone->retain();
        old->removeChildBone(bone, false);
        bone->setParentBone(nullptr);
        bone->autorelease();
    }
    if (parentName.empty()) return;
    if (Bone* parent = _boneDic.at(parentName)) {
        parent->addChildBone(bone);
        // A bone with a parent must not stay in the top list, or update would also run it as a top
        // bone. The new parent takes it before the list lets go.
        _topBoneList.eraseObject(bone);
    } else {
        _topBoneList.pushBack(bone);
    }
}

void Armature::removeBone(Bone* bone, bool recursive) {
    if (!bone) return;
    // Keeps the bone alive through the removals below, since its name is still needed for the
    // dictionary and each step may drop a reference.
    bone->retain();
    bone->setArmature(nullptr);
    bone->detachFromParentBone(recursive);
    _topBoneList.eraseObject(bone);
    _boneDic.erase(bone->getName());
    removeChild(bone, true);
    bone->release();
}

void Armature::setParentBone(Bone* parentBone) {
    _parentBone = parentBone;
    // Bones were given the armature while the old parent bone was set, so setArmature runs again
    // on each of them.
    for (const auto& entry : _boneDic) entry.second->setArmature(this);
}

void Armature::setAnimation(ArmatureAnimation* animation) { ember::assignRetained(_animation, animation); }

void Armature::onEnter() {
    Node::onEnter();
    // Updates run only while the node is on stage; onExit stops them.
    scheduleUpdate();
}

void Armature::onExit() {
    Node::onExit();
    unscheduleUpdate();
}

// The animation goes first, so that the bones are updated after this step's animation values are
// set.
void Armature::update(float dt) {
    _animation->update(dt);
    // Works on a copy, so bones may be added to or taken from the top list during the updates
    // without upsetting the loop.
    const ember::RefVector<Bone*> topBones = _topBoneList;
    for (Bone* bone : topBones) bone->update(dt);
    // Cleared last, so the flag stays up while the bones update.
    _armatureTransformDirty = false;
}

const ember::Mat4& Armature::getNodeToParentTransform() const {
    // Noted before the base call, which may rebuild the matrix and clear the node's own dirty
    // flag; the armature's flag then lasts until the next update.
    if (nodeState().transformDirty) _armatureTransformDirty = true;
    return Node::getNodeToParentTransform();
}

// Takes the place of the usual walk over the children: they are sorted here and then handled in
// draw. The matrix push and pop must stay paired, so the early returns all come before the push.
void Armature::visit(ember::Renderer* renderer, const ember::Mat4& parentTransform, uint32_t parentFlags) {
    if (!nodeState().visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisitableByVisitingCamera()) return;
    ember::MatrixStack* stack = ember::MatrixStack::getCurrent();
    stack->push(ember::MatrixStackType::MODELVIEW);
    stack->load(ember::MatrixStackType::MODELVIEW, modelViewTransform());
    sortAllChildren();
    draw(renderer, modelViewTransform(), flags);
    stack->pop(ember::MatrixStackType::MODELVIEW);
}

void Armature::draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t flags) {
    for (ember::Node* child : _children) {
        auto* bone = dynamic_cast<Bone*>(child);
        if (!bone) {
            // Children that are not bones are drawn as ordinary nodes.
            child->visit(renderer, transform, flags);
            continue;
        }
        ember::Node* node = bone->getDisplayNode();
        if (!node) continue;
        switch (bone->getDisplayNodeType()) {
            case DisplayType::Sprite: {
                auto* skin = dynamic_cast<Skin*>(node);
                if (!skin) break;
                skin->updateTransform();
                const ember::BlendFunc boneBlend = bone->getBlendFunc();
                // A bone left at the premultiplied default counts as having no blend of its own
                // and takes the armature's. If that is the default too and the texture's alpha is
                // not premultiplied, the non-premultiplied blend is used, since the default would
                // give wrong edges.
                if (boneBlend != ember::BlendFunc::ALPHA_PREMULTIPLIED)
                    skin->setBlendFunc(boneBlend);
                else if (_blendFunc == ember::BlendFunc::ALPHA_PREMULTIPLIED && skin->getTexture() &&
                         !skin->getTexture()->hasPremultipliedAlpha())
                    skin->setBlendFunc(ember::BlendFunc::ALPHA_NON_PREMULTIPLIED);
                else
                    skin->setBlendFunc(_blendFunc);
                skin->draw(renderer, transform, flags);
                break;
            }
            case DisplayType::Armature:
                // Calls draw and not visit, so the nested armature gets this transform as it
                // stands and visit's visibility and camera tests do not run.
                static_cast<Armature*>(node)->draw(renderer, transform, flags);
                break;
            default:
                node->visit(renderer, transform, flags);
                break;
        }
    }
}

// Joins the boxes of all bones and converts the result to the parent's space. Children that are
// not bones are left out, and without a usable bone box an empty rectangle is converted.
ember::Rect Armature::getBoundingBox() const {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    ember::Rect box;
    for (ember::Node* child : _children) {
        auto* bone = dynamic_cast<Bone*>(child);
        if (!bone) continue;
        const ember::Rect r = bone->getDisplayManager()->getBoundingBox();
        if (nearlyZero(r)) continue;
        // The first box sets the limits outright, so that the point (0, 0) is not drawn into the
        // result: spans 10 to 20 and 15 to 40 give x 10 and width 30.
        if (first) {
            minX = r.getMinX();
            minY = r.getMinY();
            maxX = r.getMaxX();
            maxY = r.getMaxY();
            first = false;
        } else {
            minX = std::min(minX, r.getMinX());
            minY = std::min(minY, r.getMinY());
            maxX = std::max(maxX, r.getMaxX());
            maxY = std::max(maxY, r.getMaxY());
        }
        box = ember::Rect(minX, minY, maxX - minX, maxY - minY);
    }
    return ember::rectApplyTransform(box, getNodeToParentTransform());
}

// Sets size and offset before the anchor, because setAnchorPoint uses both. A box at (-20, 0) of
// size 100 by 50 gives the offset (20, 0) and the anchor (0.2, 0). An empty side skips the anchor
// to avoid a division by zero.
void Armature::fitContentToBones() {
    const ember::Rect r = getBoundingBox();
    setContentSize(r.size);
    _offsetPoint = ember::Vec2(-r.origin.x, -r.origin.y);
    if (r.size.width != 0 && r.size.height != 0)
        setAnchorPoint(ember::Vec2(_offsetPoint.x / r.size.width, _offsetPoint.y / r.size.height));
}

void Armature::setAnchorPoint(const ember::Vec2& point) {
    if (point.equals(nodeState().anchorPoint)) return;
    nodeState().anchorPoint = point;
    // The offset is taken off so that the anchor is measured from the bones' origin, not from the
    // corner of the box. With width 100 and offset 20, an anchor of 0.2 gives 0 and one of 0.5
    // gives 30; the real anchor below keeps the full 20 and 50.
    nodeState().anchorPointInPoints = ember::Vec2(nodeState().contentSize.width * point.x - _offsetPoint.x,
                                                  nodeState().contentSize.height * point.y - _offsetPoint.y);
    _realAnchorPointInPoints =
        ember::Vec2(nodeState().contentSize.width * point.x, nodeState().contentSize.height * point.y);
    // The anchor is part of the node's matrix, so both the matrix and its inverse have to be
    // rebuilt.
    nodeState().transformDirty = nodeState().inverseDirty = true;
}

// Draws each collider body as a closed polygon from its world vertices; bones without a detector
// and bodies without vertices are passed over.
void Armature::drawContours() {
    for (const auto& entry : _boneDic) {
        ColliderDetector* detector = entry.second->getColliderDetector();
        if (!detector) continue;
        for (ColliderBody* body : detector->getBodies()) {
            const std::vector<ember::Vec2>& vertices = body->getWorldVertices();
            if (!vertices.empty()) ember::drawPoly(vertices.data(), unsigned(vertices.size()), true);
        }
    }
}

} // namespace studio
