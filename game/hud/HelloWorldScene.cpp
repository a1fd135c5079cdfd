#include <cstdlib>
#include <mutex>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/Label.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/WorldHud.h"
#include "game/hud/HudLayer.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {
// A map of the editor (or a downloaded one) played as a battle.
constexpr int kCustomMapStage = -5;
} // namespace

// Defined with the HUD: the scene puts the world and the heads-up layer together, and the
// world's library sits below the HUD's.
ember::Scene* HelloWorld::createScene(int stage, int battleType, int multiplay) {
    ember::logDebug("battle scene created");
    GameManager* game = GameManager::getInstance();
    ember::Scene* scene = ember::Scene::create();
    game->stageIndex = stage;
    const bool warm = game->gameMode == -1 || game->gameMode == -3 || game->gameMode == -4;
    const ember::Size size = ember::Director::getInstance()->getWinSize();
    auto* backdrop = ember::LayerColor::create(warm ? ember::Color4B(206, 178, 138, 255) : ember::Color4B(0, 0, 0, 255),
                                               size.width, size.height);
    backdrop->setName("grayLayer");
    scene->addChild(backdrop);

    HelloWorld* world = HelloWorld::create();
    if (!world) {
        ember::log("HelloWorld: cannot create the battle world");
        return scene;
    }
    world->networkBattle = multiplay;
    if (multiplay) {
        auto* peer = MultiplayManager::getInstance();
        peer->dropBattleMessages();
        std::lock_guard<std::mutex> lock(peer->incomingLock);
        if (!peer->battleMessagesKept) {
            peer->incoming.clear();
            peer->opponentFrame = -1;
        }
        peer->battleMessagesKept = false;
        // The link stamps its messages with this world's frames and ends it when it breaks.
        peer->battle = world;
    }
    world->fullSight = HelloWorld::isHeroArena(battleType);
    world->battleType = battleType;
    scene->addChild(world);
    world->stageIndex = stage;
    world->difficulty = battleType < 4 ? battleType : 0;

    ember::Node* baseHub = nullptr;
    if (stage == -1) {
        auto& createHub = GameLinks::get().createBaseHub;
        baseHub = createHub ? createHub() : nullptr;
        if (baseHub) {
            scene->addChild(baseHub, 10);
            world->hud = dynamic_cast<WorldHud*>(baseHub);
        } else {
            ember::log("GameLinks: createBaseHub is empty");
        }
    } else if (HudLayer* hud = HudLayer::create()) {
        scene->addChild(hud, 10);
        game->setHudLayer(hud);
        world->hud = hud;
        const int tag = std::rand() % 50;
        world->setTag(tag);
        hud->setTag(tag);
        if (game->gameMode == 1 && (stage == 0 || stage == 12)) hud->addListener();
        static const char* const kDifficultyNames[] = {"NORMAL", "HELL", "EASY", "HARD"};
        if (ember::Label* label = LanguageManager::getInstance()->createDefaultLabel()) {
            label->setString(kDifficultyNames[world->difficulty >= 0 && world->difficulty < 4 ? world->difficulty : 0]);
            label->setName("lblDifficulty");
            label->enableShadow(ember::Color4B::BLACK, ember::Size(2.0f, -2.0f), 0);
            // Clear of the screen's rounded corner and edges, where a phone cuts it.
            label->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
            label->setPosition(ember::Vec2(40.0f, size.height - 30.0f));
            // A raid has no difficulty (its opponent's panel stands in that corner), nor has a PvP
            // battle or a map played from the editor: their difficulty is none the player chose.
            label->setVisible(game->gameMode != -3 && game->gameMode != -4 && !multiplay && stage != kCustomMapStage);
            hud->addChild(label);
        }
    } else {
        ember::log("HelloWorld: cannot create the heads-up layer");
    }

    const int mode = game->gameMode;
    if (mode == 0 || mode == -1 || mode == -3 || mode == -4) world->addListener();
    world->loadMap(stage);
    if (world->mapUnreadable)
        if (auto* hud = dynamic_cast<HudLayer*>(world->hud)) {
            hud->showMapUnreadable(stage);
            return scene;
        }
    if (mode == 0) world->showMissionPanel(stage);
    if (mode == -3)
        if (auto* hud = dynamic_cast<HudLayer*>(world->hud)) hud->showEnemyInfo();
    if (baseHub) {
        auto& refresh = GameLinks::get().refreshBaseHub;
        if (refresh)
            refresh(baseHub);
        else
            ember::log("GameLinks: refreshBaseHub is empty");
    }
    return scene;
}
