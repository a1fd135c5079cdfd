/*
 * Installs the callback that fetches the game-server client and, when there is one, sets it as the
 * clock.
 */
#include "game/server/ServerLinks.h"

#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

void installServerLinks() {
    GameLinks::get().createServerClient = [] {
        if (BuggyServerManager* client = BuggyServerManager::getInstance())
            GameManager::getInstance()->setServerClock(client);
    };
}
