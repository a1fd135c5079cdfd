/*
 * Builds the main menu and then runs it by polling. init() loads the layout, binds its buttons,
 * starts the entry animations and schedules onTick every 0.1 seconds. From there onTick reads
 * flags and state numbers held by the page, GameManager and the server manager, and turns them
 * into popups, toasts and follow-up requests. Registration, rename and account restore are small
 * state machines of this kind: a state number marks an answer as ready, and the handler moves it
 * on so that the answer is used once. Popups are found again by their node names, so those names
 * matter.
 */
#include "game/pages/Title.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <new>

#include "ember/core/EventDispatcher.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Layer.h"
#include "ember/scene/NodeUtils.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/Shorthands.h"

namespace {

// Lets keepGameIdClearOf find its own running fade and stop it before it starts another, so that
// two fades never pull at the label's opacity together.
constexpr int kGameIdFadeTag = 0x6A1D;

// One row of the menu table. init looks the name up in the layout, or among the plain buttons, and
// a row whose button is not there is skipped.
struct MenuButton {
    const char* name;
    // Null stands for enterBase, the one entry that needs the tapped button as its argument and so
    // does not fit this signature.
    void (Title::*click)();
    bool fade;
    // A language key, not the text itself; null for a button that gets no label from code.
    const char* label;
    // Added to the centred position that addButtonLabel gives the label.
    ember::Vec2 labelOffset;
};

// The menu's buttons, their entries, which fade in and which carry a label.
const MenuButton kMenuButtons[] = {
    {"btnPlay", &Title::showChapterSelect, true, "play", {-110.0f, 10.0f}},
    {"btnMap", &Title::openMapEditor, true, nullptr, {}},
    {"btnUploaded", &Title::openUploadedMaps, true, nullptr, {}},
    {"btnHero", &Title::tryOpenHeroPage, true, "hero", {-110.0f, 10.0f}},
    {"btnEvent", &Title::openEventPopup, false, nullptr, {}},
    {"btnServer", &Title::onServerButton, false, nullptr, {}},
    {"btnChat", &Title::openChatRoom, false, nullptr, {}},
    {"btnCommunity", &Title::openCommunity, true, nullptr, {}},
    {"btnFacebook", &Title::openSocialPage, true, nullptr, {}},
    {"btnArena", &Title::tryOpenColosseum, true, nullptr, {}},
    {"btnMultiplay", &Title::openMultiplayLobby, true, "multiplay", {0.0f, 10.0f}},
    {"btnYoutube", &Title::openVideoChannel, true, nullptr, {}},
    {"btnBattle", nullptr, true, "battle", {-110.0f, 10.0f}},
    {"btnSetting", &Title::showSettingPopup, true, nullptr, {}},
};

const ember::Color3B kMenuLabelColour(4, 90, 4);

// The wait of 1.5 seconds is the time the background and the logo need to settle (0.5 delay plus
// 1.0 move), so the buttons appear once the picture stands still.
void fadeInButton(ember::Node* button) {
    button->setOpacity(0);
    button->runAction(ember::Sequence::create(ember::DelayTime::create(1.5f), ember::FadeIn::create(0.5f), nullptr));
}

// The ease changes only the pace, not the length: a move of 1.0 seconds behind a delay of 0.5 ends
// 1.5 seconds after the start.
ember::FiniteTimeAction* delayedEase(float delay, ember::ActionInterval* move) {
    return ember::Sequence::create(ember::DelayTime::create(delay), ember::EaseInOut::create(move, 3.0f), nullptr);
}

// The menu's picture is drawn for the design's shape: on a wider or taller window it grows,
// keeping its proportions, until it covers the whole window, also once it has sunk by `drop`.
void coverWindow(ember::Node* background, float drop) {
    // Works out, for each of the four sides, the factor by which the picture must grow to reach
    // the window's edge from its anchor point, and applies the largest to both axes. Call it
    // before the sinking move starts, since it reads the current position as the starting one.
    ember::Node* parent = background->getParent();
    const ember::Size size = background->getContentSize();
    const ember::Vec2 scale(background->getScaleX(), background->getScaleY());
    // Besides a missing parent, this turns away empty sizes and zero or mirrored scales, which
    // would make the divisions below meaningless.
    if (!parent || size.width <= 0.0f || size.height <= 0.0f || scale.x <= 0.0f || scale.y <= 0.0f) return;
    const ember::Director* director = ember::Director::getInstance();
    const ember::Vec2 origin = director->getVisibleOrigin();
    const ember::Size visible = director->getVisibleSize();
    // The picture's position is in its parent's space, so the window's corners are brought there
    // too; a scaled or shifted parent is thereby accounted for.
    const ember::Vec2 low = parent->convertToNodeSpace(origin);
    const ember::Vec2 high = parent->convertToNodeSpace(origin + ember::Vec2(visible.width, visible.height));
    const ember::Vec2 centre = background->getPosition();
    const ember::Vec2 anchor = background->getAnchorPoint();
    // How far the picture must reach on each side of its anchor point.
    const float left = centre.x - std::min(low.x, high.x), right = std::max(low.x, high.x) - centre.x;
    // The bottom is measured from the starting position and the top from the sunken one, the worst
    // case for each. For a picture 800 high, centred in a window 800 high with a drop of 30, above
    // is 430 against the 400 the picture has there, so it grows by 1.075.
    const float below = centre.y - std::min(low.y, high.y), above = std::max(low.y, high.y) - (centre.y - drop);
    const float width = size.width * scale.x, height = size.height * scale.y;
    float grow = 1.0f;
    // An anchor on the very edge leaves no picture on that side, and the division would be by
    // zero, hence the test before each line. Example: anchor 0.5, width 1000 and 600 to cover on
    // the left gives 600 / 500 = 1.2.
    if (anchor.x > 0.0f) grow = std::max(grow, left / (anchor.x * width));
    if (anchor.x < 1.0f) grow = std::max(grow, right / ((1.0f - anchor.x) * width));
    if (anchor.y > 0.0f) grow = std::max(grow, below / (anchor.y * height));
    if (anchor.y < 1.0f) grow = std::max(grow, above / ((1.0f - anchor.y) * height));
    // Starting from 1 means the picture is never made smaller, and one common factor keeps its
    // proportions.
    if (grow > 1.0f) background->setScale(scale.x * grow, scale.y * grow);
}

} // namespace

