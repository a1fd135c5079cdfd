/*
 * Lets a bone switch between prepared displays by index, with -1 for none. The index, the current
 * display, its node and its type describe one state and change together through showDisplay.
 * Calling setCurrentDisplay directly changes the last three but leaves the index as it was.
 */
#pragma once

#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/DecorativeDisplay.h"

namespace ember {
class Node;
}

namespace studio {

class Bone;

// The displays one bone can show, one ready-made node each, and which one is current.
class DisplayManager : public ember::Ref {
public:
    static DisplayManager* create(Bone* bone);
    ~DisplayManager() override;

    bool init(Bone* bone);
    virtual void buildDisplays(BoneData* boneData);
    void showDisplay(int index, bool force);
    virtual void setCurrentDisplay(DecorativeDisplay* display);
    virtual DecorativeDisplay* getCurrentDisplay() const { return _currentDisplay; }
    virtual DecorativeDisplay* getDisplayAt(int index) const;
    int getCurrentDisplayIndex() const { return _displayIndex; }
    ember::Node* getDisplayNode() const { return _displayNode; }
    DisplayType getDisplayNodeType() const { return DisplayType(_displayType); }
    const ember::RefVector<DecorativeDisplay*>& getDisplays() const { return _displays; }
    ember::Rect getBoundingBox() const;

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    virtual bool containsPoint(const ember::Vec2& point);
    virtual bool containsPoint(float x, float y) { return containsPoint(ember::Vec2(x, y)); }
    virtual void setDisplayLocked(bool locked) { _displayLocked = locked; }
    virtual bool isDisplayLocked() const { return _displayLocked; }

private:
    DisplayManager() = default;

    ember::RefVector<DecorativeDisplay*> _displays;
    // Holds a reference of its own from setCurrentDisplay until the next swap or the destructor;
    // null while nothing is shown.
    ember::Node* _displayNode = nullptr;
    int _displayType = int(DisplayType::None);
    // Not retained here: entries taken from _displays are kept alive by that list.
    DecorativeDisplay* _currentDisplay = nullptr;
    int _displayIndex = -1;
    // Only stored and reported by this class; showDisplay does not consult it.
    bool _displayLocked = false;
    bool _visible = true;
    Bone* _bone = nullptr;
};

} // namespace studio
