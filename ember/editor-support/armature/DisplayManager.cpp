/*
 * Builds one display for each entry of a bone's data and swaps which of them is on show. create
 * and init fill the list through buildDisplays; showDisplay then turns an index into a list entry
 * and hands it to setCurrentDisplay, which exchanges the collider, the node and the bone's nested
 * armature together. The box and the point test look at the node that is current at that moment,
 * so they report nothing until a display has been shown.
 */
#include "ember/editor-support/armature/DisplayManager.h"

#include <new>

#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/Bone.h"
#include "ember/editor-support/armature/ColliderDetector.h"
#include "ember/editor-support/armature/DisplayBuilder.h"
#include "ember/editor-support/armature/Skin.h"
#include "ember/editor-support/armature/TransformUtils.h"
#include "ember/text-tilemap-particles/ParticleSystem.h"

namespace studio {

DisplayManager* DisplayManager::create(Bone* bone) {
    auto* manager = new (std::nothrow) DisplayManager();
    if (manager && manager->init(bone)) {
        manager->autorelease();
        return manager;
    }
    delete manager;
    return nullptr;
}

DisplayManager::~DisplayManager() {
    _displays.clear();
    // Gives back the reference taken by retain in setCurrentDisplay. The node is detached as well,
    // since a parent may still hold it.
    if (_displayNode) {
        _displayNode->removeFromParentAndCleanup(true);
        ember::safeRelease(_displayNode);
    }
}

bool DisplayManager::init(Bone* bone) {
    _bone = bone;
    buildDisplays(bone->getBoneData());
    return true;
}

void DisplayManager::buildDisplays(BoneData* boneData) {
    _displays.clear();
    // A bone without data ends with an empty list, as the old entries are cleared first.
    if (!boneData) return;
    for (DisplayData* data : boneData->displays) {
        DecorativeDisplay* display = DecorativeDisplay::create();
        display->setDisplayData(data);
        DisplayBuilder::createDisplay(_bone, display);
        _displays.pushBack(display);
    }
}

DecorativeDisplay* DisplayManager::getDisplayAt(int index) const {
    return index >= 0 && size_t(index) < _displays.size() ? _displays.at(size_t(index)) : nullptr;
}

void DisplayManager::showDisplay(int index, bool force) {
    // Stored before the early return, so asking for the index already on show still changes the
    // lock.
    _displayLocked = force;
    if (index == _displayIndex) return;
    // An index past the list (a damaged file) hides the bone like -1.
    if (index >= int(_displays.size())) index = -1;
    _displayIndex = index;
    if (index < 0) {
        if (_displayNode) {
            _displayNode->removeFromParentAndCleanup(true);
            setCurrentDisplay(nullptr);
        }
        return;
    }
    // The index is now inside the list: with three displays, 2 gets here while 5 was turned into
    // -1 above.
    setCurrentDisplay(_displays.at(size_t(index)));
}

void DisplayManager::setCurrentDisplay(DecorativeDisplay* display) {
    // The old collider has to be switched off before _currentDisplay changes, because the pointer
    // to it is lost afterwards.
    if (_currentDisplay && _currentDisplay->getColliderDetector())
        _currentDisplay->getColliderDetector()->setActive(false);
    _currentDisplay = display;
    if (_currentDisplay && _currentDisplay->getColliderDetector())
        _currentDisplay->getColliderDetector()->setActive(true);

    ember::Node* node = display ? display->getDisplay() : nullptr;
    if (_displayNode) {
        // The bone is told to forget the nested armature before that armature's node is released.
        if (dynamic_cast<Armature*>(_displayNode)) _bone->setNestedArmature(nullptr);
        _displayNode->removeFromParentAndCleanup(true);
        ember::safeRelease(_displayNode);
    }
    _displayNode = node;
    if (!_displayNode) {
        _displayType = int(DisplayType::None);
        return;
    }
    if (auto* armature = dynamic_cast<Armature*>(_displayNode)) {
        _bone->setNestedArmature(armature);
        armature->setParentBone(_bone);
    } else if (auto* particles = dynamic_cast<ember::ParticleSystem*>(_displayNode)) {
        // A particle display restarts whenever it becomes current.
        particles->resetSystem();
    }
    // The incoming node takes over the bone's present colour and opacity and, below, the manager's
    // visibility, so a swap made while hidden stays hidden.
    _displayNode->setColor(_bone->getDisplayedColor());
    _displayNode->setOpacity(_bone->getDisplayedOpacity());
    _displayNode->retain();
    _displayNode->setVisible(_visible);
    _displayType = display->getDisplayData()->displayType;
}

ember::Rect DisplayManager::getBoundingBox() const {
    return _displayNode ? _displayNode->getBoundingBox() : ember::Rect(0, 0, 0, 0);
}

void DisplayManager::setVisible(bool visible) {
    if (!_displayNode) return;
    _visible = visible;
    _displayNode->setVisible(visible);
}

bool DisplayManager::containsPoint(const ember::Vec2& point) {
    // Only sprite displays can be hit; armatures and particles answer false.
    if (!_visible || _displayIndex < 0 || _displayType != int(DisplayType::Sprite) || !_displayNode) return false;
    // A child tagged 0 stands in for the node when there is one, so its content size decides the
    // hit.
    ember::Node* tested = _displayNode->getChildByTag(0);
    return spriteContainsPoint(tested ? tested : _displayNode, point);
}

} // namespace studio
