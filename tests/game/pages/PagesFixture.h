#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

#include "game/shell/PageBase.h"
#include "support/OffscreenStage.h"

namespace ember {
class Scene;
}

// This test program again, as the other game of a two-game test: it runs only the named test,
// with the variable set to the value. 0 when it cannot be started.
pid_t startPeerGame(const char* variable, const std::string& value, const std::string& test);
// The peer's exit status, or -1 when it has not ended within the seconds (it is then killed).
int waitForPeer(pid_t pid, double seconds);

// The title page as far as its popups see it: a page that holds them on its popup stack.
class TitleStandIn : public PageBase {
public:
    static TitleStandIn* create();
};

// The engine drawing offscreen with the bundle's layouts, sheets, skeletons and texts, an
// empty key-value store and a running scene holding the title stand-in.
class PagesTest : public testing_support::OffscreenStage {
protected:
    PagesTest() : OffscreenStage(320, 180) {}
    void SetUp() override;
    void TearDown() override;
    // Frames until done holds or the seconds of wall-clock time pass (the sockets' events arrive
    // between them; a loaded machine draws a frame in tens of milliseconds). The game clock steps dt a frame, but stands still while the relay link opens.
    bool framesUntil(const std::function<bool()>& done, double seconds = 30.0, float dt = 1.0f / 60);
    // dt, or 0 while the game's relay link is being opened: the ready room closes a room whose
    // link is not open at its next whole second, and a loaded machine must not decide that.
    static float clockStep(float dt);
    void frames(int count, float dt = 1.0f / 60);

    ember::Scene* scene = nullptr;
    TitleStandIn* title = nullptr;
};
