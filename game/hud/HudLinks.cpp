#include "game/hud/HudLinks.h"

#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameLinks.h"

void installHudLinks() {
    GameLinks::get().createBattleScene = [](int stage, int battleType, bool multiplay) {
        return HelloWorld::createScene(stage, battleType, multiplay ? 1 : 0);
    };
    GameLinks::get().markSupportReward = [](HudLayer* hud) { hud->markSupportReward(); };
}
