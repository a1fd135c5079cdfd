#pragma once

#include "ember/core/Geometry.h"
#include "ember/scene/Layer.h"

// The credits after the last story: the lines rise one after another from below the screen
// while the second music plays, and after 50 s a new title page takes over.
class EndingCredit : public ember::Layer {
public:
    static EndingCredit* create();
    ~EndingCredit() override;
    bool init() override;
    void returnToTitle();

    // The HUD opens the credits through the shell's links, since it may not include pages.
    static void installLinks();

    static constexpr float kRiseSeconds = 20.0f;

private:
    EndingCredit() = default;

    ember::Size _winSize;
};
