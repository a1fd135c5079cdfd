#pragma once

#include "ember/core/Geometry.h"
#include "ember/scene/Layer.h"

namespace ember {
class Event;
class EventListenerKeyboard;
} // namespace ember

// The waiting popup of a base raid: asks the game server for an opponent's base and polls
// the answer, then starts the raid, shows the failure, or returns to the base hub.
class FindMatch : public ember::Layer {
public:
    static FindMatch* create();

    bool init() override;
    void update(float dt) override;
    void showFailure();
    // A search that found no one costs nothing: its gold, and the rest a search from the base
    // began, are given back.
    void refundSearch();
    void onCancel();
    void onKeyReleased(int keyCode, ember::Event* event) override;

    // The raid search states the game-server client and this popup write.
    enum MatchState { SEARCHING = 2, FOUND = 3, HANDLED = 4, FAILED = 6 };
    static constexpr int kBackKey = 6;
    static constexpr int kBaseHubStage = -1;
    static constexpr int kRaidStage = -3;

    float searchDelay = 1.0f;
    ember::Size winSize;
    ember::EventListenerKeyboard* keyboardListener = nullptr;

private:
    FindMatch() = default;
    ember::Node* _root = nullptr;
};