// Returns an autoreleased page, so the caller must add it to a scene or retain it. If init fails
// the page is deleted here and the caller gets null.
Title* Title::create() {
    auto* page = new (std::nothrow) Title();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

Title::Title() {
    rankTotal = 1;
    ownRank = -1;
}

// Each pointer is cleared only while it still points at this page: a newer Title may have
// registered itself before this one is destroyed, and its entry must stay.
Title::~Title() {
    GameManager* game = GameManager::getInstance();
    if (game->titlePage == this) game->titlePage = nullptr;
    if (ServerPages::get().title == this) ServerPages::get().title = nullptr;
}

// Searches breadth first, so of several nodes with the same name the one nearest to the root wins,
// and among equals the earlier child. The root's own name is not tested. A null root gives null,
// which lets callers pass in the result of another lookup unchecked.
ember::Node* Title::findNode(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    std::deque<ember::Node*> level{root};
    while (!level.empty()) {
        ember::Node* node = level.front();
        level.pop_front();
        for (ember::Node* child : node->getChildren()) {
            if (child->getName() == name) return child;
            level.push_back(child);
        }
    }
    return nullptr;
}

// Takes a language key; the text shown is its translation.
void Title::toast(const std::string& key) { showInstanceMessage(LanguageManager::getInstance()->getString(key), 0.0f); }

void Title::notYetOpen(const char* entry) {
    ember::log("Title: %s has no page in this build", entry);
    toast("coming soon");
}

// Returns null, with a log line, when the layout cannot be read, so callers must test the result
// before they bind anything in it. The name given here is the one other code finds the popup by,
// as refreshChestTimers and onTick do with getChildByName. With push false the popup is a plain
// child that does not go through pushPopup.
ember::Node* Title::loadPopup(const std::string& file, const std::string& name, int zOrder, bool push) {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode(file);
    if (!popup) {
        ember::log("Title: %s could not be loaded", file.c_str());
        return nullptr;
    }
    addChild(popup, zOrder);
    popup->setName(name);
    if (push) pushPopup(popup);
    // In the middle of a screen of any shape: a taller one than the layouts' leaves bands above
    // and below, not a band over the popup's top.
    centre(popup, winSize);
    // Its cover reaches the window's edges from the first frame on, before it is first drawn.
    coverVisibleArea(popup);
    return popup;
}

// Null comes back, and a line goes to the log, both when the name is missing and when the node
// found is not a widget. A null root is allowed, as findNode accepts it.
ember::ui::Widget* Title::bindClick(ember::Node* root, const std::string& name,
                                    std::function<void(ember::Ref*)> click) {
    auto* widget = dynamic_cast<ember::ui::Widget*>(findNode(root, name));
    if (!widget) {
        ember::log("Title: no %s to bind", name.c_str());
        return nullptr;
    }
    widget->addClickEventListener(std::move(click));
    return widget;
}

// Shuts a button for one second after a tap, so that a quick second tap does not start the same
// thing twice. The delay runs as an action on the button itself and hands the node to the
// callback, which therefore needs no captured pointer.
void Title::guardButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    button->setEnabled(false);
    button->runAction(
        ember::Sequence::create(ember::DelayTime::create(1.0f), ember::CallFuncN::create([](ember::Node* node) {
                                    GameManager::getInstance()->enableWidget(dynamic_cast<ember::ui::Widget*>(node));
                                }),
                                nullptr));
}

// Does nothing for null or for a node that is not a text, so the result of a lookup can be passed
// straight in.
void Title::setKey(ember::Node* text, const std::string& key) {
    if (auto* label = dynamic_cast<ember::ui::Text*>(text)) LanguageManager::getInstance()->setTextByKey(label, key);
}

// Differs from bindClick in staying silent when the button is missing. The click calls
// closePopup() and does not name the root it was bound in.
ember::ui::Widget* Title::bindClose(ember::Node* root, const std::string& name) {
    auto* widget = dynamic_cast<ember::ui::Widget*>(findNode(root, name));
    if (widget) widget->addClickEventListener([this](ember::Ref*) { closePopup(); });
    return widget;
}

