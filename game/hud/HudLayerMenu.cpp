/*
 * Runs the battle's menus: the pause menu, the options box, the speed buttons and the ways out of
 * a battle. Button clicks land in small handlers, which open a popup, change the speed or leave.
 * Popups go on the shared popups stack through pushPopup, and closing works from its top, so the
 * order of opening matters. A battle's speed lives both in the world's gameSpeed and in the
 * director's time scale, and the two are changed together. Each way out resets the speed, shuts
 * the HUD down and unregisters it before the scene is replaced.
 */
#include <string>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudNodes.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

using hudnodes::showIf;

// A null node or one that is not a widget fails the cast and is skipped, so callers may pass the
// result of a lookup unchecked.
void onClick(ember::Node* node, const std::function<void(ember::Ref*)>& click) {
    if (auto* widget = dynamic_cast<ember::ui::Widget*>(node)) widget->addClickEventListener(click);
}

PPLabel* optionLabel(const std::string& key, int size) {
    return PPLabel::createWithStyle(LanguageManager::getInstance()->getString(key), size, kTextGrey, true, false, 1,
                                    false);
}

// A speed button: its speed again goes back to 1; the other button's mark goes out.
void switchSpeed(HudLayer* hud, int speed, const char* mark, const char* otherMark) {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (!world) return;
    // Both sides of a network battle run one clock: neither may speed it up.
    if (world->networkBattle) {
        ember::logDebug("HudLayer: a network battle keeps speed 1");
        return;
    }
    // The marks are looked up at each tap, as campaignPanel may be absent; the speed still changes
    // then.
    auto find = [hud](const char* name) {
        return hud->campaignPanel ? hud->campaignPanel->getChildByName(name) : nullptr;
    };
    // The other mark goes out before the speed is compared. At speed 2 a tap on 3x clears
    // img2xSelected, finds 2 != 3, sets 3 and lights img3xSelected; a second tap on 3x finds 3 ==
    // 3 and returns to 1.
    showIf(find(otherMark), false);
    if (world->gameSpeed == speed) {
        world->gameSpeed = 1;
        showIf(find(mark), false);
    } else {
        world->gameSpeed = speed;
        showIf(find(mark), true);
    }
    ember::Director::getInstance()->setTimeScale(static_cast<float>(world->gameSpeed));
}

} // namespace

void HudLayer::bindMenuButtons() {
    onClick(getChildByName("btnMenu"), [this](ember::Ref*) { showMenu(); });
    onClick(findNamed(campaignPanel, "btn2xFast"), [this](ember::Ref*) { onDoubleSpeed(); });
    onClick(findNamed(campaignPanel, "btn3xFast"), [this](ember::Ref*) { onTripleSpeed(); });
    onClick(findNamed(battlePanel, "btnFindMatch"), [this](ember::Ref* sender) { onNextMatch(sender); });
    onClick(findNamed(battlePanel, "btnSurrender"), [this](ember::Ref*) { onSurrender(); });
}

// The size is read after the push, so the first popup gets order 201 and the next 202: a later
// popup lies over an earlier one. The popup must already be, or soon become, a child of the layer;
// this only orders it.
void HudLayer::pushPopup(ember::Node* popup) {
    popups.pushBack(popup);
    popup->setLocalZOrder(200 + static_cast<int>(popups.size()));
}

void HudLayer::showMenu() {
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    game->playSound(3);
    // The battle is paused before the menu is built. Both btnBlock and btnContinue undo this
    // through closePopupAndResume.
    if (world) world->pauseGame();
    ember::Node* menu = ember::SceneLoader::getInstance()->createNode("Menu.lyb");
    if (!menu) {
        // Its layout cannot be read (the reader named it): the same buttons, drawn here.
        ember::log("HudLayer: the battle menu is drawn without Menu.lyb");
        menu = plainMenu();
    }
    menu->setName("menu");
    addChild(menu, 5);
    // Centred by its left edge: on a screen 1920 wide a menu 560 wide stands at x = 960 - 280 =
    // 680. plainMenu lays its children out for this same origin.
    menu->setPositionX(winSize.width / 2.0f - menu->getContentSize().width / 2.0f);
    pushPopup(menu);

    // The button names must match the children of Menu.lyb and those that plainMenu creates, since
    // one loop binds both. A null key marks a button without a title.
    const struct {
        const char* button;
        const char* key;
        std::function<void(ember::Ref*)> click;
    } rows[] = {
        {"btnBlock", nullptr, [this](ember::Ref*) { closePopupAndResume(); }},
        {"btnSave", "save", [this](ember::Ref*) { showSaveSlots(); }},
        {"btnLoad", "load", [this](ember::Ref*) { showLoadSlots(); }},
        {"btnSound", "sound", [this](ember::Ref*) { showOptions(); }},
        {"btnQuit", "exit", [this](ember::Ref* sender) { onStageQuit(sender); }},
        {"btnContinue", "resume", [this](ember::Ref*) { closePopupAndResume(); }},
    };
    for (const auto& row : rows) {
        ember::Node* button = menu->getChildByName(row.button);
        // A button the layout lacks costs only itself: the rest are still bound.
        if (!button) {
            ember::log("HudLayer: Menu.lyb has no %s", row.button);
            continue;
        }
        onClick(button, row.click);
        if (row.key)
            LanguageManager::getInstance()->setTextByKey(dynamic_cast<ember::ui::Text*>(button->getChildByName("lbl")),
                                                         row.key);
    }
    // Saving and loading are hidden in a network battle and in the colosseum. Without a world the
    // first half is true, and isColosseum alone decides.
    const bool slotsAllowed = !(world && world->networkBattle) && !game->isColosseum;
    showIf(menu->getChildByName("btnSave"), slotsAllowed);
    showIf(menu->getChildByName("btnLoad"), slotsAllowed);
}

