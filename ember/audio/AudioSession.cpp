/*
 * Holds the state of the audio session and passes its events to observers. Host activation
 * notifications come in through a small bridge, which updates the application-active flag and
 * posts the matching event. Category and activation requests can be made to fail on demand, and a
 * failed request leaves the stored value unchanged. The observer list has its own lock, while the
 * other fields are read and written without one.
 */
#include "ember/audio/AudioSession.h"

#include "ember/platform/host/Host.h"

namespace ember {

namespace {

// Translates host notifications into session events, and ignores those other than the two
// activation changes.
class HostBridge : public host::HostAppObserver {
public:
    explicit HostBridge(AudioSession* session) : _session(session) {}
    void appNotification(host::AppNotification which) override {
        switch (which) {
            case host::AppNotification::WILL_RESIGN_ACTIVE:
                // Posted while the application is still active, as the platform does.
                _session->post(AudioSessionEvent::WILL_RESIGN_ACTIVE);
                _session->setApplicationActive(false);
                break;
            case host::AppNotification::DID_BECOME_ACTIVE:
                // The flag changes before the event goes out, so observers that ask
                // isApplicationActive already get true.
                _session->setApplicationActive(true);
                _session->post(AudioSessionEvent::DID_BECOME_ACTIVE);
                break;
            default:
                break;
        }
    }

private:
    AudioSession* _session;
};

} // namespace

AudioSession* AudioSession::getInstance() {
    static AudioSession* instance = [] {
        auto* s = new AudioSession();
        // Without a host at first use nothing is attached here, and attachToHost has to be called
        // once one exists.
        if (host::Host::get()) s->attachToHost(host::Host::get());
        return s;
    }();
    return instance;
}

void AudioSession::attachToHost(host::Host* host) {
    if (!host) return;
    if (!_hostBridge) _hostBridge = new HostBridge(this);
    host->addAppObserver(static_cast<HostBridge*>(_hostBridge));
}

bool AudioSession::setCategory(const std::string& category) {
    if (_categoryFails) return false;
    _category = category;
    return true;
}

bool AudioSession::setActive(bool active) {
    ++_activationAttempts;
    if (_activationFailures > 0) {
        // With two failures set, two calls return false and leave _active alone, and the third
        // succeeds; the attempt counter then reads 3.
        --_activationFailures;
        return false;
    }
    _active = active;
    return true;
}

void AudioSession::addObserver(const void* owner, Observer observer) {
    std::lock_guard<std::recursive_mutex> lock(_observerMutex);
    _observers.emplace_back(owner, std::move(observer));
}

void AudioSession::removeObserver(const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(_observerMutex);
    for (auto it = _observers.begin(); it != _observers.end();) {
        if (it->first == owner)
            it = _observers.erase(it);
        else
            ++it;
    }
}

void AudioSession::post(AudioSessionEvent event) {
    std::vector<std::pair<const void*, Observer>> observers;
    {
        std::lock_guard<std::recursive_mutex> lock(_observerMutex);
        // Delivery works on a copy, so observers can change the list from inside a callback. One
        // added during delivery first hears the next event.
        observers = _observers;
    }
    for (auto& o : observers) {
        // An observer removed by an earlier one in this delivery is not called.
        bool stillThere = false;
        {
            std::lock_guard<std::recursive_mutex> lock(_observerMutex);
            for (auto& current : _observers)
                if (current.first == o.first) {
                    stillThere = true;
                    break;
                }
        }
        if (stillThere) o.second(event);
    }
}

// The host bridge is kept as well, so activation events go on arriving.
void AudioSession::resetForTesting() {
    _category.clear();
    _active = false;
    _otherAudioPlaying = false;
    _route = "Speaker";
    _applicationActive = true;
    _categoryFails = false;
    _activationFailures = 0;
    _activationAttempts = 0;
}

} // namespace ember
