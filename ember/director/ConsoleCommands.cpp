// The console's command table and its handlers.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ember/core/Base64.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Console.h"
#include "ember/director/Director.h"
#include "ember/core/EngineVersion.h"
#include "ember/core/Scheduler.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Node.h"
#include "ember/scene/Scene.h"

namespace ember {

const size_t Console::kMaxUploadBytes = 16u * 1024u * 1024u;

namespace {

// The words are matched by numeric value, not by enumerator, so reordering Director::Projection
// would change what the client reads without a compile error. A value outside 0 to 2 gives
// "unknown".
const char* projectionName(Director::Projection projection) {
    switch (static_cast<int>(projection)) {
        case 0:
            return "2d";
        case 1:
            return "3d";
        case 2:
            return "custom";
        default:
            return "unknown";
    }
}

// Covers path separators, wildcards and line controls. The newline counts as forbidden, so an
// upload line that ends before the space after the name is refused. A space is not listed because
// commandUpload takes it as the end of the name before asking here.
bool isForbiddenNameCharacter(char c) {
    switch (c) {
        case ':':
        case '/':
        case '\\':
        case '?':
        case '%':
        case '*':
        case '<':
        case '>':
        case '"':
        case '|':
        case '\r':
        case '\n':
        case '\t':
            return true;
        default:
            return false;
    }
}

// Reads and drops the rest of a refused line, so it is not taken for commands.
void drainLine(int fd) {
    // Reads one byte at a time so that nothing past the newline is taken: the next command may
    // already be waiting in the socket. A closed connection or an error other than an interrupted
    // call also ends the loop.
    char c = 0;
    for (;;) {
        const ssize_t received = ::recv(fd, &c, 1, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received != 1 || c == '\n') return;
    }
}

// Names that would step out of the writable directory, even without a slash.
bool isUnsafeName(const std::string& name) { return name.empty() || name.find("..") != std::string::npos; }

} // namespace

// ---------------------------------------------------------------------------
// Registration

#define EM_CONSOLE_HANDLER(method) [this](int fd, const std::string& args) { method(fd, args); }

// The registration functions share one pattern: the macro wraps a member function in a lambda that
// holds a plain this. A Command made here, or a copy of it, must therefore not be called after the
// console is gone.
void Console::addCommandAllocator() {
    addCommand({"allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
                EM_CONSOLE_HANDLER(commandAllocator)});
}

void Console::addCommandConfig() {
    addCommand({"config", "Print the Configuration object. Args: [-h | help | ]", EM_CONSOLE_HANDLER(commandConfig)});
}

void Console::addCommandDebugMsg() {
    Command command("debugmsg",
                    "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
                    EM_CONSOLE_HANDLER(commandDebugMsg));
    // Both words lead to the same handler, which tells them apart by comparing the argument text
    // with "on". Renaming this subcommand without changing that comparison would make it switch
    // forwarding off.
    command.addSubCommand({"on", "enable debug logging", EM_CONSOLE_HANDLER(commandDebugMsgSubCommandOnOff)});
    command.addSubCommand({"off", "disable debug logging", EM_CONSOLE_HANDLER(commandDebugMsgSubCommandOnOff)});
    addCommand(command);
}

void Console::addCommandDirector() {
    // Built without a callback: the work is done by the subcommands, and the bare word has no
    // handler of its own.
    Command command("director", "director commands, type -h or [director help] to list supported directives");
    command.addSubCommand({"pause", "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption",
                           EM_CONSOLE_HANDLER(commandDirectorSubCommandPause)});
    command.addSubCommand(
        {"resume", "resume all scheduled timers", EM_CONSOLE_HANDLER(commandDirectorSubCommandResume)});
    command.addSubCommand(
        {"stop", "Stops the animation. Nothing will be drawn.", EM_CONSOLE_HANDLER(commandDirectorSubCommandStop)});
    command.addSubCommand({"start",
                           "Restart the animation again, Call this function only if [director stop] was called earlier",
                           EM_CONSOLE_HANDLER(commandDirectorSubCommandStart)});
    command.addSubCommand({"end", "exit this app.", EM_CONSOLE_HANDLER(commandDirectorSubCommandEnd)});
    addCommand(command);
}

void Console::addCommandExit() {
    addCommand({"exit", "Close connection to the console. Args: [-h | help | ]", EM_CONSOLE_HANDLER(commandExit)});
}

void Console::addCommandFileUtils() {
    Command command("fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
                    EM_CONSOLE_HANDLER(commandFileUtils));
    command.addSubCommand(
        {"flush", "Purges the file searching cache.", EM_CONSOLE_HANDLER(commandFileUtilsSubCommandFlush)});
    // Handed over last, with its subcommands already attached: command is a local, so nothing
    // could be added through it after this function returns.
    addCommand(command);
}

void Console::addCommandFps() {
    Command command("fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]", EM_CONSOLE_HANDLER(commandFps));
    command.addSubCommand(
        {"on", "Display the FPS on the bottom-left corner.", EM_CONSOLE_HANDLER(commandFpsSubCommandOnOff)});
    command.addSubCommand(
        {"off", "Hide the FPS on the bottom-left corner.", EM_CONSOLE_HANDLER(commandFpsSubCommandOnOff)});
    addCommand(command);
}

void Console::addCommandHelp() {
    addCommand({"help", "Print this message. Args: [ ]", EM_CONSOLE_HANDLER(commandHelp)});
}

void Console::addCommandProjection() {
    Command command("projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
                    EM_CONSOLE_HANDLER(commandProjection));
    command.addSubCommand(
        {"2d", "sets a 2D projection (orthogonal projection).", EM_CONSOLE_HANDLER(commandProjectionSubCommand2d)});
    command.addSubCommand({"3d", "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
                           EM_CONSOLE_HANDLER(commandProjectionSubCommand3d)});
    addCommand(command);
}

void Console::addCommandResolution() {
    Command command("resolution",
                    "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
                    EM_CONSOLE_HANDLER(commandResolution));
    // This subcommand prints the current sizes, while the command's own callback handles the form
    // with three numbers and changes them.
    command.addSubCommand({"", "", EM_CONSOLE_HANDLER(commandResolutionSubCommandEmpty)});
    addCommand(command);
}

void Console::addCommandSceneGraph() {
    addCommand({"scenegraph", "Print the scene graph", EM_CONSOLE_HANDLER(commandSceneGraph)});
}

void Console::addCommandTexture() {
    Command command("texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
                    EM_CONSOLE_HANDLER(commandTextures));
    command.addSubCommand(
        {"flush", "Purges the dictionary of loaded textures.", EM_CONSOLE_HANDLER(commandTexturesSubCommandFlush)});
    addCommand(command);
}

void Console::addCommandTouch() {
    // Has no callback of its own either. The tap and swipe handlers receive their own name as the
    // first field of the arguments, followed by the coordinates.
    Command command("touch", "simulate touch event via console, type -h or [touch help] to list supported directives");
    command.addSubCommand(
        {"tap", "touch tap x y: simulate touch tap at (x,y).", EM_CONSOLE_HANDLER(commandTouchSubCommandTap)});
    command.addSubCommand({"swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
                           EM_CONSOLE_HANDLER(commandTouchSubCommandSwipe)});
    addCommand(command);
}

void Console::addCommandUpload() {
    addCommand({"upload", "upload file. Args: [filename base64_encoded_data]", EM_CONSOLE_HANDLER(commandUpload)});
}

void Console::addCommandVersion() {
    addCommand({"version", "print version string ", EM_CONSOLE_HANDLER(commandVersion)});
}

#undef EM_CONSOLE_HANDLER

// ---------------------------------------------------------------------------
// Plumbing shared by the handlers

void Console::sendPrompt(int fd) {
    // The client may have left between the posting of the work and its reply, so the descriptor is
    // checked first. MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
    // SIGPIPE that would end the process.
    if (isClient(fd)) ::send(fd, prompt.data(), prompt.size(), MSG_NOSIGNAL);
}

void Console::postToMainThread(int fd, std::function<void()> work) {
    // Set before the task is queued, on the calling thread, so that the code running the handler
    // can see on return that the prompt will come later from the main thread.
    _replyPosted = true;
    // A weak pointer lets the queued task find out whether the console still exists without
    // prolonging anything. Once the console has dropped _alive, lock() gives null and neither the
    // work nor the prompt runs, which is why handlers may capture this in their work.
    std::weak_ptr<Console*> alive = _alive;
    Director::getInstance()->getScheduler()->performFunctionInMainThread([alive, fd, work]() {
        std::shared_ptr<Console*> console = alive.lock();
        if (!console) return;
        // The work runs before the prompt is sent, so whatever it prints reaches the client ahead
        // of the prompt.
        work();
        (*console)->sendPrompt(fd);
    });
}

intptr_t Console::newTouchId() {
    // One id is drawn per gesture and shared by its begin, move and end calls, which is how the
    // view can tie them together. The last id stays in _touchId.
    _touchId = static_cast<intptr_t>(utils::getRandomEngine()());
    return _touchId;
}

// ---------------------------------------------------------------------------
// Handlers

void Console::commandAllocator(int fd, const std::string&) {
    printToClient(
        fd, "allocator diagnostics not available. EM_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in emConfig\n");
}

void Console::commandConfig(int fd, const std::string&) {
    // The configuration is read on the main thread, when the task runs. Its text goes through
    // "%s", so a percent sign inside it is printed and not taken for a format.
    postToMainThread(fd, [fd]() { printToClient(fd, "%s", Configuration::getInstance()->getInfo().c_str()); });
}

void Console::commandDebugMsg(int fd, const std::string&) {
    // Answered at once on the calling thread: the flag is atomic, so no task has to be posted for
    // it.
    printToClient(fd, "Debug message is: %s\n", _forwardDebugMessages ? "on" : "off");
}

// Text other than exactly "on" switches forwarding off. The flag is atomic and set directly, so no
// work is posted and _replyPosted stays as it was.
void Console::commandDebugMsgSubCommandOnOff(int, const std::string& args) { _forwardDebugMessages = args == "on"; }

// The director's own state belongs to the frame loop: every change goes there.
void Console::commandDirectorSubCommandPause(int fd, const std::string&) {
    postToMainThread(fd, []() { Director::getInstance()->pause(); });
}

void Console::commandDirectorSubCommandResume(int fd, const std::string&) {
    postToMainThread(fd, []() { Director::getInstance()->resume(); });
}

void Console::commandDirectorSubCommandStop(int fd, const std::string&) {
    postToMainThread(fd, []() { Director::getInstance()->stopAnimation(); });
}

void Console::commandDirectorSubCommandStart(int fd, const std::string&) {
    postToMainThread(fd, []() { Director::getInstance()->startAnimation(); });
}

void Console::commandDirectorSubCommandEnd(int fd, const std::string&) {
    // end() just raises a flag that a later mainLoop acts on. The console therefore still exists
    // when this task returns and the prompt is sent.
    postToMainThread(fd, []() { Director::getInstance()->end(); });
}

void Console::commandExit(int fd, const std::string&) {
    // The order matters: the descriptor leaves the select set and the client list before it is
    // closed. The system may reuse the number right after close, and a reply posted earlier would
    // then go to whoever got it.
    FD_CLR(fd, &_readSet);
    removeClient(fd);
    ::close(fd);
}

void Console::commandFileUtils(int fd, const std::string&) {
    postToMainThread(fd, [this, fd]() { printFileUtils(fd); });
}

void Console::commandFileUtilsSubCommandFlush(int fd, const std::string&) {
    postToMainThread(fd, []() { FileUtils::getInstance()->purgeCachedEntries(); });
}

void Console::commandFps(int fd, const std::string&) {
    printToClient(fd, "FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off");
}

void Console::commandFpsSubCommandOnOff(int fd, const std::string& args) {
    // Worked out before posting, because args is a reference that may no longer be valid when the
    // task runs on the main thread.
    const bool on = args == "on";
    postToMainThread(fd, [on]() { Director::getInstance()->setDisplayStats(on); });
}

void Console::commandHelp(int fd, const std::string&) { sendHelp(fd, _commands, "\nAvailable commands:\n"); }

void Console::commandProjection(int fd, const std::string&) {
    printToClient(fd, "Current projection: %s\n", projectionName(Director::getInstance()->getProjection()));
}

void Console::commandProjectionSubCommand2d(int fd, const std::string&) {
    postToMainThread(fd, []() { Director::getInstance()->setProjection(Director::Projection::TWO_D); });
}

void Console::commandProjectionSubCommand3d(int fd, const std::string&) {
    postToMainThread(fd, []() { Director::getInstance()->setProjection(Director::Projection::THREE_D); });
}

void Console::commandResolution(int fd, const std::string& args) {
    // Parsing stops at the first field that is not a whole number: "960 640 1" yields three
    // values, but "960.5 640 1" yields one, since the second %d meets the point, and is refused.
    int width = 0, height = 0, policy = 0;
    // Without three numbers nothing is changed.
    if (std::sscanf(args.c_str(), "%d %d %d", &width, &height, &policy) != 3) {
        printToClient(fd, "resolution: invalid arguments.\n");
        return;
    }
    postToMainThread(fd, [width, height, policy]() {
        // The view is looked up when the task runs, not when the line arrives, as it may have been
        // replaced or ended in between. Without a view the request is dropped, though the prompt
        // still follows.
        if (GLView* view = Director::getInstance()->getOpenGLView())
            view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                          static_cast<ResolutionPolicy>(policy));
    });
}

