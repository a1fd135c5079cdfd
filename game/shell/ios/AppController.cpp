/*
 * Runs the launch in a fixed order and passes the later life-cycle events straight on to
 * AppDelegate. The launch sets the GL attributes, registers the layout classes, has
 * RootViewController make the view, gives that view to the director and then starts the
 * application.
 */
#include "game/shell/ios/AppController.h"

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/editor-support/armature/ArmatureNodeReader.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/particles3d/runtime/Particle3DReader.h"
#include "ember/particles3d/script/PSScriptLayer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/ios/RootViewController.h"

bool AppController::didFinishLaunching() {
    AppDelegate* app = AppDelegate::getInstance();
    // The attributes are set, then converted, before loadView() creates its surface from the
    // native formats.
    app->initGLContextAttrs();
    ember::GLViewImpl::convertAttrs();
    registerLayoutClasses();
    ember::psInstallScriptLayer();

    _viewController = RootViewController::getInstance();
    ember::EMEAGLView* view = _viewController->loadView();
    // Called even when `view` is null, so the advertising and player services start and are
    // stepped without a GL view too.
    _viewController->viewDidLoad();
    if (view) {
        if (ember::GLViewImpl* glView = ember::GLViewImpl::createWithEAGLView(view))
            ember::Director::getInstance()->setOpenGLView(glView);
    } else {
        ember::log("AppController: no GL view");
    }
    app->run();
    return true;
}

void AppController::registerLayoutClasses() {
    ember::ui::registerWidgetClasses();
    ArmatureNodeReader::registerReader();
    studio::registerReaders3D();
    studio::registerParticle3DReader();
}

void AppController::applicationDidEnterBackground() { AppDelegate::getInstance()->applicationDidEnterBackground(); }

void AppController::applicationWillTerminate() { AppDelegate::getInstance()->applicationWillTerminate(); }

void AppController::applicationWillEnterForeground() { AppDelegate::getInstance()->applicationWillEnterForeground(); }
