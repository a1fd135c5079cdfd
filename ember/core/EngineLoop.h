#pragma once

namespace ember {

// Why the frame interval changes.
enum class SetIntervalReason : int {
    BY_GAME = 0,
    BY_ENGINE = 1,
    BY_DIRECTOR_PAUSE = 4,
};

// The engine's frame loop as the layers below its owner (the director) see it: the
// platform's display link steps it, and the audio session pauses it while interrupted.
class EngineLoop {
public:
    // The running engine's loop, brought up on first use.
    static EngineLoop* get();
    static void set(EngineLoop* loop);

    virtual ~EngineLoop() = default;

    // One frame with the time since the previous one.
    virtual void mainLoop(float dt) = 0;
    virtual void drawScene() = 0;
    virtual bool isValid() const = 0;
    virtual bool isPaused() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
};

} // namespace ember
