// The editor HUD's keyboard and game-controller listeners. Both are registered as on every
// page; the held keys act only in the world's key state and a controller changes nothing. The
// back key is story play's B, the editor's menu when nothing else has the screen, and over
// the menu a question whose yes leaves the editor.
#include "ember/core/EventDispatcher.h"
#include "ember/core/Log.h"
#include "ember/platform/Controller.h"
#include "ember/platform/EventListenerController.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"

namespace {

// The seven keys whose held state the game manager keeps, in its order: the four arrows, 7, 8, back.
constexpr int kHeldKeyCodes[7] = {123, 124, 125, 126, 7, 8, 6};
constexpr int kKeyState = -9999;

} // namespace

void EditorHud::addControllerListener() {
    controllerListener = ember::EventListenerController::create();
    if (!controllerListener) return;
    controllerListener->onConnected = [](ember::Controller*, ember::Event*) {};
    controllerListener->onDisconnected = [](ember::Controller*, ember::Event*) {};
    controllerListener->onKeyDown = [](ember::Controller*, int, ember::Event*) {};
    controllerListener->onKeyUp = [](ember::Controller*, int, ember::Event*) {};
    controllerListener->onAxisEvent = [](ember::Controller*, int, ember::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(controllerListener, this);
    ember::Controller::startDiscovery();
}

void EditorHud::onKeyPressed(int keyCode, ember::Event*) {
    if (!editorWorld || editorWorld->worldState != kKeyState) return;
    onKeyDown(keyCode);
}

void EditorHud::onKeyReleased(int keyCode, ember::Event*) {
    if (!editorWorld || editorWorld->worldState != kKeyState) return;
    onKeyUp(keyCode);
}

void EditorHud::onKeyDown(int keyCode) {
    GameManager* manager = GameManager::getInstance();
    for (int i = 0; i < 7; ++i)
        if (kHeldKeyCodes[i] == keyCode) manager->keyHeld[i] = true;
}

void EditorHud::onKeyUp(int keyCode) {
    GameManager* manager = GameManager::getInstance();
    for (int i = 0; i < 7; ++i)
        if (kHeldKeyCodes[i] == keyCode) manager->keyHeld[i] = false;
}

bool EditorHud::storyHoldsScreen() const {
    if (editorWorld && editorWorld->talkActive) return true;
    for (const ember::Node* open : {firstPopup, secondPopup, dialogNode, itemBuyPopup, optionDialog, moveQuestion,
                                    tierPanel, shopPopup, exchangePanel, continuePanel, shopList, inventoryPanel,
                                    npcMarker, movePopup, tutorialNode, resultPanel})
        if (open) return true;
    return false;
}

void EditorHud::onBackKey() {
    // Over the edit menu alone the back key is the way home, through the question its exit
    // deserves: a map not saved in a slot is gone once the editor is left.
    if (firstPopup && !secondPopup && firstPopup->getName() == "editMenu" &&
        !(editorWorld && editorWorld->talkActive)) {
        askToLeave();
        return;
    }
    // B closes what is open, talks and popups alike, and keeps the story's references straight.
    if (storyHoldsScreen()) {
        onPressB();
        return;
    }
    // With nothing open the back key is the menu button, where the page shows one.
    auto* menu = dynamic_cast<ember::ui::Widget*>(getChildByName("btnMenu"));
    if (!menu || !menu->isVisible() || !menu->isEnabled()) {
        ember::log("EditorHud: the back key has no menu to open here");
        return;
    }
    showEditMenu();
}
