/*
 * Handles the ok button of the stage result and leaves the battle. onStageResultOk reports a
 * played map, then either hands over to the rating prompt or records the clear, shuts the HUD down
 * and calls leaveStageResult. Whatever is needed from the world is read before shutdownHud, since
 * that call shuts the world down too.
 */
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"

namespace {

// A clear key only ever rises.
void raiseClearKey(const char* key, int stage) {
    // The default of -1 lies below stage 0, so clearing the first stage is stored as well.
    ember::UserDefault* store = ember::UserDefault::getInstance();
    if (store->getIntegerForKey(key, -1) < stage) store->setIntegerForKey(key, stage);
}

} // namespace

// Difficulties 1 to 3 each keep their own key whatever the last two arguments say. Difficulty 0
// counts only for the campaign and uploads only when its key rises: with 7 stored, clearing stage
// 5 writes and sends nothing.
void HudLayer::recordStageClear(int difficulty, int stage, bool campaign, bool upload) {
    switch (difficulty) {
        case 1:
            raiseClearKey("KEY_HARD_MODE_CLEAR_STAGE", stage);
            break;
        case 2:
            raiseClearKey("KEY_EASY_MODE_CLEAR_STAGE", stage);
            break;
        case 3:
            raiseClearKey("KEY_HAD_MODE_CLEAR_STAGE", stage);
            break;
        case 0:
            if (campaign && ember::UserDefault::getInstance()->getIntegerForKey("LastClearStage", -1) < stage) {
                ember::UserDefault::getInstance()->setIntegerForKey("LastClearStage", stage);
                std::vector<int> fields = {14};
                if (upload)
                    if (BuggyServerManager* server = BuggyServerManager::getInstance()) server->saveUserData(fields);
            }
            break;
        default:
            break;
    }
}

void HudLayer::onStageResultOk(ember::Ref* sender) {
    if (auto* button = dynamic_cast<ember::ui::Button*>(sender)) button->setEnabled(false);
    GameManager* manager = GameManager::getInstance();
    HelloWorld* world = manager->getWorld();
    // Reported ahead of the rating prompt, because that branch returns early. Clearing the id
    // afterwards keeps the map from being reported again.
    if (!manager->playedMapId.empty()) {
        ember::Node* popup = getChildByName("winPopup");
        ember::Node* like = popup ? popup->getChildByName("btnLike") : nullptr;
        const bool liked = like && like->getTag() == 1;
        if (BuggyServerManager* server = BuggyServerManager::getInstance())
            server->reportMapResult(manager->playedMapId, liked, false, battleWon, !battleWon);
        manager->playedMapId.clear();
    }
    // From here the prompt's own buttons carry on with the leaving.
    if (isRatePromptDue()) {
        showRatePrompt();
        return;
    }

    manager->playSound(5);
    manager->setHudLayer(nullptr);
    const int stage = world ? world->stageIndex : manager->stageIndex;
    ember::Node* popup = getChildByName("winPopup");
    const bool won = popup && popup->getTag() == 1 && world && !world->combatFrozen;
    if (won) recordStageClear(world->difficulty, stage, !world->networkBattle, true);
    if (world && world->networkBattle) MultiplayManager::getInstance()->disconnect();

    // Back to game speed 1 before the HUD goes.
    setGameSpeed(1.0f);
    // Kept in a local because the world must not be read once the HUD is shut down.
    const bool frozen = !world || world->combatFrozen;
    shutdownHud();

    leaveStageResult(manager->stageIndex == 11 && !frozen);
}

void HudLayer::leaveStageResult(bool toStory) {
    GameManager* manager = GameManager::getInstance();
    ember::Scene* next = nullptr;
    if (toStory) {
        manager->gameMode = 1;
        next = HelloWorld::createScene(12, 0, 0);
    } else {
        next = titleScene();
    }
    // Reset on both routes, even when no scene could be made.
    manager->dailyMissionBattle = false;
    // Without a next scene the current one stays in place, with only a log line.
    if (!next) {
        ember::log("stage result: no title page to leave to");
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, next, ember::Color3B::BLACK));
}
