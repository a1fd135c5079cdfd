#include "game/server/ServerLinks.h"

#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"

void installServerLinks() {
    GameLinks::get().createServerClient = [] { BuggyServerManager::getInstance(); };
}
