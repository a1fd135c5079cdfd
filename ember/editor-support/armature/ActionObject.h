/*
 * Declares a named animation that groups the ActionNodes of a layout and shares one unit time
 * among them. It is filled by one of the two load calls and only read afterwards.
 */
#pragma once

#include <string>

#include <rapidjson/fwd.h>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/editor-support/armature/ActionNode.h"

namespace studio {

class BinaryLayoutLoader;
class BinaryLayoutNode;

// One named legacy animation of a layout: one node per animated widget.
class ActionObject : public ember::Ref {
public:
    ActionObject() = default;
    ~ActionObject() override = default;

    void loadFromJson(const rapidjson::Value& json, ember::Ref* root);
    void loadFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, ember::Ref* root);

    const std::string& getName() const { return _name; }
    bool getLoop() const { return _loop; }
    float getUnitTime() const { return _unitTime; }
    float getTotalTime() const { return _totalTime; }
    const ember::RefVector<ActionNode*>& getActionNodeList() const { return _nodes; }

private:
    // Call it with a loaded node, after _unitTime is set; both feed the total time.
    void addNode(ActionNode* node);

    std::string _name;
    bool _loop = false;
    float _unitTime = 0.1f;
    // Seconds, the longest span among the nodes.
    float _totalTime = 0;
    ember::RefVector<ActionNode*> _nodes;
};

} // namespace studio
