// skirmora: opens the main screen (a window, or offscreen without a display), starts
// the engine and runs its frame loop.
#include <GLES2/gl2.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ember/audio/AudioEngine.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/host/sdl/SdlHost.h"
#include "ember/platform/ios/EMES2Renderer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "game/battle/BattleLinks.h"
#include "game/hud/HudLinks.h"
#include "game/pages/PageLinks.h"
#include "game/pages/MultiplayLinks.h"
#include "game/pages/EndingCredit.h"
#include "game/server/ServerLinks.h"
#include "game/shell/GameLinks.h"
#include "game/shell/ios/AppController.h"

namespace {

enum class HostKind { AUTOMATIC, HEADLESS, WINDOW };

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The program picks its backend: a window when a display is there, else offscreen.
std::unique_ptr<ember::host::Host> createHost(HostKind kind) {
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
    int stage = -1;
};

constexpr int kMaxSide = 16384;

void usage(FILE* out) {
    const Options defaults;
    std::fprintf(out,
                 "usage: skirmora [options]\n"
                 "  --headless           draw offscreen (default: a window when there is a display)\n"
                 "  --size WxH           screen size in points, sides 1 to %d (default %dx%d)\n"
                 "  --frames N           quit after N frames (default: run until closed)\n"
                 "  --screenshot FILE    write the last frame as PNG, after --frames N frames or else\n"
                 "                       when the program ends (default: none)\n"
                 "  --resources DIR      look for resources in DIR first (default: Resources/ beside\n"
                 "                       the program)\n"
                 "  --stage N            start straight into campaign stage N, 0 to 11 (default: none)\n"
                 "  --verbose            also show the sound library's own messages (default: off)\n"
                 "  --help               print this and exit\n",
                 kMaxSide, defaults.width, defaults.height);
}

// Decimal digits only (no sign, no blanks) up to `max`; moves `p` past them. Sets errno
// to ERANGE when the number is larger.
bool readNumber(const char*& p, long max, long& out) {
    if (*p < '0' || *p > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (errno == ERANGE || value > max) {
        errno = ERANGE;
        return false;
    }
    out = value;
    p = end;
    return true;
}

// The folder a file would be created in.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

enum class Parsed { RUN, EXIT, ERROR };

Parsed parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "skirmora: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return Parsed::EXIT;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--verbose") {
            ember::experimental::AudioEngine::setLibraryMessagesShown(true);
        } else if (arg == "--size") {
            const char* text = value("--size");
            if (!text) return Parsed::ERROR;
            const char* p = text;
            long width = 0, height = 0;
            bool ok = readNumber(p, kMaxSide, width) && *p++ == 'x' && readNumber(p, kMaxSide, height) && *p == '\0';
            if (!ok || width <= 0 || height <= 0) {
                std::fprintf(stderr, "skirmora: --size wants WxH with sides 1 to %d, e.g. 1136x640, not \"%s\"\n",
                             kMaxSide, text);
                return Parsed::ERROR;
            }
            options.width = static_cast<int>(width);
            options.height = static_cast<int>(height);
        } else if (arg == "--frames") {
            const char* text = value("--frames");
            if (!text) return Parsed::ERROR;
            const char* p = text;
            long frames = 0;
            // The director counts frames in an unsigned int.
            errno = 0;
            const bool ok = readNumber(p, static_cast<long>(UINT_MAX), frames) && *p == '\0' && frames > 0;
            if (!ok) {
                if (errno == ERANGE)
                    std::fprintf(stderr, "skirmora: --frames %s: %s (at most %u)\n", text, std::strerror(ERANGE),
                                 UINT_MAX);
                else
                    std::fprintf(stderr, "skirmora: --frames wants a positive whole number, not \"%s\"\n", text);
                return Parsed::ERROR;
            }
            options.frames = frames;
        } else if (arg == "--screenshot") {
            const char* text = value("--screenshot");
            if (!text) return Parsed::ERROR;
            if (!*text) {
                std::fprintf(stderr, "skirmora: --screenshot wants a file name\n");
                return Parsed::ERROR;
            }
            options.screenshot = text;
        } else if (arg == "--stage") {
            const char* text = value("--stage");
            if (!text) return Parsed::ERROR;
            char* end = nullptr;
            long stage = std::strtol(text, &end, 10);
            if (!*text || *end || stage < 0 || stage > 11) {
                std::fprintf(stderr, "skirmora: --stage wants a stage from 0 to 11, not \"%s\"\n", text);
                return Parsed::ERROR;
            }
            options.stage = static_cast<int>(stage);
        } else if (arg == "--resources") {
            const char* text = value("--resources");
            if (!text) return Parsed::ERROR;
            struct stat st;
            int error = 0;
            if (stat(text, &st) != 0)
                error = errno;
            else if (!S_ISDIR(st.st_mode))
                error = ENOTDIR;
            if (error) {
                std::fprintf(stderr, "skirmora: --resources %s: %s\n", text, std::strerror(error));
                return Parsed::ERROR;
            }
            options.resources = text;
        } else {
            std::fprintf(stderr, "skirmora: unknown option \"%s\"\n", arg.c_str());
            usage(stderr);
            return Parsed::ERROR;
        }
    }
    return Parsed::RUN;
}

