#pragma once

class RootViewController;

// The platform's application delegate: its launch brings up the GL view in the root view
// controller, hands it to the director and runs the application.
class AppController {
public:
    // The platform launch; always true (a launch without a view draws nothing).
    bool didFinishLaunching();
    // The widget classes and node readers that layout files name; the layout loader keeps
    // the readers for every class factory made later.
    static void registerLayoutClasses();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    void applicationWillEnterForeground();
    RootViewController* viewController() const { return _viewController; }

private:
    RootViewController* _viewController = nullptr;
};
