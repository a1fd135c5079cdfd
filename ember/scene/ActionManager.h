#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Vector.h"

namespace ember {

class Action;
class Node;
struct ObjectArray;

// Owns the running actions of every node and steps them once per frame.
// Holds one reference to each action and to each node that has actions.
// Main thread only; every operation may be called from inside an action's step.
class ActionManager : public Ref {
public:
    // The action manager of the running engine (the director's).
    static ActionManager* getCurrent();
    static void setCurrent(ActionManager* instance);

    ActionManager();
    ~ActionManager() override;

    // Starts the action on the node at once. An existing entry keeps its paused state.
    virtual void addAction(Action* action, Node* target, bool paused);
    // The remove operations never call the actions' stop.
    virtual void removeAllActions();
    virtual void removeAllActionsFromTarget(Node* target);
    virtual void removeAction(Action* action);
    virtual void removeActionByTag(int tag, Node* target);
    virtual void removeAllActionsByTag(int tag, Node* target);
    virtual void removeActionsByFlags(unsigned int flags, Node* target);
    virtual Action* getActionByTag(int tag, const Node* target) const;
    virtual size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    virtual size_t getNumberOfRunningActions() const;
    virtual size_t getNumberOfRunningActionsInTargetByTag(const Node* target, int tag);
    virtual void pauseTarget(Node* target);
    virtual void resumeTarget(Node* target);
    // Pauses every entry that is running and answers those nodes only.
    virtual Vector<Node*> pauseAllRunningActions();
    virtual void resumeTargets(const Vector<Node*>& targetsToResume);
    virtual void update(float dt);

protected:
    // One per node that has actions.
    struct Element {
        ObjectArray* actions;
        Node* target;
        int64_t actionIndex;
        Action* currentAction;
        bool currentActionSalvaged;
        bool paused;
        Element* prev;
        Element* next;
    };

    void deleteHashElement(Element* element);
    void ensureActionCapacity(Element* element);
    void removeActionAtIndex(int64_t index, Element* element);

private:
    Element* find(const Node* target) const;
    void removeActionsMatching(Element* element, Node* target, int tag, unsigned int flags);

    // Walks over the entry list register their cursor here, so that deleting an
    // entry (which may release a node and set off further removals) never leaves
    // a walk holding a freed entry.
    struct Cursor {
        explicit Cursor(ActionManager* manager, Element* start);
        ~Cursor();
        ActionManager* manager;
        Element* next;
    };

    std::unordered_map<const Node*, Element*> _targets;
    Element* _head = nullptr;
    Element* _tail = nullptr;
    Element* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    std::vector<Cursor*> _cursors;
};

} // namespace ember
