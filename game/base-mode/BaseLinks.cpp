/*
 * Puts captureless functions into the one GameLinks object, so a caller holding that object
 * reaches BattleHud and HelloWorld through it; it must run before these links are called.
 */
#include "game/base-mode/BaseLinks.h"

#include "ember/core/Log.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

void installBaseLinks() {
    GameLinks& links = GameLinks::get();
    links.createBaseHub = []() -> ember::Node* { return BattleHud::create(); };
    links.refreshBaseHub = [](ember::Node* hub) {
        // A null node or one of another type fails the cast.
        if (auto* base = dynamic_cast<BattleHud*>(hub))
            base->refreshData();
        else
            ember::log("BaseLinks: refreshBaseHub without a base hub");
    };
    links.createBaseScene = []() {
        GameManager* game = GameManager::getInstance();
        game->gameMode = -1;
        game->isColosseum = false;
        return HelloWorld::createScene(-1, 0, 0);
    };
    links.tierColor = [](int level) { return BattleHud::getTierColor(level); };
}