ember::Node* HudLayer::plainMenu() {
    const float width = 560.0f;
    auto* menu = ember::Node::create();
    // showMenu centres the menu by this width, so it must be set although the node draws nothing
    // itself.
    menu->setContentSize(ember::Size(width, winSize.height));
    auto* block = ember::ui::Button::create();
    block->setName("btnBlock");
    // The button has no image to take a size from; this makes it keep the size given next.
    block->ignoreContentAdaptWithSize(false);
    block->setContentSize(winSize);
    // The block is as large as the screen but centred on the 560 wide menu, so once showMenu has
    // centred the menu it covers the whole screen. It is added first and so lies under the panel
    // and the buttons: a tap beside them reaches it and closes the menu.
    block->setPosition(ember::Vec2(width / 2.0f, winSize.height / 2.0f));
    menu->addChild(block);
    auto* back = ember::ui::ImageView::create("uiBoxSmall.png");
    back->setScale9Enabled(true);
    // Five rows of 130 and a margin of 60 make a panel 710 high. A change in the number of rows
    // must be made here and in the starting y below.
    back->setContentSize(ember::Size(width, 5 * 130.0f + 60.0f));
    back->setPosition(ember::Vec2(width / 2.0f, winSize.height / 2.0f));
    menu->addChild(back);
    const struct {
        const char* name;
        const char* key;
    } rows[] = {{"btnContinue", "resume"},
                {"btnSave", "save"},
                {"btnLoad", "load"},
                {"btnSound", "sound"},
                {"btnQuit", "exit"}};
    // The first row stands two steps above the middle, so the five rows lie at +260, +130, 0, -130
    // and -260. Buttons 110 high leave a gap of 20 between them.
    float y = winSize.height / 2.0f + 2 * 130.0f;
    for (const auto& row : rows) {
        auto* button = ember::ui::Button::create("uiBoxSmallBlue.png");
        button->setName(row.name);
        button->setScale9Enabled(true);
        button->setContentSize(ember::Size(width - 80.0f, 110.0f));
        button->setPosition(ember::Vec2(width / 2.0f, y));
        addButtonTitle(row.key, button, false, ember::Color3B(78, 78, 78), true);
        menu->addChild(button);
        y -= 130.0f;
    }
    return menu;
}

// This box is not pushed on popups: it has a fixed order of 300, above the first popups at 201 and
// up, and its way out is the ok button.
void HudLayer::showMapUnreadable(int stage) {
    auto* popup = ember::Node::create();
    popup->setName("mapUnreadable");
    popup->setContentSize(winSize);
    // Nothing under it takes a touch: there is no battle.
    auto* block = ember::ui::Button::create();
    block->ignoreContentAdaptWithSize(false);
    block->setContentSize(winSize);
    block->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f));
    popup->addChild(block);
    auto* back = ember::ui::ImageView::create("uiBoxSmall.png");
    back->setScale9Enabled(true);
    back->setContentSize(ember::Size(1300.0f, 520.0f));
    back->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f));
    popup->addChild(back);
    LanguageManager* language = LanguageManager::getInstance();
    // Stages count from 0 in the code and from 1 for the player: stage 4 is named as 5.
    const std::string text =
        LanguageManager::fillIn(language->getString("stage map unreadable"), {std::to_string(stage + 1)});
    if (ember::Label* message = language->createLabel(text, ember::Color4B(78, 78, 78, 255), 50)) {
        message->setName("lblMapUnreadable");
        message->setAlignment(ember::TextHAlignment::CENTER, ember::TextVAlignment::CENTER);
        message->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f + 80.0f));
        popup->addChild(message);
    }
    auto* ok = ember::ui::Button::create("uiBoxSmallBlue.png");
    ok->setName("btnOk");
    ok->setScale9Enabled(true);
    ok->setContentSize(ember::Size(400.0f, 130.0f));
    ok->setPosition(ember::Vec2(winSize.width / 2.0f, winSize.height / 2.0f - 150.0f));
    addButtonTitle("ok", ok, false, ember::Color3B(78, 78, 78), true);
    popup->addChild(ok);
    // The stage is captured by value because the click comes long after this call has returned. It
    // is stored before leaveToTitle starts the change of scene.
    onClick(ok, [this, stage](ember::Ref*) {
        GameManager::getInstance()->worldMapStage = stage;
        leaveToTitle();
    });
    addChild(popup, 300);
}

