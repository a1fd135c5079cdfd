/*
 * Declares a listener that is told apart by event name, not by a fixed id as the other kinds are.
 */
#pragma once

#include <functional>
#include <string>

#include "ember/core/EventListener.h"

namespace ember {

class EventCustom;

// Listens for the custom events of one name.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, const std::function<void(EventCustom*)>& callback);

    // Needs a callback to be set in addition to passing the base check.
    bool checkAvailable() override;
    EventListenerCustom* clone() override;

protected:
    EventListenerCustom() = default;
    bool init(const ListenerID& listenerId, const std::function<void(EventCustom*)>& callback);

    std::function<void(EventCustom*)> _onCustomEvent;
};

} // namespace ember
