#pragma once

#include <string>

#include "ember/core/Geometry.h"
#include "ember/platform/ios/Application.h"

// The game's application: its launch sets up the engine (search paths, sheets, frame
// interval, design resolution), the tables and the singletons and runs the first scene.
// Exactly one exists, made before main runs; other code reaches it as the application.
class AppDelegate : private ember::Application {
public:
    AppDelegate();
    ~AppDelegate() override;

    static AppDelegate* getInstance();
    using ember::Application::run;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    // The program ends: the open pages send what they have not saved, and the requests already
    // sent get a few seconds to be answered.
    void applicationWillTerminate();
    void initGLContextAttrs() override;

    // The policy for a frame: fixed width (4) when it is taller than 1334/2368, else
    // fixed height (3).
    static int resolutionPolicyFor(const ember::Size& frameSize);
    // The design as that frame shows it under its policy: one side 2368 or 1334, the other
    // stretched to the frame's shape (2368x1335 on 1136x640).
    static ember::Size shownDesignSize(const ember::Size& frameSize);

    // A folder searched whole, its own search-path folders included, ahead of the bundle
    // (`--resources DIR`); set before the launch. Empty: the bundle alone.
    static void setResourceOverlay(const std::string& dir);

    static constexpr float kDesignWidth = 2368.0f;
    static constexpr float kDesignHeight = 1334.0f;
    static const char* const kSearchPaths[10];
    static const char* const kSpriteSheets[3];
};