// The order matters in several places: the layout or its replacement buttons must exist before the
// table is bound, and the saved id must be settled before it is handed to the server manager and
// decides whether the name popup opens.
bool Title::init() {
    GameManager* game = GameManager::getInstance();
    game->setHudLayer(nullptr);
    if (!PageBase::init()) return false;
    difficulty = store()->getIntegerForKey("KEY_DIFFICULTY_MODE", 0);

    if (auto* background = ember::LayerColor::create(ember::Color4B(235, 229, 210, 255))) addChild(background, -1);
    game->titlePage = this;
    ServerPages::get().title = this;
    winSize = ember::Director::getInstance()->getWinSize();

    layoutRoot = ember::SceneLoader::getInstance()->createNodeWithVisibleSize("Title.lyb");
    // Remembered apart because layoutRoot is given another node below when loading fails, after
    // which the pointer no longer tells the two cases apart.
    const bool layoutRead = layoutRoot != nullptr;
    if (layoutRoot) {
        addChild(layoutRoot);
        layoutRoot->setName("titleLayer");
        layoutRoot->setPositionX(winSize.width / 2.0f - layoutRoot->getContentSize().width / 2.0f);
    } else {
        ember::log("Title: Title.lyb could not be loaded; the main menu shows its main buttons without it");
        // An empty node takes the layout's place, so the code below can go on adding to layoutRoot
        // and searching it without a null test.
        layoutRoot = ember::Node::create();
        addChild(layoutRoot);
        layoutRoot->setName("titleLayer");
        addPlainButtons();
    }
    if (ember::Node* background = findNode(layoutRoot, "btnBackground")) {
        const float drop = 30.0f;
        // Before the move is started, with the same drop, so that no gap opens at the top once the
        // picture has sunk.
        coverWindow(background, drop);
        background->runAction(delayedEase(0.5f, ember::MoveBy::create(1.0f, ember::Vec2(0.0f, -drop))));
    }

    // The logo starts 420 left of and 280 above the middle and comes to rest 620 left and 380
    // above, in step with the background.
    titleLogo = ember::Sprite::create("title.png");
    if (titleLogo) {
        titleLogo->setPosition(ember::Vec2(winSize.width / 2.0f - 420.0f, winSize.height / 2.0f + 280.0f));
        titleLogo->setScale(titleLogoScale);
        layoutRoot->addChild(titleLogo);
        titleLogo->runAction(delayedEase(0.5f, ember::MoveBy::create(1.0f, ember::Vec2(-200.0f, 100.0f))));
    }

    // Binds the layout's buttons and the plain ones alike, as both carry the same names. A plain
    // button gets its click and its fade here too.
    for (const MenuButton& entry : kMenuButtons) {
        auto* button = dynamic_cast<ember::ui::Widget*>(findNode(layoutRoot, entry.name));
        if (!button) {
            // A layout that could not be read has been named once; its buttons are all missing.
            if (layoutRead) ember::log("Title: Title.lyb has no %s", entry.name);
            continue;
        }
        if (entry.click) {
            auto click = entry.click;
            button->addClickEventListener([this, click](ember::Ref*) { (this->*click)(); });
        } else {
            button->addClickEventListener([this](ember::Ref* sender) { enterBase(sender); });
        }
        if (entry.fade) fadeInButton(button);
        // The plain buttons already got their label in addPlainButtons; a second one would be
        // drawn over it.
        if (entry.label && layoutRead) {
            PPLabel* label = addButtonLabel(button, entry.label, kMenuLabelColour, false);
            if (label) {
                label->setPosition(label->getPosition() + entry.labelOffset);
                fadeInLabel(label, 1.5f, 0.5f);
            }
        }
    }
    // These two are bound like the others and only hidden, so making one visible again is enough
    // to bring it back.
    if (ember::Node* hero = findNode(layoutRoot, "btnHero")) hero->setVisible(false);
    if (ember::Node* facebook = findNode(layoutRoot, "btnFacebook")) facebook->setVisible(false);
    if (ember::Node* event = findNode(layoutRoot, "btnEvent")) game->addRotatingRings(event);
    if (ember::Node* multiplay = findNode(layoutRoot, "btnMultiplay"))
        if (ember::Node* picture = multiplay->getChildByName("img0")) picture->setVisible(false);

    // Starts 300 above the window's top and comes down by 500, so it hovers 200 below the edge.
    // Its move ends at 1.65 seconds, a little after the background's.
    if (ember::Sprite* helicopter = ember::Sprite::createWithSpriteFrameName("helicopter0.png")) {
        helicopter->setPosition(ember::Vec2(winSize.width / 2.0f + 740.0f, winSize.height + 300.0f));
        layoutRoot->addChild(helicopter);
        game->playAnimation(helicopter, "helicopterStand", true, false);
        helicopter->setScale(3.0f);
        helicopter->runAction(delayedEase(0.5f, ember::MoveBy::create(1.15f, ember::Vec2(0.0f, -500.0f))));
    }

    game->playSound(0, 1.0f);
    game->titlePage = this;
    schedule(EMBER_SCHEDULE_SELECTOR(Title::onTick), 0.1f);

    // Kept in a member so that forgetPage can take it off the dispatcher when the page is left.
    keyboardListener = ember::EventListenerKeyboard::create();
    keyboardListener->onKeyReleased = [this](int key, ember::Event* event) { onKeyReleased(key, event); };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboardListener, this);

    BuggyServerManager* server = BuggyServerManager::getInstance();
    // Either of the two tests is enough to set the league index to 3. The stored index survives
    // only when the saved day equals colosseumDay() and KEY_GOLDEN_TICKET_FREE is false.
    if (store()->getIntegerForKey("KEY_GOLDEN_TICKET_FREE_USED_DAY", 0) != colosseumDay())
        store()->setIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE_INDEX", 3);
    if (store()->getBoolForKey("KEY_GOLDEN_TICKET_FREE", true))
        store()->setIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE_INDEX", 3);

    LanguageManager* language = LanguageManager::getInstance();
    gameIdLabel = language->createDefaultLabel();
    if (gameIdLabel) {
        gameIdLabel->setAnchorPoint(ember::Vec2(0.0f, 1.0f));
        gameIdLabel->setPosition(ember::Vec2(130.0f, winSize.height));
        // Filled with an empty id for now; showGameId puts in the real one.
        gameIdLabel->setString(LanguageManager::fillIn(language->getString("game id line"), {""}));
        gameIdLabel->setTextColor(ember::Color4B(0, 0, 0, 255));
        // A device without an account has no id to show yet.
        gameIdLabel->setVisible(store()->getStringForKey("KEY_SAVED_ID", "-1") != "-1");
        addChild(gameIdLabel);
    }
    versionLabel = language->createDefaultLabel();
    if (versionLabel) {
        versionLabel->setAnchorPoint(ember::Vec2(0.0f, 0.0f));
        versionLabel->setPosition(ember::Vec2(130.0f, 0.0f));
        versionLabel->setString(
            ember::StringUtils::formatString("Ver. %s", game->versionText ? game->versionText : ""));
        versionLabel->setTextColor(ember::Color4B(255, 255, 255, 255));
        addChild(versionLabel);
    }

    // Done before the id is read further down, so the rest of init already sees this device as one
    // without an account id and can open the name popup if there is no name either.
    if (store()->getStringForKey("KEY_SAVED_ID", "-1") == "25") {
        store()->setStringForKey("KEY_SAVED_ID", "-1");
        store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", false);
        requestPlayIdCheck();
    }
    if (store()->getBoolForKey("KEY_FIRST_LAUNCH", true)) store()->setBoolForKey("KEY_FIRST_LAUNCH", false);

    // Reopens the chapter and stage lists at the stage GameManager remembers. The whole-number
    // division gives the chapter: stages 0 to kStagesPerChapter - 1 belong to chapter 0, the next
    // kStagesPerChapter to chapter 1. The value goes back to -1 so that the next menu opens
    // without the lists.
    if (game->worldMapStage >= 0) {
        showChapterSelect();
        selectedChapter = game->worldMapStage / kStagesPerChapter;
        showStageSelect(selectedChapter);
        game->worldMapStage = -1;
    }

    const std::string name = store()->getStringForKey("KEY_Name", "");
    const std::string id = store()->getStringForKey("KEY_SAVED_ID", "-1");
    server->userId = id;
    // Both must be missing: a device that has a name or an id is not asked to register.
    if (name.empty() && id == "-1") {
        // 5 is the resting state, in which handleRegistrationState does nothing. 0 would make it
        // run its settling step on the first tick.
        registrationState = 5;
        showRegisterName();
        // A player with an account on another device gives its id and password first; closed,
        // the new name's popup stays.
        if (game->accountRestoreAsked) {
            game->accountRestoreAsked = false;
            showRestoreAccount("");
        }
    }

    if (auto* notice = dynamic_cast<ember::ui::Widget*>(findNode(layoutRoot, "btnNotice"))) {
        notice->addClickEventListener([this](ember::Ref*) { showNoticePopup(); });
        if (ember::Node* dot = notice->getChildByName("imgRedDot")) dot->setVisible(false);
        fadeInButton(notice);
    }

    // Creates the skeletons of types 47 to 91 without 68 to 70, 42 types in all, and keeps them as
    // children of the page, 1000 below its origin and so out of sight. They are made while the
    // page opens, so widening the range lengthens init.
    for (int type = 47; type <= 91; ++type) {
        if (type >= 68 && type <= 70) continue;
        if (skel::SkeletonAnimation* hero = game->createSkeletonForUnit(type)) {
            hero->setPosition(ember::Vec2(100.0f, -1000.0f));
            addChild(hero);
        }
    }

    // Takes the counter as it stands now, so that onTick reacts only to a reconnection that
    // happens after this page has opened.
    _reachedAgainSeen = server->reachedAgain;
    if (!name.empty() || id != "-1") server->checkVersion();
    ember::logDebug("Title init done");
    return true;
}

