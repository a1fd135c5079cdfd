#include "game/pages/MultiplayLinks.h"

#include "ember/core/Log.h"
#include "game/pages/Title.h"
#include "game/shell/GameLinks.h"
#include "game/shell/PageBase.h"

void installMultiplayLinks() {
    GameLinks::get().restartMultiplayMatch = [](PageBase* page) {
        if (auto* title = dynamic_cast<Title*>(page))
            title->restartMultiplayMatch();
        else
            ember::log("restartMultiplayMatch: no title page");
    };
    GameLinks::get().startMultiplayBattle = [](PageBase* page, int stage) {
        if (auto* title = dynamic_cast<Title*>(page))
            title->startMultiplayBattle(stage);
        else
            ember::log("startMultiplayBattle: no title page");
    };
}
