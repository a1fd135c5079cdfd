/*
 * Makes the node for each kind of bone display and keeps the current one in step with its bone.
 * Creation picks the kind by the display data, and the update picks it by the node type that the
 * bone's DisplayManager reports. Sprites also get a skin offset, an anchor and, if their texture
 * has contours, a collider detector, which the update moves along with the node.
 */
#include "ember/editor-support/armature/DisplayBuilder.h"

#include "ember/core/AffineTransform.h"
#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/editor-support/armature/ColliderDetector.h"
#include "ember/editor-support/armature/DecorativeDisplay.h"
#include "ember/editor-support/armature/DisplayManager.h"
#include "ember/editor-support/armature/Skin.h"
#include "ember/editor-support/armature/TransformUtils.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"

namespace studio {

namespace {

// Cuts at the last dot only: "a.b.png" gives "a.b", and a name without a dot comes back whole.
std::string withoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

// The display must already have its data. A type outside the three cases leaves it without a node.
void DisplayBuilder::createDisplay(Bone* bone, DecorativeDisplay* display) {
    switch (display->getDisplayData()->displayType) {
        case int(DisplayType::Sprite):
            createSpriteDisplay(bone, display);
            break;
        case int(DisplayType::Armature):
            createArmatureDisplay(bone, display);
            break;
        case int(DisplayType::Particle):
            createParticleDisplay(bone, display);
            break;
        default:
            break;
    }
}

void DisplayBuilder::createSpriteDisplay(Bone* bone, DecorativeDisplay* display) {
    // Relies on the type number: the JSON decoder creates SpriteDisplayData for this type.
    auto* data = static_cast<SpriteDisplayData*>(display->getDisplayData());
    const std::string name = withoutExtension(data->displayName);
    // "head" and "head.png" both ask for the frame "head.png". An empty name gives a skin without
    // a frame.
    Skin* skin = name.empty() ? Skin::create() : Skin::createFromFrame(name + ".png");
    display->setDisplay(skin);
    if (!skin) return;
    skin->setBone(bone);
    setupSpriteDisplay(bone, display, data->displayName, skin);
    if (Armature* armature = bone->getArmature()) {
        ArmatureData* armatureData = armature->getArmatureData();
        // Newer data carries an offset per display; older data has the bone's own placement used
        // instead. That is also the choice when the armature has no data yet.
        if (armatureData && armatureData->dataVersion >= kVersionCombined)
            skin->setSkinData(data->skinData);
        else
            skin->setSkinData(*bone->getBoneData());
    }
}

void DisplayBuilder::setupSpriteDisplay(Bone* bone, DecorativeDisplay* display, const std::string& name, Skin* skin) {
    // Textures are looked up by name without extension. If none is registered, the skin keeps its
    // anchor and gets no detector.
    TextureData* texture = ArmatureDataManager::getInstance()->getTextureData(withoutExtension(name));
    if (!texture) return;
    skin->setAnchorPoint(ember::Vec2(texture->pivotX, texture->pivotY));
    if (!texture->contours.empty()) {
        ColliderDetector* detector = ColliderDetector::create(bone);
        detector->addContours(texture->contours);
        display->setColliderDetector(detector);
    }
}

void DisplayBuilder::createArmatureDisplay(Bone* bone, DecorativeDisplay* display) {
    display->setDisplay(Armature::create(display->getDisplayData()->displayName, bone));
}

void DisplayBuilder::createParticleDisplay(Bone* bone, DecorativeDisplay* display) {
    // A missing particle file leaves the display without a node; the bone shows nothing there.
    const std::string& file = display->getDisplayData()->displayName;
    ember::ParticleSystemQuad* system =
        ember::FileUtils::getInstance()->isFileExist(file) ? ember::ParticleSystemQuad::create(file) : nullptr;
    if (system) {
        // The system is detached first, then linked to the armature by setParent, not added as a
        // child. Its time is advanced by updateParticleDisplay.
        system->removeFromParentAndCleanup(true);
        if (Armature* armature = bone->getArmature()) system->setParent(armature);
    }
    display->setDisplay(system);
}

// Particles and nested armatures advance on every call because they run on their own time. Sprites
// and detectors depend only on the bone's pose, so they are refreshed only when dirty. Without a
// current node nothing happens.
void DisplayBuilder::updateDisplay(Bone* bone, float dt, bool dirty) {
    DisplayManager* manager = bone->getDisplayManager();
    ember::Node* node = manager->getDisplayNode();
    if (!node) return;
    switch (manager->getDisplayNodeType()) {
        case DisplayType::Particle:
            updateParticleDisplay(bone, dt);
            break;
        case DisplayType::Armature:
            updateArmatureDisplay(bone, dt);
            break;
        case DisplayType::Sprite:
            if (dirty)
                if (auto* skin = dynamic_cast<Skin*>(node)) skin->updateFromBone();
            break;
        default:
            break;
    }
    if (!dirty) return;
    DecorativeDisplay* current = manager->getCurrentDisplay();
    ColliderDetector* detector = current ? current->getColliderDetector() : nullptr;
    if (!detector) return;
    // Read after the switch, so a skin has already taken over the bone's new pose.
    ember::Mat4 t = node->getNodeToParentTransform();
    const ember::Vec2 anchor = ember::pointApplyTransform(node->getAnchorPointInPoints(), t);
    // Elements 12 and 13 hold the translation. Replacing them with the anchor's position in the
    // parent puts the contour origin at the anchor: with a plain shift of (10, 20) and an anchor
    // at (5, 5), it becomes (15, 25).
    t.m[12] = anchor.x;
    t.m[13] = anchor.y;
    detector->updateTransform(bone->getArmature()->getNodeToParentTransform() * t);
}

void DisplayBuilder::updateParticleDisplay(Bone* bone, float dt) {
    auto* system = dynamic_cast<ember::ParticleSystem*>(bone->getDisplayManager()->getDisplayNode());
    if (!system) return;
    BaseData sample;
    // Splits the bone's matrix into separate values, of which position and scale are passed to the
    // system.
    TransformUtils::matrixToSample(bone->getArmatureSpaceTransform(), sample);
    system->setPosition(ember::Vec2(sample.x, sample.y));
    system->setScaleX(sample.scaleX);
    system->setScaleY(sample.scaleY);
    system->update(dt);
}

void DisplayBuilder::updateArmatureDisplay(Bone* bone, float dt) {
    auto* armature = dynamic_cast<Armature*>(bone->getDisplayManager()->getDisplayNode());
    if (!armature) return;
    armature->sortAllChildren();
    armature->update(dt);
}

} // namespace studio
