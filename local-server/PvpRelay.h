#pragma once

#include "AccountDirectory.h"
#include "LogLimiter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace skirmora {

// Rooms of two PvP players: pairs clients by arrival, starts their match and
// passes their battle texts between them. A battle (both games past their countdown)
// is decided once, by the loser's own word: a game that quits, or that has lost its
// last building, says "2". What a game says of the other side's units decides nothing:
// it would let one side's word alone win the match, and only the losing game knows
// every building it has (those its workers built were never announced). A link that
// closes is no quit: in an undecided battle it decides nothing and the opponent's link
// is closed too, so both games see the battle end without a result. The same holds
// for anything that ends a room in its countdown: the opponent's game may have built
// its battle already.
class PvpRelay {
public:
    using Send = std::function<void(int session, const std::string& text)>;
    using Close = std::function<void(int session)>;
    // The account a session's handshake proved; false when there is none.
    using WhoIs = std::function<bool(int session, AccountDirectory::Account& account)>;
    // A decided match: both accounts with the trophies they were shown when they met.
    using Decided =
        std::function<void(const AccountDirectory::Account& winner, const AccountDirectory::Account& loser)>;
    // Each room's end is logged with its reason on standard error.
    PvpRelay(Send send, Close close, WhoIs whoIs, std::function<int64_t()> clock, Decided decided);

    void received(int session, const std::string& text);
    void closed(int session);

private:
    struct Member {
        int room = -1;
        AccountDirectory::Account account; // as the server kept it at the join
        std::string hello;                 // name_trophy_id of that account
        bool ready = false;
    };
    struct Room {
        int first = -1;
        int second = -1;
        bool closed = false;
        // Both pressed start: the countdown runs, after which each game builds its battle and
        // says so with a second start.
        bool counting = false;
        // Both second starts came: the battle runs on both games.
        bool started = false;
    };
    // A quit ("2") or a lost battle ("2lost") are the game's word; a closed link is not.
    enum class Leaving { Quit, Lost, LinkClosed };

    void join(int session);
    // Whether a session of this account sits in a room.
    bool inARoom(const AccountDirectory::Account& account) const;
    void ready(int session);
    void leave(int session, Leaving how);
    void logEnd(int roomId, const Room& room, int session, int opponent, Leaving how);
    std::string who(int session);
    int opponentOf(int session) const;
    // False when the match was not open to a result (its battle not running, no opponent).
    bool decide(int loser);
    // Counts a decided match of the two accounts, unless the pair or either account is past the
    // day's matches that move trophies.
    enum class Today { Counts, PairMetTooOften, AccountPlayedTooOften };
    Today countsToday(const AccountDirectory::Account& a, const AccountDirectory::Account& b);

    Send _send;
    Close _close;
    WhoIs _whoIs;
    std::function<int64_t()> _clock;
    Decided _decided;
    std::map<int, Member> _members;
    std::map<int, Room> _rooms;
    int _nextRoom = 0;
    // Decided matches that moved trophies of each pair of accounts (server, id) on the day `_pairDay`.
    using AccountKey = std::pair<size_t, int64_t>;
    std::map<std::pair<AccountKey, AccountKey>, int> _pairMatches;
    // Decided matches that moved trophies of each account on that day.
    std::map<AccountKey, int> _accountMatches;
    int64_t _pairDay = -1;
    LogLimiter _log;
};

} // namespace skirmora