// The flag goes up before the request leaves; onTick tests it and would otherwise send the same
// check again at each tick.
void Title::requestPlayIdCheck() {
    playIdCheckInFlight = true;
    BuggyServerManager::getInstance()->checkPlayId(GameManager::getInstance()->playerId);
}

// Ignores videos of another type than 7. A device with no stored count is taken to hold one
// ticket, so its first video brings it to 2. The toast is left to onTick, which picks up
// ticketReceived.
void Title::grantGoldenTicketForVideo() {
    if (GameManager::getInstance()->videoType != 7) return;
    store()->setIntegerForKey("KEY_GOLDEN_TICKET", store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1) + 1);
    ticketCountChanged = true;
    ticketReceived = true;
}

void Title::onEnterBackground() {}

// The four entries for a menu whose layout could not be read. Only name, look and label are set
// here; the clicks come from init's table, which finds the buttons by these names, so a name
// changed here must match a row there.
void Title::addPlainButtons() {
    const struct {
        const char* name;
        const char* key;
    } rows[] = {{"btnPlay", "play"}, {"btnBattle", "battle"}, {"btnMultiplay", "multiplay"}, {"btnSetting", "setting"}};
    float y = winSize.height / 2.0f + 200.0f;
    for (const auto& row : rows) {
        auto* button = ember::ui::Button::create("uiBoxSmallBlue.png");
        button->setName(row.name);
        button->setScale9Enabled(true);
        button->setContentSize(ember::Size(560.0f, 160.0f));
        button->setPosition(ember::Vec2(winSize.width / 2.0f, y));
        layoutRoot->addChild(button);
        addButtonLabel(button, row.key, kMenuLabelColour, false);
        // Each button is 160 high, so a step of 200 leaves a gap of 40 between them.
        y -= 200.0f;
    }
}

// Puts the label in the middle of the button and returns it, owned by the button, so that the
// caller can shift it or fade it in. The letters are a third of the button's height: 160 gives 160
// * 2 / 6 = 53 after the cut to a whole number. Null when there is no button or no label could be
// made.
PPLabel* Title::addButtonLabel(ember::Node* button, const std::string& key, const ember::Color3B& colour, bool bold) {
    if (!button) return nullptr;
    const ember::Size size = button->getContentSize();
    PPLabel* label =
        PPLabel::createWithStyle(LanguageManager::getInstance()->getString(key),
                                 static_cast<int>(size.height * 2.0f / 6.0f), colour, true, bold, 1, false);
    if (!label) return nullptr;
    label->setPosition(ember::Vec2(size.width / 2.0f, size.height / 2.0f));
    button->addChild(label);
    return label;
}

