/*
 * Holds the three parts of one bone display together and shares ownership of them. DisplayBuilder
 * reads the data to make the node, then stores the node and, for textures with contours, a
 * detector.
 */
#pragma once

#include "ember/core/Ref.h"

namespace ember {
class Node;
}

namespace studio {

class ColliderDetector;
class DisplayData;

// One display a bone can show: its ready-made node, its data and its contours.
class DecorativeDisplay : public ember::Ref {
public:
    static DecorativeDisplay* create();
    ~DecorativeDisplay() override;

    virtual bool init() { return true; }
    virtual void setDisplay(ember::Node* display);
    // Null when no node was set or could be made.
    virtual ember::Node* getDisplay() const { return _display; }
    virtual void setDisplayData(DisplayData* data);
    virtual DisplayData* getDisplayData() const { return _displayData; }
    virtual void setColliderDetector(ColliderDetector* detector);
    virtual ColliderDetector* getColliderDetector() const { return _colliderDetector; }

private:
    ember::Node* _display = nullptr;
    DisplayData* _displayData = nullptr;
    ColliderDetector* _colliderDetector = nullptr;
};

} // namespace studio