void Console::commandResolutionSubCommandEmpty(int fd, const std::string&) {
    // The figures are gathered in one main-thread task, so they describe one moment of the frame
    // loop and not a mix of old and new sizes.
    postToMainThread(fd, [fd]() {
        Director* director = Director::getInstance();
        GLView* view = director->getOpenGLView();
        if (!view) {
            printToClient(fd, "No GL view.\n");
            return;
        }
        // The window size is kept in points; multiplied by the content scale factor it gives
        // pixels, so 960 points at a factor of 2 print as 1920. The casts to int drop fractions.
        const Size winSize = director->getWinSize();
        const float scale = director->getContentScaleFactor();
        const Size design = view->getDesignResolutionSize();
        const Rect visible = view->getVisibleRect();
        printToClient(fd,
                      "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                      "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                      static_cast<int>(winSize.width), static_cast<int>(winSize.height),
                      static_cast<int>(winSize.width * scale), static_cast<int>(winSize.height * scale),
                      static_cast<int>(design.width), static_cast<int>(design.height),
                      static_cast<int>(view->getResolutionPolicy()), static_cast<int>(visible.origin.x),
                      static_cast<int>(visible.origin.y), static_cast<int>(visible.size.width),
                      static_cast<int>(visible.size.height));
    });
}

