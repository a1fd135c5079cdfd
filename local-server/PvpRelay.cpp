#include "PvpRelay.h"

#include "NameRule.h"

#include <algorithm>
#include <cstdio>

namespace skirmora {

namespace {
// Matches of the same two accounts in a day (UTC) that move trophies; later ones move none, so
// that two accounts of one player cannot feed one of them.
constexpr int kPairMatchesADay = 3;
// Matches of one account in a day that move trophies, against whoever: past them an account
// gains or loses none, so that accounts made to lose cannot feed one without end.
constexpr int kAccountMatchesADay = 20;
} // namespace

PvpRelay::PvpRelay(Send send, Close close, WhoIs whoIs, std::function<int64_t()> clock, Decided decided)
    : _send(std::move(send)),
      _close(std::move(close)),
      _whoIs(std::move(whoIs)),
      _clock(std::move(clock)),
      _decided(std::move(decided)) {}

void PvpRelay::received(int session, const std::string& text) {
    // Room texts of the ready room go to the opponent as they are.
    if (!text.empty() && text[0] == '1') {
        int opponent = opponentOf(session);
        if (opponent >= 0) _send(opponent, text);
        return;
    }
    // A batch: the room codes are for the relay; the rest goes on unchanged, so no
    // forwarded batch starts with a room code.
    std::string forward;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        switch (part[0]) {
            case 'a':
                // The hello the client wrote (name_trophy_id) is ignored: the server's stands.
                join(session);
                break;
            case '3':
                ready(session);
                break;
            case '2':
                leave(session, part == "2lost" ? Leaving::Lost : Leaving::Quit);
                break;
            case 'q': {
                auto member = _members.find(session);
                if (member != _members.end() && member->second.room >= 0) _rooms[member->second.room].closed = true;
                break;
            }
            case '0':
            case '1':
                _log.line("room code",
                          "pvp relay: dropped a batch part that reads as a room frame: " + part.substr(0, 40));
                break;
            default:
                if (!forward.empty()) forward += '/';
                forward += part;
        }
    }
    int opponent = opponentOf(session);
    if (!forward.empty() && opponent >= 0) _send(opponent, forward);
}

void PvpRelay::closed(int session) {
    leave(session, Leaving::LinkClosed);
    _members.erase(session);
}

void PvpRelay::join(int session) {
    Member& member = _members[session];
    AccountDirectory::Account account;
    const bool known = _whoIs(session, account);
    if (!known) _log.line("no account", "pvp relay: a quick match without an account refused");
    // One room an account at a time: trophies are moved as each match's join showed them, so two
    // matches at once would let one account's trophies be won twice.
    if (member.room >= 0 || !known || !NameRule::isClean(account.name) || inARoom(account)) {
        _send(session, "0err_0");
        return;
    }
    const std::string hello = account.name + "_" + std::to_string(account.trophies) + "_" + std::to_string(account.id);
    member.account = account;
    member.hello = hello;
    member.ready = false;
    for (auto& [id, room] : _rooms) {
        if (room.second < 0 && !room.closed && room.first != session) {
            room.second = session;
            member.room = id;
            _send(session, "0" + _members[room.first].hello);
            _send(room.first, "0" + hello);
            return;
        }
    }
    int id = _nextRoom++;
    _rooms[id].first = session;
    member.room = id;
    _send(session, "0");
}

bool PvpRelay::inARoom(const AccountDirectory::Account& account) const {
    for (const auto& [session, member] : _members)
        if (member.room >= 0 && member.account.server == account.server && member.account.id == account.id) return true;
    return false;
}

void PvpRelay::ready(int session) {
    auto member = _members.find(session);
    if (member == _members.end() || member->second.room < 0) return;
    member->second.ready = true;
    int opponent = opponentOf(session);
    if (opponent < 0 || !_members[opponent].ready) return;
    member->second.ready = false;
    _members[opponent].ready = false;
    // The first pair of starts begins the countdown; the second tells both battles are built.
    Room& room = _rooms[member->second.room];
    if (room.counting)
        room.started = true;
    else
        room.counting = true;
    std::string start = "3" + std::to_string(_clock());
    _send(session, start);
    _send(opponent, start);
}