// Fades the label's parts one by one instead of the label itself. Only the parts present at the
// call are reached, so the text must be set first. A null label is ignored.
void Title::fadeInLabel(PPLabel* label, float delay, float duration) {
    if (!label) return;
    auto fade = [delay, duration](ember::Node* part) {
        part->setOpacity(0);
        part->runAction(
            ember::Sequence::create(ember::DelayTime::create(delay), ember::FadeIn::create(duration), nullptr));
    };
    // The pixel glyphs stand in the label's sheet batch, which passes no opacity on to them; a
    // text in the font is one label of its own.
    for (ember::Node* part : label->getChildren()) {
        if (auto* batch = dynamic_cast<ember::SpriteBatchNode*>(part))
            for (ember::Node* glyph : batch->getChildren()) fade(glyph);
        else
            fade(part);
    }
}

// Takes the page out of the shared pointers and off the keyboard ahead of its destruction. It may
// be called twice: the pointers are compared first and the listener is set to null once removed.
void Title::forgetPage() {
    if (GameManager::getInstance()->titlePage == this) GameManager::getInstance()->titlePage = nullptr;
    if (ServerPages::get().title == this) ServerPages::get().title = nullptr;
    if (keyboardListener) {
        ember::Director::getInstance()->getEventDispatcher()->removeEventListener(keyboardListener);
        keyboardListener = nullptr;
    }
}

// The common steps for going from the menu into another game mode. isColosseum is cleared here for
// every mode, so a caller that wants it set must do so after this call.
void Title::leavePage(int gameMode) {
    releasePopups();
    forgetPage();
    GameManager* game = GameManager::getInstance();
    game->gameMode = gameMode;
    game->isColosseum = false;
}

// The name is more than a label: onTick and blockingScreenShown look for "forceUpdate" and
// "underMaintenance" among the page's children, and that is what keeps a second screen from being
// added at the next tick.
void Title::showBlockingScreen(const std::string& name, bool maintenance) {
    ember::Node* screen = ember::SceneLoader::getInstance()->createNode("UnderConstruction.lyb");
    if (!screen) {
        ember::log("Title: UnderConstruction.lyb could not be loaded");
        return;
    }
    screen->setName(name);
    // Above any depth of the popup stack (200 + depth), which it blocks as it blocks the menu;
    // below the loading indicator and the toasts.
    addChild(screen, kBlockingScreenZOrder);
    screen->setGlobalZOrder(100);
    screen->setPositionX(winSize.width / 2.0f - screen->getContentSize().width / 2.0f);
    coverVisibleArea(screen);
    // The cover takes every touch beside the screen's own button: the menu under it stays shut.
    if (auto* cover = dynamic_cast<ember::ui::Widget*>(findNode(screen, "imgCover"))) cover->setTouchEnabled(true);
    LanguageManager* language = LanguageManager::getInstance();
    language->setTextByKey(dynamic_cast<ember::ui::Text*>(findNode(screen, "lbl")), "ok");
    auto* description = dynamic_cast<ember::ui::Text*>(findNode(screen, "lblDescription"));
    if (maintenance) {
        // The translation itself is the printf format, so in each language it must hold one
        // placeholder that fits serverMaintenance.
        if (description)
            language->setText(description, ember::StringUtils::formatString(
                                               language->getString("server maintenance description format").c_str(),
                                               GameManager::getInstance()->serverMaintenance));
        bindClick(screen, "btnOk", [this](ember::Ref*) { exitFromMaintenance(); });
    } else {
        language->setTextByKey(description, "update required");
        bindClick(screen, "btnOk", [this](ember::Ref*) { openStorePage(); });
    }
    // The layout's worker only marks a place: it is hidden and the sprite is put where it stands.
    if (ember::Node* worker = findNode(screen, "imgWorker")) {
        worker->setVisible(false);
        if (ember::Sprite* picture = ember::Sprite::createWithSpriteFrameName("workerAxeAttack0.png")) {
            // Worker and sprite have different parents, so the position goes through world space.
            // Taking the screen's own origin away leaves the offset inside the screen, which holds
            // as long as the screen is not scaled.
            picture->setPosition(worker->getParent()->convertToWorldSpace(worker->getPosition()) -
                                 screen->convertToWorldSpace(ember::Vec2::ZERO));
            picture->setScale(2.0f);
            screen->addChild(picture);
        }
    }
}

// Stores the new count first, so that one reconnection is handled once. The version check is sent
// again, and through versionChecked it also brings a new request for the account's fields.
void Title::onServerReachedAgain() {
    _reachedAgainSeen = BuggyServerManager::getInstance()->reachedAgain;
    showGameId();
    const bool account = !store()->getStringForKey("KEY_Name", "").empty() ||
                         store()->getStringForKey("KEY_SAVED_ID", "-1") != "-1";
    if (account) BuggyServerManager::getInstance()->checkVersion();
}

void Title::showGameId() {
    // While the server cannot be reached the label says so, and the id comes back with it.
    _shownOffline = BuggyServerManager::getInstance()->unreachableStreak() > 0;
    if (_shownOffline) {
        if (!gameIdLabel) return;
        gameIdLabel->setString(LanguageManager::getInstance()->getString("server unreachable"));
        gameIdLabel->setVisible(true);
        return;
    }
    const std::string saved = store()->getStringForKey("KEY_SAVED_ID", "-1");
    if (!gameIdLabel) return;
    // Needed after an offline spell, which shows the label even on a device without an account.
    gameIdLabel->setVisible(saved != "-1");
    gameIdLabel->setString(LanguageManager::fillIn(LanguageManager::getInstance()->getString("game id line"), {saved}));
}

