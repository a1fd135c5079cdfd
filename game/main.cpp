// skirmora: opens the main screen (a window, or offscreen without a display), starts
// the engine and runs its frame loop.
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ember/director/Director.h"
#include "ember/core/Log.h"
#include "ember/core/Types.h"
#include "ember/editor-support/armature/ArmatureNodeReader.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/host/sdl/SdlHost.h"
#include "ember/platform/ios/Application.h"
#include "ember/platform/ios/EMES2Renderer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/platform/ios/GLViewImpl.h"
#include "ember/renderer/FrameBuffer.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/WidgetClasses.h"

namespace {

enum class HostKind { AUTOMATIC, HEADLESS, WINDOW };

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The program picks its backend: a window when a display is there, else offscreen.
std::unique_ptr<ember::host::Host> createHost(HostKind kind)
{
    if (kind == HostKind::AUTOMATIC) kind = hasDisplay() ? HostKind::WINDOW : HostKind::HEADLESS;
    if (kind == HostKind::WINDOW) return std::make_unique<ember::host::SdlHost>();
    return std::make_unique<ember::host::HeadlessHost>();
}

struct Options {
    bool headless = false;
    int width = 1136;
    int height = 640;
    long frames = -1;
    std::string screenshot;
    std::string resources;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: skirmora [--headless] [--size WxH] [--frames N] [--screenshot FILE.png] "
                 "[--resources DIR]\n");
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "skirmora: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--size") {
            const char* text = value("--size");
            if (!text || std::sscanf(text, "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                options.height <= 0 || options.width > 16384 || options.height > 16384) {
                std::fprintf(stderr, "skirmora: --size wants WxH, e.g. 1136x640\n");
                return false;
            }
        } else if (arg == "--frames") {
            const char* text = value("--frames");
            char* end = nullptr;
            options.frames = text ? std::strtol(text, &end, 10) : -1;
            if (!text || *end || options.frames <= 0) {
                std::fprintf(stderr, "skirmora: --frames wants a positive number\n");
                return false;
            }
        } else if (arg == "--screenshot") {
            const char* text = value("--screenshot");
            if (!text) return false;
            options.screenshot = text;
        } else if (arg == "--resources") {
            const char* text = value("--resources");
            if (!text) return false;
            options.resources = text;
        } else {
            usage();
            return false;
        }
    }
    return true;
}

// Stands in for the game until the game's own delegate exists: an empty scene
// cleared to the game's background colour.
class AppDelegate : public ember::Application {
public:
    explicit AppDelegate(const Options& options) : _options(options) {}

    void initGLContextAttrs() override
    {
        ember::GLContextAttrs attrs = {8, 8, 8, 8, 24, 8, 0};
        ember::GLView::setGLContextAttrs(attrs);
    }

    bool applicationDidFinishLaunching() override
    {
        initGLContextAttrs();
        ember::Director* director = ember::Director::getInstance();
        ember::ui::registerWidgetClasses();
        ArmatureNodeReader::registerReader();
        ember::GLViewImpl* view = ember::GLViewImpl::create("Skirmora");
        if (!view) {
            ember::log("skirmora: cannot create the GL view");
            return false;
        }
        director->setOpenGLView(view);
        view->setDesignResolutionSize(static_cast<float>(_options.width), static_cast<float>(_options.height),
                                      ember::ResolutionPolicy::SHOW_ALL);
        const ember::Color4F background(0.18f, 0.36f, 0.22f, 1.0f);
        if (ember::Renderer* renderer = director->getRenderer()) renderer->setClearColor(background);
        // The screen is cleared again as the default frame buffer.
        if (auto* screen = ember::experimental::FrameBuffer::getOrCreateDefaultFBO(view))
            screen->setClearColor(background);
        director->setAnimationInterval(1.0f / 60);
        director->setDisplayStats(true);
        director->runWithScene(ember::Scene::create());
        return true;
    }

    void applicationDidEnterBackground() override { ember::Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { ember::Director::getInstance()->startAnimation(); }

private:
    const Options& _options;
};

bool writeScreenshot(const std::string& path)
{
    ember::GLView* view = ember::Director::getInstance()->getOpenGLView();
    auto* native = view ? static_cast<ember::EMEAGLView*>(view->getEAGLView()) : nullptr;
    if (!native || !native->renderer()) return false;
    native->context()->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, native->renderer()->defaultFrameBuffer());
    int width = static_cast<int>(native->surfaceSize().width);
    int height = static_cast<int>(native->surfaceSize().height);
    return ember::host::writePNG(path, width, height, ember::host::readFramebufferPixels(width, height));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) return 2;

    auto kind = options.headless ? HostKind::HEADLESS : HostKind::AUTOMATIC;
    std::unique_ptr<ember::host::Host> host = createHost(kind);
    ember::host::Host::set(host.get());
    if (!host->openScreen(options.width, options.height)) {
        if (std::strcmp(host->getName(), "headless") == 0) {
            ember::log("skirmora: no offscreen surface");
            return 1;
        }
        ember::log("skirmora: no window; running headless");
        host = createHost(HostKind::HEADLESS);
        ember::host::Host::set(host.get());
        if (!host->openScreen(options.width, options.height)) return 1;
    }

    if (!options.resources.empty()) ember::FileUtils::getInstance()->addSearchPath(options.resources, true);

    AppDelegate app(options);
    bool screenshotFailed = false;
    host->setFrameHook([&]() {
        if (options.frames < 0 || ember::Director::getInstance()->getTotalFrames() < options.frames) return;
        if (!options.screenshot.empty() && !writeScreenshot(options.screenshot)) screenshotFailed = true;
        host->requestQuit(0);
    });

    app.run();
    int exitCode = ember::Director::getInstance()->getOpenGLView() ? host->run() : 1;
    if (screenshotFailed) {
        ember::log("skirmora: cannot write %s", options.screenshot.c_str());
        exitCode = 1;
    }

    ember::Director::getInstance()->end();
    ember::Director::getInstance()->mainLoop();
    ember::host::Host::set(nullptr);
    return exitCode;
}
