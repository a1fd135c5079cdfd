/*
 * Drives the debug console the way a remote user would, through a real TCP connection on the
 * loopback address, and checks both the replies and the effects on the engine. Commands are read
 * on the console's own thread, while those that change engine state are carried out on the main
 * thread. The tests therefore pump the main thread while waiting for the prompt that ends a reply.
 * The fixture starts a console on a free port and connects one client; tests about touches and
 * resolution also attach a view that records touches instead of drawing. The director and file
 * utilities are shared instances, so changes made to them must be undone.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Console.h"
#include "ember/director/Director.h"
#include "ember/core/EngineVersion.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/GLView.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {

struct TouchRecord {
    char phase; // 'b', 'm', 'e'
    // Chosen by the console, so tests compare ids with one another and not with a fixed value.
    intptr_t id;
    float x, y;
};

// A view without a surface that records the touches handed to it.
class RecordingView : public GLView {
public:
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) override { record('b', num, ids, xs, ys); }
    void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) override { record('m', num, ids, xs, ys); }
    void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) override { record('e', num, ids, xs, ys); }

    std::vector<TouchRecord> touches;

private:
    // Reads the first entry of the arrays, which is enough for gestures made of single touches.
    void record(char phase, int num, intptr_t ids[], float xs[], float ys[]) {
        // The console sends one touch at a time.
        EXPECT_EQ(num, 1);
        // The expectation above does not stop the function, so this keeps an empty batch from
        // reading ids[0].
        if (num < 1) return;
        touches.push_back({phase, ids[0], xs[0], ys[0]});
    }
};

// A client on a real loopback connection to the console under test.
class Client {
public:
    // Records the outcome in connected instead of failing, because one test expects the connection
    // to be refused.
    explicit Client(int port) {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() { close(_fd); }

    // Sends the text as it stands, without adding a line end. A partial send counts as a failure.
    bool send(const std::string& text) {
        const bool sent = ::send(_fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
        EXPECT_TRUE(sent) << "could not send \"" << text << "\"";
        return sent;
    }

    // Everything up to the next prompt, running the main thread meanwhile.
    std::string untilPrompt(double seconds = 5.0) {
        std::string reply;
        // Waiting without pumping would stall: a command that hands its work to the main thread
        // cannot send its prompt until that work has run. The condition collects new bytes on each
        // check, so a reply may arrive in several pieces.
        const bool ok = testing_support::pumpMainThreadUntil(
            [&] {
                readAvailable(reply);
                // The prompt has no line end, so the end of a reply is recognised by its last two
                // bytes.
                return reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "> ") == 0;
            },
            seconds);
        EXPECT_TRUE(ok) << "no prompt; got \"" << reply << "\"";
        // The prompt is cut off, so a command without output yields an empty string. After a
        // timeout the text received so far is returned whole.
        return ok ? reply.substr(0, reply.size() - 2) : reply;
    }

    // An empty result can mean either an empty reply or a failed send; in the second case send()
    // has already recorded a test failure.
    std::string ask(const std::string& line) { return send(line + "\n") ? untilPrompt() : ""; }

    // True once the server has closed the connection.
    bool closedByPeer() {
        pollfd p{_fd, POLLIN, 0};
        // Waits up to two seconds without pumping the main thread, so the server has to close the
        // connection without its help.
        if (poll(&p, 1, 2000) <= 0) return false;
        char c;
        // recv() returns 0 on an orderly close. An unread byte would return 1 and count as still
        // open.
        return recv(_fd, &c, 1, 0) == 0;
    }

    bool connected = false;

private:
    void readAvailable(std::string& into) {
        pollfd p{_fd, POLLIN, 0};
        // Keeps reading until 10 ms pass without new data, which bounds the time spent here before
        // control returns to the pump.
        while (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = recv(_fd, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            into.append(buffer, static_cast<size_t>(n));
        }
    }
    int _fd = -1;
};

class ConsoleCommandsTest : public ::testing::Test {
protected:
    // The main thread support is started before the console exists, and the console must be
    // enabled before it will listen. Port 0 lets the system pick a free port, so the client asks
    // the console for the real number. Reading the greeting here leaves the stream empty, so the
    // first ask() of a test sees just its own reply.
    void SetUp() override {
        testing_support::startMainThread();
        director = Director::getInstance();
        console = new Console();
        console->setServerEnabled(true);
        ASSERT_TRUE(console->listenOnTCP(0));
        client = std::make_unique<Client>(console->getListeningPort());
        ASSERT_TRUE(client->connected);
        EXPECT_EQ(client->untilPrompt(), ""); // greeted with the prompt
    }
    // Also runs when an assertion in SetUp failed, so client may still be null; reset() accepts
    // that. The client goes first, closing its socket before the console is released.
    void TearDown() override {
        client.reset();
        console->release();
        // The director outlives the test, so a view attached to it would otherwise carry over into
        // the next one. Ending the director is followed by one turn of the loop, and clearing the
        // pool lets go of autoreleased objects.
        if (view) {
            director->end();
            director->mainLoop();
            PoolManager::getInstance()->getCurrentPool()->clear();
        }
    }
    // Sizes are set before the view is handed over. The release() gives up the reference from new,
    // so the director's hold is what keeps the view alive, and the returned pointer is good until
    // the director ends.
    RecordingView* attachView() {
        view = new RecordingView();
        view->setFrameSize(480, 320);
        view->setDesignResolutionSize(480, 320, ResolutionPolicy::SHOW_ALL);
        director->setOpenGLView(view);
        view->release();
        return view;
    }

    Director* director = nullptr;
    Console* console = nullptr;
    // Not owned by the fixture. A non-null value also tells TearDown that the director has to be
    // ended.
    RecordingView* view = nullptr;
    std::unique_ptr<Client> client;
};

} // namespace

TEST(ConsoleServerTest, StaysOffUntilEnabledAndListensOnLoopback) {
    testing_support::startMainThread();
    Console* console = new Console();
    EXPECT_FALSE(console->isServerEnabled());
    // Asking a disabled console to listen fails and leaves the port at -1.
    EXPECT_FALSE(console->listenOnTCP(0));
    EXPECT_EQ(console->getListeningPort(), -1);

    console->setServerEnabled(true);
    ASSERT_TRUE(console->listenOnTCP(0));
    const int port = console->getListeningPort();
    EXPECT_GT(port, 0);
    {
        // The connection is made and closed in its own scope, so the client is gone before the
        // server stops.
        Client client(port);
        EXPECT_TRUE(client.connected);
    }
    console->stop();
    // The port number was saved before stop(), so this tries the very same port and must be
    // refused.
    Client late(port);
    EXPECT_FALSE(late.connected);
    console->release();
}

TEST(ConsoleTableTest, FifteenCommandsWithTheirHelp) {
    Console console;
    const struct {
        const char* name;
        const char* help;
        std::vector<const char*> subs;
    } table[] = {
        {"allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]", {}},
        {"config", "Print the Configuration object. Args: [-h | help | ]", {}},
        {"debugmsg",
         "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
         {"on", "off"}},
        {"director",
         "director commands, type -h or [director help] to list supported directives",
         {"pause", "resume", "stop", "start", "end"}},
        {"exit", "Close connection to the console. Args: [-h | help | ]", {}},
        {"fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]", {"flush"}},
        {"fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]", {"on", "off"}},
        {"help", "Print this message. Args: [ ]", {}},
        {"projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]", {"2d", "3d"}},
        {"resolution",
         "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
         {""}},
        {"scenegraph", "Print the scene graph", {}},
        {"texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ", {"flush"}},
        {"touch",
         "simulate touch event via console, type -h or [touch help] to list supported directives",
         {"tap", "swipe"}},
        {"upload", "upload file. Args: [filename base64_encoded_data]", {}},
        {"version", "print version string ", {}},
    };
    // The loop below finds missing or altered commands; the count catches additional ones.
    EXPECT_EQ(console.getCommands().size(), 15u);
    for (const auto& row : table) {
        const Console::Command* command = console.getCommand(row.name);
        ASSERT_NE(command, nullptr) << row.name;
        EXPECT_EQ(command->getHelp(), row.help);
        EXPECT_EQ(command->getSubCommands().size(), row.subs.size()) << row.name;
        for (const char* sub : row.subs) {
            // The fatal form stops the test here, since the next line dereferences the result.
            ASSERT_NE(command->getSubCommand(sub), nullptr) << row.name << " " << sub;
            EXPECT_TRUE(command->getSubCommand(sub)->getCallback()) << row.name << " " << sub;
        }
        // Grouping commands have no handler of their own.
        const bool grouping = std::string(row.name) == "director" || std::string(row.name) == "touch";
        // The two grouping commands act through their sub-commands alone, so a handler on them is
        // as much an error as a missing one elsewhere.
        EXPECT_EQ(static_cast<bool>(command->getCallback()), !grouping) << row.name;
    }
}

TEST_F(ConsoleCommandsTest, RepliesOfTheClientThreadCommands) {
    // The rows run in order on one console and build on each other: each "debugmsg" query reports
    // what the row before it set. The last row puts two commands on one line; the first prints
    // nothing, so the joined reply is just that of the second.
    const struct {
        const char* line;
        std::string reply;
    } cases[] = {
        {"allocator",
         "allocator diagnostics not available. EM_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in emConfig\n"},
        {"debugmsg", "Debug message is: off\n"},
        {"debugmsg on", ""},
        {"debugmsg", "Debug message is: on\n"},
        {"debugmsg on please", ""}, // anything but exactly "on" turns it off
        {"debugmsg", "Debug message is: off\n"},
        {"fps", "FPS is: off\n"},
        {"projection", "Current projection: 3d\n"},
        {"version", std::string(getEngineVersion()) + "\n"},
        {"bogus", "Unknown command bogus. Type 'help' for options\n"},
        {"touch tap 10", "touch: invalid arguments.\n"},
        {"touch tap ten 20", "touch: invalid arguments.\n"},
        {"touch swipe 1 2 3", "touch: invalid arguments.\n"},
        {"debugmsg on|debugmsg", "Debug message is: on\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(client->ask(c.line), c.reply) << c.line;
    // Holds because the last row of the table switched forwarding on.
    EXPECT_TRUE(console->isForwardingDebugMessages());

    const std::string help = client->ask("help");
    // Searching backwards from position 0 can match nowhere but at the start, so this is a test
    // for a prefix.
    EXPECT_EQ(help.rfind("\nAvailable commands:\n", 0), 0u);
    EXPECT_NE(help.find("\tupload\t\t\tupload file. Args: [filename base64_encoded_data]\n"), std::string::npos);
    EXPECT_NE(client->ask("director -h").find("\tend\t\t\texit this app.\n"), std::string::npos);
}

TEST_F(ConsoleCommandsTest, StateChangesWaitForTheMainThread) {
    ASSERT_FALSE(director->isDisplayStats());
    // Uses send() and not ask(), because ask() would pump the main thread and hide the moment
    // between receiving the command and carrying it out.
    ASSERT_TRUE(client->send("fps on\n"));
    // Gives the console's thread time to read the command. Nothing runs queued main thread work
    // meanwhile, so the setting must still be unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(director->isDisplayStats()) << "changed off the main thread";
    // Pumping lets the queued change run. The prompt has to follow the change, otherwise the check
    // on the next line could come too early.
    EXPECT_EQ(client->untilPrompt(), "");
    EXPECT_TRUE(director->isDisplayStats());
    EXPECT_EQ(client->ask("fps"), "FPS is: on\n");
    EXPECT_EQ(client->ask("fps off"), "");
    EXPECT_FALSE(director->isDisplayStats());

    // The same sequence for a sub-command: no effect during the sleep, then the pause is in place
    // once the prompt has arrived.
    ASSERT_TRUE(client->send("director pause\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(director->isPaused());
    client->untilPrompt();
    EXPECT_TRUE(director->isPaused());
    client->ask("director resume");
    EXPECT_FALSE(director->isPaused());

    EXPECT_EQ(client->ask("config"), Configuration::getInstance()->getInfo());
    const std::string graph = client->ask("scenegraph");
    // Either answer is accepted, since the director is shared and this test does not set up a
    // scene itself.
    EXPECT_TRUE(graph == "\nNo running scene.\n" || graph.find("Total Nodes: ") != std::string::npos) << graph;

    const std::string files = client->ask("fileutils");
    EXPECT_NE(files.find("\nWritable Path:\n" + FileUtils::getInstance()->getWritablePath() + "\n"), std::string::npos);
    EXPECT_NE(files.find("\nFull Path Cache:\n"), std::string::npos);
}

TEST_F(ConsoleCommandsTest, TapAndSwipesReachTheViewInOrder) {
    RecordingView* recording = attachView();
    // A swipe whose longer side is n units gives a begin, n - 1 moves and an end, so a length of 1
    // has no move at all. The longer side advances by 1 per move. For "0 0 4 2" the y steps are
    // 2/4, 2/3 and 2/2, the height divided by the width still left, giving 0.5, 1.1666667 and
    // 2.1666667. The end event then carries the exact target.
    const struct {
        const char* line;
        std::vector<TouchRecord> expected; // ids are checked separately
    } cases[] = {
        {"touch tap 10 20", {{'b', 0, 10, 20}, {'e', 0, 10, 20}}},
        {"touch swipe 0 0 0 1", {{'b', 0, 0, 0}, {'e', 0, 0, 1}}},
        {"touch swipe 0 0 4 2",
         {{'b', 0, 0, 0}, {'m', 0, 1, 0.5f}, {'m', 0, 2, 1.1666667f}, {'m', 0, 3, 2.1666667f}, {'e', 0, 4, 2}}},
        {"touch swipe 0 0 10 0",
         {{'b', 0, 0, 0},
          {'m', 0, 1, 0},
          {'m', 0, 2, 0},
          {'m', 0, 3, 0},
          {'m', 0, 4, 0},
          {'m', 0, 5, 0},
          {'m', 0, 6, 0},
          {'m', 0, 7, 0},
          {'m', 0, 8, 0},
          {'m', 0, 9, 0},
          {'e', 0, 10, 0}}},
        {"touch swipe 10 4 10 0",
         {{'b', 0, 10, 4}, {'m', 0, 10, 3}, {'m', 0, 10, 2}, {'m', 0, 10, 1}, {'e', 0, 10, 0}}},
    };
    for (const auto& c : cases) {
        // One view serves all rows, so the touches of the previous gesture have to go first.
        recording->touches.clear();
        // The game's C generator must come out of a gesture untouched.
        std::srand(1234);
        // Notes the first value after this seed, then the seed is set again. If the command drew
        // from the generator or reseeded it, the value read after the command would differ.
        const int expectedRandom = std::rand();
        std::srand(1234);
        EXPECT_EQ(client->ask(c.line), "") << c.line;
        EXPECT_EQ(std::rand(), expectedRandom) << c.line << ": the C generator was reseeded";

        // Fatal on purpose, because the loop indexes both lists by the expected size.
        ASSERT_EQ(recording->touches.size(), c.expected.size()) << c.line;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const TouchRecord& got = recording->touches[i];
            EXPECT_EQ(got.phase, c.expected[i].phase) << c.line << " #" << i;
            EXPECT_FLOAT_EQ(got.x, c.expected[i].x) << c.line << " #" << i;
            EXPECT_FLOAT_EQ(got.y, c.expected[i].y) << c.line << " #" << i;
            EXPECT_EQ(got.id, recording->touches[0].id) << c.line << ": one touch id per gesture";
        }
    }
}

TEST_F(ConsoleCommandsTest, ResolutionReportAndChange) {
    attachView();
    // The third number is the resolution policy; 0 selects EXACT_FIT, as the check below and the
    // report confirm.
    EXPECT_EQ(client->ask("resolution 320 240 0"), "");
    EXPECT_EQ(view->getDesignResolutionSize().width, 320);
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::EXACT_FIT);
    const std::string report = client->ask("resolution");
    EXPECT_NE(report.find("\t320 x 240 (design resolution)\nResolution Policy: 0\n"), std::string::npos) << report;
    // The window size in points follows the new design size, not the 480 x 320 frame the view
    // started with.
    EXPECT_EQ(report.rfind("Window Size:\n\t320 x 240 (points)\n", 0), 0u) << report;
    // Two numbers without a policy are refused as a whole, so the width set earlier must survive.
    EXPECT_EQ(client->ask("resolution 1 2"), "resolution: invalid arguments.\n");
    EXPECT_EQ(view->getDesignResolutionSize().width, 320);
}

TEST_F(ConsoleCommandsTest, UploadStaysInTheWritableDirectory) {
    const std::string dir = testing_support::makeTempDir("console-upload") + "/";
    FileUtils* files = FileUtils::getInstance();
    // The writable path belongs to the shared FileUtils, so it is remembered here and put back at
    // the end. The checks between are non-fatal, which lets the test reach that last step after a
    // failure.
    const std::string previous = files->getWritablePath();
    files->setWritablePath(dir);

    // "hello, world" in groups of four characters.
    EXPECT_EQ(client->ask("upload greeting.txt aGVsbG8sIHdvcmxk"), "");
    // Opened in binary mode so the bytes are compared exactly as written; 16 base64 characters
    // decode to 12 bytes.
    std::ifstream in(dir + "greeting.txt", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "hello, world");

    // A name is refused if it contains a path separator, is the parent directory or contains a
    // colon, so an upload cannot name a place outside the writable directory.
    const char* refused[] = {"upload a/b.txt aGVs", "upload ../up.txt aGVs", "upload .. aGVs", "upload c:x aGVs"};
    for (const char* line : refused) {
        const std::string reply = client->ask(line);
        // Just the start of the reply is compared, so text after the message does not fail the
        // check.
        EXPECT_EQ(reply.rfind("upload: invalid file name!\n", 0), 0u) << line << ": " << reply;
    }
    EXPECT_FALSE(files->isFileExist(dir + "a"));
    EXPECT_FALSE(files->isFileExist(dir + "../up.txt"));

    // Not first on its line: the data is gone already, so it only answers its help.
    EXPECT_EQ(client->ask("version|upload"),
              std::string(getEngineVersion()) + "\nupload file. Args: [filename base64_encoded_data]\n");

    // The data decodes to 12 bytes, twice this limit. The refused data still has to be consumed,
    // or its remains would be read as the next command.
    console->setMaxUploadSize(6);
    EXPECT_EQ(client->ask("upload big.bin aGVsbG8sIHdvcmxk"), "upload: file too large!\n");
    EXPECT_FALSE(files->isFileExist(dir + "big.bin"));
    EXPECT_EQ(client->ask("version"), std::string(getEngineVersion()) + "\n"); // the stream is still in step

    files->setWritablePath(previous);
}

TEST_F(ConsoleCommandsTest, ExitClosesTheConnection) {
    ASSERT_TRUE(client->send("exit\n"));
    // Closing is done without the main thread, since closedByPeer() does not pump it.
    EXPECT_TRUE(client->closedByPeer());
    // "exit" ends one connection and not the server: a new client on the same port is greeted and
    // served as usual.
    Client next(console->getListeningPort());
    ASSERT_TRUE(next.connected);
    EXPECT_EQ(next.untilPrompt(), "");
    EXPECT_EQ(next.ask("fps"), "FPS is: off\n");
}