// Only the top popup is closed, yet the battle resumes at once; use closeTopPopup alone where
// another popup should keep it paused.
void HudLayer::closePopupAndResume() {
    closeTopPopup();
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->resumeGame();
}

// Opened over the battle menu, this box closes with closeTopPopup and not closePopupAndResume, so
// the battle stays paused under the menu.
void HudLayer::showOptions() {
    GameManager* game = GameManager::getInstance();
    game->playSound(5);
    ember::Layer* popup = ember::Layer::create();
    popup->setName("options");
    addChild(popup);
    pushPopup(popup);

    const ember::Vec2 centre(winSize.width / 2.0f, winSize.height / 2.0f);
    auto* backdrop = ember::ui::Button::create("uiBox.png");
    backdrop->setName("btnBackdrop");
    backdrop->setPosition(centre);
    // Enlarged twenty times, the small box image becomes a dark, half transparent sheet behind the
    // panel; a tap on it closes the options.
    backdrop->setScale(20.0f);
    backdrop->setOpacity(100);
    backdrop->setColor(ember::Color3B::BLACK);
    backdrop->addClickEventListener([this](ember::Ref*) { closeTopPopup(); });
    popup->addChild(backdrop);
    auto* panel = ember::ui::ImageView::create("verticalScrollBackground.png");
    panel->setScale9Enabled(true);
    // The panel takes touches itself, so a tap on it between the buttons does not fall through to
    // the backdrop and close the box.
    panel->setTouchEnabled(true);
    panel->setContentSize(ember::Size(1400.0f, 900.0f));
    panel->setPosition(centre);
    popup->addChild(panel);
    PPLabel* title = optionLabel("option", 100);
    title->setPosition(centre + ember::Vec2(0.0f, 300.0f));
    popup->addChild(title);

    // Each row ties a switch to its state: a volume other than 0 counts as on and picks the first
    // title.
    const struct {
        float x;
        const char* name;
        bool on;
        const char* onKey;
        const char* offKey;
        void (HudLayer::*toggle)();
    } switches[] = {
        {-300.0f, "effect", game->getSoundVolume() != 0.0f, "effect on", "effect off", &HudLayer::toggleEffects},
        {300.0f, "music", game->getMusicVolume() != 0.0f, "music on", "music off", &HudLayer::toggleMusic},
    };
    for (const auto& item : switches) {
        auto* button = ember::ui::Button::create("uiBoxSmall.png");
        button->setName(std::string("btn") + item.name);
        button->setScale9Enabled(true);
        button->setContentSize(ember::Size(500.0f, 200.0f));
        button->setPosition(centre + ember::Vec2(item.x, -100.0f));
        // The member pointer is copied out of the row, because the table is local and gone by the
        // time the button is clicked.
        auto toggle = item.toggle;
        button->addClickEventListener([this, toggle](ember::Ref*) { (this->*toggle)(); });
        popup->addChild(button);
        PPLabel* label = optionLabel(item.on ? item.onKey : item.offKey, 60);
        // toggleEffects and toggleMusic find the label by this name, so it must stay "effect" or
        // "music".
        label->setName(item.name);
        label->setPosition(button->getPosition());
        popup->addChild(label);
    }
    // A tap beside the panel closes it too, but a player looks for a button.
    auto* close = ember::ui::Button::create("uiBoxSmall.png");
    close->setName("btnClose");
    close->setScale9Enabled(true);
    close->setContentSize(ember::Size(400.0f, 140.0f));
    close->setPosition(centre + ember::Vec2(0.0f, -340.0f));
    close->addClickEventListener([this](ember::Ref*) { closeTopPopup(); });
    popup->addChild(close);
    addButtonTitle("close", close, false, kTextGrey, true);
}

