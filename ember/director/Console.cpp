/*
 * Runs a text console: a registry of named commands with nested sub-commands, and a loopback TCP
 * server through which clients type them. One thread, started by listenOnTCP, waits on the
 * sockets, reads a line, splits it into commands and calls their callbacks, which get the socket
 * to reply on. Log lines are queued under a mutex and sent out by that same thread. The read set
 * is prepared before the thread starts and reset after stop has joined it; the client list has its
 * own mutex.
 */
#include "ember/director/Console.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "ember/core/Log.h"

namespace ember {

const std::string Console::prompt = "> ";

namespace {

constexpr size_t kSendPiece = 512;
// One byte goes to the terminator, so a single printToClient call sends at most 16385 characters.
constexpr size_t kPrintBuffer = 16386;

// The console log lines go to; guarded so that a line from another thread
// never reaches a console that is being destroyed.
std::mutex s_liveConsoleMutex;
// The first console constructed takes this slot and keeps it until destroyed; one built meanwhile
// does not replace it.
Console* s_liveConsole = nullptr;

} // namespace

Console::Command::Command(const std::string& name, const std::string& help) : _name(name), _help(help) {
    _subCommands.max_load_factor(1.0f);
}

Console::Command::Command(const std::string& name, const std::string& help, const Callback& callback)
    : _name(name), _help(help), _callback(callback) {
    _subCommands.max_load_factor(1.0f);
}

// Sub-commands are owned through raw pointers, so a copy clones the whole tree; sharing them would
// delete them twice.
Console::Command::Command(const Command& other) : _name(other._name), _help(other._help), _callback(other._callback) {
    _subCommands.max_load_factor(1.0f);
    copySubCommands(other);
}

Console::Command& Console::Command::operator=(const Command& other) {
    // Without this check, self-assignment would delete the very sub-commands it is about to copy.
    if (this == &other) return *this;
    _name = other._name;
    _help = other._help;
    _callback = other._callback;
    deleteSubCommands();
    copySubCommands(other);
    return *this;
}

Console::Command::~Command() { deleteSubCommands(); }

void Console::Command::deleteSubCommands() {
    for (auto& entry : _subCommands) delete entry.second;
    _subCommands.clear();
}

// Expects an empty map: an entry already under the same name would have its pointer overwritten
// and never deleted. Copying a child runs its copy constructor, which recurses into its own
// children.
void Console::Command::copySubCommands(const Command& other) {
    for (const auto& entry : other._subCommands) _subCommands[entry.first] = new Command(*entry.second);
}

// Stores a copy that this command owns; an existing sub-command of that name is deleted first, so
// the newest registration wins.
void Console::Command::addSubCommand(const Command& subCommand) {
    auto found = _subCommands.find(subCommand._name);
    if (found != _subCommands.end()) {
        delete found->second;
        _subCommands.erase(found);
    }
    _subCommands[subCommand._name] = new Command(subCommand);
}

// Returns null for an unknown name. The pointer stays owned by this command and is invalid once
// that entry is replaced.
const Console::Command* Console::Command::getSubCommand(const std::string& name) const {
    auto found = _subCommands.find(name);
    return found == _subCommands.end() ? nullptr : found->second;
}

Console::Console() : _alive(std::make_shared<Console*>(this)) {
    FD_ZERO(&_readSet);
    _commands.max_load_factor(1.0f);
    addCommandAllocator();
    addCommandConfig();
    addCommandDebugMsg();
    addCommandDirector();
    addCommandExit();
    addCommandFileUtils();
    addCommandFps();
    addCommandHelp();
    addCommandProjection();
    addCommandResolution();
    addCommandSceneGraph();
    addCommandTexture();
    addCommandTouch();
    addCommandUpload();
    addCommandVersion();
    // The forwarder is a static function that looks up the live console per line, so it can stay
    // installed after this object is gone.
    setLogForwarder(&Console::forwardToLiveConsole);
    std::lock_guard<std::mutex> lock(s_liveConsoleMutex);
    if (!s_liveConsole) s_liveConsole = this;
}

// The order matters: leaving the live slot first stops new log lines from reaching this object,
// and stop joins the server thread before the commands it may be running are deleted.
Console::~Console() {
    {
        std::lock_guard<std::mutex> lock(s_liveConsoleMutex);
        if (s_liveConsole == this) s_liveConsole = nullptr;
    }
    _alive.reset();
    stop();
    for (auto& entry : _commands) delete entry.second;
    _commands.clear();
}

void Console::addCommand(const Command& command) {
    auto found = _commands.find(command.getName());
    if (found != _commands.end()) {
        delete found->second;
        _commands.erase(found);
    }
    _commands[command.getName()] = new Command(command);
}

void Console::addSubCommand(const std::string& commandName, const Command& subCommand) {
    auto found = _commands.find(commandName);
    // An unknown parent name is ignored without a message.
    if (found != _commands.end()) found->second->addSubCommand(subCommand);
}

const Console::Command* Console::getCommand(const std::string& name) const {
    auto found = _commands.find(name);
    return found == _commands.end() ? nullptr : found->second;
}

// Queues a copy of the text from whatever thread logs it; the server thread sends it later, so
// logging never waits on a socket.
void Console::log(const char* text) {
    if (!_forwardDebugMessages) return;
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    _debugStrings.emplace_back(text);
}

// Returns a copy and leaves the queue as it is, unlike sendDebugStrings, which empties it.
std::vector<std::string> Console::getDebugStrings() {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    return _debugStrings;
}

void Console::forwardToLiveConsole(const char* text) {
    std::lock_guard<std::mutex> lock(s_liveConsoleMutex);
    // The lock is held during the call, so the destructor cannot get past clearing the slot while
    // a line is being added. It also fixes the lock order: live-console mutex first, then the
    // queue mutex.
    if (s_liveConsole) s_liveConsole->log(text);
}

// The lock covers just the read; the caller has to keep the console alive while using the pointer.
Console* Console::getLiveConsole() {
    std::lock_guard<std::mutex> lock(s_liveConsoleMutex);
    return s_liveConsole;
}

ssize_t Console::sendToClient(int fd, const void* bytes, size_t length, int flags) {
    // A text equal to the prompt is refused by content. The real prompt for a new client therefore
    // goes out by a direct send in addClient.
    if (length == prompt.size() && memcmp(bytes, prompt.data(), length) == 0) {
        fprintf(stderr, "bad parameter error: a buffer is the prompt string.\n");
        return 0;
    }
    ssize_t total = 0;
    const char* cursor = static_cast<const char*>(bytes);
    while (length > 0) {
        // Cuts the data into pieces of at most 512 bytes: 1200 bytes go out as 512, 512 and 176.
        size_t piece = length < kSendPiece ? length : kSendPiece;
        // A failed piece does not stop the reply; its result is still summed.
        total += send(fd, cursor, piece, flags);
        cursor += piece;
        length -= piece;
    }
    return total;
}

ssize_t Console::printToClient(int fd, const char* format, ...) {
    char buffer[kPrintBuffer];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0) return 0;
    // vsnprintf returns the length the full text would have had. A text of 20000 characters is cut
    // to 16385, and using the raw value would read past the buffer.
    size_t sent = static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1;
    return sendToClient(fd, buffer, sent, 0);
}

