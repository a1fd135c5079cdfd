#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ember {

namespace host {
class Host;
}

// Events of the application's audio session and activation, as both audio
// roads follow them.
enum class AudioSessionEvent {
    INTERRUPTION_BEGAN,
    INTERRUPTION_ENDED,
    INTERRUPTION_OTHER, // an interruption notification of another type
    WILL_RESIGN_ACTIVE,
    DID_BECOME_ACTIVE,
    WILL_TERMINATE,
};

// The stand-in for the platform's shared audio session and application state:
// a category, activation, the other-audio and route queries, and the event
// feed. The host layer feeds the activation events; tests feed the rest.
class AudioSession {
public:
    static constexpr const char* CategoryAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* CategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
    static constexpr const char* CategoryPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* CategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

    using Observer = std::function<void(AudioSessionEvent)>;

    static AudioSession* getInstance();

    bool setCategory(const std::string& category);
    const std::string& getCategory() const { return _category; }
    bool setActive(bool active);
    bool isActive() const { return _active; }
    bool isOtherAudioPlaying() const { return _otherAudioPlaying; }
    std::string getCurrentRoute() const { return _route; }
    bool isApplicationActive() const { return _applicationActive; }

    void addObserver(const void* owner, Observer observer);
    void removeObserver(const void* owner);
    // Delivers to every observer on the calling thread, in registration order.
    void post(AudioSessionEvent event);

    // Follows the host's activation notifications from now on.
    void attachToHost(host::Host* host);

    // What the platform would report; set by tests and by the host bridge.
    void setOtherAudioPlaying(bool playing) { _otherAudioPlaying = playing; }
    void setCurrentRoute(const std::string& route) { _route = route; }
    void setApplicationActive(bool active) { _applicationActive = active; }
    void setCategoryFails(bool fails) { _categoryFails = fails; }
    // The next `count` activation requests fail.
    void setActivationFailures(int count) { _activationFailures = count; }
    int getActivationAttempts() const { return _activationAttempts; }
    // Back to a fresh session; observers stay.
    void resetForTesting();

private:
    AudioSession() = default;

    std::string _category;
    bool _active = false;
    bool _otherAudioPlaying = false;
    std::string _route = "Speaker";
    bool _applicationActive = true;
    bool _categoryFails = false;
    int _activationFailures = 0;
    int _activationAttempts = 0;
    std::recursive_mutex _observerMutex;
    std::vector<std::pair<const void*, Observer>> _observers;
    void* _hostBridge = nullptr;
};

} // namespace ember
