#pragma once

#include <memory>
#include <string>

namespace ember {

namespace host {
class HostMoviePlayer;
enum class MovieFinishReason;
} // namespace host
namespace ui {
class VideoPlayer;
}

// The platform side of a video widget: makes the movie player for a source,
// places its view over the GL view, forwards the controls and reports playback
// state changes to the widget.
class UIVideoViewWrapperIos {
public:
    // Source kinds of setURL.
    static constexpr int kSourceFile = 0;
    static constexpr int kSourceURL = 1;

    explicit UIVideoViewWrapperIos(ui::VideoPlayer* videoPlayer);
    ~UIVideoViewWrapperIos();
    UIVideoViewWrapperIos(const UIVideoViewWrapperIos&) = delete;
    UIVideoViewWrapperIos& operator=(const UIVideoViewWrapperIos&) = delete;

    void setURL(int videoSource, const std::string& videoUrl);
    void setFrame(int left, int top, int width, int height);
    void play();
    void pause();
    void resume();
    void stop();
    void seekTo(float seconds);
    void setVisible(bool visible);
    void setFullScreenEnabled(bool enabled);
    bool isFullScreenEnabled() const;
    void setKeepRatioEnabled(bool enabled);

    host::HostMoviePlayer* moviePlayer() const { return _moviePlayer.get(); }
    void setMoviePlayer(std::unique_ptr<host::HostMoviePlayer> player);

    void playStateChange();
    void videoFinished(host::MovieFinishReason reason);

private:
    void tearDownPlayer();
    void applyScalingMode();

    int _left = 0, _top = 0, _width = 0, _height = 0;
    bool _keepRatioEnabled = false;
    ui::VideoPlayer* _videoPlayer;
    std::unique_ptr<host::HostMoviePlayer> _moviePlayer;
};

} // namespace ember
