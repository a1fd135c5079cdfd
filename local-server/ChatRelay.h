#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace skirmora {

// The chat room: join, line and quit texts go to every client of the sender's language.
class ChatRelay {
public:
    // One text to many sessions at once, so that it is held once for all of them.
    using Send = std::function<void(const std::vector<int>& sessions, const std::string& text)>;
    explicit ChatRelay(Send send);

    void received(int session, const std::string& text);
    void closed(int session);

private:
    struct Member {
        int language = -1;
        std::string name;
    };
    void broadcast(int language, const std::string& text);

    Send _send;
    std::map<int, Member> _members;
};

} // namespace skirmora
