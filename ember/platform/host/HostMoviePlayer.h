#pragma once

#include <functional>
#include <string>

#include "ember/core/Geometry.h"

namespace ember {

class EMEAGLView;

namespace host {

enum class MovieSourceType { UNKNOWN = 0, FILE = 1, STREAMING = 2 };
enum class MoviePlaybackState {
    STOPPED = 0,
    PLAYING = 1,
    PAUSED = 2,
    INTERRUPTED = 3,
    SEEKING_FORWARD = 4,
    SEEKING_BACKWARD = 5
};
enum class MovieScalingMode { NONE = 0, ASPECT_FIT = 1, ASPECT_FILL = 2, FILL = 3 };
enum class MovieControlStyle { NONE = 0, EMBEDDED = 1, FULLSCREEN = 2, DEFAULT = 3 };
enum class MovieFinishReason { PLAYBACK_ENDED = 0, PLAYBACK_ERROR = 1, USER_EXITED = 2 };

// The movie's view: a rectangle over the GL view.
struct HostMovieView {
    Rect frame;
    bool hidden = false;
    bool userInteractionEnabled = false;
    bool clearBackground = false;
    bool backgroundViewClear = false;
    EMEAGLView* superview = nullptr;
};

// A movie player the way the platform offers one. This host has no video
// decoder: playing reports a finish with an error and the state stays stopped.
// A backend that decodes drives the state through the deliver entries.
class HostMoviePlayer {
public:
    using FinishObserver = std::function<void(MovieFinishReason)>;
    using StateObserver = std::function<void()>;

    HostMoviePlayer(std::string contentURL, MovieSourceType sourceType);
    ~HostMoviePlayer();
    HostMoviePlayer(const HostMoviePlayer&) = delete;
    HostMoviePlayer& operator=(const HostMoviePlayer&) = delete;

    const std::string& contentURL() const { return _contentURL; }
    MovieSourceType sourceType() const { return _sourceType; }
    HostMovieView& view() { return _view; }
    const HostMovieView& view() const { return _view; }

    bool allowsAirPlay = true;
    MovieControlStyle controlStyle = MovieControlStyle::DEFAULT;
    MovieScalingMode scalingMode = MovieScalingMode::ASPECT_FIT;

    void play();
    void pause();
    void stop();
    MoviePlaybackState playbackState() const { return _state; }
    double currentPlaybackTime() const { return _time; }
    void setCurrentPlaybackTime(double seconds) { _time = seconds < 0 ? 0 : seconds; }
    void setFullscreen(bool fullscreen, bool animated) { _fullscreen = fullscreen; }
    bool isFullscreen() const { return _fullscreen; }

    // The two notifications; one observer each, cleared with nullptr.
    void setPlaybackDidFinishObserver(FinishObserver observer) { _finishObserver = std::move(observer); }
    void setPlaybackStateDidChangeObserver(StateObserver observer) { _stateObserver = std::move(observer); }
    bool hasObservers() const { return _finishObserver || _stateObserver; }

    // Backend entries: a new playback state (notifies when it changes) and the end of playback.
    void deliverPlaybackState(MoviePlaybackState state);
    void deliverPlaybackFinished(MovieFinishReason reason);

private:
    std::string _contentURL;
    MovieSourceType _sourceType;
    HostMovieView _view;
    MoviePlaybackState _state = MoviePlaybackState::STOPPED;
    double _time = 0;
    bool _fullscreen = false;
    FinishObserver _finishObserver;
    StateObserver _stateObserver;
};

} // namespace host
} // namespace ember
