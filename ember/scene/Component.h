#pragma once

#include <string>

#include "ember/core/Ref.h"

namespace ember {

class Node;

// A named piece of behaviour attached to a node: it receives the node's
// per-frame update and its enter and exit without being a node itself.
class Component : public Ref {
public:
    static Component* create();

    Component();
    ~Component() override;

    virtual bool init();
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    virtual void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    virtual void setOwner(Node* owner) { _owner = owner; }
    Node* getOwner() const { return _owner; }

    virtual void update(float delta) {}
    virtual bool serialize(void* data) { return true; }
    virtual void onEnter() {}
    virtual void onExit() {}
    virtual void onAdd() {}
    virtual void onRemove() {}

protected:
    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int _scriptType = 0;
};

} // namespace ember
