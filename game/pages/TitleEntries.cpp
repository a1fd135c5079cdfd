// What the main menu's buttons open, the ways out of the page, and the back key.
#include <vector>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/ios/Application.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Widget.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/ChatRoom.h"
#include "game/pages/HeroPage.h"
#include "game/pages/EventPopup.h"
#include "game/pages/MultiplayLobby.h"
#include "game/pages/UploadedMaps.h"
#include "game/pages/Title.h"
#include "game/pages/MenuLinks.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

namespace {

// The one key code that onKeyReleased reacts to; a release of another key returns at once.
constexpr int kBackKey = 6;

void replaceWithFade(ember::Scene* scene, float seconds) {
    // Callers hand over a scene factory's result unchecked. A null scene leaves the current one
    // running, with no transition created.
    if (!scene) return;
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(seconds, scene, ember::Color3B::BLACK));
}

// Slides a button up 100 points into place while it fades in.
void comeUp(ember::Node* button, float delay) {
    if (!button) return;
    button->setOpacity(0);
    // Starting 100 points low lets the relative MoveBy end at the height the layout gave: a button
    // at y 300 drops to 200, then rises back to 300. The two sequences run side by side, so with a
    // delay of 0.5 the fade ends after 0.9 seconds and the slide after 1.0.
    button->setPositionY(button->getPositionY() - 100.0f);
    button->runAction(ember::Sequence::create(ember::DelayTime::create(delay),
                                              ember::MoveBy::create(0.5f, ember::Vec2(0.0f, 100.0f)), nullptr));
    button->runAction(ember::Sequence::create(ember::DelayTime::create(delay), ember::FadeIn::create(0.4f), nullptr));
}

} // namespace

// Shows the offline toast itself, so a caller just returns on false. True needs both a synced
// server time and no request marked as failed.
bool Title::isOnline() {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    if (server->timeSynced && !server->requestFailed) return true;
    toast("network fail play offline");
    return false;
}

// Copies the saved ID into the server manager on each call, even the "-1" that means no account is
// stored. In that case it also closes the popup and starts the name registration, so a caller must
// stop on false rather than open something over it.
bool Title::hasAccount() {
    const std::string saved = store()->getStringForKey("KEY_SAVED_ID", "-1");
    BuggyServerManager::getInstance()->userId = saved;
    if (saved != "-1") return true;
    registrationState = 5;
    hideLoading();
    closePopup();
    showRegisterName();
    return false;
}

void Title::openMapEditor() {
    auto& createEditor = GameLinks::get().createEditorScene;
    if (!createEditor) {
        ember::log("GameLinks: createEditorScene is empty");
        toast("coming soon");
        return;
    }
    // The page is left after the factory check, so the "coming soon" path returns with the menu
    // still in use.
    leavePage(0);
    replaceWithFade(createEditor(-5, 0), 2.0f);
}

void Title::openUploadedMaps() {
    if (!isOnline()) return;
    GameManager::getInstance()->playSound(5, 1.0f);
    UploadedMaps* maps = UploadedMaps::create();
    if (!maps) {
        ember::log("Title: the uploaded maps could not be built");
        return;
    }
    addChild(maps, 4);
    maps->setName("uploaded");
    pushPopup(maps);
    maps->setTag(0);
    const ember::Size size = maps->getContentSize();
    // Half the popup's own size is taken off the window's middle because the position is meant for
    // its lower left corner: a popup 1000 wide in a window 1600 wide goes to x 300, with 300 left
    // over on the right.
    maps->setPosition(
        ember::Vec2(winSize.width / 2.0f - size.width / 2.0f, winSize.height / 2.0f - size.height / 2.0f));
}

// Opens the page at once, or, when the stored hero data was marked as outdated, asks the server
// for fresh data first. In the second case nothing opens here: refreshHeroData leaves a flag that
// asks for the page after the sync.
void Title::tryOpenHeroPage() {
    if (!hasAccount()) return;
    if (store()->getBoolForKey("KEY_HERO_INVALIDATE", false)) {
        // The mark is cleared before the request goes out, so one mark leads to one refresh and
        // the next press goes straight to showHeroPage.
        store()->setBoolForKey("KEY_HERO_INVALIDATE", false);
        refreshHeroData();
        return;
    }
    showHeroPage();
}

void Title::openEventPopup() {
    if (!isOnline()) return;
    // Attendance is counted before the popup is built, so the popup is created with today's
    // progress already added. It relies on the server's time, hence the online check first.
    checkMonthlyAttendance();
    ember::logDebug("month: %d", BuggyServerManager::getInstance()->getServerMonth());
    showEventPopup();
}