// Hides the id while a bar that would cross it is on the screen. Nothing happens for a bar that is
// not a direct child of this page, as the two boxes are compared in one coordinate space.
void Title::keepGameIdClearOf(ember::Node* bar, float seconds) {
    if (!gameIdLabel || !bar || bar->getParent() != this) return;
    // The bar slides down to the label's height: only its width can keep them apart.
    const ember::Rect barBox = ember::utils::getCascadeBoundingBox(bar);
    const ember::Rect idBox = ember::utils::getCascadeBoundingBox(gameIdLabel);
    // Boxes that merely touch count as apart, and the label then stays visible.
    if (barBox.getMinX() >= idBox.getMaxX() || barBox.getMaxX() <= idBox.getMinX()) return;
    gameIdLabel->stopActionByTag(kGameIdFadeTag);
    // The two fades are part of the given time: for 3 seconds it is 0.3 out, 2.4 hidden and 0.3
    // in. Anything under 0.6 gives no hidden stretch, only the two fades.
    ember::Action* fade = gameIdLabel->runAction(
        ember::Sequence::create(ember::FadeOut::create(0.3f), ember::DelayTime::create(std::max(0.0f, seconds - 0.6f)),
                                ember::FadeIn::create(0.3f), nullptr));
    if (fade) fade->setTag(kGameIdFadeTag);
}

bool Title::blockingScreenShown() { return getChildByName("forceUpdate") || getChildByName("underMaintenance"); }

// Runs ten times a second, so each event is taken by clearing its flag or moving its state on
// before or while it is handled; a new one must do the same or it repeats at every tick. Nothing
// runs once the page is leaving.
void Title::onTick(float dt) {
    if (leaving) return;
    GameManager* game = GameManager::getInstance();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    if (TitleServerFields::hideLoadingRequested) {
        TitleServerFields::hideLoadingRequested = false;
        PageBase::hideLoadingRequested = true;
    }
    // A negative latestVersionCode means the version is not known yet. The red dot is refreshed
    // once, at the first tick that sees a real value.
    if (!versionInfoSeen && game->latestVersionCode >= 0) {
        versionInfoSeen = true;
        refreshPlayRedDot();
    }
    if (game->versionCode < game->latestVersionCode && !getChildByName("forceUpdate"))
        showBlockingScreen("forceUpdate", false);
    if (game->serverMaintenance >= 1 && !getChildByName("underMaintenance"))
        showBlockingScreen("underMaintenance", true);
    // The dot shows for a reward code that differs from the one already rewarded, or for a
    // postText of size 2 or more. A size of 0 or 1 counts as no post.
    if (game->rewardCode >= 1 || server->postText.size() >= 2) {
        ember::Node* notice = findNode(layoutRoot, "btnNotice");
        if (ember::Node* dot = notice ? notice->getChildByName("imgRedDot") : nullptr)
            dot->setVisible(game->rewardedCode != game->rewardCode || server->postText.size() > 1);
    }
    refreshChestTimers();
    if (playIdCheckDone) handlePlayIdCheck();
    if (restoreState == 3) handleRestoreReply();
    // Asks until handlePlayIdCheck has marked the check as done. handleRegistrationState clears
    // that mark after a name is accepted, so the check then runs again for the new account.
    if (!game->playerId.empty() && !store()->getBoolForKey("KEY_ID_EXIST_CHECK_DONE", false) && !playIdCheckInFlight &&
        server->mayAskNow())
        requestPlayIdCheck();
    // An error ends this tick early: the steps below, such as the registration state and arrived
    // fields, wait for the next one. The toast is left out while another message is still on the
    // screen.
    if (server->networkError) {
        server->networkError = false;
        if (showOfflineWay()) {
            // The name popup says it, clear of its buttons, beside the way to play offline.
        } else if (!getChildByName("lblInstanceMessage")) {
            hideLoading();
            toast("network fail play offline");
        }
        // The player reads the game's own words; the log keeps the detail.
        ember::log("Title: the server did not answer (code %d): %s", server->errorCode, server->errorText.c_str());
        showGameId();
        hideLoading();
        return;
    }
    // Catches the server becoming unreachable or reachable without an error being reported in this
    // tick, so that the label changes over in both directions.
    if ((server->unreachableStreak() > 0) != _shownOffline) showGameId();
    if (server->reachedAgain != _reachedAgainSeen) onServerReachedAgain();
    // The second link in a chain: checkVersion() leads here, this asks for the account's fields,
    // and userDataFieldsArrived further down takes them. monthlyEventLoadingHidden is reset so
    // that the loading indicator is hidden once more when they arrive.
    if (server->versionChecked) {
        server->versionChecked = false;
        server->userDataFieldsRequested = true;
        monthlyEventLoadingHidden = false;
        // With the account's stock, which the device shows and saves from here on, and its claims, so
        // that no reward another device took is offered here again.
        server->requestUserDataFields(
            "gem=1&gold=1&tree=1&trophy=1&multiplay_trophy=1&post=1&ban=1&name=1&rewarded_index=1"
            "&defence_record=1&hero_tour=1&roulette_day=1&monthly_claim=1&gift_day=1&attend=1&mission_claim=1"
            "&base_tour=1");
    }
    if (heroDataReady) {
        hideLoading();
        heroDataReady = false;
        showHeroPage();
    }
    handleRegistrationState();
    if (renameState == 3) handleRenameReply();
    if (ticketReceived) {
        ticketReceived = false;
        toast("ticket received");
    }
    // This block does not clear the flag itself, so it can run on many ticks.
    // monthlyEventLoadingHidden and _bannedShown keep the hiding and the notice to one time.
    if (server->userDataFieldsArrived) {
        checkMonthlyAttendance();
        if (!monthlyEventLoadingHidden) {
            monthlyEventLoadingHidden = true;
            hideLoading();
        }
        if (server->banned && !_bannedShown) showBannedNotice();
    }
}

