/*
 * Answers playback requests on a host without a decoder: a play request logs, settles the state at
 * stopped and reports an error finish. State changes and finishes go through two deliver methods,
 * which call the observers synchronously on the caller's stack.
 */
#include "ember/platform/host/HostMoviePlayer.h"

#include "ember/core/Log.h"

namespace ember {
namespace host {

HostMoviePlayer::HostMoviePlayer(std::string contentURL, MovieSourceType sourceType)
    : _contentURL(std::move(contentURL)), _sourceType(sourceType) {}

HostMoviePlayer::~HostMoviePlayer() = default;

void HostMoviePlayer::play() {
    if (_state == MoviePlaybackState::PLAYING) return;
    // Nothing here decodes video: say so rather than pretend to play.
    log("HostMoviePlayer: cannot play \"%s\": no video decoder on this host", _contentURL.c_str());
    // From PAUSED this notifies the state observer before the finish observer; from STOPPED
    // nothing changes, so the finish is the sole notification.
    deliverPlaybackState(MoviePlaybackState::STOPPED);
    deliverPlaybackFinished(MovieFinishReason::PLAYBACK_ERROR);
}

void HostMoviePlayer::pause() {
    if (_state == MoviePlaybackState::PLAYING) deliverPlaybackState(MoviePlaybackState::PAUSED);
}

void HostMoviePlayer::stop() { deliverPlaybackState(MoviePlaybackState::STOPPED); }

void HostMoviePlayer::deliverPlaybackState(MoviePlaybackState state) {
    if (state == _state) return;
    _state = state;
    // A copy: the observer may remove itself.
    StateObserver observer = _stateObserver;
    if (observer) observer();
}

void HostMoviePlayer::deliverPlaybackFinished(MovieFinishReason reason) {
    FinishObserver observer = _finishObserver;
    if (observer) observer(reason);
}

} // namespace host
} // namespace ember
