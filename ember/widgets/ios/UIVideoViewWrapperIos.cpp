/*
 * Drives one HostMoviePlayer on behalf of a ui::VideoPlayer. setURL replaces the player,
 * configures it, attaches its view to the GL view and installs two observers; playback changes
 * then flow back through playStateChange and videoFinished to onPlayEvent. Controls do nothing
 * while there is no player. The frame and the keep-ratio setting are remembered in the wrapper, so
 * they may be set before a source is.
 */
#include "ember/widgets/ios/UIVideoViewWrapperIos.h"

#include "ember/director/Director.h"
#include "ember/core/Log.h"
#include "ember/platform/GLView.h"
#include "ember/platform/host/HostMoviePlayer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/widgets/VideoPlayer.h"

namespace ember {

using host::HostMoviePlayer;
using host::MoviePlaybackState;
using host::MovieScalingMode;

UIVideoViewWrapperIos::UIVideoViewWrapperIos(ui::VideoPlayer* videoPlayer) : _videoPlayer(videoPlayer) {}

// The observers capture this, so they have to be removed before the wrapper's members are gone.
UIVideoViewWrapperIos::~UIVideoViewWrapperIos() {
    if (_moviePlayer) {
        tearDownPlayer();
        _videoPlayer = nullptr;
    }
}

// Observers are cleared before stop() so that stopping cannot call back into the widget, and the
// view is detached while the player that provides it still exists.
void UIVideoViewWrapperIos::tearDownPlayer() {
    if (!_moviePlayer) return;
    _moviePlayer->setPlaybackDidFinishObserver(nullptr);
    _moviePlayer->setPlaybackStateDidChangeObserver(nullptr);
    _moviePlayer->stop();
    _moviePlayer->view().superview = nullptr;
    _moviePlayer.reset();
}

// Takes ownership of the player as it is: no observers, scaling mode or parent view are set here,
// unlike in setURL.
void UIVideoViewWrapperIos::setMoviePlayer(std::unique_ptr<HostMoviePlayer> player) {
    _moviePlayer = std::move(player);
}

// Dereferences the player unchecked; callers must make sure one exists.
void UIVideoViewWrapperIos::applyScalingMode() {
    _moviePlayer->scalingMode = _keepRatioEnabled ? MovieScalingMode::ASPECT_FIT : MovieScalingMode::FILL;
}

// The old player goes first, so an empty URL still ends the previous video and leaves the wrapper
// without a player.
void UIVideoViewWrapperIos::setURL(int videoSource, const std::string& videoUrl) {
    tearDownPlayer();
    // A path or URL that names nothing makes no player.
    if (videoUrl.empty()) {
        log("UIVideoViewWrapperIos: empty video source");
        return;
    }
    // Every value other than kSourceURL is treated as a file.
    if (videoSource == kSourceURL)
        _moviePlayer = std::make_unique<HostMoviePlayer>(videoUrl, host::MovieSourceType::STREAMING);
    else
        _moviePlayer = std::make_unique<HostMoviePlayer>(videoUrl, host::MovieSourceType::FILE);

    _moviePlayer->allowsAirPlay = false;
    _moviePlayer->controlStyle = host::MovieControlStyle::EMBEDDED;
    host::HostMovieView& view = _moviePlayer->view();
    view.userInteractionEnabled = true;
    view.backgroundViewClear = true;
    view.clearBackground = true;
    // Applies a ratio setting that may have been made before this player existed.
    applyScalingMode();
    GLView* glview = Director::getInstance()->getOpenGLView();
    view.superview = glview ? static_cast<EMEAGLView*>(glview->getEAGLView()) : nullptr;
    _moviePlayer->setPlaybackDidFinishObserver([this](host::MovieFinishReason reason) { videoFinished(reason); });
    _moviePlayer->setPlaybackStateDidChangeObserver([this]() { playStateChange(); });
}

// Stored even without a player: setFrame(10, 20, 320, 180) before setURL takes effect when play()
// builds its Rect from the four fields.
void UIVideoViewWrapperIos::setFrame(int left, int top, int width, int height) {
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    if (_moviePlayer) _moviePlayer->view().frame = Rect(left, top, width, height);
}

void UIVideoViewWrapperIos::play() {
    if (!_moviePlayer) return;
    _moviePlayer->view().frame = Rect(_left, _top, _width, _height);
    _moviePlayer->play();
}

void UIVideoViewWrapperIos::pause() {
    if (_moviePlayer) _moviePlayer->pause();
}

// Only a paused player is restarted; a stopped one stays stopped and needs play().
void UIVideoViewWrapperIos::resume() {
    if (_moviePlayer && _moviePlayer->playbackState() == MoviePlaybackState::PAUSED) _moviePlayer->play();
}

void UIVideoViewWrapperIos::stop() {
    if (_moviePlayer) _moviePlayer->stop();
}

void UIVideoViewWrapperIos::seekTo(float seconds) {
    if (_moviePlayer) _moviePlayer->setCurrentPlaybackTime(seconds);
}

// Not remembered, unlike the frame: without a player the request is dropped.
void UIVideoViewWrapperIos::setVisible(bool visible) {
    if (_moviePlayer) _moviePlayer->view().hidden = !visible;
}

void UIVideoViewWrapperIos::setFullScreenEnabled(bool enabled) {
    if (_moviePlayer) _moviePlayer->setFullscreen(enabled, true);
}

bool UIVideoViewWrapperIos::isFullScreenEnabled() const { return _moviePlayer && _moviePlayer->isFullscreen(); }

void UIVideoViewWrapperIos::setKeepRatioEnabled(bool enabled) {
    _keepRatioEnabled = enabled;
    if (_moviePlayer) applyScalingMode();
}

// Translates the three states the widget has events for; others are passed over silently.
void UIVideoViewWrapperIos::playStateChange() {
    if (!_moviePlayer || !_videoPlayer) return;
    switch (_moviePlayer->playbackState()) {
        case MoviePlaybackState::STOPPED:
            _videoPlayer->onPlayEvent(static_cast<int>(ui::VideoPlayer::EventType::STOPPED));
            break;
        case MoviePlaybackState::PLAYING:
            _videoPlayer->onPlayEvent(static_cast<int>(ui::VideoPlayer::EventType::PLAYING));
            break;
        case MoviePlaybackState::PAUSED:
            _videoPlayer->onPlayEvent(static_cast<int>(ui::VideoPlayer::EventType::PAUSED));
            break;
        default:
            break;
    }
}

// The finish reason is ignored and the playback state decides: a player already STOPPED sends no
// COMPLETED, since playStateChange handles that state.
void UIVideoViewWrapperIos::videoFinished(host::MovieFinishReason) {
    if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() != MoviePlaybackState::STOPPED)
        _videoPlayer->onPlayEvent(static_cast<int>(ui::VideoPlayer::EventType::COMPLETED));
}

} // namespace ember
