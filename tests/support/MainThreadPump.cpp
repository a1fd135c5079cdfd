/*
 * Lets a test stand in for the engine's main loop: it creates the director, steps its scheduler by
 * hand at a fixed 1/60 second per pass, and ends it. The short sleeps between passes give other
 * threads time to post their work.
 */
#include "support/MainThreadPump.h"

#include "ember/director/Director.h"
#include "ember/core/Scheduler.h"

#include <chrono>
#include <thread>

namespace testing_support {

void startMainThread() { ember::Director::getInstance(); }

void stopMainThread() {
    ember::Director* director = ember::Director::getInstance();
    director->end();
    // The end takes effect inside a pass of the main loop, so one more is run here.
    director->mainLoop();
}

bool pumpMainThreadUntil(const std::function<bool()>& done, double seconds) {
    ember::Scheduler* scheduler = ember::Director::getInstance()->getScheduler();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is checked before the time, so one that already holds returns true without a
    // scheduler pass.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        scheduler->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpMainThread(int passes) {
    ember::Scheduler* scheduler = ember::Director::getInstance()->getScheduler();
    for (int i = 0; i < passes; ++i) {
        scheduler->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace testing_support