// Called at every tick, which is what makes the countdowns run. The chapter and stage lists are
// looked up by name, so a closed one costs only the lookup. The wood and gold chests are measured
// against the server's time, not the device's clock.
void Title::refreshChestTimers() {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    GameManager* game = GameManager::getInstance();
    const time_t now = static_cast<time_t>(server->getServerTime());
    auto secondsTo = [&](const char* key) {
        // Seconds still to wait; zero or less means that the chest is free now.
        return std::difftime(static_cast<time_t>(server->parseTime(store()->getStringForKey(key, ""))), now);
    };
    const double wood = secondsTo("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2");
    const double gold = secondsTo("KEY_GOLD_CHEST_GACHA_NEXT_FREE_TIME2");
    if (ember::Node* chapters = getChildByName("chapterSelect")) {
        if (ember::Node* hero = findNode(chapters, "btnHero"))
            if (ember::Node* dot = hero->getChildByName("imgRedDot")) dot->setVisible(wood <= 0 || gold <= 0);
        ember::Node* list = findNode(chapters, "sv");
        for (int chapter = 0; chapter < kChapterCount; ++chapter) {
            ember::Node* button = findNode(list, ember::StringUtils::formatString("btnChapter%d", chapter));
            if (!button) continue;
            // The dot and the countdown exclude each other: at 0 seconds the dot shows, from 1 on
            // the time left does.
            const int seconds = game->getCampaignChestSecondsLeft(chapter);
            if (ember::Node* dot = findNode(button, "imgRedDot")) dot->setVisible(seconds < 1);
            if (auto* left = dynamic_cast<ember::ui::Text*>(findNode(button, "lblChestTimeLeft"))) {
                left->setVisible(seconds >= 1);
                if (seconds >= 1) left->setString(GameManager::formatTimeLeft(seconds));
            }
        }
    }
    if (ember::Node* stages = getChildByName("stageSelect")) {
        // The stage list carries its chapter as its tag, so the code that opens it must set the
        // tag, or another chapter's chest is shown here.
        const int chapter = stages->getTag();
        const int index = store()->getIntegerForKey(
            ember::StringUtils::formatString("KEY_CAMPAIGN_CHEST_STAGE_INDEX_%d", chapter).c_str(), 0);
        ember::Node* list = findNode(stages, "sv");
        // Only the button of the stage whose index is stored for this chapter has its countdown
        // updated. It must be a direct child of the list.
        ember::Node* button = list ? list->getChildByName(ember::StringUtils::formatString("btn%d", index)) : nullptr;
        auto* left = button ? dynamic_cast<ember::ui::Text*>(button->getChildByName("lblTimeLeft")) : nullptr;
        if (left) {
            const int seconds = game->getCampaignChestSecondsLeft(chapter);
            left->setVisible(seconds > 0);
            if (seconds > 0) left->setString(GameManager::formatTimeLeft(seconds));
        }
    }
}

// Compares the account found for the play id with the one saved here. The same id needs nothing
// more; another id opens the restore popup for it. If none was found, a saved account is sent the
// play id to store, and without a saved account nothing is sent.
void Title::handlePlayIdCheck() {
    playIdCheckDone = false;
    // Set before the outcome is looked at, so onTick stops asking whichever branch is taken.
    store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", true);
    GameManager* game = GameManager::getInstance();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const std::string saved = store()->getStringForKey("KEY_SAVED_ID", "-1");
    if (!game->savedPlayId.empty()) {
        if (game->savedPlayId == saved) {
            setSettingLog("Restore code: 4");
            return;
        }
        // Kept in the member because handleRestoreReply saves it as this device's id once the
        // restore is accepted.
        restoreId = game->savedPlayId;
        showRestoreAccount(restoreId);
        return;
    }
    if (saved != "-1") {
        server->saveUser(BuggyServerManager::formField("playid", game->playerId));
        setSettingLog("Restore code: 1");
    } else {
        setSettingLog("Restore code: 2");
    }
}

// Going back to state 0 first makes onTick handle the answer once. A refusal shows its reason and
// leaves the popup open for another try; nothing stored on the device is changed in that case.
void Title::handleRestoreReply() {
    restoreState = 0;
    hideLoading();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    if (!restoreAccepted) {
        // The server's words are compared letter by letter, and anything not listed is shown as a
        // network problem.
        const std::string& refusal = server->resultText;
        toast(refusal == "wrong password"   ? "wrong password"
              : refusal == "no user"        ? "restore no account"
              : refusal == "too many tries" ? "try again later"
                                            : "network retry");
        return;
    }
    // Closes the top popup only if it is the restore one, so that a different popup lying on top
    // is not closed by mistake.
    if (!_popups.empty() && _popups.back()->getName() == "restorePopup") closePopup();
    store()->setStringForKey("KEY_SAVED_ID", restoreId);
    if (!restoredName.empty()) store()->setStringForKey("KEY_Name", restoredName);
    for (const char* key : {"KEY_HERO_INVALIDATE", "KEY_BATTLE_DATA_INVALIDATE", "KEY_MONTHLY_EVENT_INFO_INVALIDATE"})
        store()->setBoolForKey(key, true);
    // The restore reply set the account's own record id, so its data is fetched by that, with
    // the claims it made; the ones this device kept were another account's.
    AccountClaims::forget();
    server->userId = restoreId;
    server->requestUserData();
    showLoading();
    runAction(ember::Sequence::create(ember::DelayTime::create(4.0f),
                                      ember::CallFunc::create([this]() { restartToIntro(); }), nullptr));
    setSettingLog("Restore code: 3");
}

