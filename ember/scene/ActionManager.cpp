/*
 * Keeps one entry per node in a linked list that gives the stepping order and in a hash map for
 * lookup by node; both must hold the same entries. update walks the list, steps the actions of
 * unpaused entries and removes finished ones. Since a step can add or remove anything, an entry
 * that empties in its own turn is only flagged and is deleted after the turn, an action removed
 * during its own step is retained until the step returns, and registered cursors move on when the
 * entry they point at goes.
 */
#include "ember/scene/ActionManager.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "ember/core/EngineBootstrap.h"
#include "ember/core/ObjectArray.h"
#include "ember/scene/Action.h"
#include "ember/scene/Node.h"

namespace ember {

namespace {
ActionManager* s_currentActionManager = nullptr;
} // namespace

// Runs the engine bootstrap when no manager is set and then reads the pointer again; the result is
// still null if the bootstrap set none.
ActionManager* ActionManager::getCurrent() {
    if (!s_currentActionManager) runEngineBootstrap();
    return s_currentActionManager;
}

void ActionManager::setCurrent(ActionManager* instance) { s_currentActionManager = instance; }

namespace {
Action* actionAt(const ObjectArray* actions, int64_t index) { return static_cast<Action*>(actions->items[index]); }
} // namespace

ActionManager::Cursor::Cursor(ActionManager* owner, Element* start) : manager(owner), next(start) {
    manager->_cursors.push_back(this);
}

ActionManager::Cursor::~Cursor() {
    auto& cursors = manager->_cursors;
    cursors.erase(std::find(cursors.begin(), cursors.end(), this));
}

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    Cursor walk(this, _head);
    while (Element* element = walk.next) {
        // The next entry is stored in the cursor before the removal, because removing the current
        // one frees it; if the removal also takes that next entry, deleteHashElement moves the
        // cursor on.
        walk.next = element->next;
        removeAllActionsFromTarget(element->target);
    }
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _targets.find(target);
    return it == _targets.end() ? nullptr : it->second;
}

void ActionManager::deleteHashElement(Element* element) {
    // With entries A, B, C and a walk about to visit B, deleting B points the walk at C.
    for (Cursor* cursor : _cursors)
        if (cursor->next == element) cursor->next = element->next;

    // Unlinked before anything is released: a dying action or node may call
    // back into the manager and must not find this entry half torn down.
    if (element->prev)
        element->prev->next = element->next;
    else
        _head = element->next;
    if (element->next)
        element->next->prev = element->prev;
    else
        _tail = element->prev;
    _targets.erase(element->target);
    Node* target = element->target;
    objectArrayFree(&element->actions);
    delete element;
    target->release();
}

void ActionManager::ensureActionCapacity(Element* element) {
    // Must run before each append: room starts at 4 and doubles when full, so to 8 and then 16.
    if (!element->actions)
        element->actions = objectArrayNew(4);
    else if (element->actions->count == element->actions->capacity)
        objectArrayDoubleCapacity(element->actions);
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;

    Element* element = find(target);
    if (!element) {
        element = new (std::nothrow) Element{};
        if (!element) std::exit(-1);
        try {
            _targets.emplace(target, element);
        } catch (const std::bad_alloc&) {
            std::exit(-1);
        }
        element->paused = paused;
        element->target = target;
        // Balanced by the release in deleteHashElement; keeps the node alive while it has an
        // entry.
        target->retain();
        // New entries join at the tail, so one added by a running step still gets its turn in the
        // same update.
        element->prev = _tail;
        if (_tail)
            _tail->next = element;
        else
            _head = element;
        _tail = element;
    }

    ensureActionCapacity(element);
    objectArrayAppendObject(element->actions, action);
    action->startWithTarget(target);
}

// Steps the walk index back when a removal shifts later actions down. With A, B, C and B (index 1)
// running, removing A puts B at 0 and C at 1; the index drops to 0, and the loop's increment lands
// on C.
void ActionManager::removeActionAtIndex(int64_t index, Element* element) {
    Action* action = actionAt(element->actions, index);
    if (action == element->currentAction && !element->currentActionSalvaged) {
        // The walk is still inside this action's step: keep it alive until it returns.
        action->retain();
        element->currentActionSalvaged = true;
    }

    // Our reference goes only once the entry is consistent again: the action's
    // destructor may call back into the manager.
    action->retain();
    objectArrayRemoveObjectAtIndex(element->actions, index, true);

    // The walk must not skip the action that moved into the freed place.
    if (element->actionIndex >= index) --element->actionIndex;

    // The entry whose turn it is must survive until update is finished with it, so it is flagged
    // instead of deleted.
    if (element->actions->count == 0) {
        if (_currentTarget == element)
            _currentTargetSalvaged = true;
        else
            deleteHashElement(element);
    }
    action->release();
}

