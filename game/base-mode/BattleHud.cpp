// The hub page: its layout and buttons, the popup stack with the top bar, the toast and the
// refresh tick.
#include "game/base-mode/BattleHud.h"

#include <algorithm>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "game/base-mode/BaseNodes.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/pages/HeroPage.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/Shorthands.h"
#include "game/shell/ios/PlatformBridge.h"

using basenodes::child;
using basenodes::onClick;

namespace {

constexpr int kBackKey = 6;
constexpr float kGaugeWidth = 443.56f;
// The video the banned notice offers as it leaves for the title.
constexpr int kBannedNoticeVideoType = 4;
constexpr float kGaugeHeight = 128.9f;
constexpr float kDesignWidth = 2368.0f;
constexpr float kToastRise = 160.0f;
constexpr float kToastRiseOverBase = 360.0f;
constexpr int kToastBaseZ = 202;

// Takes a popup's position as its lower left corner: 1000 by 800 on a 2368 by 1334 screen lands at
// (684, 267). A popup larger than the screen gets a negative position and hangs over evenly on
// both sides.
void centreOn(ember::Node* popup, const ember::Size& size) {
    const ember::Size own = popup->getContentSize();
    popup->setPosition(ember::Vec2(size.width / 2 - own.width / 2, size.height / 2 - own.height / 2));
}

} // namespace

BattleHud* BattleHud::create() {
    auto* hub = new (std::nothrow) BattleHud();
    if (hub && hub->init()) {
        hub->autorelease();
        return hub;
    }
    delete hub;
    return nullptr;
}

BattleHud::~BattleHud() {
    unlinkShop();
    // Clears a shared pointer if it still names this hub: init of a newer hub may already have put
    // itself there, and that entry must stay.
    if (ServerPages::get().baseHub == this) ServerPages::get().baseHub = nullptr;
    if (GameManager::getInstance()->battleHud == this) GameManager::getInstance()->battleHud = nullptr;
    // The three lists own their records, so a record may stand in one of them at a time, and
    // pendingHire must be let go once its record joins a list; otherwise it would be deleted
    // twice.
    for (auto* list : {&heroRecords, &unitDeck, &unitInventory})
        for (UnitRecord* record : *list) delete record;
    delete pendingHire;
    if (topBar) topBar->release();
}

HelloWorld* BattleHud::world() const { return GameManager::getInstance()->getWorld(); }

