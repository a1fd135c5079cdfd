/*
 * Offers the support selection when a campaign or colosseum battle starts. Both exits clear
 * continueSavedBattle, so a resumed battle fails the campaign test for this one start and the flag
 * is not carried into the next.
 */
#include "ember/core/Log.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/shell/GameManager.h"

void HelloWorld::onBattleStart() {
    GameManager* manager = GameManager::getInstance();
    const bool campaign =
        manager->gameMode == 0 && !manager->continueSavedBattle && hud && !hud->raidMode && stageIndex > 0;
    if (!campaign && !manager->isColosseum) {
        manager->continueSavedBattle = false;
        return;
    }
    ember::logDebug("stage index: %d", stageIndex);
    if (stageIndex != 24 && stageIndex != 25 && !networkBattle &&
        (battleType == 0 || battleType == 2 || battleType == 3))
        if (hud) hud->showSupportSelect();
    manager->continueSavedBattle = false;
}