void Console::sendHelp(int fd, const std::unordered_map<std::string, Command*>& commands, const char* title) {
    sendToClient(fd, title, strlen(title), 0);
    for (const auto& entry : commands) {
        const Command* command = entry.second;
        // An empty help text keeps a command out of the list. The order of the rest is that of the
        // hash map, not alphabetical.
        if (command->getHelp().empty()) continue;
        printToClient(fd, "\t%s", command->getName().c_str());
        size_t nameLength = command->getName().size();
        // Lines the help up at one column with tab stops of 8: a 4-letter name gets 3 tabs, 10
        // letters get 2, 20 get 1. The guard matters because the subtraction is unsigned and would
        // wrap from 32 characters on.
        size_t tabs = nameLength <= 23 ? 3 - nameLength / 8 : 0;
        for (size_t i = 0; i < tabs; ++i) printToClient(fd, "\t");
        printToClient(fd, "%s\n", command->getHelp().c_str());
    }
}

// Returns the number of characters before the newline, 0 for an empty line or a closed connection,
// and -1 on error. more is set when maximum characters arrived without a newline. No terminator is
// added.
ssize_t Console::readLine(int fd, char* buffer, size_t maximum, bool* more) {
    *more = false;
    size_t n = 0;
    while (n < maximum) {
        char c = 0;
        ssize_t received = recv(fd, &c, 1, 0);
        if (received == 1) {
            // The newline is stored but not counted: "abc" plus newline returns 3.
            buffer[n] = c;
            if (c == '\n') return static_cast<ssize_t>(n);
            ++n;
        } else if (received == 0) {
            return 0;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    *more = true;
    return static_cast<ssize_t>(maximum);
}

// With ',' as delimiter, "a,,b" gives "a", "" and "b", while "a," gives just "a" and an empty text
// gives no pieces.
std::vector<std::string> Console::split(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, delimiter)) pieces.push_back(piece);
    return pieces;
}

