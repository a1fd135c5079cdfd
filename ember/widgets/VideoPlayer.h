#pragma once

#include <functional>

namespace ember {
namespace ui {

// The part of the video widget the native wrapper reports to: its event entry.
// Placing the wrapper and choosing the source is left to the owner.
class VideoPlayer {
public:
    enum class EventType { PLAYING = 0, PAUSED = 1, STOPPED = 2, COMPLETED = 3 };
    using ccVideoPlayerCallback = std::function<void(VideoPlayer*, EventType)>;

    virtual ~VideoPlayer() = default;

    void addEventListener(const ccVideoPlayerCallback& callback) { _eventCallback = callback; }
    bool isPlaying() const { return _isPlaying; }
    virtual void onPlayEvent(int event);

private:
    ccVideoPlayerCallback _eventCallback;
    bool _isPlaying = false;
};

} // namespace ui
} // namespace ember
