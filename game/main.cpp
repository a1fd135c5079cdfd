// skirmora: opens the main screen (a window, or offscreen without a display), starts
// the engine and runs its frame loop.
#include <GLES2/gl2.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ember/audio/AudioEngine.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/scene/Scene.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/core/Log.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/FileUtilsApple.h"
#include "ember/platform/host/Host.h"
#include "ember/platform/host/HostFiles.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/platform/host/InputPlayer.h"
#include "ember/platform/host/InputRecorder.h"
#include "ember/platform/host/InputScript.h"
#include "ember/platform/host/headless/HeadlessHost.h"
#include "ember/platform/host/sdl/SdlHost.h"
#include "ember/platform/ios/EMES2Renderer.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/renderer/Renderer.h"
#include "ember/platform/UserDefault.h"
#include "game/base-mode/BaseLinks.h"
#include "game/battle/BattleLinks.h"
#include "game/editor/EditorLinks.h"
#include "game/hud/BattleSessionDump.h"
#include "game/hud/HudLinks.h"
#include "game/pages/PageLinks.h"
#include "game/pages/MultiplayLinks.h"
#include "game/pages/EndingCredit.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/ServerLinks.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/GameLinks.h"
#include "game/shell/CampaignPlayer.h"
#include "game/shell/Monkey.h"
#include "game/shell/MonkeyReferee.h"
#include "game/shell/SessionDump.h"
#include "game/shell/ios/AppController.h"

namespace {

// The lines logged since the last log wait was met, for the script's log waits; any thread logs.
class LoggedLines {
public:
    static void watch(const char* line) {
        std::lock_guard<std::mutex> lock(mutex());
        std::deque<std::string>& all = lines();
        all.emplace_back(line);
        // A session that never waits on its log keeps only its recent lines.
        if (all.size() > kKept) all.pop_front();
    }
    // Whether a line holds `words`; the lines up to it are used up.
    static bool take(const std::string& words) {
        std::lock_guard<std::mutex> lock(mutex());
        std::deque<std::string>& all = lines();
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->find(words) == std::string::npos) continue;
            all.erase(all.begin(), it + 1);
            return true;
        }
        return false;
    }

private:
    static constexpr size_t kKept = 20000;
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::deque<std::string>& lines() {
        static std::deque<std::string> all;
        return all;
    }
};

// Tests keep the debug lines of a run without --verbose in a file of their own
// (SKIRMORA_DEBUG_LOG), so that what the terminal shows stays as a player sees it.
class DebugFile {
public:
    static bool open(const char* path) {
        file() = std::fopen(path, "w");
        return file() != nullptr;
    }
    static void write(const char* line) {
        std::lock_guard<std::mutex> lock(mutex());
        if (file()) std::fputs(line, file());
    }
    static void close() {
        std::lock_guard<std::mutex> lock(mutex());
        if (file()) std::fclose(file());
        file() = nullptr;
    }

private:
    static FILE*& file() {
        static FILE* f = nullptr;
        return f;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
};

// What sees every line: the script's log waits, once the script plays, and the debug file.
std::atomic<bool> scriptWatchesLog{false};

void watchLog(const char* line) {
    if (scriptWatchesLog.load()) LoggedLines::watch(line);
    DebugFile::write(line);
}

bool waitShows(const ember::host::InputEvent& wait) {
    switch (wait.waitFor) {
        case ember::host::InputEvent::WaitFor::NODE:
            return SessionDump::showsNode(wait.waitText);
        case ember::host::InputEvent::WaitFor::TEXT:
            return SessionDump::showsText(wait.waitText);
        case ember::host::InputEvent::WaitFor::LOG:
            return LoggedLines::take(wait.waitText);
        case ember::host::InputEvent::WaitFor::STILL:
            return SessionDump::showsStillNode(wait.waitText);
    }
    return false;
}

enum class HostKind { AUTOMATIC, HEADLESS, WINDOW };

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The program picks its backend: a window when a display is there, else offscreen. With a
// fixed step every frame moves the game on by one refresh interval, however long it took.
std::unique_ptr<ember::host::Host> createHost(HostKind kind, bool fixedStep) {
    using ember::host::HeadlessHost;
    using ember::host::SdlHost;
    if (kind == HostKind::AUTOMATIC) kind = hasDisplay() ? HostKind::WINDOW : HostKind::HEADLESS;
    if (kind == HostKind::WINDOW)
        return std::make_unique<SdlHost>(fixedStep ? SdlHost::Clock::FIXED_STEP : SdlHost::Clock::MONOTONIC);
    return std::make_unique<HeadlessHost>(fixedStep ? HeadlessHost::Clock::MANUAL : HeadlessHost::Clock::MONOTONIC);
}

struct Options {
    bool headless = false;
    bool fullscreen = false;
    int width = 1136;
    int height = 640;
    long frames = -1;
    std::string screenshot;
    std::string resources;
    int stage = -1;
    // The difficulty --stage starts at, as the chapter list numbers it (0 normal, 1 hell, 2 easy, 3 hard).
    int difficulty = -1;
    std::string input;
    std::string record;
    long seed = -1;
    int fps = ember::host::Host::kDisplayPace;
    long drawEvery = 1;
    long monkey = -1;
    std::string campaign;
    bool replayable = false;