bool BattleHud::init() {
    if (!PageBase::init()) return false;
    winSize = ember::Director::getInstance()->getWinSize();
    GameManager* game = GameManager::getInstance();
    game->battleHud = this;
    game->setHudLayer(nullptr);
    game->titlePage = nullptr;
    ServerPages::get().baseHub = this;
    linkShop();
    // The buildings' level pictures are the hub's own sheet.
    ember::SpriteFrameCache* frames = ember::SpriteFrameCache::getInstance();
    if (!frames->isSpriteFramesWithFileLoaded("baseLevels.plist")) frames->addSpriteFramesWithFile("baseLevels.plist");

    rootNode = ember::SceneLoader::getInstance()->createNodeWithVisibleSize("Battle.lyb");
    const bool layoutRead = rootNode != nullptr;
    if (!rootNode) {
        ember::log("BattleHud: Battle.lyb cannot be read");
        rootNode = ember::Node::create();
    }
    addChild(rootNode, 200);
    topBar = child(rootNode, "ndTopBar");
    if (!topBar) topBar = ember::Node::create();
    // The bar moves between the page and its popups; this reference keeps it alive while it has no
    // parent and is given back in the destructor.
    topBar->retain();
    btnComplete = dynamic_cast<ember::ui::Button*>(child(rootNode, "btnComplete"));

    struct Binding {
        const char* node;
        const char* key;
        void (BattleHud::*handler)();
    };
    static const Binding kButtons[] = {{"btnBattle", "battle", &BattleHud::showBattlePopup},
                                       {"btnVideoStore", "video store", &BattleHud::showVideoStore},
                                       {"btnShop", "shop", &BattleHud::openShop},
                                       {"btnTrainBR", "train", &BattleHud::onTrainButton},
                                       {"btnOk", nullptr, &BattleHud::onConfirmPlacement},
                                       {"btnCancel", nullptr, &BattleHud::onCancelPlacement},
                                       {"btnInfo", "info", &BattleHud::onInfoButton},
                                       {"btnCutTree", "cut", &BattleHud::onCutTree},
                                       {"btnComplete", "complete", &BattleHud::onCompleteWithGems},
                                       {"btnBack", nullptr, &BattleHud::goToTitle},
                                       {"btnUpgrade", "upgrade", &BattleHud::onUpgradeButton},
                                       {"btnMission", "daily mission button", &BattleHud::showDailyMission},
                                       {"btnTrain", "training", &BattleHud::showTrainLayer},
                                       {"btnDefence", "log", &BattleHud::onDefenceRecordButton},
                                       // The trophy counter leads to the ranking its trophies place the player in.
                                       {"btnTrophy", nullptr, &BattleHud::onDefenceRecordButton},
                                       {"btnDailyReward", "daily", &BattleHud::showAttendReward}};
    for (const Binding& binding : kButtons) {
        ember::ui::Widget* button = basenodes::widget(rootNode, binding.node);
        if (!button) {
            // A layout that could not be read has been named once; its buttons are all missing.
            if (layoutRead) ember::log("BattleHud: Battle.lyb has no %s", binding.node);
            continue;
        }
        auto handler = binding.handler;
        button->addClickEventListener([this, handler](ember::Ref*) { (this->*handler)(); });
        if (binding.key) setButtonLabel(button, binding.key);
    }
    if (ember::Node* train = child(rootNode, "btnTrainBR"))
        if (ember::Node* dot = child(train, "imgRedDot")) {
            game->runSquashStretch(dot);
            const float w = train->getContentSize().width;
            dot->runAction(ember::RepeatForever::create(
                ember::Sequence::create(ember::EaseInOut::create(ember::MoveBy::create(0.5f, ember::Vec2(-w, 0)), 2.0f),
                                        ember::EaseBounceOut::create(ember::MoveBy::create(1.0f, ember::Vec2(w, 0))),
                                        ember::DelayTime::create(2.0f), nullptr)));
        }
    onClick(topBar, "btnPopulation", [this](ember::Ref*) { onPopulationButton(); });

    lblGem = basenodes::text(topBar, "lblGem");
    lblGold = basenodes::text(topBar, "lblGold");
    lblLumber = basenodes::text(topBar, "lblTree");
    shownGem = game->getGem();
    // Gold and lumber start one off the real amount so that the first refreshUi sees a difference
    // and sizes their gauges, which happens just in that branch. Gems have no gauge and start
    // equal.
    shownGold = game->getGold() - 1;
    shownLumber = game->getLumber() - 1;
    if (lblGem) lblGem->setString(std::to_string(game->getGem()));
    if (lblGold) lblGold->setString(std::to_string(game->getGold()));
    if (lblLumber) lblLumber->setString(std::to_string(game->getLumber()));
    onClick(topBar, "btnGem", [this](ember::Ref*) { openShop(); });
    onClick(topBar, "btnGold", [this](ember::Ref*) { onGoldButton(); });
    onClick(topBar, "btnTree", [this](ember::Ref*) { onLumberButton(); });
    onClick(topBar, "btnWorker", [this](ember::Ref*) { showWorkerPopup(); });

    if (ember::Node* icon = child(topBar, "imgWorkerIcon")) {
        if (ember::Sprite* worker = ember::Sprite::createWithSpriteFrameName("workerAxeStand0.png")) {
            const float scale = world() && world()->unitScale > 0.0f ? world()->unitScale : 0.5f;
            worker->setPosition(icon->getPosition());
            worker->setScale(0.6f / scale);
            icon->getParent()->addChild(worker, icon->getLocalZOrder());
        }
        icon->removeFromParent();
    }
    schedule(EMBER_SCHEDULE_SELECTOR(BattleHud::update), 0.1f);
    showLoading();
    keyboardListener = ember::EventListenerKeyboard::create();
    keyboardListener->onKeyReleased = [this](int key, ember::Event* event) { onKeyReleased(key, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

void BattleHud::setButtonLabel(ember::ui::Widget* button, const std::string& key) {
    ember::ui::Text* label = basenodes::text(button, "lbl");
    if (!label) return;
    LanguageManager::getInstance()->setTextByKey(label, key);
    // A label sized to its button shrinks where a language names the button at length.
    GameManager::getInstance()->shrinkTextToFit(label);
}

// One back press undoes one thing: the talk box, the top popup, or the page itself. The named
// popups are tested before the general cases because they have closing steps of their own that
// closePopup or closeTopLayer would skip.
void BattleHud::onKeyReleased(int keyCode, ember::Event*) {
    if (keyCode != kBackKey) return;
    if (getPopupCount() == 0) {
        // The tour's talk box is a layer of its own: the back key puts it away and the base
        // stays. The tour starts again on the next visit.
        if (tutorialNode && !tutorialFinished && !_claimOut) {
            // The typing tick stops before its node goes, so it does not write to a removed talk
            // box. With tutorialNode null, the next press falls through to goToTitle.
            unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::typeTutorialText));
            tutorialNode->removeFromParent();
            tutorialNode = nullptr;
            return;
        }
        goToTitle();
        return;
    }
    const std::string top = _popups.back()->getName();
    // The gem box credits on its OK alone; backing out of it must not drop the reward.
    if (top == "gemRewardMessageBox")
        onGemRewardOk();
    // The training layer closes as its X does, placing the heroes moved to the deck.
    else if (top == "trainLayer")
        onCloseTrainLayer();
    // One layer a press: a page open over the hub (the hero page) closes its own top popup first.
    else if (dynamic_cast<PageBase*>(_popups.back()))
        closeTopLayer();
    // The hub's own close: the top bar goes back to the layer under the popup.
    else
        closePopup();
}

void BattleHud::onBannedNoticeOk() {
    goToTitle();
    ember::logDebug("on video click");
    if (!isVideoAdReady()) {
        showMessage(tr("video not available"));
        return;
    }
    GameManager::getInstance()->showVideo(kBannedNoticeVideoType);
}

// Needs the popup already added and placed, since the screen's corners are mapped into its space.
// An unscaled popup at x 160 on a 2688 wide screen sees the screen from -160 to 2528, and a
// backdrop from 0 to 2368 is widened to that span.
void BattleHud::coverScreen(ember::Node* popup) {
    if (!popup) return;
    const ember::Vec2 low = popup->convertToNodeSpace(ember::Vec2::ZERO);
    const ember::Vec2 high = popup->convertToNodeSpace(ember::Vec2(winSize.width, winSize.height));
    const ember::Rect screen(low.x, low.y, high.x - low.x, high.y - low.y);
    for (const char* name : {"btnBlock", "imgDim", "imgBackground"}) {
        ember::Node* backdrop = popup->getChildByName(name);
        // Only a backdrop drawn for the whole design screen grows with a taller or wider one.
        if (!backdrop || backdrop->getBoundingBox().size.width < kDesignWidth - 1.0f) continue;
        // The bounding box and the screen rectangle are both in the popup's coordinates, so they
        // can be merged; taking the union means a backdrop can grow but not shrink.
        ember::Rect box = backdrop->getBoundingBox();
        box.merge(screen);
        // Content size is multiplied by the scale when drawn, so the scale is divided out here: a
        // 2688 wide box at scale 2 needs 1344. A zero scale counts as 1 to keep the division
        // defined.
        const float sx = backdrop->getScaleX() != 0.0f ? backdrop->getScaleX() : 1.0f;
        const float sy = backdrop->getScaleY() != 0.0f ? backdrop->getScaleY() : 1.0f;
        backdrop->setContentSize(ember::Size(box.size.width / sx, box.size.height / sy));
        const ember::Vec2 anchor = backdrop->getAnchorPoint();
        backdrop->setPosition(box.origin + ember::Vec2(anchor.x * box.size.width, anchor.y * box.size.height));
    }
}

// Returns null with nothing added or pushed when the layout cannot be read. The popup is added
// before it is covered and given the bar, because coverScreen and attachTopBar convert through its
// parents. The close handlers close the top of the stack, which is this popup while nothing is
// opened over it.
ember::Node* BattleHud::openPopup(const std::string& layout, const std::string& name) {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode(layout);
    if (!popup) {
        ember::log("BattleHud: %s cannot be read", layout.c_str());
        return nullptr;
    }
    addChild(popup, 4);
    popup->setName(name);
    pushPopup(popup);
    popup->setTag(0);
    centreOn(popup, winSize);
    coverScreen(popup);
    attachTopBar(popup);
    onClick(popup, "btnClose", [this](ember::Ref*) { closePopup(); });
    onClick(popup, "btnBlock", [this](ember::Ref*) { closePopup(); });
    return popup;
}

// Clones the stage slots from the layout's template button, then has refreshUi fill in what
// depends on time. A missing list or template leaves the popup without stages.
void BattleHud::showBattlePopup() {
    ember::Node* popup = openPopup("BattlePopup.lyb", "battlePopup");
    if (!popup) return;
    LanguageManager* language = LanguageManager::getInstance();
    auto label = [&](ember::Node* parent, const char* name, const char* key) {
        if (ember::ui::Text* text = basenodes::text(parent, name)) language->setTextByKey(text, key);
    };
    onClick(popup, "btnFindMatch", [this](ember::Ref* button) { onFindMatch(button); });
    label(child(popup, "btnFindMatch"), "lbl", "find match");
    // Some languages name the search at length.
    if (ember::ui::Text* find = basenodes::text(child(popup, "btnFindMatch"), "lbl"))
        GameManager::getInstance()->shrinkTextToFit(find);
    onClick(popup, "btnCompleteResting", [this](ember::Ref* button) { onCompleteResting(button); });
    label(child(popup, "btnCompleteResting"), "lblResting", "resting");
    label(child(popup, "btnCompleteResting"), "lblComplete", "complete");
    onClick(popup, "btnRank", [this](ember::Ref*) { onDefenceRecordButton(); });
    label(child(popup, "btnRank"), "lbl", "rank");
    label(popup, "lblSinglePlay", "single play");
    label(popup, "lblMultiPlay", "multi play");

    auto* stages = dynamic_cast<ember::ui::ScrollView*>(child(popup, "svSinglePlay"));
    ember::ui::Widget* templ = stages ? basenodes::widget(stages, "btnTemp") : nullptr;
    if (stages && templ) {
        const ember::Size view = stages->getContentSize();
        const float height = std::max(view.height, 1634.58f);
        stages->setInnerContainerSize(ember::Size(view.width, height));
        stages->setClippingEnabled(true);
        for (int i = 0; i < 17; ++i) {
            ember::ui::Widget* slot = templ->clone();
            stages->addChild(slot);
            // Three to a row, filled from the top: slot 4 is column 1 of row 1, so x is 272.43 +
            // 136.13 = 408.56 and, at height 1634.58, y is 1634.58 - 136.215 - 246.22 = 1252.145.
            slot->setPosition(ember::Vec2((i % 3) * 272.43f + 136.13f, height - 136.215f - (i / 3) * 246.22f));
            slot->setTag(-1);
            const ember::Vec2 centre(slot->getContentSize().width / 2, slot->getContentSize().height / 2);
            const bool locked =
                i > 0 && !store()->getBoolForKey(
                             ember::StringUtils::formatString("KEY_SINGLE_PLAY_CLEAR_FORMAT_%d", i - 1).c_str(), false);
            // Slot 16 shows the coming-soon mark whatever has been cleared, which leaves 0 to 15
            // as playable. Closed slots lose their number and stars, keep tag -1 and get no click
            // handler here.
            if (i == 16 || locked) {
                slot->removeAllChildren();
                if (ember::Sprite* mark = ember::Sprite::create(i == 16 ? "comingSoon.png" : "iconLock.png")) {
                    mark->setPosition(centre);
                    slot->addChild(mark);
                }
                continue;
            }
            slot->setTag(i);
            slot->addClickEventListener([this](ember::Ref* sender) { onGoStage(sender); });
            const int stars = store()->getIntegerForKey(
                ember::StringUtils::formatString("KEY_SINGLE_PLAY_STAR_FORMAT_%d", i).c_str(), 0);
            for (int j = 0; j < 3; ++j)
                if (auto* star = dynamic_cast<ember::ui::ImageView*>(
                        child(slot, ember::StringUtils::formatString("imgStar%d", j))))
                    star->setRendererState(j >= stars ? 1 : 0);
            basenodes::setText(slot, "lbl", std::to_string(i + 1));
        }
        templ->removeFromParent();
    }
    // A spent countdown makes the refreshUi call below run its once-a-second part at once, rather
    // than leaving the new popup's timers unfilled for up to a second.
    timerRefreshCountdown = 0.0f;
    refreshUi(0.0f);
}

void BattleHud::attachTopBar(ember::Node* target) {
    if (!topBar || !target || !rootNode) return;
    // The bar keeps its place on the screen whatever it is attached to: shifted, its counters
    // leave the screen and it covers the popup's close button.
    const ember::Vec2 home(0.0f, winSize.height - 1334.0f - rootNode->getPositionY());
    // The wanted place is fixed relative to the page's root, so it goes through world space into
    // the target's own space: with the root at x 0 and an unscaled popup at x 160, the bar gets x
    // -160 and looks unmoved.
    const ember::Vec2 place = target->convertToNodeSpace(rootNode->convertToWorldSpace(home));
    // Moved without cleanup, as it is attached again at once; in between, the hub's own reference
    // keeps it alive.
    topBar->removeFromParentAndCleanup(false);
    target->addChild(topBar);
    topBar->stopAllActions();
    topBar->setPosition(place);
}

void BattleHud::closePopup() {
    ember::logDebug("closePopup");
    if (!_popups.empty()) {
        ember::Node* top = _popups.back();
        top->retain();
        _popups.eraseObject(top);
        // The bar must leave before the popup is removed, or it would go off the screen with it.
        // It moves to the popup beneath, or back to the page when there is none.
        if (topBar && topBar->getParent() == top) {
            attachTopBar(_popups.empty() ? rootNode : _popups.back());
        }
        ember::logDebug("closePopup success");
        top->removeFromParent();
        top->release();
    }
    if (_popups.empty()) {
        if (HelloWorld* w = world()) w->setVisible(true);
        // A toast raised under the closed popup's board would stand on the bottom row's buttons.
        auto* toast = dynamic_cast<PPLabel*>(getChildByTag(77));
        // A z above the base means the toast was raised with a popup open, so it is raised again
        // at the base's height. The text is copied first because showMessage removes the old label
        // that holds it.
        if (toast && toast->getLocalZOrder() > kToastBaseZ) {
            const std::string text = toast->getString();
            showMessage(text);
        }
    }
}

bool BattleHud::hasGems(int price) {
    if (GameManager::getInstance()->getGem() >= price) return true;
    showMessage(LanguageManager::getInstance()->getString("not enough gems"));
    return false;
}

// Shows one toast at a time as two nodes, the text with tag 77 and its backing with tag 78.
// Returns the text's node, or null when it could not be made, in which case the backing may still
// appear.
ember::Node* BattleHud::showMessage(const std::string& text) {
    removeChildByTag(77, true);
    removeChildByTag(78, true);
    const int depth = static_cast<int>(getPopupCount());
    PPLabel* label = PPLabel::createWithStyle(text, 60, ember::Color3B(255, 255, 255), true, false, 1, true);
    const ember::Vec2 at(winSize.width / 2, -25.0f);
    // It rises from below the screen: over a popup to stand under the popup's board, over the
    // base to stand above the bottom row's buttons rather than on them.
    const float rise = depth > 0 ? kToastRise : kToastRiseOverBase;
    // A fresh sequence is built for both nodes, because an action drives one node at a time. They
    // move together for 0.3 + 2 + 0.3 = 2.6 seconds and then remove themselves; from y -25 the
    // toast peaks at 135 over a popup and at 335 over the base.
    auto motion = [rise](ember::Node* node) {
        return ember::Sequence::create(ember::MoveBy::create(0.3f, ember::Vec2(0, rise)), ember::DelayTime::create(2.0f),
                                       ember::MoveBy::create(0.3f, ember::Vec2(0, -rise)),
                                       ember::CallFunc::create([node]() { node->removeFromParent(); }), nullptr);
    };
    if (label) {
        label->setTag(77);
        label->setName("lblToast");
        label->setPosition(at);
        addChild(label, depth + kToastBaseZ);
        label->runAction(motion(label));
    }
    if (ember::Sprite* back = ember::Sprite::createWithSpriteFrameName("messageBack.png")) {
        const ember::Size own = back->getContentSize();
        if (own.width > 0 && own.height > 0) back->setScale((winSize.width - 400) / own.width, 120 / own.height);
        back->setTag(78);
        back->setPosition(at);
        addChild(back, depth + 201);
        back->runAction(motion(back));
    }
    ember::logDebug("BattleHud toast: %s", text.c_str());
    return label;
}

void BattleHud::showHeroPage() {
    HeroPage* page = HeroPage::create();
    if (!page) {
        ember::log("BattleHud: the hero page could not be built");
        return;
    }
    addChild(page);
    page->setName("heroPage");
    if (ember::Node* train = getChildByName("trainLayer")) train->setVisible(false);
    pushPopup(page);
}

// Two speeds share this method: the counters and the completion price are looked at on every call,
// while timers, collect buttons and daily checks wait for timerRefreshCountdown, which lets them
// through about once a second.
void BattleHud::refreshUi(float dt) {
    GameManager* game = GameManager::getInstance();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // The name test keeps a later call from stacking another notice. The notice is built by hand
    // instead of through openPopup, so its backdrop gets no handler here that closes it.
    if (server->banned && !getChildByName("bannedNotice")) {
        if (ember::Node* notice = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb")) {
            addChild(notice, 4);
            notice->setName("bannedNotice");
            pushPopup(notice);
            centreOn(notice, winSize);
            coverScreen(notice);
            if (ember::Node* no = child(notice, "btnNo")) no->removeFromParent();
            onClick(notice, "btnYes", [this](ember::Ref*) { onBannedNoticeOk(); });
            if (ember::ui::Text* ok = basenodes::text(child(notice, "btnYes"), "lbl"))
                LanguageManager::getInstance()->setTextByKey(ok, "ok");
            if (ember::ui::Text* text = basenodes::text(notice, "lblDescription"))
                LanguageManager::getInstance()->setTextByKey(text, "banned description");
        }
        unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::update));
        unschedule(EMBER_SCHEDULE_SELECTOR(BattleHud::refreshUi));
    }
    if (btnComplete && btnComplete->getPositionY() > 0 && selectedBuilding) {
        // While the chosen building is in the list and its state is 1 to 3, the gem price follows
        // the time left, with a negative rest counted as 0. Once either fails, the buttons are set
        // again for the building as it now is.
        const bool listed = buildings.contains(selectedBuilding);
        const int state = selectedBuilding->baseTimerState;
        if (listed && state >= 1 && state <= 3)
            basenodes::setText(btnComplete, "lblCount",
                               std::to_string(GameManager::getGemCostForSeconds(
                                   static_cast<int>(std::max(0.0, selectedBuilding->baseTimerLeft)))));
        else
            showBuildingButtons(selectedBuilding);
    }
    const int castleLevel = store()->getIntegerForKey("KEY_CASTLE_LEVEL", 0);
    if (game->getGem() != shownGem) {
        shownGem = GameManager::stepCounterToward(shownGem, game->getGem());
        if (lblGem) lblGem->setString(std::to_string(shownGem));
    }
    auto gauge = [&](const char* name, int amount, int cap) {
        ember::Node* bar = child(topBar, name);
        if (!bar || cap <= 0) return;
        // An amount of 250 with a cap of 1000 gives 0.25 and a width of 110.89; amounts over the
        // cap stop at the full 443.56. A cap of zero or less is turned away above because it is
        // the divisor.
        const float fill = std::min(static_cast<float>(amount) / static_cast<float>(cap), 1.0f);
        bar->setContentSize(ember::Size(std::max(fill, 0.0f) * kGaugeWidth, kGaugeHeight));
    };
    if (game->getGold() != shownGold) {
        shownGold = GameManager::stepCounterToward(shownGold, game->getGold());
        if (lblGold) lblGold->setString(std::to_string(shownGold));
        gauge("imgGoldGuage", game->getGold(), getGoldStorage(castleLevel));
    }
    if (game->getLumber() != shownLumber) {
        shownLumber = GameManager::stepCounterToward(shownLumber, game->getLumber());
        if (lblLumber) lblLumber->setString(std::to_string(shownLumber));
        gauge("imgTreeGuage", game->getLumber(), getLumberStorage(castleLevel));
    }
    timerRefreshCountdown -= dt;
    if (timerRefreshCountdown > 0.0f) return;
    // Reset before the clock is tested, so with no server time yet the question is asked again a
    // second later and not on the next tick.
    timerRefreshCountdown = 1.0f;
    const int64_t now = server->getServerTime();
    // Before the clock is synchronised there is no time to count from.
    if (now < 0) return;
    for (Movable* building : buildings)
        if (building->unitType == 10 || building->unitType == 11) refreshCollectButton(building, now);
    runDailyChecks(now);
}

