/*
 * Closes the top popup so the battle goes on, or tears the HUD down and fades to a scene built by
 * HelloWorld::createScene.
 */
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"

void HudLayer::closePopupAndResume() {
    closeTopPopup();
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->resumeGame();
}

void HudLayer::leaveBattle() {
    GameManager* game = GameManager::getInstance();
    ember::Director* director = ember::Director::getInstance();
    if (HelloWorld* world = game->getWorld()) world->gameSpeed = 1;
    // The time scale is the director's, not the world's, so it is put back separately from
    // gameSpeed.
    director->setTimeScale(1.0f);
    shutdownHud();
    game->setHudLayer(nullptr);
    game->gameMode = -1;
    ember::Scene* base = HelloWorld::createScene(-1, 0, 0);
    director->replaceScene(ember::TransitionFade::create(1.0f, base));
}