bool Console::isFloat(const std::string& text) {
    std::istringstream stream(text);
    float value = 0.0f;
    stream >> std::noskipws >> value;
    // Demands that the number uses up the whole text: "1.5" passes, while "1.5x", " 1.5" and "" do
    // not; noskipws rejects the leading blank.
    return stream.eof() && !stream.fail();
}

// ---------------------------------------------------------------------------
// Server: offered for development builds, off unless enabled, loopback only.

bool Console::listenOnTCP(int port) {
    if (!_serverEnabled) {
        ember::log("Console: server is disabled");
        return false;
    }
    if (_running) return false;

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        ember::log("Console: socket failed: %s", strerror(errno));
        return false;
    }
    int yes = 1;
    // Lets the port be bound again soon after a restart, while old connections still linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // getsockname reads back the port really in use, so passing port 0 lets the system choose one
    // and _listeningPort still reports it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Logged before the close, which could overwrite errno.
        ember::log("Console: cannot listen on 127.0.0.1:%d: %s", port, strerror(errno));
        ::close(fd);
        return false;
    }
    // Replies go out with plain send; a client that hangs up must not kill the game.
    signal(SIGPIPE, SIG_IGN);

    // The loop reads these fields without a lock, so they must be complete before the thread is
    // started below.
    _listenFd = fd;
    _listeningPort = ntohs(address.sin_port);
    _bindAddress = "127.0.0.1";
    FD_ZERO(&_readSet);
    FD_SET(_listenFd, &_readSet);
    _endThread = false;
    _running = true;
    _thread = std::thread(&Console::loop, this);
    return true;
}

// Must run on a thread other than the server's, as a thread cannot join itself. An idle loop
// notices the flag within about 50 ms, when its select times out.
void Console::stop() {
    if (!_running) return;
    _endThread = true;
    if (_thread.joinable()) _thread.join();
    _running = false;
    // Taken after the join: the loop locks this mutex too, and holding it while waiting could
    // deadlock.
    std::lock_guard<std::mutex> lock(_clientsMutex);
    for (int fd : _fds) ::close(fd);
    _fds.clear();
    if (_listenFd >= 0) ::close(_listenFd);
    _listenFd = -1;
    _listeningPort = -1;
    FD_ZERO(&_readSet);
}

bool Console::isClient(int fd) {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    return std::find(_fds.begin(), _fds.end(), fd) != _fds.end();
}