    // A played, recorded or seeded session steps its frames by a fixed 1/60 s.
    bool fixedStep() const { return !input.empty() || !record.empty() || seed >= 0 || replayable; }
};

// A replayable session's clock starts here, 2026-06-01 12:00 UTC, and moves with its frames.
constexpr int64_t kReplayStart = 1780315200;
constexpr int64_t kReplayFps = 60;
// How long a replayable frame waits for the server's answers in flight.
constexpr double kReplayAnswerSeconds = 30;

constexpr int kMaxSide = 16384;
constexpr int kMaxFps = 1000;

void usage(FILE* out) {
    const Options defaults;
    std::fprintf(out,
                 "usage: skirmora [options]\n"
                 "  --headless           draw offscreen (default: a window when there is a display)\n"
                 "  --size WxH           screen size in points, sides 1 to %d (default %dx%d); a\n"
                 "                       window larger than the display is fitted to it\n"
                 "  --fullscreen         start the window fullscreen; F11 or Alt+Enter toggles it\n"
                 "  --frames N           quit after N frames (default: run until closed)\n"
                 "  --screenshot FILE    write the last frame as PNG, after --frames N frames or else\n"
                 "                       when the program ends (default: none)\n"
                 "  --resources DIR      look for resources in DIR first (default: Resources/ beside\n"
                 "                       the program)\n"
                 "  --stage N            start straight into the campaign stage of index N, 0 to 35,\n"
                 "                       which its chapter's stage list shows as N mod 12 + 1;\n"
                 "                       stage 0 opens with its story (default: none)\n"
                 "  --difficulty NAME    with --stage, play it at easy, normal, hard or hell\n"
                 "                       (default: normal)\n"
                 "  --input FILE         play the input script FILE: one command a line, FRAME first\n"
                 "                       (frames drawn since the start), points of the design size\n"
                 "                       with the origin at the bottom left, # comments:\n"
                 "                         FRAME tap X Y                   down, and up a frame later\n"
                 "                         FRAME drag X1 Y1 X2 Y2 FRAMES   moves over FRAMES frames\n"
                 "                         FRAME pinch CX CY D1 D2 FRAMES  two fingers D1 apart to D2\n"
                 "                         FRAME key Escape                the back key\n"
                 "                         FRAME text WORD                 type into the text field\n"
                 "                                                         that has the keyboard\n"
                 "                         FRAME wheel X Y STEPS           turn the mouse wheel at X Y,\n"
                 "                                                         STEPS above 0 away from you\n"
                 "                         FRAME down|move|up|cancel ID X Y [ID X Y...]\n"
                 "                         FRAME keydown|keyup Escape      single events, as recorded\n"
                 "                         FRAME screenshot FILE           the frame as PNG\n"
                 "                         FRAME dump FILE                 screen and scene as JSON\n"
                 "                         FRAME wait SECONDS node NAME    stop the script until a\n"
                 "                         FRAME wait SECONDS text WORDS   visible node, a visible text\n"
                 "                         FRAME wait SECONDS log WORDS    or a log line shows, or until\n"
                 "                         FRAME wait SECONDS still NAME   a visible node is still; later\n"
                 "                       frames count on from there; past SECONDS of wall-clock time\n"
                 "                       the play fails (exit 1)\n"
                 "                         FRAME resize W H                the window's new size\n"
                 "                         FRAME quit\n"
                 "                       a bad line stops the program with FILE:LINE: reason (exit 2)\n"
                 "  --record FILE        write the session's touches and keys to FILE as such a script\n"
                 "  --seed N             seed every random draw with N, 0 to %u (default: from the\n"
                 "                       system); --input, --record and --seed step frames by 1/60 s\n"
                 "  --replayable         the game's clock starts at 2026-06-01 12:00 UTC and moves\n"
                 "                       with the frames, and each frame waits for the server's\n"
                 "                       answers in flight, so that a recording plays again to the\n"
                 "                       same frames, replies and all (for the server: --clock)\n"
                 "  --monkey N           play at random with seed N, 0 to %u, from the first frame,\n"
                 "                       recorded to --record FILE (test tooling; tools/monkey runs\n"
                 "                       it): taps, drags and back keys on the controls shown, a dump\n"
                 "                       of each look in the current folder, \"monkey:\" log lines for\n"
                 "                       what a player would call broken; with --input FILE instead,\n"
                 "                       judges the replay of such a recording alike. Implies\n"
                 "                       --replayable and, without --seed, --seed N. A script's back\n"
                 "                       keys are judged in any session\n"
                 "  --campaign-player CHAPTER:DIFFICULTY:STAGE\n"
                 "                       play that campaign stage (0:normal:3) from the main menu as a\n"
                 "                       player does, by taps and drags decided from each look's dump,\n"
                 "                       recorded to --record FILE (test tooling; tools/play-campaign\n"
                 "                       runs it); \"campaign:\" log lines tell what it did and the\n"
                 "                       result; judged as --monkey judges. Implies --replayable\n"
                 "  --fps N              refresh at most N times a second, 1 to %d; 0: as fast as\n"
                 "                       it goes (default: the display's rate, 60 without one)\n"
                 "  --draw-every N       offscreen, draw one frame in N, 1 to %d, and each frame a\n"
                 "                       script's screenshot or dump looks at; the others play and\n"
                 "                       lay out as usual but never reach GL (default: 1, all)\n"
                 "  --verbose            also log at the debug level (whole tables, a line per move\n"
                 "                       and per tap) and show the sound library's own messages\n"
                 "                       (default: off)\n"
                 "  --version            print the program's version and exit\n"
                 "  -h, --help           print this and exit\n"
                 "An option's value follows it as the next word or after \"=\" (--frames=60).\n",
                 kMaxSide, defaults.width, defaults.height, UINT_MAX, UINT_MAX, kMaxFps, kMaxFps);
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

// The file the launch reads first: without it the bundle is not there.
constexpr const char* kBundleMark = "Language/Skirmora Language Sheet - language.csv";

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// 0 when `path` is a folder the program can read, else why not.
int readableFolder(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(path, R_OK | X_OK) == 0 ? 0 : errno;
}

// 0 when `path` is a file the program can read, else why not.
int readableFile(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return access(path, R_OK) == 0 ? 0 : errno;
}

// The folder a file would be created in.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The difficulties by the chapter list's value for each.
const char* const kDifficultyNames[] = {"normal", "hell", "easy", "hard"};

// A difficulty's name as the chapter list's value for it; -1 for no such name.
int difficultyValue(const std::string& name) {
    for (int value = 0; value < 4; ++value)
        if (name == kDifficultyNames[value]) return value;
    return -1;
}

// The --stage and --difficulty a session started straight in a battle with, for its replay line.
std::string straightArguments(const Options& options) {
    if (options.stage < 0) return "";
    std::string out = " --stage " + std::to_string(options.stage);
    if (options.difficulty > 0) out += std::string(" --difficulty ") + kDifficultyNames[options.difficulty];
    return out;
}

enum class Parsed { RUN, EXIT, ERROR };

Parsed parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--opt=value" as well as "--opt value".
        std::string given;
        bool inlineValue = false;
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            given = arg.substr(equals + 1);
            arg.resize(equals);
            inlineValue = true;
        }
        auto value = [&](const char* name) -> const char* {
            if (inlineValue) return given.c_str();
            if (i + 1 >= argc) {
                std::fprintf(stderr, "skirmora: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const bool isFlag = arg == "--help" || arg == "-h" || arg == "--version" || arg == "--headless" ||
                            arg == "--verbose" || arg == "--replayable";
        if (isFlag && inlineValue) {
            std::fprintf(stderr, "skirmora: %s takes no value\n", arg.c_str());
            return Parsed::ERROR;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return Parsed::EXIT;
        } else if (arg == "--version") {
            std::printf("skirmora %s\n", SKIRMORA_VERSION);
            return Parsed::EXIT;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--replayable") {
            options.replayable = true;
        } else if (arg == "--verbose") {
            ember::setDebugLogEnabled(true);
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
            if (!readNumber(p, static_cast<long>(UINT_MAX), frames) || *p != '\0' || frames <= 0) {
                std::fprintf(stderr, "skirmora: --frames wants a whole number from 1 to %u, not \"%s\"\n", UINT_MAX,
                             text);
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
            const char* p = text;
            long stage = 0;
            if (!readNumber(p, 35, stage) || *p != '\0') {
                std::fprintf(stderr, "skirmora: --stage wants a stage from 0 to 35, not \"%s\"\n", text);
                return Parsed::ERROR;
            }
            options.stage = static_cast<int>(stage);
        } else if (arg == "--difficulty") {
            const char* text = value("--difficulty");
            if (!text) return Parsed::ERROR;
            options.difficulty = difficultyValue(text);
            if (options.difficulty < 0) {
                std::fprintf(stderr, "skirmora: --difficulty wants easy, normal, hard or hell, not \"%s\"\n", text);
                return Parsed::ERROR;
            }
        } else if (arg == "--input" || arg == "--record") {
            const char* text = value(arg.c_str());
            if (!text) return Parsed::ERROR;
            if (!*text) {
                std::fprintf(stderr, "skirmora: %s wants a file name\n", arg.c_str());
                return Parsed::ERROR;
            }
            if (arg == "--input") {
                if (const int error = readableFile(text)) {
                    std::fprintf(stderr, "skirmora: --input %s: %s\n", text, std::strerror(error));
                    return Parsed::ERROR;
                }
            }
            (arg == "--input" ? options.input : options.record) = text;
        } else if (arg == "--campaign-player") {
            const char* text = value("--campaign-player");
            if (!text) return Parsed::ERROR;
            CampaignPlayer::Plan plan;
            if (!CampaignPlayer::parsePlan(text, plan)) {
                std::fprintf(stderr,
                             "skirmora: --campaign-player wants CHAPTER:DIFFICULTY:STAGE, a chapter 0 to 9, easy, "
                             "normal, hard or hell, a stage 0 to 11, not \"%s\"\n",
                             text);
                return Parsed::ERROR;
            }
            options.campaign = text;
        } else if (arg == "--seed" || arg == "--monkey") {
            const char* text = value(arg.c_str());
            if (!text) return Parsed::ERROR;
            const char* p = text;
            long seed = 0;
            if (!readNumber(p, static_cast<long>(UINT_MAX), seed) || *p != '\0') {
                std::fprintf(stderr, "skirmora: %s wants a whole number from 0 to %u, not \"%s\"\n", arg.c_str(),
                             UINT_MAX, text);
                return Parsed::ERROR;
            }
            (arg == "--seed" ? options.seed : options.monkey) = seed;
        } else if (arg == "--fps") {
            const char* text = value("--fps");
            if (!text) return Parsed::ERROR;
            const char* p = text;
            long fps = 0;
            if (!readNumber(p, kMaxFps, fps) || *p != '\0') {
                std::fprintf(stderr, "skirmora: --fps wants a whole number from 0 to %d, not \"%s\"\n", kMaxFps, text);
                return Parsed::ERROR;
            }
            options.fps = static_cast<int>(fps);
        } else if (arg == "--draw-every") {
            const char* text = value("--draw-every");
            if (!text) return Parsed::ERROR;
            const char* p = text;
            long every = 0;
            if (!readNumber(p, kMaxFps, every) || *p != '\0' || every < 1) {
                std::fprintf(stderr, "skirmora: --draw-every wants a whole number from 1 to %d, not \"%s\"\n", kMaxFps,
                             text);
                return Parsed::ERROR;
            }
            options.drawEvery = every;
        } else if (arg == "--resources") {
            const char* text = value("--resources");
            if (!text) return Parsed::ERROR;
            if (const int error = readableFolder(text)) {
                std::fprintf(stderr, "skirmora: --resources %s: %s\n", text, std::strerror(error));
                return Parsed::ERROR;
            }
            // The search paths take it whole, wherever the program runs from.
            char* absolute = realpath(text, nullptr);
            options.resources = absolute ? absolute : text;
            std::free(absolute);
        } else {
            std::fprintf(stderr, "skirmora: unknown option \"%s\"; skirmora --help lists the options\n",
                         arg.c_str());
            return Parsed::ERROR;
        }
    }
    if (options.monkey >= 0) {
        // Its touches and looks are the recording, which replays the session.
        if (options.record.empty() == options.input.empty()) {
            std::fprintf(stderr, "skirmora: --monkey plays with --record FILE, or judges the replay of --input FILE\n");
            return Parsed::ERROR;
        }
        options.replayable = true;
        if (options.seed < 0) options.seed = options.monkey;
    }
    if (options.difficulty >= 0 && options.stage < 0) {
        std::fprintf(stderr, "skirmora: --difficulty plays with --stage N\n");
        return Parsed::ERROR;
    }
    if (!options.campaign.empty()) {
        if (options.record.empty() || !options.input.empty() || options.monkey >= 0) {
            std::fprintf(stderr, "skirmora: --campaign-player plays with --record FILE, without --input or --monkey\n");
            return Parsed::ERROR;
        }
        options.replayable = true;
        if (options.seed < 0) options.seed = 1;
    }
    return Parsed::RUN;
}

// Whether the game's files are where the program looks: in --resources DIR or the bundle beside it.
bool bundleFound(const Options& options) {
    const std::string root = ember::host::resourceRoot();
    if (isFile(root + kBundleMark)) return true;
    if (!options.resources.empty() && isFile(options.resources + "/" + kBundleMark)) return true;
    // A bundle that has its other files but lost its language table is named by what it lost.
    for (const std::string& folder : {options.resources.empty() ? std::string() : options.resources + "/", root}) {
        if (!folder.empty() && isFile(folder + "UI/Title.lyb")) {
            std::fprintf(stderr,
                         "skirmora: the game's language table %s%s is missing (every text of the game is read from "
                         "it); the game's files must be installed again\n",
                         folder.c_str(), kBundleMark);
            return false;
        }
    }
    std::fprintf(stderr, "skirmora: the game's files are not in %s%s%s; --resources DIR names their folder\n",
                 root.c_str(), options.resources.empty() ? "" : " nor in ", options.resources.c_str());
    return false;
}

// Whether the file can be written, so a bad name is reported before any frame runs.
bool writable(const char* what, const std::string& path) {
    struct stat st;
    int error = 0;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (access(folderOf(path).c_str(), W_OK) != 0)
        error = errno;
    if (!error) return true;
    std::fprintf(stderr, "skirmora: cannot write the %s %s: %s\n", what, path.c_str(), std::strerror(error));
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

// Script coordinates are design points with the origin at the bottom left; the host's are
// the view's points from its top left. Both ways in double, each the other's inverse to far
// below a float's step, so that a recorded point plays back as the very view point it was.
void designToView(double& x, double& y) {
    ember::GLView* view = ember::Director::getInstance()->getOpenGLView();
    if (!view) return;
    const ember::Rect& port = view->getViewPortRect();
    const double scale = ember::host::Host::get()->getScreenScale();
    const double top = static_cast<double>(view->getDesignResolutionSize().height) - y;
    x = (x * view->getScaleX() + port.origin.x) / scale;
    y = (top * view->getScaleY() + port.origin.y) / scale;
}

void viewToDesign(double& x, double& y) {
    ember::GLView* view = ember::Director::getInstance()->getOpenGLView();
    if (!view) return;
    const ember::Rect& port = view->getViewPortRect();
    const double scale = ember::host::Host::get()->getScreenScale();
    const double fromTop = (y * scale - port.origin.y) / view->getScaleY();
    x = (x * scale - port.origin.x) / view->getScaleX();
    y = static_cast<double>(view->getDesignResolutionSize().height) - fromTop;
}


// The script, read against the design as a screen of that size shows it; null, with "FILE:LINE: reason"
// in `error`, for a bad line.
std::unique_ptr<ember::host::InputPlayer> readScript(const std::string& path, int width, int height,
                                                     std::string& error) {
    const ember::Size design =
        AppDelegate::shownDesignSize(ember::Size(static_cast<float>(width), static_cast<float>(height)));
    // A recorded touch in the window's black bands lies outside the design, yet on the screen.
    const ember::host::InputScript::Bounds bounds{design.width, design.height, width, height};
    std::vector<ember::host::InputEvent> events;
    if (!ember::host::InputScript::parseFile(path, bounds, events, error)) return nullptr;
    return std::make_unique<ember::host::InputPlayer>(std::move(events), path);
}

// The one line a launch prints: what runs, on what screen, from which files.
void logStart(const Options& options, ember::host::Host& host, bool bundleBeside) {
    const ember::host::HostRect screen = host.getScreenBounds();
    const ember::Size shown = AppDelegate::shownDesignSize(
        ember::Size(static_cast<float>(screen.width), static_cast<float>(screen.height)));
    const std::string bundle = ember::host::resourceRoot();
    std::string files = bundleBeside ? bundle : options.resources;
    if (bundleBeside && !options.resources.empty()) files = options.resources + ", then " + bundle;
    ember::log("skirmora %s: a %dx%d %s showing the design %gx%g as %gx%g, files from %s", SKIRMORA_VERSION,
               static_cast<int>(screen.width), static_cast<int>(screen.height),
               std::strcmp(host.getName(), "headless") == 0 ? "offscreen screen" : "window",
               static_cast<double>(AppDelegate::kDesignWidth), static_cast<double>(AppDelegate::kDesignHeight),
               static_cast<double>(shown.width), static_cast<double>(shown.height), files.c_str());
}
// The touches and back keys a script plays, for the referee.
void watchInput(MonkeyReferee* referee, const ember::host::Host& host, const ember::host::InputEvent& event) {
    using ember::host::InputEvent;
    if (!referee) return;
    int back = 0;
    ember::host::InputScript::keyCodeFor("Escape", back);
    if (event.kind == InputEvent::Kind::TOUCH && event.phase == ember::host::TouchPhase::BEGAN &&
        !event.touches.empty())
        referee->touched(host.getFrameNumber(), static_cast<float>(event.touches.front().x),
                         static_cast<float>(event.touches.front().y));
    else if (event.kind == InputEvent::Kind::KEY && event.pressed && event.keyCode == back)
        referee->backPressed(host.getFrameNumber());
}

} // namespace

#ifdef EMBER_LEAK_SUPPRESSIONS
// Leaks of system libraries we do not own (the GL driver above all), read at the leak check.
extern "C" const char* __lsan_default_suppressions() {
    return
#include "LeakSuppressions.inc"
        ;
}
// Their list is not worth a player's terminal at every exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

#ifdef EMBER_UBSAN_SUPPRESSIONS
// Faults of libraries we do not own that UBSan reports, skipped by name.
extern "C" const char* __ubsan_default_options() { return "suppressions=" EMBER_UBSAN_SUPPRESSIONS; }
#endif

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
    if (!options.screenshot.empty() && !writable("screenshot", options.screenshot)) return 2;
    if (!options.record.empty() && !writable("recording", options.record)) return 2;
    if (!bundleFound(options)) return 2;
    // A program away from its bundle takes --resources DIR as the bundle, its folders and all;
    // beside its bundle, DIR is searched the same way ahead of it.
    const bool bundleBeside = isFile(ember::host::resourceRoot() + kBundleMark);
    if (!options.resources.empty()) {
        if (bundleBeside)
            AppDelegate::setResourceOverlay(options.resources);
        else
            ember::FileUtilsApple::setResourceRoot(options.resources);
    }
    // The script is read before anything of the game starts, so its error is the one line. A
    // window fitted to a smaller display keeps the shape asked for, and so the design it shows.
    std::unique_ptr<ember::host::InputPlayer> player;
    if (!options.input.empty()) {
        std::string error;
        player = readScript(options.input, options.width, options.height, error);
        if (!player) {
            ember::log("skirmora: %s", error.c_str());
            return 2;
        }
    }
    if (options.seed >= 0) ember::utils::setRandomSeed(static_cast<unsigned>(options.seed));

    auto kind = options.headless ? HostKind::HEADLESS : HostKind::AUTOMATIC;
    std::unique_ptr<ember::host::Host> host = createHost(kind, options.fixedStep());
    ember::host::Host::set(host.get());
    if (!host->openScreen(options.width, options.height)) {
        if (std::strcmp(host->getName(), "headless") == 0) {
            ember::log("skirmora: no offscreen surface");
            return 1;
        }
        ember::log("skirmora: no window; running headless");
        host = createHost(HostKind::HEADLESS, options.fixedStep());
        ember::host::Host::set(host.get());
        if (!host->openScreen(options.width, options.height)) return 1;
    }

    logStart(options, *host, bundleBeside);
    const char* debugFile = std::getenv("SKIRMORA_DEBUG_LOG");
    if (debugFile && *debugFile) {
        if (DebugFile::open(debugFile))
            ember::setLogWatcher(&watchLog);
        else
            ember::log("skirmora: cannot write the debug lines to %s: %s", debugFile, std::strerror(errno));
    }

    if (options.fullscreen) host->setFullscreen(true);
    host->setRefreshRateCap(options.fps);

    bool screenshotTaken = false;
    bool screenshotFailed = false;
    auto takeScreenshot = [&]() {
        if (options.screenshot.empty() || screenshotTaken) return;
        screenshotTaken = true;
        if (!writeScreenshot(options.screenshot)) screenshotFailed = true;
    };
    std::unique_ptr<ember::host::InputRecorder> recorder;
    std::unique_ptr<Monkey> monkey;
    std::unique_ptr<CampaignPlayer> campaign;
    std::unique_ptr<MonkeyReferee> referee;
    // Frames are left undrawn only offscreen, and only when the last frame is not the screenshot
    // taken at the end of a run without --frames.
    const bool offscreen = std::strcmp(host->getName(), "headless") == 0;
    const long drawEvery =
        offscreen && (options.frames >= 0 || options.screenshot.empty()) ? options.drawEvery : 1;
    host->setFrameHook([&]() {
        if (endRequested) {
            host->requestQuit(0);
            return;
        }
        if (recorder) recorder->frameDone();
        if (referee) referee->frameDone(host->getFrameNumber());
        if (player) player->deliverDue(*host, host->getFrameNumber());
        if (monkey) monkey->frameDone(host->getFrameNumber(), ember::Director::getInstance()->getRenderer()->isDrawing());
        if (campaign)
            campaign->frameDone(host->getFrameNumber(), ember::Director::getInstance()->getRenderer()->isDrawing());
        // What this frame asked the server is answered at the next one, however slow the server.
        if (options.replayable && ember::network::HttpClient::getInstance()->isThreadStarted() &&
            !ember::network::HttpClient::getInstance()->waitUntilIdle(kReplayAnswerSeconds))
            ember::log("skirmora: the server's answers took over %g s; a replay may differ", kReplayAnswerSeconds);
        if (drawEvery > 1) {
            // The frame --frames ends on is counted as the screenshot below counts it.
            const long next = static_cast<long>(ember::Director::getInstance()->getTotalFrames()) + 1;
            const bool looked = (player && player->wantsDrawnFrame()) || next == options.frames;
            ember::Director::getInstance()->getRenderer()->setDrawing(looked || next % drawEvery == 0);
        }
        if (options.frames < 0 || ember::Director::getInstance()->getTotalFrames() < options.frames) return;
        takeScreenshot();
        host->requestQuit(0);
    });

    if (options.replayable) {
        BuggyServerManager::setLocalClock(
            [] { return kReplayStart + ember::host::Host::get()->getFrameNumber() / kReplayFps; });
        BuggyServerManager::setRetryClock([] {
            return static_cast<double>(ember::host::Host::get()->getFrameNumber()) / kReplayFps;
        });
    }
    installBattleLinks();
    installServerLinks();
    installHudLinks();
    installPageLinks();
    installMultiplayLinks();
    installBaseLinks();
    EndingCredit::installLinks();
    installEditorLinks();
    // Straight into a stage: the launch shows nothing of its own, the battle replaces it.
    if (options.stage >= 0) GameLinks::get().createIntro = []() { return ember::Node::create(); };
    // Every layer has filled its links by now: one left empty is named in the log and the dumps.
    for (const std::string& name : GameLinks::get().emptyEntries())
        ember::log("GameLinks: %s is not installed", name.c_str());
    SessionDump::addSection("links", [](SessionDump::Writer& out) {
        out.StartObject();
        out.Key("empty");
        out.StartArray();
        for (const std::string& name : GameLinks::get().emptyEntries()) out.String(name.c_str());
        out.EndArray();
        out.EndObject();
    });
    AppController controller;
    controller.didFinishLaunching();
    // The first stage's story ends on the stage list, which starts the battle at the difficulty its
    // switch holds: the one asked (normal without it), as a player would have set it there.
    if (options.stage == 0)
        ember::UserDefault::getInstance()->setIntegerForKey("KEY_DIFFICULTY_MODE", std::max(0, options.difficulty));
    if (options.stage >= 0 && ember::Director::getInstance()->getOpenGLView())
        ember::Director::getInstance()->replaceScene(createCampaignScene(options.stage, options.difficulty < 0 ? 0 : options.difficulty));
    ember::GLView* view = ember::Director::getInstance()->getOpenGLView();
    int exitCode = 1;
    bool ready = view != nullptr;
    if (ready && player) {
        player->setToView(designToView);
        player->setScreenshot(writeScreenshot);
        player->setDump([&](const std::string& path) {
            const std::string text = SessionDump::describe(host->getFrameNumber());
            if (referee) referee->look(host->getFrameNumber(), text);
            return SessionDump::write(path, text);
        });
        player->setWatcher([&](const ember::host::InputEvent& event) { watchInput(referee.get(), *host, event); });
        player->setProbe(waitShows);
        player->setMoving([](const ember::host::InputEvent& wait) {
            return SessionDump::showsNode(wait.waitText) && !SessionDump::showsStillNode(wait.waitText);
        });
        if (drawEvery > 1)
            player->setFrameDrawn([]() { return ember::Director::getInstance()->getRenderer()->isDrawing(); });
        // Tests play a script through the window's own event handling, as a player's mouse.
        const char* posted = std::getenv("SKIRMORA_INPUT_AS_WINDOW_EVENTS");
        player->setPostedAsHostEvents(posted && std::strcmp(posted, "1") == 0);
        // The log waits see the debug lines too, written or not.
        scriptWatchesLog = true;
        ember::setLogWatcher(&watchLog);
    }
    if (ready && (player || options.monkey >= 0 || !options.campaign.empty())) {
        referee = std::make_unique<MonkeyReferee>(
            options.monkey >= 0 || !options.campaign.empty() ? MonkeyReferee::Rules::ALL : MonkeyReferee::Rules::BACK_KEYS,
            [](long frame) { return SessionDump::describe(frame); },
            [&](const std::string& line) {
                ember::log("%s", line.c_str());
                if (recorder) recorder->writeComment(line);
            });
    }
    if (ready && !options.record.empty()) {
        recorder = std::make_unique<ember::host::InputRecorder>(*host, viewToDesign);
        const ember::Size shown = view->getDesignResolutionSize();
        const ember::host::HostRect screen = host->getScreenBounds();
        char comment[200];
        std::snprintf(comment, sizeof comment,
                      "skirmora --record: design size %gx%g (%gx%g on this screen), screen %dx%d",
                      static_cast<double>(AppDelegate::kDesignWidth), static_cast<double>(AppDelegate::kDesignHeight),
                      static_cast<double>(shown.width), static_cast<double>(shown.height),
                      static_cast<int>(screen.width), static_cast<int>(screen.height));
        std::string error;
        if (!recorder->open(options.record, comment, error)) {
            std::fprintf(stderr, "skirmora: --record %s\n", error.c_str());
            exitCode = 2;
            ready = false;
        }
        host->setInputObserver(recorder.get());
        if (options.monkey >= 0 && !player) {
            recorder->writeComment("monkey " + std::to_string(options.monkey) + "; replayed with --size " +
                                   std::to_string(options.width) + "x" + std::to_string(options.height) +
                                   " --draw-every " + std::to_string(options.drawEvery) + " --monkey " +
                                   std::to_string(options.monkey) + " --input THIS-FILE");
            monkey = std::make_unique<Monkey>(static_cast<unsigned>(options.monkey), *host, *recorder, *referee,
                                              designToView);
        }
        if (!options.campaign.empty()) {
            recorder->writeComment("campaign player " + options.campaign + "; replayed with --size " +
                                   std::to_string(options.width) + "x" + std::to_string(options.height) +
                                   " --draw-every " + std::to_string(options.drawEvery) + " --seed " +
                                   std::to_string(options.seed) + straightArguments(options) +
                                   " --replayable --input THIS-FILE");
            CampaignPlayer::Plan plan;
            CampaignPlayer::parsePlan(options.campaign, plan);
            campaign = std::make_unique<CampaignPlayer>(plan, *host, *recorder, *referee, designToView);
        }
    }
    SessionDump::addSection("battle", writeBattleSessionDump);
    if (ready) {
        if (player) player->deliverDue(*host, 0);
        exitCode = host->run();
        controller.applicationWillTerminate();
        if (recorder) recorder->finish();
        host->setInputObserver(nullptr);
        // Without --frames the last frame is the one shown when the program ends.
        takeScreenshot();
    }
    if (screenshotFailed) {
        ember::log("skirmora: cannot write the screenshot %s", options.screenshot.c_str());
        exitCode = 1;
    }
    if (player && player->hasFailed()) exitCode = 1;
    // Stopped before any frame: what the launch autoreleased goes now, not at exit.
    if (!ready) ember::PoolManager::getInstance()->getCurrentPool()->clear();

    ember::Director::getInstance()->end();
    ember::Director::getInstance()->mainLoop();
    ember::setLogWatcher(nullptr);
    DebugFile::close();
    ember::host::Host::set(nullptr);
    return exitCode;
}
