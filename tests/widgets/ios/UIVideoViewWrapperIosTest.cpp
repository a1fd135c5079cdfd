/*
 * Checks how the video view wrapper turns its setters into the state of a host movie player, and
 * how player states come back as widget events. The engine is launched first, because the player's
 * view hangs under the GL view. Setting a source brings a new player and an empty path leaves
 * none, so a player pointer is good only until the next source. Nothing can be decoded here, so
 * the tests deliver playback states to the player themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/HeadlessEngine.h"
#include "ember/platform/GLView.h"
#include "ember/platform/host/HostMoviePlayer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/widgets/ios/UIVideoViewWrapperIos.h"
#include "ember/widgets/VideoPlayer.h"

using namespace ember;
using host::MovieFinishReason;
using host::MoviePlaybackState;
using Event = ui::VideoPlayer::EventType;

namespace {

// Notes the event and then passes it to the base class, so that the widget's own state, such as
// isPlaying(), keeps following the events.
struct RecordingPlayer : ui::VideoPlayer {
    std::vector<Event> events;
    void onPlayEvent(int event) override {
        events.push_back(static_cast<Event>(event));
        ui::VideoPlayer::onPlayEvent(event);
    }
};

} // namespace

class UIVideoViewWrapperIosTest : public HeadlessEngine {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessEngine::SetUp());
        ASSERT_TRUE(launch());
    }
    void TearDown() override {
        // Dropped while the engine still runs, since the player's view is attached to the GL view.
        wrapper.reset();
        HeadlessEngine::TearDown();
    }

    // Declared before the wrapper, which keeps its address and is destroyed first.
    RecordingPlayer widget;
    std::unique_ptr<UIVideoViewWrapperIos> wrapper = std::make_unique<UIVideoViewWrapperIos>(&widget);
};

TEST_F(UIVideoViewWrapperIosTest, SourceMakesAConfiguredPlayerOverTheGLView) {
    wrapper->setKeepRatioEnabled(true);
    wrapper->setFrame(1, 2, 30, 40);
    wrapper->setURL(UIVideoViewWrapperIos::kSourceFile, "movies/intro.mp4");
    host::HostMoviePlayer* player = wrapper->moviePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->sourceType(), host::MovieSourceType::FILE);
    EXPECT_FALSE(player->allowsAirPlay);
    EXPECT_EQ(player->controlStyle, host::MovieControlStyle::EMBEDDED);
    EXPECT_EQ(player->scalingMode, host::MovieScalingMode::ASPECT_FIT);
    EXPECT_TRUE(player->view().userInteractionEnabled);
    EXPECT_EQ(player->view().superview, Director::getInstance()->getOpenGLView()->getEAGLView());
    EXPECT_EQ(player->view().frame.size.width, 0.0f); // the frame waits for play
    wrapper->setKeepRatioEnabled(false);
    EXPECT_EQ(player->scalingMode, host::MovieScalingMode::FILL);
    wrapper->setVisible(false);
    EXPECT_TRUE(player->view().hidden);
    wrapper->setFullScreenEnabled(true);
    EXPECT_TRUE(wrapper->isFullScreenEnabled());
    wrapper->seekTo(2.5f);
    EXPECT_EQ(player->currentPlaybackTime(), 2.5);

    wrapper->setURL(UIVideoViewWrapperIos::kSourceURL, "http://127.0.0.1/stream.m3u8");
    ASSERT_NE(wrapper->moviePlayer(), nullptr);
    EXPECT_EQ(wrapper->moviePlayer()->sourceType(), host::MovieSourceType::STREAMING);
    // Full screen was switched on for the previous player and does not carry over to the new one.
    EXPECT_FALSE(wrapper->isFullScreenEnabled());
    // Set after the source, the frame reaches the view at once; the one set before the source,
    // above, waited.
    wrapper->setFrame(5, 6, 7, 8);
    EXPECT_EQ(wrapper->moviePlayer()->view().frame.origin.y, 6.0f);

    wrapper->setURL(UIVideoViewWrapperIos::kSourceFile, "");
    EXPECT_EQ(wrapper->moviePlayer(), nullptr);
    // Without a player these calls must do nothing and report nothing.
    wrapper->play();
    wrapper->resume();
    EXPECT_FALSE(wrapper->isFullScreenEnabled());
    EXPECT_TRUE(widget.events.empty());
}

TEST_F(UIVideoViewWrapperIosTest, PlayingWhatCannotBeDecodedReportsNoProgress) {
    wrapper->setFrame(1, 2, 30, 40);
    wrapper->setURL(UIVideoViewWrapperIos::kSourceFile, "movies/intro.mp4");
    wrapper->play();
    // play() is what applies the frame that was set before the source.
    EXPECT_EQ(wrapper->moviePlayer()->view().frame.size.height, 40.0f);
    EXPECT_EQ(wrapper->moviePlayer()->playbackState(), MoviePlaybackState::STOPPED);
    EXPECT_TRUE(widget.events.empty());
    EXPECT_FALSE(widget.isPlaying());
    wrapper->resume(); // only from pause
    wrapper->pause();
    EXPECT_TRUE(widget.events.empty());
}

TEST_F(UIVideoViewWrapperIosTest, PlaybackStatesBecomeWidgetEvents) {
    wrapper->setURL(UIVideoViewWrapperIos::kSourceURL, "http://127.0.0.1/a");
    host::HostMoviePlayer* player = wrapper->moviePlayer();
    struct Step {
        MoviePlaybackState state;
        std::vector<Event> added;
    };
    // The rows run in order on one player. Seeking and interruption add no event, and the last row
    // leaves the player stopped, which the check after the loop depends on.
    const Step steps[] = {
        {MoviePlaybackState::PLAYING, {Event::PLAYING}}, {MoviePlaybackState::SEEKING_FORWARD, {}},
        {MoviePlaybackState::PAUSED, {Event::PAUSED}},   {MoviePlaybackState::INTERRUPTED, {}},
        {MoviePlaybackState::STOPPED, {Event::STOPPED}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.state));
        widget.events.clear();
        player->deliverPlaybackState(step.state);
        EXPECT_EQ(widget.events, step.added);
    }

    // The end of playback completes unless the player stopped.
    widget.events.clear();
    player->deliverPlaybackFinished(MovieFinishReason::PLAYBACK_ENDED);
    EXPECT_TRUE(widget.events.empty());
    // The same finish reason now completes, because the player was playing when it arrived.
    player->deliverPlaybackState(MoviePlaybackState::PLAYING);
    player->deliverPlaybackFinished(MovieFinishReason::PLAYBACK_ENDED);
    EXPECT_EQ(widget.events, (std::vector<Event>{Event::PLAYING, Event::COMPLETED}));

    // Pause, then resume: resuming hands over to play, which cannot decode here.
    widget.events.clear();
    wrapper->pause();
    wrapper->resume();
    // The failed play in the test above left no event, but this one starts from pause, so the
    // widget hears STOPPED.
    EXPECT_EQ(widget.events, (std::vector<Event>{Event::PAUSED, Event::STOPPED}));

    // A torn-down player reports nothing more.
    player->deliverPlaybackState(MoviePlaybackState::PLAYING);
    widget.events.clear();
    // Tears the wrapper down while its player is in the playing state. The player pointer must not
    // be used after this.
    wrapper.reset();
    EXPECT_TRUE(widget.events.empty());
}
