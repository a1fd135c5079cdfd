#include "PvpRelay.h"

#include "NameRule.h"

#include <cstdio>

namespace skirmora {

PvpRelay::PvpRelay(Send send, WhoIs whoIs, std::function<int64_t()> clock)
    : _send(std::move(send)), _whoIs(std::move(whoIs)), _clock(std::move(clock)) {}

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
                leave(session);
                break;
            case 'q': {
                auto member = _members.find(session);
                if (member != _members.end() && member->second.room >= 0) _rooms[member->second.room].closed = true;
                break;
            }
            case '0':
            case '1':
                fprintf(stderr, "pvp relay: dropped a batch part that reads as a room frame: %s\n", part.c_str());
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
    leave(session);
    _members.erase(session);
}

void PvpRelay::join(int session) {
    Member& member = _members[session];
    AccountDirectory::Account account;
    const bool known = _whoIs(session, account);
    if (!known) fprintf(stderr, "pvp relay: a quick match without an account refused\n");
    if (member.room >= 0 || !known || !NameRule::isClean(account.name)) {
        _send(session, "0err_0");
        return;
    }
    const std::string hello = account.name + "_" + std::to_string(account.trophies) + "_" + std::to_string(account.id);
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

void PvpRelay::ready(int session) {
    auto member = _members.find(session);
    if (member == _members.end() || member->second.room < 0) return;
    member->second.ready = true;
    int opponent = opponentOf(session);
    if (opponent < 0 || !_members[opponent].ready) return;
    member->second.ready = false;
    _members[opponent].ready = false;
    std::string start = "3" + std::to_string(_clock());
    _send(session, start);
    _send(opponent, start);
}

void PvpRelay::leave(int session) {
    auto member = _members.find(session);
    if (member == _members.end() || member->second.room < 0) return;
    int opponent = opponentOf(session);
    _rooms.erase(member->second.room);
    member->second.room = -1;
    member->second.ready = false;
    if (opponent >= 0) {
        _members[opponent].room = -1;
        _members[opponent].ready = false;
        _send(opponent, "2");
    }
}

int PvpRelay::opponentOf(int session) const {
    auto member = _members.find(session);
    if (member == _members.end() || member->second.room < 0) return -1;
    auto room = _rooms.find(member->second.room);
    if (room == _rooms.end()) return -1;
    return room->second.first == session ? room->second.second : room->second.first;
}

} // namespace skirmora