void PvpRelay::leave(int session, Leaving how) {
    auto member = _members.find(session);
    if (member == _members.end() || member->second.room < 0) return;
    const int roomId = member->second.room;
    const int opponent = opponentOf(session);
    // Quitting a battle is losing it, as the opponent's game shows when it hears of the quit.
    // A closed link says nothing of the player: the battle has no result.
    const Room room = _rooms[roomId];
    if (how != Leaving::LinkClosed) decide(session);
    // A game that quits its battle hears that its quit decided it: when both quit at once, the one
    // whose quit came second hears of the other's ("2", its win) instead, and both show what the
    // server records.
    if (how == Leaving::Quit && room.started && opponent >= 0) _send(session, "2lost");
    logEnd(roomId, room, session, opponent, how);
    _rooms.erase(roomId);
    member->second.room = -1;
    member->second.ready = false;
    if (opponent < 0) return;
    _members[opponent].room = -1;
    _members[opponent].ready = false;
    if (room.counting && (how == Leaving::LinkClosed || !room.started)) {
        // Its countdown or battle cannot go on: its game hears of a lost link as this one's did.
        _close(opponent);
        return;
    }
    // Out of a ready room the opponent searches again; out of a battle its game wins.
    _send(opponent, "2");
}

void PvpRelay::logEnd(int roomId, const Room& room, int session, int opponent, Leaving how) {
    const char* const hows[] = {" quit", " lost its last building", "'s link closed"};
    const std::string leaver = who(session) + hows[static_cast<int>(how)];
    const std::string head = "pvp relay: room " + std::to_string(roomId) + " ended ";
    // A client alone can open and leave rooms at will; a room of two is logged whole.
    if (opponent < 0) {
        _log.line("room alone", head + "with one member: " + leaver);
        return;
    }
    std::string line;
    if (!room.counting)
        line = head + "before its battle: " + leaver + "; " + who(opponent) + " searches again";
    else if (!room.started)
        line = head + "in its countdown: " + leaver + "; no result, " + who(opponent) + "'s link is closed";
    else if (how != Leaving::LinkClosed)
        line = head + "in its battle: " + leaver + "; " + who(opponent) + " wins";
    else
        line = head + "in its battle: " + leaver + "; no result, " + who(opponent) + "'s link is closed";
    fprintf(stderr, "%s\n", line.c_str());
}

std::string PvpRelay::who(int session) {
    const AccountDirectory::Account& account = _members[session].account;
    return account.name + " (" + std::to_string(account.id) + ")";
}

bool PvpRelay::decide(int loser) {
    const int winner = opponentOf(loser);
    if (winner < 0) return false;
    if (!_rooms[_members[loser].room].started) return false;
    const AccountDirectory::Account& lost = _members[loser].account;
    const AccountDirectory::Account& won = _members[winner].account;
    if (lost.id == won.id && lost.server == won.server) {
        _log.line("played itself", "pvp relay: account " + std::to_string(lost.id) + " played itself; no result kept");
        return true;
    }
    switch (countsToday(won, lost)) {
        case Today::Counts:
            break;
        case Today::PairMetTooOften:
            _log.line("met too often", "pvp relay: accounts " + std::to_string(won.id) + " and " +
                                           std::to_string(lost.id) + " met " + std::to_string(kPairMatchesADay) +
                                           " times today; their trophies stay");
            return true;
        case Today::AccountPlayedTooOften:
            _log.line("played too often", "pvp relay: account " + std::to_string(won.id) + " or " +
                                              std::to_string(lost.id) + " played " +
                                              std::to_string(kAccountMatchesADay) +
                                              " matches that moved trophies today; their trophies stay");
            return true;
    }
    if (!_decided) {
        fprintf(stderr, "pvp relay: no one keeps PvP results; %lld beat %lld\n", static_cast<long long>(won.id),
                static_cast<long long>(lost.id));
        return true;
    }
    _decided(won, lost);
    return true;
}

PvpRelay::Today PvpRelay::countsToday(const AccountDirectory::Account& a, const AccountDirectory::Account& b) {
    const int64_t day = _clock() / 86400;
    if (day != _pairDay) {
        _pairMatches.clear();
        _accountMatches.clear();
        _pairDay = day;
    }
    const AccountKey first{a.server, a.id}, second{b.server, b.id};
    int& pair = _pairMatches[{std::min(first, second), std::max(first, second)}];
    if (pair >= kPairMatchesADay) return Today::PairMetTooOften;
    int& ofFirst = _accountMatches[first];
    int& ofSecond = _accountMatches[second];
    if (ofFirst >= kAccountMatchesADay || ofSecond >= kAccountMatchesADay) return Today::AccountPlayedTooOften;
    ++pair;
    ++ofFirst;
    ++ofSecond;
    return Today::Counts;
}

int PvpRelay::opponentOf(int session) const {
    auto member = _members.find(session);
    if (member == _members.end() || member->second.room < 0) return -1;
    auto room = _rooms.find(member->second.room);
    if (room == _rooms.end()) return -1;
    return room->second.first == session ? room->second.second : room->second.first;
}

} // namespace skirmora
