/*
 * Declares a listener whose behaviour is set by assigning callbacks to the object that create
 * returns; those left unset are skipped when an event arrives.
 */
#pragma once

#include <functional>

#include "ember/core/EventListener.h"

namespace ember {

class Controller;

// Calls the game's callbacks for controller connection, keys and axes.
class EventListenerController : public EventListener {
public:
    static const std::string LISTENER_ID;

    static EventListenerController* create();

    // True even with no callback set, which is why onEvent tests each one before calling it.
    bool checkAvailable() override { return true; }
    EventListener* clone() override { return nullptr; }

    std::function<void(Controller*, Event*)> onConnected;
    std::function<void(Controller*, Event*)> onDisconnected;
    std::function<void(Controller*, int, Event*)> onKeyDown;
    std::function<void(Controller*, int, Event*)> onKeyUp;
    std::function<void(Controller*, int, Event*)> onKeyRepeat;
    std::function<void(Controller*, int, Event*)> onAxisEvent;

protected:
    EventListenerController() = default;
    bool init();
    void onEvent(Event* event);
};

} // namespace ember
