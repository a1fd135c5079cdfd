#pragma once

#include <sys/select.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"

namespace ember {

// Debug console for a client on another machine: a table of named commands
// with help texts and handlers, reply functions and a queue of log lines to
// forward. It is created with the director but its server is never started.
class Console : public Ref {
public:
    class Command {
    public:
        using Callback = std::function<void(int fd, const std::string& args)>;

        Command(const std::string& name, const std::string& help);
        Command(const std::string& name, const std::string& help, const Callback& callback);
        Command(const Command& other);
        Command& operator=(const Command& other);
        ~Command();

        void addSubCommand(const Command& subCommand);
        const Command* getSubCommand(const std::string& name) const;

        const std::string& getName() const { return _name; }
        const std::string& getHelp() const { return _help; }
        const Callback& getCallback() const { return _callback; }
        const std::unordered_map<std::string, Command*>& getSubCommands() const { return _subCommands; }

    private:
        void deleteSubCommands();
        void copySubCommands(const Command& other);

        std::string _name;
        std::string _help;
        Callback _callback;
        std::unordered_map<std::string, Command*> _subCommands;
    };

    // Sent with the platform's send directly, never through sendToClient.
    static const std::string prompt;

    Console();
    virtual ~Console();
    virtual char getCommandSeparator() const { return _commandSeparator; }
    virtual void setCommandSeparator(char separator) { _commandSeparator = separator; }

    void addCommand(const Command& command);
    void addSubCommand(const std::string& commandName, const Command& subCommand);
    const Command* getCommand(const std::string& name) const;
    const std::unordered_map<std::string, Command*>& getCommands() const { return _commands; }

    // Queues the line for the clients when forwarding is on.
    void log(const char* text);
    void setForwardDebugMessages(bool forward) { _forwardDebugMessages = forward; }
    bool isForwardingDebugMessages() const { return _forwardDebugMessages; }
    std::vector<std::string> getDebugStrings();

    // Hands a log line to the console that currently lives, if any. Safe from
    // any thread; never creates a console or a director.
    static void forwardToLiveConsole(const char* text);
    // The console log lines currently go to (the first of those alive); main thread.
    static Console* getLiveConsole();

    static ssize_t sendToClient(int fd, const void* bytes, size_t length, int flags);
    static ssize_t printToClient(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void sendHelp(int fd, const std::unordered_map<std::string, Command*>& commands, const char* title);
    static ssize_t readLine(int fd, char* buffer, size_t maximum, bool* more);
    static std::vector<std::string> split(const std::string& text, char delimiter);
    static bool isFloat(const std::string& text);

    // The server stays off unless this is turned on first; the game never does.
    void setServerEnabled(bool enabled) { _serverEnabled = enabled; }
    bool isServerEnabled() const { return _serverEnabled; }
    // Listens on 127.0.0.1 only (port 0 picks a free one) and serves clients on
    // a thread of its own. False when the server is off or the socket fails.
    bool listenOnTCP(int port);
    // The bound port, or -1 when not listening.
    int getListeningPort() const { return _listeningPort; }
    void stop();

    // Largest decoded upload; a longer one is dropped and its file removed.
    static const size_t kMaxUploadBytes;
    void setMaxUploadSize(size_t bytes) { _maxUploadBytes = bytes; }

protected:
    // One registration function per top-level command, in table order.
    void addCommandAllocator();
    void addCommandConfig();
    void addCommandDebugMsg();
    void addCommandDirector();
    void addCommandExit();
    void addCommandFileUtils();
    void addCommandFps();
    void addCommandHelp();
    void addCommandProjection();
    void addCommandResolution();
    void addCommandSceneGraph();
    void addCommandTexture();
    void addCommandTouch();
    void addCommandUpload();
    void addCommandVersion();

    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandDebugMsgSubCommandOnOff(int fd, const std::string& args);
    void commandDirectorSubCommandPause(int fd, const std::string& args);
    void commandDirectorSubCommandResume(int fd, const std::string& args);
    void commandDirectorSubCommandStop(int fd, const std::string& args);
    void commandDirectorSubCommandStart(int fd, const std::string& args);
    void commandDirectorSubCommandEnd(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFileUtilsSubCommandFlush(int fd, const std::string& args);
    void commandFps(int fd, const std::string& args);
    void commandFpsSubCommandOnOff(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandProjectionSubCommand2d(int fd, const std::string& args);
    void commandProjectionSubCommand3d(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandResolutionSubCommandEmpty(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTextures(int fd, const std::string& args);
    void commandTexturesSubCommandFlush(int fd, const std::string& args);
    void commandTouchSubCommandTap(int fd, const std::string& args);
    void commandTouchSubCommandSwipe(int fd, const std::string& args);
    void commandUpload(int fd, const std::string& args);
    void commandVersion(int fd, const std::string& args);

    void printFileUtils(int fd);
    void printSceneGraphBoot(int fd);
    int printSceneGraph(int fd, class Node* node, int depth);

    // Runs work on the main thread at the next scheduler pass, then sends the
    // prompt to the client if it is still connected.
    void postToMainThread(int fd, std::function<void()> work);
    void sendPrompt(int fd);
    bool isClient(int fd);
    intptr_t newTouchId();

    // Server side.
    void loop();
    bool parseCommand(int fd);
    void performCommand(int fd, const std::string& line);
    void addClient();
    void removeClient(int fd);
    void sendDebugStrings();

protected:
    char _commandSeparator = '|';
    int _listenFd = -1;
    std::vector<int> _fds;
    std::thread _thread;
    fd_set _readSet;
    bool _running = false;
    std::atomic<bool> _endThread{false};
    std::unordered_map<std::string, Command*> _commands;
    std::atomic<bool> _forwardDebugMessages{false};
    std::mutex _debugStringsMutex;
    std::vector<std::string> _debugStrings;
    intptr_t _touchId = 0;
    std::string _bindAddress;

    bool _serverEnabled = false;
    size_t _maxUploadBytes = kMaxUploadBytes;
    int _listeningPort = -1;
    // Guards the client descriptors: posted replies check them on the main thread.
    std::mutex _clientsMutex;
    // Set by a handler that posted its work, whose reply then ends with the prompt.
    bool _replyPosted = false;
    std::string _writablePath;
    // The console's own generator: the game's C generator is never reseeded.
    // Posted work checks this still exists before touching the console.
    std::shared_ptr<Console*> _alive;
};

} // namespace ember
