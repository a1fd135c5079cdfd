#pragma once

#include "ember/core/EventListener.h"

#include <functional>

namespace ember {

// Made and registered by the layers' keyboard switch; runs its callbacks for the keyboard
// events that a host with keys produces.
class EventListenerKeyboard : public EventListener {
public:
    static const std::string LISTENER_ID;

    using KeyCode = int;

    static EventListenerKeyboard* create();

    bool checkAvailable() override;
    EventListenerKeyboard* clone() override;

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

protected:
    EventListenerKeyboard() = default;
    bool init();
};

} // namespace ember
