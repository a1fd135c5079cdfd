#include "ember/platform/UserDefault.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"

void HelloWorld::recordArenaResult() {
    if (hud) hud->showLoading();
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const int best = store->getIntegerForKey("KEY_COLOSSEUM_SCORE", 0);
    store->setIntegerForKey("KEY_ARENA_CLEAR_COUNT", store->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0) + 1);
    float time = elapsedTime;
    // Only a better time than the stored best counts.
    if (best != 0 && time >= static_cast<float>(best)) time = 0.0f;
    if (time > 60.0f) {
        const int seconds = static_cast<int>(time);
        BuggyServerManager::getInstance()->saveArenaScore(seconds);
        store->setIntegerForKey("KEY_COLOSSEUM_SCORE", seconds);
        // The HUD takes the indicator down with the upload's reply.
    } else if (hud) {
        hud->hideLoading();
    }
    GameManager::getInstance()->addMonthlyEventProgress(8, 1);
}