void BattleHud::refreshInventoryLevels() {
    auto* inventory = dynamic_cast<ember::ui::ScrollView*>(child(child(trainLayer(), "ndUnits"), "svInventory"));
    if (!inventory) return;
    // An item's tag is its record's index in unitInventory, so both must keep the same order.
    // Levels count from 0: a record at level 0 reads Lv.1.
    for (size_t i = 0; i < unitInventory.size(); ++i)
        if (ember::Node* item = inventory->getChildByTag(static_cast<int>(i)))
            basenodes::setText(item, "lblLevel",
                               ember::StringUtils::formatString("Lv.%d", unitInventory[i]->level + 1));
}

// Expects a synchronised clock: now is server time in seconds and not negative, which refreshUi
// checks before the call. It finishes units whose time is up, notes a change of day and hands the
// time on to the page's timers.
void BattleHud::runDailyChecks(int64_t now) {
    bool inventoryChanged = false;
    for (UnitRecord* record : unitInventory) {
        if (record->constructionState != 1) continue;
        const double left = record->endTime - static_cast<double>(now);
        const int full = getCompleteTime(record->unitType, record->level);
        // An end further off than a full run is pulled in: with full 600 and 900 seconds left, the
        // end becomes now + 600. That change is saved at once, unlike finished units, which are
        // saved together after the loop.
        if (left > 0 && left > full) {
            record->endTime = static_cast<double>(now + full);
            saveInventory();
            saveUserData({4});
        } else if (left <= 0) {
            record->constructionState = 0;
            record->level += 1;
            inventoryChanged = true;
            // The flag is cleared first so the detail is reopened once. closePopup takes the top
            // popup, so the detail must be on top, and since the loop is still walking
            // unitInventory, neither call may add or remove records.
            if (reopenUnitDetail && selectedUnitRecord) {
                reopenUnitDetail = false;
                closePopup();
                showUnitDetail(1, selectedUnitRecord->unitType, selectedUnitRecord->level);
            }
        }
    }
    if (inventoryChanged) {
        refreshInventoryLevels();
        saveInventory();
        saveUserData({4, 0});
    }
    // A day of the month comes round again a month later; the day index does not.
    const int today = serverDay(now);
    bool newDay = false;
    // Storing the day at once makes newDay true for a single pass. With nothing stored, the
    // default 0 differs from today, so a first run counts as a new day as well.
    if (today != store()->getIntegerForKey("KEY_TODAY_INT", 0)) {
        store()->setIntegerForKey("KEY_TODAY_INT", today);
        newDay = true;
    }
    // Runs from 86400 down to 1: 80000 seconds into a day leaves 6400, and midnight itself gives a
    // full day, not 0.
    secondsToNextDay = static_cast<float>(86400 - now % 86400);
    updateTrainRedDots(now, secondsToNextDay);
    updateDailyMission(newDay, secondsToNextDay);
    updateShieldTimer(now);
    updateRestingTimer(now);
    updateVideoStore(now, newDay, secondsToNextDay);
    basenodes::show(child(rootNode, "btnDailyReward"), "imgRedDot",
                    today != attendedDay());
    static const char* const kMissions[] = {"KEY_DAILY_MISSION_ARENA", "KEY_DAILY_MISSION_CAMPAIGN",
                                            "KEY_DAILY_MISSION_NETWORK_BATTLE", "KEY_DAILY_MISSION_LOCAL_BATTLE"};
    bool missionDue = false;
    // The index into kMissions is also the mission number given to dailyMissionTaken, so the order
    // of the keys matters. The loop stops at the first mission won but not taken, since one is
    // enough for the dot.
    for (int i = 0; i < 4 && !missionDue; ++i)
        missionDue = store()->getBoolForKey(kMissions[i], false) && !dailyMissionTaken(i);
    basenodes::show(child(rootNode, "btnMission"), "imgRedDot", missionDue);
}
