/*
 * Runs the PvP ready room from the search for an opponent to the start of the battle. The match
 * state lives in the MultiplayManager singleton; update runs every frame, lets the manager work,
 * then reads and clears its flags and turns them into changes of the layout's nodes, which are
 * found by name. The first press of Start opens the link, and update then asks for a quick match;
 * once an opponent is known, a second press sends the game start. When both starts are in, a
 * countdown leads to the battle scene through GameLinks. Leaving by close tells the opponent,
 * drops the link and resets the match state.
 */
#include "game/pages/MultiplayLobby.h"

#include <cstdlib>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

// Suffixes of the panel nodes, in the order of the frame index: "imgHeroBack" with index 1 is the
// node "imgHeroBackStone".
const char* const kFrames[] = {"Leather", "Stone", "Iron", "Gold"};
// The position in this list is what travels to the opponent, so both devices need the same order.
const char* const kEmoticons[] = {"hi", "scared", "angry", "sad"};
const ember::Size kTroopSize(330.0f, 241.5f);
const ember::Size kTalkBoxSize(172.0f, 87.0f);

const char* figureFrame(bool orc) { return orc ? "orcAxeStand0.png" : "swordmanStand0.png"; }

// Takes 3.2 s with its fades. The bubble and the emoticon in it both use it and so appear and
// vanish together; each needs an action of its own, which is why a new one is made per call.
ember::FiniteTimeAction* showForThreeSeconds() {
    return ember::Sequence::create(ember::FadeIn::create(0.1f), ember::DelayTime::create(3.0f),
                                   ember::FadeOut::create(0.1f), nullptr);
}

// Plays the animation once, without looping. An index outside 0 to 3 still gives a skeleton, but
// with no animation set.
skel::SkeletonAnimation* createEmoticon(int index) {
    auto* emoticon = skel::SkeletonAnimation::createWithJsonFile("emoticons.json", "emoticons.atlas", 1.0f);
    if (emoticon && index >= 0 && index < 4) emoticon->setAnimation(0, kEmoticons[index], false);
    return emoticon;
}

std::string languageText(const char* key) { return LanguageManager::getInstance()->getString(key); }

} // namespace

MultiplayLobby* MultiplayLobby::create() {
    auto* lobby = new (std::nothrow) MultiplayLobby();
    if (lobby && lobby->init()) {
        lobby->autorelease();
        return lobby;
    }
    delete lobby;
    return nullptr;
}

