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
    // Frames of dt (1/60 s) until done holds or the seconds pass (the sockets' events arrive between them).
    bool framesUntil(const std::function<bool()>& done, double seconds = 10.0, float dt = 1.0f / 60);
    void frames(int count, float dt = 1.0f / 60);

    ember::Scene* scene = nullptr;
    TitleStandIn* title = nullptr;
};
