#pragma once

#include <string>

#include <benchmark/benchmark.h>

#include "ember/platform/host/headless/HeadlessHost.h"

namespace benchsupport {

// The running scene's frames, timed over the benchmark's loop: the update and the draw apart
// (a paused director draws without updating), in milliseconds per frame.
struct FrameTimes {
    double updateMs = 0.0;
    double drawMs = 0.0;
    long frames = 0;
};
FrameTimes timeFrames(benchmark::State& state);

// The program's engine on the headless host, as the game starts it: a GL view of a phone-sized
// screen at the game's design size, and the bundle's search paths, sprite sheets, animations and
// texts. Saves go to a key-value store under `home`; `searchFirst`, when given, is searched
// before the bundle (a benchmark's own map). Not ready, with a line on stderr saying why, without
// a GL context or without the bundle.
class GameEngine {
public:
    GameEngine(const char* viewName, const std::string& home, const std::string& searchFirst = "");
    GameEngine(const GameEngine&) = delete;
    GameEngine& operator=(const GameEngine&) = delete;

    bool isReady() const { return _ready; }

    static constexpr int kScreenWidth = 1136;
    static constexpr int kScreenHeight = 640;

private:
    ember::host::HeadlessHost _host{ember::host::HeadlessHost::Clock::MANUAL};
    bool _ready = false;
};

} // namespace benchsupport
