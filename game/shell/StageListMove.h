#pragma once

#include <map>

#include "game/shell/DumpedScreen.h"

// What a player does on a chapter's stage list to play one stage: taps the stage's row once it
// stands whole on the screen and nothing lies over its middle, else drags the list toward it.
// Rows past the fifth stand below the list's end when it opens.
struct StageListMove {
    enum class Kind { NONE, TAP, DRAG };
    Kind kind = Kind::NONE;
    // The tap, or the drag's start and end, in design points (growing upwards).
    float x = 0, y = 0, toX = 0, toY = 0;

    // The list's rows on the screen by stage index (0 the first), each its part inside the list.
    static std::map<int, const DumpedScreen::Control*> rows(const DumpedScreen& screen);
    // NONE when the screen shows no stage list.
    static StageListMove toward(const DumpedScreen& screen, int stage);
};
