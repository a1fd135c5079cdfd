#pragma once

#include "AccountDirectory.h"
#include "ChatLine.h"
#include "LogLimiter.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace skirmora {

// The chat room: join, line and quit texts go to every client of the sender's language, under
// the name the server keeps for the sender's account, never the one the sender wrote.
class ChatRelay {
public:
    // One text to many sessions at once, so that it is held once for all of them.
    using Send = std::function<void(const std::vector<int>& sessions, const std::string& text)>;
    // The account a session's handshake proved; false when there is none.
    using WhoIs = std::function<bool(int session, AccountDirectory::Account& account)>;
    ChatRelay(Send send, WhoIs whoIs);
    // A line's characters at most (tests of readers that fall behind raise it).
    void setLineCharacters(size_t characters) { _lineCharacters = characters; }

    void received(int session, const std::string& text);
    void closed(int session);

private:
    struct Member {
        int language = -1;
        std::string name;
    };
    void broadcast(int language, const std::string& text);

    Send _send;
    WhoIs _whoIs;
    size_t _lineCharacters = ChatLine::kMaxCharacters;
    std::map<int, Member> _members;
    LogLimiter _log;
};

} // namespace skirmora
