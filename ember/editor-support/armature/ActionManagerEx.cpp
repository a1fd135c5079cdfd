/*
 * Keeps the animations of layouts in a single shared object, one list of ActionObject for each
 * layout file. A load call walks the layout's animation data, builds an ActionObject for each
 * entry of "actionlist" and lets it read itself against the root widget. The finished list is
 * stored under the bare file name, which the lookups use as well.
 */
#include "ember/editor-support/armature/ActionManagerEx.h"

#include <rapidjson/document.h>

#include <cstring>
#include <new>

#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

namespace studio {

namespace {

// Cuts the directories off: "ui/menu/Main.json" and "Main.json" both give "Main.json". Layouts of
// the same name in different directories therefore share a key, and the one loaded later replaces
// the earlier.
std::string keyOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

ActionManagerEx* ActionManagerEx::s_manager = nullptr;

ActionManagerEx* ActionManagerEx::getInstance() {
    if (!s_manager) s_manager = new (std::nothrow) ActionManagerEx();
    return s_manager;
}

// Gives up the manager's own reference; the next getInstance call starts with no lists.
void ActionManagerEx::destroyInstance() {
    if (s_manager) s_manager->release();
    s_manager = nullptr;
}

void ActionManagerEx::loadActionsFromJson(const std::string& fileName, const rapidjson::Value& animation,
                                          ember::Ref* root, int editorVersion) {
    // Must be set before any action is loaded, since ActionNode::loadFromJson reads it back to
    // decide whether old positions need shifting.
    _editorVersion = editorVersion;
    ember::RefVector<ActionObject*> list;
    if (animation.IsObject()) {
        auto actions = animation.FindMember("actionlist");
        if (actions != animation.MemberEnd() && actions->value.IsArray())
            for (const rapidjson::Value& element : actions->value.GetArray()) {
                auto* action = new ActionObject();
                action->autorelease();
                list.pushBack(action);
                action->loadFromJson(element, root);
            }
    }
    // Stored even when nothing was read, so a loaded file without animations gives an empty list,
    // while a file never loaded gives null.
    _lists[keyOf(fileName)] = list;
}

void ActionManagerEx::loadActionsFromBinary(const std::string& fileName, ember::Ref* root, BinaryLayoutLoader* loader,
                                            BinaryLayoutNode* animation) {
    ember::RefVector<ActionObject*> list;
    const int count = animation ? animation->getChildCount(loader) : 0;
    // The child array is fetched only for a count above zero; the loops test the pointer too, so a
    // null array ends them at once.
    BinaryLayoutNode* children = count ? animation->getChildren(loader) : nullptr;
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = children + i;
        if (std::strcmp(child->getName(loader), "actionlist") != 0) continue;
        const int actions = child->getChildCount(loader);
        BinaryLayoutNode* elements = actions ? child->getChildren(loader) : nullptr;
        for (int a = 0; elements && a < actions; ++a) {
            auto* action = new ActionObject();
            action->autorelease();
            list.pushBack(action);
            action->loadFromBinary(loader, elements + a, root);
        }
    }
    _lists[keyOf(fileName)] = list;
}

const ember::RefVector<ActionObject*>* ActionManagerEx::getActionList(const std::string& fileName) const {
    auto it = _lists.find(keyOf(fileName));
    return it == _lists.end() ? nullptr : &it->second;
}

ActionObject* ActionManagerEx::getActionByName(const std::string& fileName, const std::string& name) const {
    const ember::RefVector<ActionObject*>* list = getActionList(fileName);
    if (!list) return nullptr;
    // With duplicate names the first action in file order is returned.
    for (ActionObject* action : *list)
        if (action->getName() == name) return action;
    return nullptr;
}

} // namespace studio
