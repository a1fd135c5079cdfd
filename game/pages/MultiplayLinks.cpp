#include "game/pages/MultiplayLinks.h"

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Widget.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/MultiplayLobby.h"
#include "game/pages/Title.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/PageBase.h"

// The main menu leaves itself as its own entries do; any other page that holds the ready room
// gets the room again, or the battle scene, by the same steps without the menu's own clean-up.
void installMultiplayLinks() {
    GameLinks::get().restartMultiplayMatch = [](PageBase* page) {
        if (auto* title = dynamic_cast<Title*>(page)) {
            title->restartMultiplayMatch();
            return;
        }
        MultiplayLobby* lobby = MultiplayLobby::create();
        if (!page || !lobby) return;
        lobby->setName("multiplayLobby");
        page->addPopup(lobby);
        ember::logDebug("reopen");
        ember::logDebug("and start");
        ember::Node* ready = lobby->getChildByName("multiplayReady");
        auto* start = ready ? dynamic_cast<ember::ui::Widget*>(ready->getChildByName("btnStart")) : nullptr;
        if (start) lobby->onStartButton(start);
    };
    GameLinks::get().startMultiplayBattle = [](PageBase* page, int stage) {
        if (auto* title = dynamic_cast<Title*>(page)) {
            title->startMultiplayBattle(stage);
            return;
        }
        GameManager* game = GameManager::getInstance();
        game->playSound(5);
        game->isColosseum = false;
        game->titlePage = nullptr;
        game->gameMode = 0;
        ember::Scene* scene = HelloWorld::createScene(stage, 0, 1);
        if (HelloWorld* world = game->getWorld()) world->difficulty = 0;
        ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
    };
}
