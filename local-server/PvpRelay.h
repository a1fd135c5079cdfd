#pragma once

#include "AccountDirectory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace skirmora {

// Rooms of two PvP players: pairs clients by arrival, starts their match and
// passes their battle texts between them.
class PvpRelay {
public:
    using Send = std::function<void(int session, const std::string& text)>;
    // The account a session's handshake proved; false when there is none.
    using WhoIs = std::function<bool(int session, AccountDirectory::Account& account)>;
    PvpRelay(Send send, WhoIs whoIs, std::function<int64_t()> clock);

    void received(int session, const std::string& text);
    void closed(int session);

private:
    struct Member {
        int room = -1;
        std::string hello; // name_trophy_id of the account, as the server keeps them
        bool ready = false;
    };
    struct Room {
        int first = -1;
        int second = -1;
        bool closed = false;
    };

    void join(int session);
    void ready(int session);
    void leave(int session);
    int opponentOf(int session) const;

    Send _send;
    WhoIs _whoIs;
    std::function<int64_t()> _clock;
    std::map<int, Member> _members;
    std::map<int, Room> _rooms;
    int _nextRoom = 0;
};

} // namespace skirmora
