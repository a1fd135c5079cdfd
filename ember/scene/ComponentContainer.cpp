#include "ember/scene/ComponentContainer.h"

#include <vector>

#include "ember/scene/Component.h"
#include "ember/scene/Node.h"

namespace ember {

ComponentContainer::ComponentContainer(Node* node) : _owner(node) { _componentMap.max_load_factor(1.0f); }

ComponentContainer::~ComponentContainer() = default;

Component* ComponentContainer::get(const std::string& name) const {
    auto it = _componentMap.find(name);
    return it == _componentMap.end() ? nullptr : it->second;
}

bool ComponentContainer::add(Component* component) {
    const std::string& name = component->getName();
    if (_componentMap.count(name)) return false;
    _componentMap.emplace(name, component);
    component->retain();
    component->setOwner(_owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name) {
    auto it = _componentMap.find(name);
    if (it == _componentMap.end()) return false;
    Component* component = it->second;
    _componentMap.erase(it);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

bool ComponentContainer::remove(Component* component) {
    // Copy the name: the component's own string must not be the key being erased.
    std::string name = component->getName();
    return remove(name);
}

void ComponentContainer::removeAll() {
    if (_componentMap.empty()) return;
    // Detach first so that hooks reaching back into the container see it empty.
    std::unordered_map<std::string, Component*> components;
    components.swap(_componentMap);
    for (auto& entry : components) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        entry.second->release();
    }
    _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
    if (_componentMap.empty()) return;
    _owner->retain();
    // A component may add or remove components from its update: iterate a snapshot, on the stack
    // for the few components a node has, as this runs every frame.
    constexpr size_t kOnStack = 8;
    Component* few[kOnStack];
    std::vector<Component*> many;
    Component** components = few;
    if (_componentMap.size() > kOnStack) {
        many.resize(_componentMap.size());
        components = many.data();
    }
    size_t count = 0;
    for (auto& entry : _componentMap) {
        entry.second->retain();
        components[count++] = entry.second;
    }
    for (size_t i = 0; i < count; ++i) {
        Component* component = components[i];
        // Skip one that an earlier update removed.
        if (component->getOwner() == _owner) component->update(delta);
        component->release();
    }
    _owner->release();
}

void ComponentContainer::onEnter() {
    for (auto& entry : _componentMap) entry.second->onEnter();
}

void ComponentContainer::onExit() {
    for (auto& entry : _componentMap) entry.second->onExit();
}

} // namespace ember