// Whether the screenshot can be written, so a bad name is reported before any frame runs.
bool screenshotWritable(const std::string& path) {
    struct stat st;
    int error = 0;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (access(folderOf(path).c_str(), W_OK) != 0)
        error = errno;
    if (!error) return true;
    std::fprintf(stderr, "skirmora: cannot write the screenshot %s: %s\n", path.c_str(), std::strerror(error));
    return false;
}

volatile std::sig_atomic_t endRequested = 0;

bool writeScreenshot(const std::string& path) {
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

int main(int argc, char** argv) {
    // Interrupted or told to stop, the program ends as if its window were closed.
    std::signal(SIGINT, [](int) { endRequested = 1; });
    std::signal(SIGTERM, [](int) { endRequested = 1; });

    Options options;
    switch (parseOptions(argc, argv, options)) {
        case Parsed::EXIT:
            return 0;
        case Parsed::ERROR:
            return 2;
        case Parsed::RUN:
            break;
    }
    if (!options.screenshot.empty() && !screenshotWritable(options.screenshot)) return 2;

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

    bool screenshotTaken = false;
    bool screenshotFailed = false;
    auto takeScreenshot = [&]() {
        if (options.screenshot.empty() || screenshotTaken) return;
        screenshotTaken = true;
        if (!writeScreenshot(options.screenshot)) screenshotFailed = true;
    };
    host->setFrameHook([&]() {
        if (endRequested) {
            host->requestQuit(0);
            return;
        }
        if (options.frames < 0 || ember::Director::getInstance()->getTotalFrames() < options.frames) return;
        takeScreenshot();
        host->requestQuit(0);
    });

    installBattleLinks();
    installServerLinks();
    installHudLinks();
    installPageLinks();
    installMultiplayLinks();
    EndingCredit::installLinks();
    // Straight into a stage: the launch shows nothing of its own, the battle replaces it.
    if (options.stage >= 0) GameLinks::get().createIntro = []() { return ember::Node::create(); };
    AppController controller;
    controller.didFinishLaunching();
    if (options.stage >= 0 && ember::Director::getInstance()->getOpenGLView())
        ember::Director::getInstance()->replaceScene(createCampaignScene(options.stage));
    int exitCode = 1;
    if (ember::Director::getInstance()->getOpenGLView()) {
        exitCode = host->run();
        // Without --frames the last frame is the one shown when the program ends.
        takeScreenshot();
    }
    if (screenshotFailed) {
        ember::log("skirmora: cannot write the screenshot %s", options.screenshot.c_str());
        exitCode = 1;
    }

    ember::Director::getInstance()->end();
    ember::Director::getInstance()->mainLoop();
    ember::host::Host::set(nullptr);
    return exitCode;
}
