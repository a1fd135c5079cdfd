#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Members of the server's chat room, each on an account of its own: the listeners join and then
// never read, behind a small receive window, and one talker fills the relay's queues for them.
class ChatCrowd {
public:
    ChatCrowd(int httpPort, int chatPort, int listeners);
    ~ChatCrowd();
    ChatCrowd(const ChatCrowd&) = delete;
    ChatCrowd& operator=(const ChatCrowd&) = delete;

    // How many listeners joined (the talker is not counted).
    size_t joined() const { return _listeners.size(); }
    // The talker says `lines` lines of `bytes` each, reading what comes back to it.
    bool talk(size_t lines, size_t bytes);
    // Every member closes its connection.
    void leave();

private:
    int join(const std::string& name, int receiveBuffer);

    int _httpPort;
    int _chatPort;
    int _talker = -1;
    std::vector<int> _listeners;
};
