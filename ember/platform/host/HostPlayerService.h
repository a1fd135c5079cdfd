#pragma once

#include <functional>
#include <string>

namespace ember {
namespace host {

// The platform's player service, faked: the local player signs in with the identifier of
// SKIRMORA_PLAYER_ID, or never when it is unset or empty. The authenticate handler runs
// on the main thread, from step() (once per frame, by whoever drives it).
class HostPlayerService {
public:
    // Called with whether the local player is authenticated; when not, a sign-in view
    // would be offered (there is none here).
    using AuthenticateHandler = std::function<void(bool authenticated)>;

    static HostPlayerService* getInstance();

    void configure(const std::string& playerId) { _playerId = playerId; }
    void setAuthenticateHandler(AuthenticateHandler handler);
    bool isAuthenticated() const { return _authenticated; }
    const std::string& getPlayerId() const { return _authenticated ? _playerId : _none; }
    void step();

private:
    HostPlayerService();

    std::string _playerId;
    std::string _none;
    AuthenticateHandler _handler;
    bool _pending = false;
    bool _authenticated = false;
};

} // namespace host
} // namespace ember
