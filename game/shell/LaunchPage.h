#pragma once

#include "game/shell/PageBase.h"

// The first page while the game has no start-up page of its own: it shows the loaded
// shell (the resource bar, a pixel-font label and a hero skeleton playing "idle").
class LaunchPage : public PageBase {
public:
    static LaunchPage* create();
    bool init() override;

private:
    LaunchPage() = default;
};
