/*
 * Records playing state from the wrapper's integer event, then tells the listener, if set.
 */
#include "ember/widgets/VideoPlayer.h"

namespace ember {
namespace ui {

void VideoPlayer::onPlayEvent(int event) {
    auto type = static_cast<EventType>(event);
    _isPlaying = type == EventType::PLAYING;
    if (_eventCallback) _eventCallback(this, type);
}

} // namespace ui
} // namespace ember