// Turns the server's answer to a name into the language key of a message; an empty string means
// the name was accepted. The known texts are tested before resultRefused, so they count as
// refusals even without that flag. A refusal with a wait of 30 gives "try again later"; one with
// no wait and an unlisted text gives "network retry".
std::string Title::nameRefusal(const BuggyServerManager& server) {
    const std::string& result = server.resultText;
    if (result == "same name exist") return "same name exist";
    if (result == "save failed" || result == "database failure") return "network retry";
    if (!server.resultRefused) return "";
    // The server's limits on registrations answer with a wait, which no other name would shorten.
    return server.resultWait > 0 || result == "too many tries" ? "try again later" : "network retry";
}

// A new player's registration takes two answers, first for the name and then for the password
// save; passwordStepPending tells them apart. State 3 means an answer is ready, 2 that the save is
// under way, 4 goes straight to the finish, 0 settles back to the stored account and 5 is rest.
void Title::handleRegistrationState() {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    if (registrationState == 0) {
        const std::string saved = store()->getStringForKey("KEY_SAVED_ID", "-1");
        // Restores the stored id in the server manager, so that later requests go out under the
        // account this device really has.
        server->userId = saved;
        registrationState = 5;
        if (saved != "-1") {
            showGameId();
            ember::logDebug("name: %s", store()->getStringForKey("KEY_Name", "").c_str());
        } else {
            hideLoading();
        }
        return;
    }
    bool finish = registrationState == 4;
    if (registrationState == 3) {
        hideLoading();
        if (passwordStepPending) {
            passwordStepPending = false;
            finish = true;
        } else {
            const std::string refusal = nameRefusal(*server);
            if (!refusal.empty()) {
                // The registration is over: a later save's answer must not be taken for its own.
                registering = false;
                toast(refusal);
                // The next tick then runs the settling step above and comes to rest, while the
                // popup stays open for another name.
                registrationState = 0;
                return;
            }
            if (renameMode) {
                renameMode = false;
                registering = false;
                GameManager::getInstance()->addGem(-kRenamePrice);
            } else {
                // Marks the next answer as the one for the password, which leads to the finish
                // instead of being read as an answer about the name.
                passwordStepPending = true;
            }
            // Leaves state 3 before the save is sent, so the ticks until its answer do nothing
            // here.
            registrationState = 2;
            showLoading();
            registering = true;
            std::string password;
            if (auto* field = dynamic_cast<ember::ui::TextField*>(findNode(getChildByName("namePopup"), "tfPassword")))
                password = field->getString();
            // Carries the password: the server client never logs this body.
            server->saveUser(BuggyServerManager::formField("password", password) +
                             ember::StringUtils::formatString("&gem=%d", GameManager::getInstance()->getGem()));
            // Makes onTick ask for the play id check again; with an id saved by then,
            // handlePlayIdCheck can send the play id to the new account.
            store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", false);
            return;
        }
    }
    if (!finish) return;
    registrationState = 5;
    registering = false;
    showGameId();
    // An empty pendingName must not wipe the name already stored.
    if (!pendingName.empty()) store()->setStringForKey("KEY_Name", pendingName);
    ember::logDebug("name: %s", store()->getStringForKey("KEY_Name", "").c_str());
    closePopup();
    closePopup();
    // A new player had no account for init to check the version with: an outdated build or a
    // maintenance must block this first session too, and the account's fields come after it.
    BuggyServerManager::getInstance()->checkVersion();
}

// Moves on from 3 at once so that onTick does not handle the same answer twice. The price is taken
// only after the server has accepted the name; a refusal leaves both the gems and the popups as
// they are.
void Title::handleRenameReply() {
    renameState = 4;
    const std::string refusal = nameRefusal(*BuggyServerManager::getInstance());
    if (!refusal.empty()) {
        toast(refusal);
        registrationState = 0;
        hideLoading();
        return;
    }
    closePopup();
    closePopup();
    registering = false;
    GameManager* game = GameManager::getInstance();
    // Before the save below, so that the total sent to the server already has the price taken off.
    game->addGem(-kRenamePrice);
    showLoading();
    BuggyServerManager::getInstance()->saveUser(ember::StringUtils::formatString("gem=%d", game->getGem()));
}

// The flag is set before the layout is loaded, so there is one attempt per page, also when loading
// fails. With one button removed and the other hidden, the player is left with the text alone.
void Title::showBannedNotice() {
    _bannedShown = true;
    ember::Node* notice = ember::SceneLoader::getInstance()->createNode("MessageBox.lyb");
    if (!notice) {
        ember::log("Title: MessageBox.lyb could not be loaded");
        return;
    }
    notice->setName("bannedNotice");
    addChild(notice, 4);
    pushPopup(notice);
    // Half of the notice's size is taken off because the position is that of its lower left
    // corner.
    notice->setPosition(ember::Vec2(winSize.width / 2.0f - notice->getContentSize().width / 2.0f,
                                    winSize.height / 2.0f - notice->getContentSize().height / 2.0f));
    if (ember::Node* no = findNode(notice, "btnNo")) no->removeFromParent();
    // The notice cannot be closed, so nothing under it may be tapped either.
    if (auto* block = dynamic_cast<ember::ui::Widget*>(findNode(notice, "btnBlock"))) block->setTouchEnabled(true);
    if (ember::Node* yes = findNode(notice, "btnYes")) {
        yes->setVisible(false);
        setKey(yes->getChildByName("lbl"), "ok");
    }
    // The translation goes in as an argument and not as the format, so a percent sign in it does
    // no harm. The saved id stands on a line of its own, and reads -1 when none is stored.
    if (auto* description = dynamic_cast<ember::ui::Text*>(findNode(notice, "lblDescription")))
        LanguageManager::getInstance()->setText(
            description, ember::StringUtils::formatString(
                             "%s\nID:%s", LanguageManager::getInstance()->getString("banned description").c_str(),
                             store()->getStringForKey("KEY_SAVED_ID", "-1").c_str()));
}