void ActionManager::removeAllActions() {
    Cursor walk(this, _head);
    while (Element* element = walk.next) {
        walk.next = element->next;
        removeAllActionsFromTarget(element->target);
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (!target) return;
    Element* element = find(target);
    if (!element) return;

    if (element->actions) {
        if (element->currentAction && !element->currentActionSalvaged &&
            objectArrayContainsObject(element->actions, element->currentAction)) {
            // update still uses this action after its step returns, and the array is about to drop
            // its reference; update releases this extra one.
            element->currentAction->retain();
            element->currentActionSalvaged = true;
        }
        objectArrayRemoveAllObjects(element->actions);
        // A released action may have emptied this node's entry already.
        if (find(target) != element) return;
    }

    if (_currentTarget == element)
        _currentTargetSalvaged = true;
    else
        deleteHashElement(element);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    // Lookup goes by the original target, so an action's stop must leave that in place for update
    // to remove it once finished.
    Element* element = find(action->getOriginalTarget());
    if (!element || !element->actions) return;
    const int64_t index = objectArrayGetIndexOfObject(element->actions, action);
    if (index != -1) removeActionAtIndex(index, element);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (!target) return;
    Element* element = find(target);
    if (!element || !element->actions) return;

    for (int64_t i = 0; i < element->actions->count; ++i) {
        Action* action = actionAt(element->actions, i);
        if (action->getTag() == tag && action->getOriginalTarget() == target) {
            removeActionAtIndex(i, element);
            // Takes the first match only and leaves at once, since the entry may have been deleted
            // by the removal.
            return;
        }
    }
}

// A non-zero flags selects by flags, otherwise by tag.
void ActionManager::removeActionsMatching(Element* element, Node* target, int tag, unsigned int flags) {
    // limit covers the actions present at the start and shrinks with each removal, while i stays
    // put because the next action moves into its place. Tags 7, 7, 5 with tag 7 removed: limit
    // goes 3, 2, 1, then 5 is passed over and the loop ends.
    int64_t limit = element->actions->count;
    for (int64_t i = 0; i < limit;) {
        Action* action = actionAt(element->actions, i);
        // One shared bit is enough: flags 6 match an action with flags 2.
        const bool match = action->getOriginalTarget() == target &&
                           (flags ? (action->getFlags() & flags) != 0 : action->getTag() == tag);
        if (!match) {
            ++i;
            continue;
        }
        // Removing the last action of an entry outside its turn deletes the entry.
        const bool entryGoes = element->actions->count == 1 && element != _currentTarget;
        removeActionAtIndex(i, element);
        if (entryGoes) return;
        --limit;
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    if (!target) return;
    Element* element = find(target);
    if (!element || !element->actions) return;
    removeActionsMatching(element, target, tag, 0);
}

void ActionManager::removeActionsByFlags(unsigned int flags, Node* target) {
    // Zero must be turned away here, as removeActionsMatching would read it as a request to match
    // tag 0.
    if (flags == 0 || !target) return;
    Element* element = find(target);
    if (!element || !element->actions) return;
    removeActionsMatching(element, target, 0, flags);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* element = find(target);
    if (!element || !element->actions) return nullptr;
    for (int64_t i = 0; i < element->actions->count; ++i) {
        Action* action = actionAt(element->actions, i);
        if (action->getTag() == tag) return action;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = find(target);
    return element && element->actions ? static_cast<size_t>(element->actions->count) : 0;
}

size_t ActionManager::getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) {
    Element* element = find(target);
    if (!element || !element->actions) return 0;
    size_t count = 0;
    for (int64_t i = 0; i < element->actions->count; ++i)
        if (actionAt(element->actions, i)->getTag() == tag) ++count;
    return count;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t count = 0;
    for (Element* element = _head; element; element = element->next)
        if (element->actions) count += static_cast<size_t>(element->actions->count);
    return count;
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* element = find(target)) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* element = find(target)) element->paused = false;
}

Vector<Node*> ActionManager::pauseAllRunningActions() {
    Vector<Node*> paused;
    for (Element* element = _head; element; element = element->next) {
        if (!element->paused) {
            element->paused = true;
            paused.pushBack(element->target);
        }
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targetsToResume) {
    for (Node* node : targetsToResume) resumeTarget(node);
}

void ActionManager::update(float dt) {
    // No next entry is noted during a turn; the current entry cannot be deleted then, so its next
    // pointer stays up to date.
    Cursor walk(this, nullptr);
    for (Element* element = _head; element;) {
        _currentTarget = element;
        _currentTargetSalvaged = false;

        // The pause flag is read once per turn: a step that pauses its own node does not hold back
        // the node's later actions in this frame.
        if (!element->paused && element->actions) {
            // The count is read again after every step: steps may add and remove actions.
            for (element->actionIndex = 0; element->actionIndex < element->actions->count; ++element->actionIndex) {
                element->currentAction = actionAt(element->actions, element->actionIndex);
                if (!element->currentAction) continue;

                element->currentActionSalvaged = false;
                element->currentAction->step(dt);

                if (element->currentActionSalvaged) {
                    // Removed during its own step: drop the reference taken then.
                    element->currentAction->release();
                } else if (element->currentAction->isDone()) {
                    Action* action = element->currentAction;
                    action->stop();
                    // Cleared before removeAction, which would otherwise take the action for one
                    // in mid-step and add a reference that nobody drops.
                    element->currentAction = nullptr;
                    if (element->currentActionSalvaged)
                        action->release(); // its stop already removed it
                    else
                        removeAction(action);
                }
                element->currentAction = nullptr;
            }
        }

        // Read only now, so that entries added during this turn are visited in this pass.
        walk.next = element->next;
        _currentTarget = nullptr;
        const bool empty = !element->actions || element->actions->count == 0;
        // Being flagged is not enough, because a later step may have added an action to the
        // emptied entry.
        if (_currentTargetSalvaged && empty)
            deleteHashElement(element);
        else if (element->target->getReferenceCount() == 1)
            deleteHashElement(element); // nothing but this manager holds the node
        element = walk.next;
    }
    _currentTarget = nullptr;
}

} // namespace ember