void Title::onServerButton() { showServerSelect(0); }

void Title::openChatRoom() {
    if (!isOnline()) return;
    ChatRoom* chat = ChatRoom::create();
    if (!chat) {
        ember::log("Title: the chat room could not be built");
        return;
    }
    addChild(chat, 200);
    chat->setName("chatPopup");
    pushPopup(chat);
}

void Title::openCommunity() {
    // This language goes straight to one link; the others get a popup instead.
    if (LanguageManager::getInstance()->getSelectedLanguage() == 8) {
        openLink(MenuLinks::communityLink);
        return;
    }
    showCommunityPopup();
}

void Title::openSocialPage() { openLink(MenuLinks::socialPageLink); }

void Title::openVideoChannel() { openLink(MenuLinks::videoChannelLink); }

void Title::tryOpenColosseum() {
    // The order matters: an offline player gets the toast and returns before hasAccount can open
    // the registration.
    if (!isOnline() || !hasAccount()) return;
    GameManager::getInstance()->playSound(5, 1.0f);
    showColosseum();
}

void Title::openMultiplayLobby() {
    GameManager::getInstance()->playSound(5, 1.0f);
    MultiplayLobby* lobby = MultiplayLobby::create();
    if (!lobby) {
        ember::log("Title: the ready room could not be built");
        return;
    }
    addChild(lobby);
    // restartMultiplayMatch finds the lobby again by this name, so the two strings must stay the
    // same.
    lobby->setName("multiplayLobby");
    pushPopup(lobby);
}

// Saves the user data if an earlier ID is still noted, then swaps the menu for the battle scene.
// The sender may be null or something other than a widget: the cast then gives null and just the
// disabling is skipped.
void Title::enterBase(ember::Ref* sender) {
    if (!isOnline()) return;
    if (store()->getStringForKey("KEY_PREVIOUS_ID", "-1") != "-1") {
        // Resetting the note to "-1" makes this full save happen once per noted ID, not on each
        // entry.
        store()->setStringForKey("KEY_PREVIOUS_ID", "-1");
        std::vector<int> fields = {0, 6, 5, 1, 12, 2, 3, 4, 11, 14, 9, 10, 15, 13, 7};
        BuggyServerManager::getInstance()->saveUserData(fields);
    }
    GameManager::getInstance()->playSound(5, 1.0f);
    if (!hasAccount()) return;
    // Set further down just before the page is left, this flag makes a second call during the one
    // second fade return without building another battle.
    if (_enteringBase) return;
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    auto& createBattle = GameLinks::get().createBattleScene;
    if (!createBattle) {
        ember::log("GameLinks: createBattleScene is empty");
        return;
    }
    _enteringBase = true;
    leavePage(-1);
    replaceWithFade(createBattle(-1, 0, false), 1.0f);
}

void Title::showEventPopup() {
    EventPopup* popup = EventPopup::create();
    if (!popup) {
        ember::log("Title: the event list could not be built");
        return;
    }
    addChild(popup, 200);
    popup->setName("eventPopup");
    pushPopup(popup);
}

void Title::showHeroPage() {
    GameManager::getInstance()->playSound(5, 1.0f);
    HeroPage* page = HeroPage::create();
    if (!page) {
        ember::log("Title: the hero page could not be built");
        return;
    }
    addChild(page);
    page->setName("heroPage");
    pushPopup(page);
}

void Title::refreshHeroData() {
    showLoading();
    // Set before the request is sent, so the flag is already there whenever the answer is handled.
    openHeroPageAfterSync = true;
    BuggyServerManager::getInstance()->requestUserDataFields("hdck=1&hivt=1&tree=1&gold=1&gem=1&hero_tour=1");
}

// Adds one step of attendance progress when the server's day differs from the day stored on the
// device. The month's reset runs on each call, ahead of the early return, while the day comparison
// is skipped once monthlyEventChecked is set.
void Title::checkMonthlyAttendance() {
    GameManager* game = GameManager::getInstance();
    game->resetMonthlyEventIfNewMonth();
    if (monthlyEventChecked) return;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const int stored = store()->getIntegerForKey("KEY_MONTHLY_EVENT_ATTEND_DAY", -1);
    const std::string now = server->formatTime(server->getServerTime());
    // The day is read from characters 8 and 9 of the formatted time, so "2031-05-17 08:00" gives
    // 17. A text under 10 characters gives -1, which equals the default for a day never stored, so
    // nothing is counted on such a device.
    const int today = now.size() >= 10 ? std::atoi(now.substr(8, 2).c_str()) : -1;
    if (stored != today) {
        game->addMonthlyEventProgress(0, 1);
        // The next comparison sets this number against the two digits cut from the formatted time,
        // so both must count days the same way.
        store()->setIntegerForKey("KEY_MONTHLY_EVENT_ATTEND_DAY", server->getServerDay());
    }
    monthlyEventChecked = true;
}

