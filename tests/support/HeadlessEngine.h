#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/core/Types.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/ios/Application.h"

// A launched engine on a headless host with a manual clock: the application starts the
// display link, and every refresh the test asks for may run one frame.
class TestApplication : public ember::Application {
public:
    bool launchSucceeds = true;
    ember::Color4F clearColor{0.2f, 0.4f, 0.6f, 1.0f};
    std::vector<std::string> hooks;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

class HeadlessEngine : public ::testing::Test {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;
    // Ends the director, lets go of its caller and the host: what a test does before the next start.
    static void stopEngine();

protected:
    void SetUp() override;
    void TearDown() override;
    // Launches the application; false when the launch hook failed.
    bool launch();
    unsigned framesDrawn() const { return ember::Director::getInstance()->getTotalFrames(); }

    ember::host::HeadlessHost host{ember::host::HeadlessHost::Clock::MANUAL};
    TestApplication app;
};
