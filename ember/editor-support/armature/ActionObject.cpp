/*
 * Reads a named animation and its nodes from JSON or from the binary layout tree. Both loaders
 * first settle the unit time, then load each node fully and only then pass it to addNode, which
 * builds the node's action and widens the total time.
 */
#include "ember/editor-support/armature/ActionObject.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>

#include "ember/core/Utils.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

namespace studio {

// The node must have its frames and target by now, because setUnitTime builds its action from
// them.
void ActionObject::addNode(ActionNode* node) {
    node->setUnitTime(_unitTime);
    _nodes.pushBack(node);
    // The total is the longest span of a single node, measured from its own first frame: frames 5
    // to 25 at 0.1 give 2 seconds.
    const float span = float(node->getLastFrameId() - node->getFirstFrameId()) * _unitTime;
    if (span > _totalTime) _totalTime = span;
}

void ActionObject::loadFromJson(const rapidjson::Value& json, ember::Ref* root) {
    if (!json.IsObject()) return;
    auto name = json.FindMember("name");
    _name = name != json.MemberEnd() && name->value.IsString() ? name->value.GetString() : "";
    auto loop = json.FindMember("loop");
    // Only a JSON boolean counts; a number such as 1 reads as false.
    _loop = loop != json.MemberEnd() && loop->value.IsBool() && loop->value.GetBool();
    auto unit = json.FindMember("unittime");
    // Without a numeric unit time all durations become 0, not the 0.1 of a new object.
    _unitTime = unit != json.MemberEnd() && unit->value.IsNumber() ? unit->value.GetFloat() : 0.f;
    _totalTime = 0;
    auto list = json.FindMember("actionnodelist");
    if (list == json.MemberEnd() || !list->value.IsArray()) return;
    for (const rapidjson::Value& element : list->value.GetArray()) {
        auto* node = new ActionNode();
        node->loadFromJson(element, root);
        addNode(node);
        // The node list keeps its own reference, so the one from new is given back here.
        node->release();
    }
}

void ActionObject::loadFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, ember::Ref* root) {
    const int count = node ? node->getChildCount(loader) : 0;
    BinaryLayoutNode* children = count ? node->getChildren(loader) : nullptr;
    // The node list is only remembered in the loop and read after it, so a "unittime" that follows
    // it in the file still applies.
    BinaryLayoutNode* list = nullptr;
    _unitTime = 0;
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = children + i;
        const char* key = child->getName(loader);
        if (std::strcmp(key, "name") == 0)
            _name = child->getValue(loader);
        else if (std::strcmp(key, "loop") == 0)
            _loop = std::atoi(child->getValue(loader)) == 1;
        else if (std::strcmp(key, "unittime") == 0)
            _unitTime = float(ember::utils::atofTruncated(child->getValue(loader)));
        else if (std::strcmp(key, "actionnodelist") == 0)
            list = child;
    }
    _totalTime = 0;
    const int nodes = list ? list->getChildCount(loader) : 0;
    BinaryLayoutNode* elements = nodes ? list->getChildren(loader) : nullptr;
    for (int i = 0; elements && i < nodes; ++i) {
        auto* actionNode = new ActionNode();
        actionNode->loadFromBinary(loader, elements + i, root);
        addNode(actionNode);
        actionNode->release();
    }
}

} // namespace studio
