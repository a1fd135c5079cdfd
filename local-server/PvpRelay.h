#pragma once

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
    PvpRelay(Send send, std::function<int64_t()> clock);

    void received(int session, const std::string& text);
    void closed(int session);

private:
    struct Member {
        int room = -1;
        std::string hello; // name_trophy_id from the quick-match request
        bool ready = false;
    };
    struct Room {
        int first = -1;
        int second = -1;
        bool closed = false;
    };

    void join(int session, const std::string& hello);
    void ready(int session);
    void leave(int session);
    int opponentOf(int session) const;

    Send _send;
    std::function<int64_t()> _clock;
    std::map<int, Member> _members;
    std::map<int, Room> _rooms;
    int _nextRoom = 0;
};

} // namespace skirmora
