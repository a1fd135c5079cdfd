/*
 * Resets the engine and its test hooks around each test, and gives tests ways to wait that keep
 * the main loop turning while they do.
 */
#pragma once

#include "AudioFixtures.h"

#include "ember/audio/AudioEngine.h"
#include "ember/audio/AudioEngineImpl.h"
#include "support/MainThreadPump.h"

#include <gtest/gtest.h>

// Each test gets a fresh back end (and so a fresh OpenAL device and mix file).
class AudioEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startMainThread();
        ember::experimental::AudioEngine::end();
        ember::experimental::AudioEngine::setClockForTesting(nullptr);
        ember::experimental::AudioEngine::setWorkerPoolEnabledForTesting(true);
        ember::experimental::AudioEngine::setDeviceNameForTesting("");
    }
    // The hooks are put back because a test's clock may refer to one of its local variables, which
    // must not be used by the next test.
    void TearDown() override {
        ember::experimental::AudioEngine::setDeviceNameForTesting("");
        ember::experimental::AudioEngine::end();
        ember::experimental::AudioEngine::setClockForTesting(nullptr);
        ember::experimental::AudioEngine::setWorkerPoolEnabledForTesting(true);
        testing_support::pumpMainThread(2);
    }

    // False means the time ran out before the id was seen playing.
    static bool waitPlaying(int id, double seconds = 5.0) {
        using ember::experimental::AudioEngine;
        return testing_support::pumpMainThreadUntil(
            [id] { return AudioEngine::getState(id) == AudioEngine::AudioIdState::PLAYING; }, seconds);
    }
    static bool waitForgotten(int id, double seconds = 5.0) {
        using ember::experimental::AudioEngine;
        return testing_support::pumpMainThreadUntil([id] { return !AudioEngine::isLive(id); }, seconds);
    }
    // The condition is never true, so the loop runs for the full time.
    static void pumpFor(double seconds) {
        testing_support::pumpMainThreadUntil([] { return false; }, seconds);
    }
};