void Console::commandSceneGraph(int fd, const std::string&) {
    postToMainThread(fd, [this, fd]() { printSceneGraphBoot(fd); });
}

void Console::commandTextures(int fd, const std::string&) {
    postToMainThread(fd, [fd]() {
        if (TextureCache* cache = Director::getInstance()->getTextureCache())
            printToClient(fd, "%s", cache->getCachedTextureInfo().c_str());
    });
}

void Console::commandTexturesSubCommandFlush(int fd, const std::string&) {
    postToMainThread(fd, []() {
        if (TextureCache* cache = Director::getInstance()->getTextureCache()) cache->removeAllTextures();
    });
}

void Console::commandTouchSubCommandTap(int fd, const std::string& args) {
    // Field 0 is the subcommand's own name, hence three fields for two numbers: "tap 100 200"
    // splits into "tap", "100" and "200".
    const std::vector<std::string> fields = split(args, ' ');
    if (fields.size() != 3 || !isFloat(fields[1]) || !isFloat(fields[2])) {
        const char reply[] = "touch: invalid arguments.\n";
        // The length leaves out the terminating zero that sizeof counts, so no zero byte is sent
        // to the client.
        sendToClient(fd, reply, sizeof(reply) - 1, 0);
        return;
    }
    float x = static_cast<float>(utils::atofTruncated(fields[1].c_str()));
    float y = static_cast<float>(utils::atofTruncated(fields[2].c_str()));
    intptr_t id = newTouchId();
    // The lambda is mutable because the view takes non-const pointers to the id and the
    // coordinates, which here point at the task's own copies. Begin and end run in the same task,
    // so no frame is drawn between them.
    postToMainThread(fd, [id, x, y]() mutable {
        if (GLView* view = Director::getInstance()->getOpenGLView()) {
            view->handleTouchesBegin(1, &id, &x, &y);
            view->handleTouchesEnd(1, &id, &x, &y);
        }
    });
}

