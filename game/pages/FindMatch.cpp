/*
 * Runs the wait for a raid opponent. Opening the popup sets the shared matchState to SEARCHING,
 * asks the server for a match by the stored trophy count and starts a 0.1 second poll. update
 * reads that state: FOUND swaps in the raid scene, FAILED refunds the search and shows a message
 * box, and both first move it to HANDLED so that an answer is acted on once. The cancel button,
 * the back key and the failure box's button all end in onCancel, which fades to the base hub.
 */
#include "game/pages/FindMatch.h"

#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/LanguageManager.h"

namespace {

// The raid search state lives where the game-server client writes its answer.
int& raidMatchState() { return GameManager::getInstance()->matchState; }

// A missing node or one that is not a Text is skipped, so callers pass lookups in unchecked.
void setTextByKey(ember::Node* node, const char* key) {
    if (auto* text = dynamic_cast<ember::ui::Text*>(node)) LanguageManager::getInstance()->setTextByKey(text, key);
}

ember::Node* child(ember::Node* parent, const char* name) { return parent ? parent->getChildByName(name) : nullptr; }

// Null when the link is empty; callers then leave the running scene in place.
ember::Scene* battleScene(int stage) {
    auto& create = GameLinks::get().createBattleScene;
    return create ? create(stage, 0, false) : nullptr;
}

} // namespace

FindMatch* FindMatch::create() {
    auto* popup = new (std::nothrow) FindMatch();
    if (!popup) return nullptr;
    // The size is measured by init; the first poll waits a second for the server.
    popup->winSize = ember::Size::ZERO;
    popup->searchDelay = 1.0f;
    if (popup->init()) {
        popup->autorelease();
        return popup;
    }
    delete popup;
    return nullptr;
}

// A layout that fails to load does not fail init: the search still runs and the back key still
// leaves.
bool FindMatch::init() {
    if (!Layer::init()) return false;
    winSize = ember::Director::getInstance()->getWinSize();
    _root = ember::SceneLoader::getInstance()->createNode("FindMatch.lyb");
    if (_root) {
        addChild(_root);
        _root->setPositionX(winSize.width / 2 - _root->getContentSize().width / 2);
        ember::Node* cancel = _root->getChildByName("btnCancel");
        if (auto* button = dynamic_cast<ember::ui::Widget*>(cancel))
            button->addClickEventListener([this](ember::Ref*) { onCancel(); });
        setTextByKey(child(cancel, "lbl"), "cancel");
        setText(
            _root->getChildByName("lblDescription"),
            ember::StringUtils::formatString("%s...", LanguageManager::getInstance()->getString("find match").c_str()));
        setText(_root->getChildByName("lblTip"),
                LanguageManager::getInstance()->getString(ember::StringUtils::formatString("tip%d", 0)));
    } else {
        ember::log("FindMatch: cannot load FindMatch.lyb");
    }
    // Set before the request, so that a state left by an earlier search is not read as this one's
    // answer.
    raidMatchState() = SEARCHING;
    BuggyServerManager::getInstance()->findMatch(ember::UserDefault::getInstance()->getIntegerForKey("KEY_TROPHY", 0));
    keyboardListener = ember::EventListenerKeyboard::create();
    keyboardListener->onKeyReleased = [this](int keyCode, ember::Event* event) { onKeyReleased(keyCode, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    schedule(EMBER_SCHEDULE_SELECTOR(FindMatch::update), 0.1f);
    return true;
}

void FindMatch::update(float dt) {
    // Never reset: once the first second is used up, each later tick reads the state.
    searchDelay -= dt;
    if (searchDelay > 0) return;
    if (raidMatchState() == FOUND) {
        raidMatchState() = HANDLED;
        // The raid begins, so the price is spent for good and a later refundSearch finds nothing
        // to return.
        GameManager::getInstance()->searchPaid = 0;
        // Takes the back key away too, so onCancel cannot replace the raid scene while it comes
        // in.
        _eventDispatcher->removeAllEventListeners();
        unschedule(EMBER_SCHEDULE_SELECTOR(FindMatch::update));
        GameManager::getInstance()->stageIndex = kRaidStage;
        if (ember::Scene* scene = battleScene(kRaidStage)) ember::Director::getInstance()->replaceScene(scene);
    } else if (raidMatchState() == FAILED) {
        // The poll keeps running behind the box; without HANDLED the next tick would refund and
        // open a box again.
        raidMatchState() = HANDLED;
        refundSearch();
        showFailure();
    }
}

// The cooldown is restored even for a free search. Gold comes back once: with 500 paid the first
// call adds 500 and zeroes searchPaid, and a second stops at the check.
void FindMatch::refundSearch() {
    GameManager* game = GameManager::getInstance();
    game->matchCooldownEnd = game->cooldownBeforeSearch;
    if (game->searchPaid <= 0) return;
    game->addGold(game->searchPaid);
    game->searchPaid = 0;
    BuggyServerManager::getInstance()->saveUser("gold=" + std::to_string(game->getGold()));
}

void FindMatch::showFailure() {
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb");
    if (!box) {
        ember::log("FindMatch: cannot load MessageBox.lyb");
        return;
    }
    addChild(box, 4);
    // There is only one way on from a failed search, so the box keeps a single button.
    if (ember::Node* no = box->getChildByName("btnNo")) no->setVisible(false);
    ember::Node* yes = box->getChildByName("btnYes");
    if (auto* button = dynamic_cast<ember::ui::Widget*>(yes))
        button->addClickEventListener([this](ember::Ref*) { onCancel(); });
    setTextByKey(box->getChildByName("lblDescription"), "failed to find match");
    setTextByKey(child(yes, "lbl"), "ok");
}

void FindMatch::onCancel() {
    // Given up before the raid began, its answer come or not: the search cost nothing either.
    if (raidMatchState() != HANDLED) {
        // Skipped after a failure, which update has already refunded and marked HANDLED.
        refundSearch();
        // An answer that came is done with: a found base is not raided later.
        if (raidMatchState() != SEARCHING) raidMatchState() = HANDLED;
    }
    _eventDispatcher->removeAllEventListeners();
    unschedule(EMBER_SCHEDULE_SELECTOR(FindMatch::update));
    GameManager::getInstance()->stageIndex = kBaseHubStage;
    if (ember::Scene* scene = battleScene(kBaseHubStage))
        ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(1.0f, scene, ember::Color3B::BLACK));
}

void FindMatch::onKeyReleased(int keyCode, ember::Event* event) {
    if (keyCode == kBackKey) onCancel();
}
