#include "ChatRelay.h"

#include "ChatLine.h"
#include "NameRule.h"

#include <cctype>
#include <cstdio>

namespace skirmora {

ChatRelay::ChatRelay(Send send, WhoIs whoIs) : _send(std::move(send)), _whoIs(std::move(whoIs)) {}

void ChatRelay::received(int session, const std::string& text) {
    // kind digit, one or two language digits, "qx_", payload
    size_t mark = text.find("qx_");
    bool wellFormed =
        text.size() >= 5 && mark != std::string::npos && mark >= 2 && mark <= 3 && text[0] >= '0' && text[0] <= '2';
    for (size_t i = 1; wellFormed && i < mark; ++i) wellFormed = isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!wellFormed) {
        _log.line("malformed", "chat relay: malformed text dropped: " + text.substr(0, 40));
        return;
    }
    int kind = text[0] - '0';
    int language = std::stoi(text.substr(1, mark - 1));
    // A join's and a quit's payload is the name the client believes it has; the server's is used.
    std::string payload = text.substr(mark + 3);
    Member& member = _members[session];
    AccountDirectory::Account account;
    if (kind == 0 && !_whoIs(session, account)) {
        _log.line("no account", "chat relay: a join without an account dropped");
    } else if (kind == 0 && !NameRule::isClean(account.name)) {
        _log.line("bad name", "chat relay: a join under a name with control characters dropped");
    } else if (kind == 0) {
        member.language = language;
        member.name = account.name;
        broadcast(language, "0" + member.name);
    } else if (member.language < 0) {
        _log.line("before join", "chat relay: text before the join dropped");
    } else if (kind == 1) {
        // One line as the sender wrote it, or nothing: no break that would draw a line under
        // another player's name, no reordering, no more than a chat line shows.
        const std::string line = ChatLine::clean(payload, _lineCharacters);
        if (line != payload)
            _log.line("line cleaned", "chat relay: a line with control characters or past " +
                                          std::to_string(_lineCharacters) + " characters cut");
        if (line.empty()) return;
        broadcast(member.language, "1" + member.name + " : " + line);
    } else {
        broadcast(member.language, "2" + member.name);
        member.language = -1;
    }
}

void ChatRelay::closed(int session) {
    auto member = _members.find(session);
    if (member == _members.end()) return;
    int language = member->second.language;
    std::string name = member->second.name;
    _members.erase(member);
    if (language >= 0) broadcast(language, "2" + name);
}

void ChatRelay::broadcast(int language, const std::string& text) {
    std::vector<int> sessions;
    for (const auto& [session, member] : _members)
        if (member.language == language) sessions.push_back(session);
    if (!sessions.empty()) _send(sessions, text);
}

} // namespace skirmora
