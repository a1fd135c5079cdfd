#include "ember/core/EventListener.h"

namespace ember {

bool EventListener::init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback) {
    _onEvent = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    _paused = false;
    _isEnabled = true;
    return true;
}

bool EventListener::checkAvailable() { return static_cast<bool>(_onEvent); }

} // namespace ember
