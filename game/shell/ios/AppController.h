#pragma once

class RootViewController;

// The platform's application delegate: its launch brings up the GL view in the root view
// controller, hands it to the director and runs the application.
class AppController {
public:
    // The platform launch; always true (a launch without a view draws nothing).
    bool didFinishLaunching();
    // The widget classes, and the reader libraries above the layout loader (armature, 3D,
    // 3D particles) linked into the program; the loader registers all 28 readers it names
    // with every class factory, these calls only make sure their libraries are in.
    static void registerLayoutClasses();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    void applicationWillEnterForeground();
    RootViewController* viewController() const { return _viewController; }

private:
    RootViewController* _viewController = nullptr;
};