void Console::commandTouchSubCommandSwipe(int fd, const std::string& args) {
    const std::vector<std::string> fields = split(args, ' ');
    // The name and four coordinates make five fields. Nothing is parsed or posted unless the count
    // is right and the four values pass isFloat.
    if (fields.size() != 5 || !isFloat(fields[1]) || !isFloat(fields[2]) || !isFloat(fields[3]) ||
        !isFloat(fields[4])) {
        const char reply[] = "touch: invalid arguments.\n";
        sendToClient(fd, reply, sizeof(reply) - 1, 0);
        return;
    }
    const float x1 = static_cast<float>(utils::atofTruncated(fields[1].c_str()));
    const float y1 = static_cast<float>(utils::atofTruncated(fields[2].c_str()));
    const float x2 = static_cast<float>(utils::atofTruncated(fields[3].c_str()));
    const float y2 = static_cast<float>(utils::atofTruncated(fields[4].c_str()));
    const intptr_t id = newTouchId();

    enum Phase { BEGIN, MOVE, END };
    struct Point {
        Phase phase;
        float x, y;
    };
    // The whole gesture goes in one task, so no other posted work can split it.
    std::vector<Point> points{{BEGIN, x1, y1}};
    // The longer axis sets the number of steps and moves one unit per step. On a tie the vertical
    // branch is taken.
    float dx = std::fabs(x1 - x2), dy = std::fabs(y1 - y2);
    float x = x1, y = y1;
    if (dx > dy) {
        // Swiping from (0,0) to (3,0) starts with dx = 3 and records moves at x = 1 and x = 2; dx
        // is then 1 and the loop ends. If neither distance exceeds 1, the gesture is just begin
        // and end.
        while (dx > 1) {
            x += x1 < x2 ? 1 : (x1 > x2 ? -1 : 0);
            if (y1 < y2) y += dy / dx;
            if (y1 > y2) y -= dy / dx;
            points.push_back({MOVE, x, y});
            dx -= 1;
        }
    } else {
        while (dy > 1) {
            if (x1 < x2) x += dx / dy;
            if (x1 > x2) x -= dx / dy;
            y += y1 < y2 ? 1 : (y1 > y2 ? -1 : 0);
            points.push_back({MOVE, x, y});
            dy -= 1;
        }
    }
    // The end point comes from the arguments, not from the stepped x and y, so rounding gathered
    // along the way does not shift where the touch is lifted.
    points.push_back({END, x2, y2});

    postToMainThread(fd, [id, points]() {
        GLView* view = Director::getInstance()->getOpenGLView();
        if (!view) return;
        // Points are copied one by one because the captured vector is const in this lambda, while
        // the view wants pointers it could write through. The id is copied anew for the same
        // reason.
        for (Point p : points) {
            intptr_t touch = id;
            if (p.phase == BEGIN)
                view->handleTouchesBegin(1, &touch, &p.x, &p.y);
            else if (p.phase == MOVE)
                view->handleTouchesMove(1, &touch, &p.x, &p.y);
            else
                view->handleTouchesEnd(1, &touch, &p.x, &p.y);
        }
    });
}

