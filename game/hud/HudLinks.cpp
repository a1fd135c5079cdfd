#include "game/hud/HudLinks.h"

#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

void installHudLinks() {
    GameLinks::get().createBattleScene = [](int stage, int battleType, bool multiplay) {
        return HelloWorld::createScene(stage, battleType, multiplay ? 1 : 0);
    };
    GameLinks::get().markSupportReward = [](HudLayer* hud) { hud->markSupportReward(); };
    GameLinks::get().showBattleMenu = [](HudLayer* hud) { hud->showMenu(); };
}

ember::Scene* createCampaignScene(int stage, int difficulty) {
    GameManager* game = GameManager::getInstance();
    // The first stage opens with its story, as its button on the stage list starts it.
    game->gameMode = stage == 0 ? 1 : 0;
    game->continueSavedBattle = false;
    return HelloWorld::createScene(stage, difficulty, 0);
}
