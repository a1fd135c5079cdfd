/*
 * Holds what every listener kind shares: its type, the id it is filed under, one general callback,
 * and the state the dispatcher sets on it. A derived kind fills these in through init and usually
 * wraps its own typed callbacks in the general one.
 */
#pragma once

#include <functional>
#include <string>

#include "ember/core/Ref.h"

namespace ember {

class Event;
class Node;

// A registration record for one kind of event, filed by the dispatcher
// under its listener id.
class EventListener : public Ref {
public:
    enum class Type : int {
        UNKNOWN = 0,
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        GAME_CONTROLLER = 7,
        CUSTOM = 8,
    };
    using ListenerID = std::string;

    virtual bool checkAvailable();
    // The clones of the concrete kinds start from a new object and copy the callbacks, so
    // priority, node, paused and enabled state are not carried over.
    virtual EventListener* clone() = 0;

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }

    // Set by the dispatcher.
    void setPaused(bool paused) { _paused = paused; }
    bool isPaused() const { return _paused; }
    void setRegistered(bool registered) { _isRegistered = registered; }
    bool isRegistered() const { return _isRegistered; }
    void setFixedPriority(int priority) { _fixedPriority = priority; }
    int getFixedPriority() const { return _fixedPriority; }
    void setAssociatedNode(Node* node) { _node = node; }
    Node* getAssociatedNode() const { return _node; }
    const std::function<void(Event*)>& getCallback() const { return _onEvent; }

protected:
    EventListener() = default;
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    // Stays empty for the touch kinds, which pass nullptr to init.
    std::function<void(Event*)> _onEvent;
    Type _type = Type::UNKNOWN;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int _fixedPriority = 0;
    // Stored without a retain, so this pointer does not keep the node alive.
    Node* _node = nullptr;
    bool _paused = false;
    bool _isEnabled = true;
};

} // namespace ember