void Console::commandUpload(int fd, const std::string&) {
    // Zero-filled, and the loop below stops at 511 characters, so the name stays terminated. The
    // name and data come straight from the socket, not from the argument text, so the command word
    // must have been read without taking them along.
    char name[512] = {0};
    size_t length = 0;
    while (length < sizeof(name) - 1) {
        char c = 0;
        const ssize_t received = ::recv(fd, &c, 1, 0);
        if (received < 0 && errno == EINTR) continue;
        // The space that ends the name is consumed here, which leaves the socket at the first
        // base64 character. A closed connection or a read error also ends the loop, with the name
        // gathered so far.
        if (received != 1 || c == ' ') break;
        if (isForbiddenNameCharacter(c)) {
            // If the forbidden character was the newline itself, the line is already used up, and
            // draining again would swallow the client's next command.
            if (c != '\n') drainLine(fd);
            printToClient(fd, "upload: invalid file name!\n");
            return;
        }
        name[length++] = c;
    }
    if (isUnsafeName(name)) {
        // An empty name arises when the first character read is the space. The data behind it is
        // still in the socket and has to be dropped before replying.
        drainLine(fd);
        printToClient(fd, "upload: invalid file name!\n");
        return;
    }

    // Looked up on the first upload that gets this far and kept, so later ones reuse the same
    // directory.
    if (_writablePath.empty()) _writablePath = FileUtils::getInstance()->getWritablePath();
    const std::string path = FileUtils::getInstance()->getSuitableFOpen(_writablePath + name);
    // Mode "wb" empties an existing file of the same name at once, before the first byte of data
    // has been decoded.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        drainLine(fd);
        printToClient(fd, "can't create file!\n");
        return;
    }

    size_t written = 0;
    bool tooLarge = false;
    char group[4];
    bool more = false;
    for (;;) {
        // One base64 group of four characters is read per pass and decodes to at most three bytes.
        // The upload is written as it arrives and is not gathered in memory. The loop ends when
        // readLine reports nothing more.
        readLine(fd, group, sizeof(group), &more);
        if (!more) break;
        if (tooLarge) continue; // drain the line so it is not read as commands
        unsigned char* decoded = nullptr;
        const int decodedLength =
            utils::base64DecodeToNewBuffer(reinterpret_cast<unsigned char*>(group), sizeof(group), &decoded);
        if (decodedLength > 0) {
            // Tested before writing, so the file does not grow past the limit. With the default
            // limit and 16,777,215 bytes written, one more byte is accepted, but a group of three
            // would make 16,777,218 and is refused.
            if (written + static_cast<size_t>(decodedLength) > _maxUploadBytes) {
                tooLarge = true;
            } else {
                std::fwrite(decoded, 1, static_cast<size_t>(decodedLength), file);
                written += static_cast<size_t>(decodedLength);
            }
        }
        // The decoder allocates a new buffer for the group, so it is freed once per pass. If it
        // allocated nothing the pointer is still null, which free accepts.
        std::free(decoded);
    }
    std::fclose(file);
    if (tooLarge) {
        // The file is closed before its partial content is deleted. An upload within the limit
        // gets no message of its own.
        std::remove(path.c_str());
        printToClient(fd, "upload: file too large!\n");
    }
}