void Console::addClient() {
    int fd = ::accept(_listenFd, nullptr, nullptr);
    if (fd < 0) return;
    // An fd_set has room for descriptors below FD_SETSIZE; FD_SET with a larger one would write
    // outside it.
    if (fd >= FD_SETSIZE) {
        ::close(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        _fds.push_back(fd);
    }
    FD_SET(fd, &_readSet);
    ::send(fd, prompt.data(), prompt.size(), MSG_NOSIGNAL);
}

// Just drops the descriptor from the list; clearing its bit in _readSet and closing it are left to
// the caller.
void Console::removeClient(int fd) {
    std::lock_guard<std::mutex> lock(_clientsMutex);
    _fds.erase(std::remove(_fds.begin(), _fds.end(), fd), _fds.end());
}

void Console::loop() {
    while (!_endThread) {
        // select overwrites the set it is given, so it works on a copy.
        fd_set ready = _readSet;
        int highest = _listenFd;
        std::vector<int> clients;
        {
            std::lock_guard<std::mutex> lock(_clientsMutex);
            // A snapshot lets commands run without the lock held, since isClient and removeClient
            // take it themselves. A client accepted in this round is served from the next one.
            clients = _fds;
        }
        for (int fd : clients) highest = std::max(highest, fd);
        // Rebuilt each round because select may change it. The 50 ms limit keeps log lines flowing
        // and _endThread checked while clients are silent.
        timeval timeout{0, 50000};
        int count = select(highest + 1, &ready, nullptr, nullptr, &timeout);
        // An interrupting signal is harmless and the round goes on; another error ends the loop,
        // and a later stop still joins the thread.
        if (count < 0 && errno != EINTR) break;
        if (count > 0) {
            if (FD_ISSET(_listenFd, &ready)) addClient();
            for (int fd : clients) {
                // Asked again here, since a command earlier in the round may have removed this
                // client.
                if (!FD_ISSET(fd, &ready) || !isClient(fd)) continue;
                if (!parseCommand(fd)) {
                    // The bit goes before the close: a closed descriptor left in the set would
                    // make select fail and end the loop.
                    FD_CLR(fd, &_readSet);
                    removeClient(fd);
                    ::close(fd);
                }
            }
        }
        sendDebugStrings();
    }
}

void Console::sendDebugStrings() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(_debugStringsMutex);
        // The swap takes the whole queue at once, so threads that log are not held up by slow
        // sends. With no client connected the lines are dropped.
        lines.swap(_debugStrings);
    }
    if (lines.empty()) return;
    std::vector<int> clients;
    {
        std::lock_guard<std::mutex> lock(_clientsMutex);
        clients = _fds;
    }
    for (const std::string& line : lines)
        for (int fd : clients) sendToClient(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// Reads one command line. "upload " is handed over as soon as it is read: the
// handler reads the file name and data from the socket itself.
bool Console::parseCommand(int fd) {
    // Returning false tells the loop to drop the client: the connection ended, recv failed or the
    // line was too long.
    std::string line;
    for (;;) {
        char c = 0;
        // One byte at a time, so nothing past the newline or past "upload " is taken from the
        // socket.
        ssize_t received = recv(fd, &c, 1, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received != 1) return false;
        if (c == '\n') break;
        line.push_back(c);
        if (line.size() > 4096) return false;
        if (line == "upload ") {
            _replyPosted = false;
            commandUpload(fd, "");
            if (isClient(fd)) sendPrompt(fd);
            return true;
        }
    }
    // Clients such as telnet end lines with a carriage return and newline; the former would
    // otherwise stick to the last argument.
    if (!line.empty() && line.back() == '\r') line.pop_back();

    // Cleared once per line, so one posted reply among several commands is enough to hold back the
    // prompt below.
    _replyPosted = false;
    for (const std::string& piece : split(line, _commandSeparator)) {
        performCommand(fd, piece);
        if (!isClient(fd)) return true; // the client left with "exit"
    }
    // Posted work ends its reply with the prompt itself.
    if (!_replyPosted) sendPrompt(fd);
    return true;
}

void Console::performCommand(int fd, const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return;
    // Strips spaces at both ends: "  fps on  " becomes "fps on", then name "fps" and args "on".
    const std::string trimmed = text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
    const size_t space = trimmed.find(' ');
    const std::string name = trimmed.substr(0, space);
    // Trimming guarantees a non-space after the gap, so the search cannot fail here.
    std::string args = space == std::string::npos ? "" : trimmed.substr(trimmed.find_first_not_of(' ', space));
    const std::string first = args.substr(0, args.find(' '));

    const Command* command = getCommand(name);
    if (name == "upload" && command) {
        // The upload reads its name and data from the socket: only a line that
        // starts with "upload " gets there (see parseCommand).
        printToClient(fd, "%s\n", command->getHelp().c_str());
        return;
    }
    if (!command) {
        printToClient(fd, "Unknown command %s. Type 'help' for options\n", name.c_str());
        return;
    }
    // Checked before any callback, so a handler never sees help requests as its first argument.
    if (first == "-h" || first == "help") {
        if (command->getSubCommands().empty())
            printToClient(fd, "%s\n", command->getHelp().c_str());
        else
            sendHelp(fd, command->getSubCommands(), "");
        return;
    }
    // The callback of a sub-command gets args with its own name still in front: for "a b c", b
    // receives "b c". One without a callback falls back to the parent's, and failing that the
    // sub-commands are listed.
    const Command* sub = command->getSubCommand(first);
    if (sub && sub->getCallback())
        sub->getCallback()(fd, args);
    else if (command->getCallback())
        command->getCallback()(fd, args);
    else
        sendHelp(fd, command->getSubCommands(), "");
}

} // namespace ember