// Any volume but 0 counts as on: 0.4 goes to 0, and the next tap gives 1, not 0.4. The variable
// holds the state before the tap, hence "effect off" when it is true.
void HudLayer::toggleEffects() {
    GameManager* game = GameManager::getInstance();
    const bool on = game->getSoundVolume() != 0.0f;
    game->setSoundVolume(on ? 0.0f : 1.0f);
    if (popups.empty()) return;
    // The label is sought in the top popup only. With another popup on top the volume still
    // changes and no title is touched.
    if (auto* label = dynamic_cast<PPLabel*>(popups.back()->getChildByName("effect")))
        label->setString(LanguageManager::getInstance()->getString(on ? "effect off" : "effect on"));
}

// Works as toggleEffects does, on the music volume and the label named "music".
void HudLayer::toggleMusic() {
    GameManager* game = GameManager::getInstance();
    const bool on = game->getMusicVolume() != 0.0f;
    game->setMusicVolume(on ? 0.0f : 1.0f);
    if (popups.empty()) return;
    if (auto* label = dynamic_cast<PPLabel*>(popups.back()->getChildByName("music")))
        label->setString(LanguageManager::getInstance()->getString(on ? "music off" : "music on"));
}

void HudLayer::onDoubleSpeed() { switchSpeed(this, 2, "img2xSelected", "img3xSelected"); }

void HudLayer::onTripleSpeed() { switchSpeed(this, 3, "img3xSelected", "img2xSelected"); }

// The world keeps whole speeds, so a fraction is cut off there while the director gets it in full:
// 1.5 would give 1 and 1.5. The director is set even when there is no world.
void HudLayer::setGameSpeed(float speed) {
    if (HelloWorld* world = GameManager::getInstance()->getWorld()) world->gameSpeed = static_cast<int>(speed);
    ember::Director::getInstance()->setTimeScale(speed);
}

void HudLayer::onStageQuit(ember::Ref* sender) {
    // The button is disabled at once, so a second tap cannot quit twice.
    if (auto* widget = dynamic_cast<ember::ui::Widget*>(sender)) widget->setEnabled(false);
    GameManager::getInstance()->playSound(5);
    HelloWorld* world = GameManager::getInstance()->getWorld();
    if (world && world->networkBattle) {
        MultiplayManager* peer = MultiplayManager::getInstance();
        // The order counts: the quit is handed over first, then the timer is set to a full
        // BATCH_INTERVAL, and only then is update run by hand for one frame, so that this update
        // meets both.
        peer->sendQuit();
        peer->sendTimer = MultiplayManager::BATCH_INTERVAL;
        peer->update(1.0f / 60);
        // Leaving is losing, unless the opponent's quit reached the relay first: the relay's answer
        // ends the battle with the result the server records, and its OK leaves the battle.
        peer->quitSent = true;
        peer->quitSentAt = peer->clock();
        while (!popups.empty()) closeTopPopup();
        // showMenu paused the battle; it runs on until the answer comes, so this path neither
        // shuts the HUD down nor changes the scene.
        world->resumeGame();
        return;
    }
    leaveToTitle();
}

void HudLayer::leaveToTitle() {
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    // The link is dropped while the world can still be asked whether this was a network battle.
    if (world && world->networkBattle) MultiplayManager::getInstance()->disconnect();
    setGameSpeed(1.0f);
    shutdownHud();
    game->setHudLayer(nullptr);
    ember::Scene* scene = titleScene();
    // Without a title page an empty scene takes its place, so the transition is never given null.
    if (!scene) scene = ember::Scene::create();
    game->dailyMissionBattle = false;
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

void HudLayer::leaveBattle() {
    GameManager* game = GameManager::getInstance();
    setGameSpeed(1.0f);
    shutdownHud();
    game->dailyMissionBattle = false;
    game->setHudLayer(nullptr);
    game->gameMode = -1;
    // Three choices in turn: the base scene from the link, if it is set and yields one, then the
    // title page, then an empty scene.
    auto& createBase = GameLinks::get().createBaseScene;
    ember::Scene* scene = createBase ? createBase() : nullptr;
    if (!scene) scene = titleScene();
    if (!scene) scene = ember::Scene::create();
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(1.0f, scene, ember::Color3B::BLACK));
}

void HudLayer::onSurrender() {
    // Giving up a raid ends it with the stars so far, reported like any other end.
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // Once the raid's result is shown, or outside a raid, the same button simply leaves the
    // battle.
    if (raidMode && world && !raidResultShown) {
        world->updateMissions();
        world->endRaid();
        return;
    }
    leaveBattle();
}

// Returns null when the link is unset or makes no page; leaveToTitle and leaveBattle both answer
// that with a scene of their own.
ember::Scene* HudLayer::titleScene(int stage) {
    auto& create = GameLinks::get().createTitlePage;
    ember::Node* title = create ? create(stage) : nullptr;
    if (!title) {
        ember::log("HudLayer: no title page to leave to");
        return nullptr;
    }
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(title);
    return scene;
}