void Console::commandVersion(int fd, const std::string&) { printToClient(fd, "%s\n", getEngineVersion()); }

// ---------------------------------------------------------------------------
// Reports that run on the main thread

void Console::printFileUtils(int fd) {
    FileUtils* files = FileUtils::getInstance();
    printToClient(fd, "\nSearch Paths:\n");
    for (const std::string& path : files->getSearchPaths()) printToClient(fd, "%s\n", path.c_str());
    printToClient(fd, "\nResolution Order:\n");
    for (const std::string& order : files->getSearchResolutionsOrder()) printToClient(fd, "%s\n", order.c_str());
    printToClient(fd, "\nWritable Path:\n");
    printToClient(fd, "%s\n", files->getWritablePath().c_str());
    printToClient(fd, "\nFull Path Cache:\n");
    // Shows what the file lookup has remembered, as requested name and resolved path. The flush
    // subcommand purges the cached entries.
    for (const auto& entry : files->getFullPathCache())
        printToClient(fd, "%s -> %s\n", entry.first.c_str(), entry.second.c_str());
}

void Console::printSceneGraphBoot(int fd) {
    sendToClient(fd, "\n", 1, 0);
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) {
        printToClient(fd, "No running scene.\n");
        return;
    }
    // The scene itself is counted, so a scene without children reports 1.
    const int total = printSceneGraph(fd, scene, 0);
    printToClient(fd, "Total Nodes: %d\n", total);
}

int Console::printSceneGraph(int fd, Node* node, int depth) {
    // One dash per level shows the nesting: the scene has none, its children one, their children
    // two.
    for (int i = 0; i < depth; ++i) sendToClient(fd, "-", 1, 0);
    printToClient(fd, " %s\n", node->getDescription().c_str());
    // Starts at 1 for this node and adds what each child's subtree returns. A scene with children
    // A and B, where A has one child, gives 1 + 2 + 1 = 4. Parents are printed before their
    // children.
    int total = 1;
    for (Node* child : node->getChildren()) total += printSceneGraph(fd, child, depth + 1);
    return total;
}

} // namespace ember