// Empties the list without taking a node off the page; the popups stay children of the page until
// it goes.
void Title::releasePopups() { _popups.clear(); }

// Leaves the page step by step instead of through leavePage. The mode and colosseum flags are set
// before the scene is built, and the difficulty afterwards, on the world the game manager then
// holds.
void Title::startMultiplayBattle(int map) {
    releasePopups();
    GameManager* game = GameManager::getInstance();
    game->playSound(5, 1.0f);
    game->isColosseum = false;
    forgetPage();
    game->gameMode = 0;
    ember::Scene* scene = HelloWorld::createScene(map, 0, 1);
    if (HelloWorld* world = game->getWorld()) world->difficulty = 0;
    replaceWithFade(scene, 2.0f);
}

void Title::playDownloadedMap() {
    // Left as every entry leaves it: a colosseum flag of a lost colosseum battle goes with it.
    leavePage(0);
    ember::Scene* scene = HelloWorld::createScene(-5, 0, 0);
    if (!scene) {
        ember::log("Title: the downloaded map's battle could not be built");
        return;
    }
    // A direct cut with no fade, unlike the battles started through replaceWithFade.
    ember::Director::getInstance()->replaceScene(scene);
}

// Reopens the lobby and presses its start button in code, passing the button as the sender just as
// a tap would. The ready panel must already be in the lobby when create returns, because it is
// looked up in the same call; a missing piece ends the restart quietly with the lobby open.
void Title::restartMultiplayMatch() {
    openMultiplayLobby();
    ember::logDebug("reopen");
    ember::Node* lobby = getChildByName("multiplayLobby");
    ember::logDebug("and start");
    ember::Node* ready = lobby ? lobby->getChildByName("multiplayReady") : nullptr;
    auto* start = ready ? dynamic_cast<ember::ui::Widget*>(ready->getChildByName("btnStart")) : nullptr;
    if (auto* room = dynamic_cast<MultiplayLobby*>(lobby); room && start) room->onStartButton(start);
}

void Title::closeColosseum() {
    closePopup();
    // Without this the colosseum's update would go on being called after its popup has closed.
    unschedule(EMBER_SCHEDULE_SELECTOR(Title::updateColosseum));
}

void Title::onKeyReleased(int keyCode, ember::Event*) {
    if (keyCode != kBackKey) return;
    // A banned account's notice stays: the back key would otherwise close it like any popup.
    if (_bannedShown) return;
    // Nor may it close a popup under the update or maintenance screen, or open one over it.
    if (blockingScreenShown()) return;
    // One layer a press; with nothing open, the question whether to leave the game.
    if (!closeTopLayer()) showExitPopup();
}

// Each part is optional: a button missing from the layout is skipped and the rest is still set up.
// The delays stagger the answers, with "no" rising after 0.5 seconds and "yes" after 1.2.
void Title::showExitPopup() {
    ember::Node* popup = loadPopup("ExitPopup.lyb", "exitPopup", 0, true);
    if (!popup) return;
    if (ember::ui::Widget* no = bindClose(popup, "btnNo")) {
        setKey(no->getChildByName("lbl"), "no");
        comeUp(no, 0.5f);
    }
    if (ember::ui::Widget* yes =
            bindClick(popup, "btnYes", [](ember::Ref*) { GameManager::getInstance()->exitGame(); })) {
        setKey(yes->getChildByName("lbl"), "yes");
        comeUp(yes, 1.2f);
    }
    if (ember::Sprite* troll = ember::Sprite::createWithSpriteFrameName("trollStand0.png")) {
        // Anchored at the middle of its lower edge, the sprite stands on the popup's centre and
        // its doubled size grows upwards and sideways from there.
        troll->setAnchorPoint(ember::Vec2(0.5f, 0.0f));
        troll->setScale(2.0f);
        troll->setPosition(ember::Vec2(popup->getContentSize().width / 2.0f, popup->getContentSize().height / 2.0f));
        popup->addChild(troll);
        GameManager::getInstance()->playAnimation(troll, "trollAttack", true, false);
    }
    setKey(findNode(popup, "lblAsk"), "exit game");
}

void Title::openLink(const std::string& link) {
    ember::Application* application = ember::Application::getInstance();
    // The tests run left to right, so openURL is reached only with a link and an application
    // present. A failure of any of the three ends in the log line.
    if (link.empty() || !application || !application->openURL(link))
        ember::log("Title: link not opened: %s", link.c_str());
}