bool MultiplayLobby::init() {
    // The manager outlives the room, so what the last match left in it must go before anything
    // here reads it.
    resetMatchState();
    if (!PageBase::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    MultiplayManager* manager = MultiplayManager::getInstance();
    // A one-byte text that equals none of the frame kinds "0", "1" and "2" that update looks for.
    manager->lastFrameKind = std::string(1, '\xff');
    manager->enemyRace = -1;
    manager->roomChanged = false;

    _root = ember::SceneLoader::getInstance()->createNode("MultiplayReady.lyb");
    // Returning false makes create delete the page and return null, so callers have to be ready
    // for no lobby at all.
    if (!_root) {
        ember::log("MultiplayLobby: cannot load MultiplayReady.lyb");
        return false;
    }
    _root->setName("multiplayReady");
    addChild(_root, 4);
    _root->setPosition(ember::Vec2((_winSize.width - _root->getContentSize().width) / 2,
                                   (_winSize.height - _root->getContentSize().height) / 2));
    if (auto* map = dynamic_cast<ember::ui::ImageView*>(find("imgBackMap"))) {
        map->loadTexture("worldMap.png");
        map->setContentSize(_winSize);
        // The room covers the menu: a tap on its empty parts must not reach a menu button beneath.
        map->setTouchEnabled(true);
    }
    for (const char* name : {"imgHeroBack", "imgEnemyBack"})
        if (ember::Node* node = find(name)) node->removeFromParent();

    if (auto* button = findWidget("btnClose")) button->addClickEventListener([this](ember::Ref*) { onCloseButton(); });
    if (auto* button = findWidget("btnStart"))
        button->addClickEventListener([this, button](ember::Ref*) { onStartButton(button); });
    for (const char* name : {"btnHumanHero", "btnOrcHero"})
        if (auto* button = findWidget(name))
            button->addClickEventListener([this, button](ember::Ref*) { onRaceButton(button); });
    setLabel("lblStatus", "");
    // The digit at the end of the name is the emoticon's index; onEmoticonButton reads it back
    // from there. The button's own content gives way to the skeleton, centred on it.
    for (int i = 0; i < 4; ++i) {
        auto* button = findWidget(ember::StringUtils::formatString("btnEmoticon%d", i).c_str());
        if (!button) continue;
        button->addClickEventListener([this, button](ember::Ref*) { onEmoticonButton(button); });
        button->removeAllChildren();
        if (auto* emoticon = createEmoticon(i)) {
            emoticon->setPosition(ember::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
            button->addChild(emoticon);
        }
    }
    // The count the last match left is the server's once the relay's result reached it.
    BuggyServerManager::getInstance()->requestUserDataFields("multiplay_trophy=1");
    resetRoomView();
    // A step of zero seconds brings the view up to date without moving the countdown or the dot
    // timer.
    update(0);
    // The room runs every frame instead of the page's 0.1 s tick: with both, each tick would
    // step the countdown and the search twice.
    unschedule(EMBER_SCHEDULE_SELECTOR(PageBase::update));
    scheduleUpdate();
    showHeroFrame(0);
    showEnemyFrame(0);
    return true;
}

// Called when a room opens and again when it closes. An enemyRace of -1 means that there is no
// opponent; the other methods test for 0 or above to see whether one is there.
void MultiplayLobby::resetMatchState() {
    MultiplayManager* manager = MultiplayManager::getInstance();
    manager->secondGameStart = false;
    manager->gameStartReceived = false;
    manager->enemyRace = -1;
    manager->enemyName.clear();
    manager->enemyTrophy = -1;
    manager->isFirstInRoom = false;
    // No start has come for this room yet: a battle built without one starts on an empty list.
    manager->battleMessagesKept = false;
}

// One button with two jobs: without a link it starts the search, and with a link and an opponent
// it sends this player's start. It is disabled first so that a second tap cannot send or connect
// twice.
void MultiplayLobby::onStartButton(ember::ui::Widget* button) {
    button->setEnabled(false);
    ember::logDebug("start");
    MultiplayManager* manager = MultiplayManager::getInstance();
    if (manager->connected) {
        // Without an opponent the button waits disabled until refreshEnemy enables it.
        if (manager->enemyRace < 0) return;
        manager->sendGameStart();
        // This is one half of the agreement; update begins the countdown when the manager's
        // gameStartReceived is set as well.
        gameStartSent = true;
        return;
    }
    manager->connect();
    ember::logDebug("try connect");
    // Must be set before showWaiting, which picks its text by it. It also turns on the moving dots
    // in update and the check there that closes the room when the link fails.
    searching = true;
    setLabel("lblStatus", languageText("finding match"));
    showWaiting();
}

void MultiplayLobby::onRaceButton(ember::ui::Widget* button) {
    MultiplayManager* manager = MultiplayManager::getInstance();
    // Any button other than the human one counts as orc; the race travels as "race0" or "race1".
    const bool orc = button->getName() != "btnHumanHero";
    manager->myRace = orc ? 1 : 0;
    if (ember::Node* mark = find("imgSelectedHero")) mark->setPosition(button->getPosition());
    replaceFigure("imgHero", orc, 2.0f);
    // With nobody there to hear it the choice is just kept; refreshEnemy sends it when an opponent
    // appears.
    if (manager->enemyRace >= 0)
        manager->sendRoomMessage("1", ember::StringUtils::formatString("race%d", manager->myRace));
}

void MultiplayLobby::onEmoticonButton(ember::ui::Widget* button) {
    const std::string& name = button->getName();
    // "btnEmoticon" has 11 characters, so "btnEmoticon2" gives 2; a name without a digit falls
    // back to 0. The bare digit is sent as a message of kind "1", and the other side's update
    // tells it from a race by its length.
    const int index = name.size() > 11 ? std::atoi(name.c_str() + 11) : 0;
    ember::logDebug("index: %d", index);
    MultiplayManager::getInstance()->sendRoomMessage("1", ember::StringUtils::formatString("%d", index));
    showEmoticon(index, true);
}

void MultiplayLobby::onCloseButton() {
    ember::logDebug("close this");
    close();
}

// Called every frame, because the stored count may change while the room is open; the comparison
// keeps the label from being laid out again each time. A device with no stored count shows 1000.
void MultiplayLobby::showOwnTrophies() {
    const int kept = ember::UserDefault::getInstance()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 1000);
    if (kept == _shownTrophies) return;
    _shownTrophies = kept;
    setLabel("lblRecordMe", std::to_string(kept));
}

void MultiplayLobby::resetRoomView() {
    setLabel("lblRoomName", languageText("multiplay"));
    // Has to follow the title's text, since the fit is measured from it.
    fitTitleBetweenPanels();
    const struct {
        const char* button;
        const char* image;
    } troops[] = {{"btnHumanHero", "humanTroops.png"},
                  {"btnOrcHero", "orcTroops.png"},
                  {"btnHumanEnemy", "humanTroops.png"},
                  {"btnOrcEnemy", "orcTroops.png"}};
    for (const auto& troop : troops) {
        ember::Node* button = find(troop.button);
        if (auto* image = button ? dynamic_cast<ember::ui::ImageView*>(button->getChildByName("img")) : nullptr) {
            image->loadTexture(troop.image);
            image->setContentSize(kTroopSize);
        }
    }
    // The opponent's labels stay hidden until showEnemyRecord has a name to show; otherwise
    // refreshEnemy's empty name and trophy count of -1 would be seen.
    for (const char* name : {"lblYou", "lblRecordYou"})
        if (ember::Node* node = find(name)) node->setVisible(false);
    auto* store = ember::UserDefault::getInstance();
    setLabel("lblMe", store->getStringForKey("KEY_Name"));
    // Differs from the counts that are shown, so the next call writes the label even if the number
    // is the same as before.
    _shownTrophies = -1;
    showOwnTrophies();
    const struct {
        const char* name;
        ember::Vec2 offset;
        float scaleX;
    } bubbles[] = {{"imgTalkHero", ember::Vec2(-30, -20), 1.0f}, {"imgTalkEnemy", ember::Vec2(230, -20), -1.0f}};
    for (const auto& bubble : bubbles)
        if (auto* image = dynamic_cast<ember::ui::ImageView*>(find(bubble.name))) {
            image->loadTexture("multiplayTalkBox.png");
            image->setContentSize(kTalkBoxSize);
            image->setOpacity(0);
            // The offset is added to the current position, so running this method twice on the
            // same layout would move the bubbles twice. The bubbles stay transparent until
            // showEmoticon fades them in, and the negative scale mirrors the opponent's.
            image->setPosition(image->getPosition() + bubble.offset);
            image->setScaleX(bubble.scaleX);
        }
    replaceFigure("imgHero", false, 2.0f);
    // The negative horizontal scale mirrors the figure, so that the two players face each other.
    replaceFigure("imgEnemy", false, -2.0f);
    refreshEnemy();
    // refreshEnemy has just disabled the button if nobody is here and labelled it for battle;
    // these two lines turn it back into the search button and therefore have to come after it.
    if (auto* start = findWidget("btnStart")) start->setEnabled(true);
    setLabel("btnStart", languageText("quick match"));
}

// Brings the opponent's half of the room in line with enemyRace: figure, race buttons, emoticon
// buttons and Start are available while an opponent is present and are hidden or disabled
// otherwise. It also gives back the Start button that onStartButton disabled for the search.
void MultiplayLobby::refreshEnemy() {
    MultiplayManager* manager = MultiplayManager::getInstance();
    const bool present = manager->enemyRace >= 0;
    ember::logDebug("race: %d", manager->enemyRace);
    for (const char* name : {"btnHumanEnemy", "btnOrcEnemy", "imgSelectedEnemy", "imgEnemy"})
        if (ember::Node* node = find(name)) node->setVisible(present);
    if (present) {
        // Stays set for the life of this page: from here on a lost link is reported with a message
        // box instead of the room just closing.
        _opponentMet = true;
        setEnemyRace(manager->enemyRace);
        // The opponent may have arrived after this player picked a race, so the race is sent again
        // now.
        manager->sendRoomMessage("1", ember::StringUtils::formatString("race%d", manager->myRace));
    }
    for (int i = 0; i < 4; ++i)
        if (auto* button = findWidget(ember::StringUtils::formatString("btnEmoticon%d", i).c_str()))
            button->setEnabled(present);
    setLabel("lblYou", manager->enemyName);
    setLabel("lblRecordYou", ember::StringUtils::formatString("%d", manager->enemyTrophy));
    setLabel("lblStatus", "");
    ember::logDebug("*lbl status set");
    if (auto* start = findWidget("btnStart")) start->setEnabled(present);
    setLabel("btnStart", languageText("battle"));
    showWaiting();
}

void MultiplayLobby::showWaiting() {
    const bool present = MultiplayManager::getInstance()->enemyRace >= 0;
    if (ember::Node* label = find("lblWaiting")) label->setVisible(!present);
    // While alone, the text tells a running search from a room in which none has been started.
    if (!present) setLabel("lblWaiting", languageText(searching ? "waiting for opponent" : "no opponent yet"));
}

void MultiplayLobby::setEnemyRace(int race) {
    ember::logDebug("update enemy race: %d", race);
    MultiplayManager* manager = MultiplayManager::getInstance();
    ember::Node* mark = find("imgSelectedEnemy");
    ember::Node* button = find(race != 0 ? "btnOrcEnemy" : "btnHumanEnemy");
    if (mark && button) mark->setPosition(button->getPosition());
    // Stores 0 for human and 1 for any other number. Since both are 0 or above, this also marks
    // the opponent as present.
    manager->enemyRace = race != 0 ? 1 : 0;
    replaceFigure("imgEnemy", race != 0, -2.0f);
}

void MultiplayLobby::showEnemyRecord() {
    MultiplayManager* manager = MultiplayManager::getInstance();
    // No name means that the opponent's record has not arrived; the labels keep their state until
    // a later message calls this again.
    if (manager->enemyName.empty()) return;
    ember::logDebug("name: %s", manager->enemyName.c_str());
    ember::logDebug("lblYou: %s", manager->enemyName.c_str());
    setLabel("lblYou", manager->enemyName);
    setLabel("lblRecordYou", ember::StringUtils::formatString("%d", manager->enemyTrophy));
    for (const char* name : {"lblYou", "lblRecordYou"})
        if (ember::Node* node = find(name)) node->setVisible(true);
}

void MultiplayLobby::showEmoticon(int index, bool own) {
    ember::logDebug("index: %d, isHero: %d", index, own ? 1 : 0);
    ember::Node* bubble = find(own ? "imgTalkHero" : "imgTalkEnemy");
    if (!bubble) return;
    // Ends the fade of an earlier emoticon, which would otherwise hide the new one too soon. The
    // old skeleton is then removed, and its pending removal goes with it.
    bubble->stopAllActions();
    bubble->runAction(showForThreeSeconds());
    if (ember::Node* old = bubble->getChildByName("emoticon")) old->removeFromParent();
    auto* emoticon = createEmoticon(index);
    if (!emoticon) return;
    emoticon->setName("emoticon");
    emoticon->setPosition(ember::Vec2(80, 42));
    bubble->addChild(emoticon);
    // The sign keeps the opponent's bubble mirrored at the larger size.
    bubble->setScaleX(own ? 1.5f : -1.5f);
    bubble->setScaleY(1.5f);
    // The captured pointer holds good because the action runs on the emoticon itself: if the node
    // is removed early, its actions stop with it.
    emoticon->runAction(ember::Sequence::create(
        showForThreeSeconds(), ember::CallFunc::create([emoticon]() { emoticon->removeFromParent(); }), nullptr));
}

void MultiplayLobby::showHeroFrame(int index) { showFrame("imgHeroBack", index); }

void MultiplayLobby::showEnemyFrame(int index) { showFrame("imgEnemyBack", index); }

void MultiplayLobby::update(float dt) {
    // Closing pops this page from its parent, which may free it before the step ends.
    retain();
    autorelease();
    PageBase::update(dt);
    MultiplayManager* manager = MultiplayManager::getInstance();
    // Runs before the flags are read, so that what the manager sets in this step is handled in the
    // same frame.
    manager->update(dt);
    showOwnTrophies();
    if (manager->justOpened) {
        // The link has just opened: the flag is cleared first so that the quick match is requested
        // once per connection.
        manager->justOpened = false;
        manager->startQuickMatch();
    }
    if (manager->frameReceived) {
        manager->frameReceived = false;
        ember::logDebug("0 %d", static_cast<int>(manager->roomPayloads.size()));
        // Takes one payload off the queue for the frame being handled; the decisions below read
        // lastPayload instead.
        if (!manager->roomPayloads.empty()) manager->roomPayloads.erase(manager->roomPayloads.begin());
        if (manager->lastFrameKind == "0") {
            ember::logDebug("1");
            if (manager->lastPayload != "err_0") {
                // An answer that comes while no opponent is known means that this device was in
                // the room first, which later makes it the one to call sendCloseGame when the
                // countdown begins.
                if (manager->enemyRace < 0) manager->isFirstInRoom = true;
                showEnemyRecord();
            } else {
                ember::logDebug("room is full");
            }
        } else if (manager->lastFrameKind == "1") {
            ember::logDebug("2");
            const std::string& payload = manager->lastPayload;
            // The length separates the two kinds of message: "2" is an emoticon with index 2,
            // while "race1" has five characters and gives race 1. A text such as "12" fits neither
            // and changes nothing.
            if (payload.size() == 1 && payload[0] >= '0' && payload[0] <= '3') showEmoticon(payload[0] - '0', false);
            if (payload.size() >= 5 && payload.compare(0, 4, "race") == 0) {
                setEnemyRace(std::atoi(payload.c_str() + 4));
                searching = false;
            }
            showEnemyRecord();
        } else if (manager->lastFrameKind == "2") {
            searching = true;
            showEnemyRecord();
            // The old room has to close before a new one is made: close drops the link and resets
            // the shared manager, which would undo the new room's search if it came second. The
            // return keeps the rest of the step from acting on a closed page.
            close();
            GameManager* game = GameManager::getInstance();
            if (game->titlePage && GameLinks::get().restartMultiplayMatch)
                GameLinks::get().restartMultiplayMatch(game->titlePage);
            return;
        }
    }
    // Once the box is up, the room waits for its button; no countdown, search or refresh may go on
    // behind it.
    if (_linkLostShown) return;
    if (_opponentMet && manager->linkLost) {
        showLostLink();
        return;
    }
    if (manager->roomChanged) {
        manager->roomChanged = false;
        refreshEnemy();
    }
    // Needs both starts. The countdown stops below zero, and the test for 0 or above then keeps
    // the battle from being started a second time.
    if (manager->gameStartReceived && gameStartSent && countdown >= 0) {
        countdown -= dt;
        if (ember::Node* status = find("lblStatus")) status->setVisible(true);
        // The cast drops the fraction, so 2.4 shows as 2 and the last second reads 0.
        setLabel("lblStatus", ember::StringUtils::formatString("Game starts in %d", static_cast<int>(countdown)));
        ember::Node* start = find("btnStart");
        // The visible Start button serves as the mark of the countdown's first frame: hiding it
        // makes this block run once, so the close message is sent once. Close is hidden too, so
        // the player cannot leave by it any more.
        if (start && start->isVisible()) {
            start->setVisible(false);
            if (ember::Node* closeButton = find("btnClose")) closeButton->setVisible(false);
            if (manager->isFirstInRoom) manager->sendCloseGame();
        }
        if (countdown < 0) {
            // Read once, before the battle scene is built, so that the time spent building does
            // not shift it. The same value is kept as gameStartTime and sent to the opponent as a
            // message of kind "3".
            const int64_t serverTime = BuggyServerManager::getInstance()->getServerTime();
            const std::string text = ember::StringUtils::formatString("%lld", static_cast<long long>(serverTime));
            ember::logDebug("strTime %s", text.c_str());
            ember::logDebug("multiplay started");
            GameManager* game = GameManager::getInstance();
            if (game->titlePage && GameLinks::get().startMultiplayBattle)
                GameLinks::get().startMultiplayBattle(game->titlePage, kMultiplayStage);
            // Stops the room's steps without calling close, which would send a quit and cut the
            // link.
            unscheduleUpdate();
            manager->gameStartTime = serverTime;
            manager->sendRoomMessage("3", text);
        }
    }
    if (!(manager->secondGameStart && gameStartSent)) {
        dotTimer += dt;
        if (dotTimer >= 1.0f) {
            // Subtracting instead of setting to zero keeps the remainder, so 1.05 s leaves 0.05 s
            // for the next dot and the rhythm does not drift.
            dotTimer -= 1.0f;
            if (searching) {
                // Runs 1, 2, 3 and then 1 again, so the text always carries at least one dot once
                // the search is moving.
                dotCount = dotCount > 2 ? 1 : dotCount + 1;
                setLabel("lblStatus", languageText("finding match") + std::string(static_cast<size_t>(dotCount), '.'));
                // A link still being opened has not failed: a loaded phone or network takes seconds.
                if (!manager->connected && !manager->isOpening()) close();
            }
        }
    }
}

void MultiplayLobby::showLostLink() {
    // Set first, so that update stops at its check and the box is put up once. Start, Close and
    // the emoticons are disabled behind the box; if the box cannot be loaded, the room closes at
    // once.
    _linkLostShown = true;
    for (const char* name : {"btnStart", "btnClose"})
        if (auto* button = findWidget(name)) button->setEnabled(false);
    for (int i = 0; i < 4; ++i)
        if (auto* button = findWidget(ember::StringUtils::formatString("btnEmoticon%d", i).c_str()))
            button->setEnabled(false);
    setLabel("lblStatus", "");
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb");
    if (!box) {
        ember::log("MultiplayLobby: cannot load MessageBox.lyb");
        close();
        return;
    }
    box->setName("lostLinkPopup");
    box->setPosition(ember::Vec2((_winSize.width - box->getContentSize().width) / 2.0f,
                                 (_winSize.height - box->getContentSize().height) / 2.0f));
    addChild(box, 10);
    LanguageManager* language = LanguageManager::getInstance();
    if (auto* text = dynamic_cast<ember::ui::Text*>(box->getChildByName("lblDescription")))
        language->setTextByKey(text, "pvp room link lost");
    // The shared message box offers two answers; with one hidden, the other is moved to the middle
    // and confirms.
    if (ember::Node* no = box->getChildByName("btnNo")) no->setVisible(false);
    auto* ok = dynamic_cast<ember::ui::Widget*>(box->getChildByName("btnYes"));
    if (!ok) return;
    ok->setPositionX(box->getContentSize().width / 2.0f);
    if (auto* label = dynamic_cast<ember::ui::Text*>(ok->getChildByName("lbl"))) language->setTextByKey(label, "ok");
    ok->addClickEventListener([this](ember::Ref*) { close(); });
}

void MultiplayLobby::close() {
    ember::logDebug("close this!!");
    MultiplayManager* manager = MultiplayManager::getInstance();
    // The quit goes at once: the link closes before the next batch would (in the countdown the
    // opponent's room must hear it).
    manager->sendQuit();
    manager->sendQueuedNow();
    manager->disconnect();
    unscheduleUpdate();
    // Comes after the quit has gone out and the link is down, so the next room or battle finds no
    // opponent left in the manager.
    resetMatchState();
    // Comes last because it may free the page: a button's listener holds no extra reference as
    // update does, so nothing here may use the page afterwards.
    PageBase::close();
}

// Looks among the direct children of the layout's root; a node inside a button has to be fetched
// from that button. The result may be null, and so may that of the two typed forms below if the
// node is of another type.
ember::Node* MultiplayLobby::find(const char* name) const { return _root ? _root->getChildByName(name) : nullptr; }

ember::ui::Text* MultiplayLobby::findText(const char* name) const { return dynamic_cast<ember::ui::Text*>(find(name)); }

ember::ui::Widget* MultiplayLobby::findWidget(const char* name) const {
    return dynamic_cast<ember::ui::Widget*>(find(name));
}

void MultiplayLobby::fitTitleBetweenPanels() {
    ember::ui::Text* title = findText("lblRoomName");
    ember::Node* left = find("imgHeroBackLeather");
    ember::Node* right = find("imgEnemyBackLeather");
    if (!title || !left || !right) return;
    // The title stands over the gap between the two players' panels; a longer word in some
    // languages is drawn smaller rather than over the panels and the emoticons.
    constexpr float kMargin = 20.0f;
    // Takes a margin of 20 off both ends: a gap of 300 leaves 260, so a title 325 wide is drawn at
    // 0.8 and one 200 wide at full size. The width is the unscaled one, so repeated calls do not
    // shrink the title further. Without any room left the scale stays at 1.
    const float room = right->getBoundingBox().getMinX() - left->getBoundingBox().getMaxX() - 2.0f * kMargin;
    const float width = title->getContentSize().width;
    title->setScale(width > room && room > 0.0f ? room / width : 1.0f);
}

// A button's name stands for the label inside it.
void MultiplayLobby::setLabel(const char* name, const std::string& text) {
    // Tries the node itself first and then the child "lbl" of a button. If neither is a text,
    // nothing is written.
    ember::ui::Text* label = findText(name);
    if (!label)
        if (ember::Node* button = find(name)) label = dynamic_cast<ember::ui::Text*>(button->getChildByName("lbl"));
    if (label) LanguageManager::getInstance()->setText(label, text);
}

void MultiplayLobby::showFrame(const char* prefix, int index) {
    // Shows one of the four frames and hides the others; an index outside 0 to 3 hides all of
    // them.
    for (int i = 0; i < 4; ++i)
        if (ember::Node* frame = find(ember::StringUtils::formatString("%s%s", prefix, kFrames[i]).c_str()))
            frame->setVisible(i == index);
}

// The figure takes the place, the name and the visibility of the node it replaces.
void MultiplayLobby::replaceFigure(const char* name, bool orc, float scaleX) {
    ember::Node* old = find(name);
    ember::Sprite* figure = ember::Sprite::createWithSpriteFrameName(figureFrame(orc));
    // Checked before anything changes, so if the sprite cannot be made the old figure stays.
    if (!old || !figure) return;
    figure->setScale(scaleX, 2.0f);
    figure->setName(name);
    figure->setVisible(old->isVisible());
    figure->setPosition(old->getPosition());
    // Place, visibility and z-order are read from the old node before it goes. The name passes to
    // the new figure, so the next race change finds it in turn.
    _root->addChild(figure, old->getLocalZOrder());
    old->removeFromParent();
}
