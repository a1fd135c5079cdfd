#pragma once

#include <string>
#include <unordered_map>

namespace ember {

class Component;
class Node;

// The components of one node, keyed by name; owned by the node, which
// creates it on its first addComponent.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* node);
    // Frees the map only: the owner has removed the components already.
    ~ComponentContainer();

    Component* get(const std::string& name) const;
    bool add(Component* component);
    bool remove(const std::string& name);
    bool remove(Component* component);
    void removeAll();
    void visit(float delta);
    void onEnter();
    void onExit();

    bool isEmpty() const { return _componentMap.empty(); }

private:
    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

    std::unordered_map<std::string, Component*> _componentMap;
    Node* _owner;
};

} // namespace ember
