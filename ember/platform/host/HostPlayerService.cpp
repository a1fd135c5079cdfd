/*
 * Holds a sign-in request until the next step(), which answers the handler once, on the caller's
 * thread.
 */
#include "ember/platform/host/HostPlayerService.h"

#include <cstdlib>

namespace ember {
namespace host {

HostPlayerService* HostPlayerService::getInstance() {
    static HostPlayerService instance;
    return &instance;
}

HostPlayerService::HostPlayerService() {
    if (const char* id = std::getenv("SKIRMORA_PLAYER_ID")) _playerId = id;
}

void HostPlayerService::setAuthenticateHandler(AuthenticateHandler handler) {
    _handler = std::move(handler);
    _pending = true;
}

void HostPlayerService::step() {
    if (!_pending || !_handler) return;
    _pending = false;
    // The id is judged here, not when the handler is set, so configure() counts up to this step.
    _authenticated = !_playerId.empty();
    _handler(_authenticated);
}

} // namespace host
} // namespace ember
