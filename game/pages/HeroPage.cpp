/*
 * Runs the hero page: deck slots, inventory strip, chests, fusion and the popups of arenas 6 and
 * 12. init registers the page with GameManager and ServerPages, builds the layout and schedules
 * update, which does the recurring work. Callbacks for server time and watched videos only raise
 * flags, and update's tick methods consume them; arena replies are picked up the same way through
 * arenaRequestState. Open layers sit on the _popups stack, whose top decides what closes first.
 * Closing the page, starting a battle and destroying the page each clear the registered pointers,
 * so that no hook reaches a page that is gone.
 */
#include "game/pages/HeroPage.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/scene/Sprite.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/TopBar.h"
#include "game/shell/Shorthands.h"

namespace {

// Ranking lists that a hero-arena reply fills.
template <typename T>
void clearAll(std::vector<T>& a, std::vector<T>& b) {
    a.clear();
    b.clear();
}

// The bar's layout is drawn in screen points: its right end (the gem button's edge) is the
// point the page places.
ember::Vec2 barEnd(ember::Node* bar) {
    // Without a gem button the end is taken as zero, so the bar's own origin is what gets placed.
    ember::Node* gem = HeroPage::find(bar, "btnGem");
    if (!gem) return ember::Vec2::ZERO;
    // Takes the button's position as its middle: at x 300 and 80 wide, its right edge is 340.
    return ember::Vec2(gem->getPositionX() + gem->getContentSize().width / 2, gem->getPositionY());
}

} // namespace

// Deleting null is harmless, so one exit serves both a failed allocation and a failed init.
HeroPage* HeroPage::create() {
    auto* page = new (std::nothrow) HeroPage();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

HeroPage::HeroPage() {
    // 5 is the resting value: tickArenaReply acts on 3 alone and then puts 5 back.
    arenaRequestState = 5;
    pvp6MyRank = -1;
    pvp6RankTotal = -1;
    pvp12MyRank = -1;
    pvp12RankTotal = -1;
}

// Each pointer is cleared only if it still names this page, since a newer page may have registered
// in the meantime.
HeroPage::~HeroPage() {
    clearLists();
    GameManager* game = GameManager::getInstance();
    if (game->heroPage == this) game->heroPage = nullptr;
    if (ServerPages::get().heroPage == this) ServerPages::get().heroPage = nullptr;
}

// Searches level by level, so when a name repeats the match nearest the root wins. The root itself
// is never compared. A null root gives null, which lets lookups be nested without a check between
// them.
ember::Node* HeroPage::find(ember::Node* root, const std::string& name) {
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

// Null when HeroPage.lyb did not load, so callers have to check it.
ember::Node* HeroPage::layoutRoot() const { return getChildByName("heroPage"); }

// Returns the pointer it was given, so a call can wrap the expression that makes the record. Null
// passes through without being stored.
UnitRecord* HeroPage::keep(UnitRecord* record) {
    if (record) _records.emplace_back(record);
    return record;
}

std::vector<UnitRecord*> HeroPage::keepAll(std::vector<UnitRecord*> records) {
    for (UnitRecord* record : records) keep(record);
    return records;
}

// Takes a language key, not finished text.
void HeroPage::toast(const std::string& key) {
    showInstanceMessage(LanguageManager::getInstance()->getString(key), 0.0f);
}

// Works from the node's lower left corner: a node 600 wide in a window 1000 wide goes to x 200.
// winSize must be set first, which init does before it loads anything.
void HeroPage::centre(ember::Node* node) {
    node->setPosition(winSize.width / 2.0f - node->getContentSize().width / 2.0f,
                      winSize.height / 2.0f - node->getContentSize().height / 2.0f);
}

// The popup comes back already attached, named and on top of the popup stack, so the caller only
// fills it in. A file that does not load gives null and leaves the stack untouched.
ember::Node* HeroPage::loadPopup(const std::string& file, const std::string& name, int zOrder, bool visibleSize) {
    ember::SceneLoader* loader = ember::SceneLoader::getInstance();
    ember::Node* popup = visibleSize ? loader->createNodeWithVisibleSize(file) : loader->createNode(file);
    if (!popup) {
        ember::log("HeroPage: %s could not be loaded", file.c_str());
        return nullptr;
    }
    if (visibleSize) centreDesignHeight(popup);
    addChild(popup, zOrder);
    popup->setName(name);
    pushPopup(popup);
    centre(popup);
    coverVisibleArea(popup);
    return popup;
}

// Finds the name at any depth below root. A missing node, or one that is not a widget, is logged
// and gives null, so the caller can decorate the result inside an if and the rest of the page
// still works.
ember::ui::Widget* HeroPage::bind(ember::Node* root, const std::string& name, std::function<void(ember::Ref*)> click) {
    auto* widget = dynamic_cast<ember::ui::Widget*>(find(root, name));
    if (!widget) {
        ember::log("HeroPage: no %s to bind", name.c_str());
        return nullptr;
    }
    widget->addClickEventListener(std::move(click));
    return widget;
}

bool HeroPage::init() {
    if (!PageBase::init()) return false;
    winSize = ember::Director::getInstance()->getWinSize();
    GameManager* game = GameManager::getInstance();
    game->heroPage = this;
    ServerPages::get().heroPage = this;
    LanguageManager* language = LanguageManager::getInstance();

    ember::Node* root = ember::SceneLoader::getInstance()->createNode("HeroPage.lyb");
    if (!root) {
        // The page still answers its hooks; without its layout it shows nothing to tap.
        ember::log("HeroPage: HeroPage.lyb could not be loaded");
    } else {
        addChild(root, 4);
        root->setName("heroPage");
        centre(root);
        if (auto* pvp = bind(root, "btnPvp", [this](ember::Ref*) { showArenaEntry(); })) {
            // The button starts at a fifth of its size and springs to full size in 0.3 seconds.
            pvp->setScale(0.2f);
            pvp->runAction(ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f)));
        }
        // All twelve slots share one handler, which is handed the tapped button as sender.
        for (int i = 0; i < 12; ++i)
            bind(root, ember::StringUtils::formatString("btnEquip%d", i),
                 [this](ember::Ref* sender) { onEquipSlotClicked(sender); });
        TopBar* bar = TopBar::create();
        if (bar) root->addChild(bar, 200);
        // Places the bar so that its right end lies 98 points left of the close button and 3 above
        // it. With the button at (900, 600) and the bar's end at (340, 20), the bar goes to (462,
        // 583).
        if (auto* close = bind(root, "btnClose", [this](ember::Ref*) { onClose(); }))
            if (bar) bar->setPosition(close->getPosition() + ember::Vec2(-98.0f, 3.0f) - barEnd(bar));
        bind(root, "btnBack", [this](ember::Ref*) { onClose(); });
        bind(root, "btnShop", [this](ember::Ref*) { openShop(); });
        if (auto* info = bind(root, "btnInfo", [this](ember::Ref*) { showDrawRates(); }))
            Title::setKey(find(info, "lbl"), "information");
        const char* chestRarities[2][3] = {{"common hero", "good hero", "great hero"},
                                           {"great hero", "rare hero", "epic hero"}};
        for (int chest = 0; chest < 2; ++chest) {
            auto* button = bind(root, ember::StringUtils::formatString("btnGacha%d", chest),
                                [this](ember::Ref* sender) { onChestButtonClicked(sender); });
            if (!button) continue;
            if (auto* text = dynamic_cast<ember::ui::Text*>(find(button, "lblDescription")))
                language->setText(text, language->getString(chestRarities[chest][0]) + ", " +
                                            language->getString(chestRarities[chest][1]) + ", " +
                                            language->getString(chestRarities[chest][2]));
        }
        if (auto* rarity = bind(root, "btnArrangeRarity", [this](ember::Ref*) { arrangeByRarity(); }))
            Title::setKey(find(rarity, "lbl"), "sort by rarity");
        if (auto* slot = bind(root, "btnArrangeSlot", [this](ember::Ref*) { arrangeBySlot(); }))
            Title::setKey(find(slot, "lbl"), "sort by slot");
        if (auto* fuse = bind(root, "btnFuse", [this](ember::Ref* sender) { showFusionPage(sender); }))
            Title::setKey(find(fuse, "lbl"), "fusion");
        Title::setKey(find(root, "lblTitle"), "deck");
        Title::setKey(find(root, "lblInventory"), "inventory");
        findLayoutNodes(root);
    }

    // Has to come before the tour test, which reads inventory and deck.
    refreshHeroLists();
    // The tour tells a player without heroes what the alert would: the alert waits for a later
    // visit rather than stand under the tour's talk box.
    const bool tourTaken = store()->getBoolForKey(BuggyServerManager::kHeroTourDoneKey, false);
    const bool tour = inventory.empty() && deck.empty() && !tourTaken;
    if (store()->getBoolForKey(kTourRewardDueKey, false)) {
        // The tour's gems whose claim the server did not answer: claimed again, and paid only when
        // the account has not had them.
        showGemReward();
    } else if (tourTaken && !store()->getBoolForKey(BuggyServerManager::kHeroTourPaidKey, false)) {
        // A tour taken and paid before the account kept its record: the account learns of it now,
        // so that a new device of the account does not pay its gems again.
        store()->setBoolForKey(BuggyServerManager::kHeroTourPaidKey, true);
        BuggyServerManager::getInstance()->saveUser("hero_tour=1");
    }
    if (!tour && !store()->getBoolForKey("KEY_HERO_ALERT_NEVER_SHOW", false)) {
        ember::Node* alert = ember::SceneLoader::getInstance()->createNodeWithVisibleSize("HeroAlert.lyb");
        if (!alert) {
            ember::log("HeroPage: HeroAlert.lyb could not be loaded");
        } else {
            centreDesignHeight(alert);
            addChild(alert, 4);
            alert->setName("neverAlertHero");
            pushPopup(alert);
            centre(alert);
            Title::setKey(find(alert, "lblDescription"), "hero alert");
            ember::Node* background = find(alert, "imgBackground");
            if (auto* never = bind(background, "btnNever", [this](ember::Ref*) { onNeverShowAlert(); }))
                Title::setKey(find(never, "lbl"), "never show");
            if (auto* ok = bind(background, "btnOk", [this](ember::Ref*) { closePopup(); }))
                Title::setKey(find(ok, "lbl"), "ok");
        }
    }

    // The stored free time lies one second in the past, so it has already been reached when the
    // tour begins.
    if (tour) {
        showTutorialTalk(language->getString("hero tutorial 0"));
        BuggyServerManager* server = BuggyServerManager::getInstance();
        store()->setStringForKey("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2",
                                 server->formatTime(server->getServerTime() - 1));
    }

    // Must be set before the direct update call, which otherwise stops halfway, right after the
    // arena reply.
    _ticking = true;
    // Run once by hand, so the page is filled in before the first scheduled tick.
    update(0.0f);
    // Replaces PageBase's 0.1 s tick in the same slot.
    schedule(EMBER_SCHEDULE_SELECTOR(HeroPage::update));
    return true;
}

void HeroPage::update(float) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // Read once, so that chests, tickets and countdowns of one tick agree on the time.
    const int64_t now = server->getServerTime();
    refreshChests(now);
    cullStrip();
    // The tour's talk speaks of this page: a layer opened over it hides the talk until it closes.
    if (talkBox) talkBox->setVisible(!_popups.empty() && _popups.back() == talkBox);
    // The flag is lowered as it is read, so one failure shows one message. The loading cover goes
    // too, since the awaited reply is not coming.
    if (server->networkError) {
        server->networkError = false;
        toast("server fail try again");
        hideLoading();
    }
    // Comes before the other arena steps because a match reply empties the lists, unregisters the
    // page and replaces the scene; the steps after it must not run on what is left.
    tickArenaReply(now);
    // A match reply has started the battle: this page is on its way out.
    if (!_ticking) return;
    tickArenaDetail(now);
    tickArenaRewards();
    tickTicketRefill(now);
    // Raised by onServerTimeReceived; lowered before the draw, so one answer draws one free chest.
    if (serverTimeArrived) {
        serverTimeArrived = false;
        drawFreeChest();
    }
}

// Acts once per reply, as the state goes back to 5 first. A pending detail view takes the reply
// ahead of a pending match, whose flag then stays up for the next one.
void HeroPage::tickArenaReply(int64_t now) {
    if (arenaRequestState != 3) return;
    arenaRequestState = 5;
    hideLoading();
    if (showArenaDetailOnReply) {
        showArenaDetailOnReply = false;
        showArenaDetail(arenaMode);
    } else if (arenaMatchRequested) {
        startArenaBattle(now);
    }
}

void HeroPage::startArenaBattle(int64_t now) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // Anything other than 12 counts as arena 6, here and in the ticket choices below.
    const int arena = arenaMode == 12 ? 12 : 6;
    // Taken by reference, as is the refill start, so the changes below land in the server manager
    // itself.
    int& tickets = arena == 12 ? server->pvp12Tickets : server->pvp6Tickets;
    std::string& refillStart = arena == 12 ? server->pvp12RefillStartTime : server->pvp6RefillStartTime;
    if (tickets < 1) {
        // A stale reply (a second one after a double tap) never spends a ticket that is not there.
        ember::log("HeroPage: a match reply with no ticket left starts no battle");
        arenaMatchRequested = false;
        return;
    }
    // The refill clock starts only when the first ticket leaves a full stock, so this is tested
    // before the count drops. With a maximum of 5, going from 5 to 4 starts the hour now; going
    // from 4 to 3 keeps the hour already running.
    if (tickets == server->pvpTicketMax) refillStart = std::to_string(now);
    --tickets;
    server->saveUser(ember::StringUtils::formatString("pvp%dTicket=%d&pvp%d_refill_start_time=%s", arena, tickets,
                                                      arena, refillStart.c_str()));
    arenaMatchRequested = false;
    // Unscheduling stops later ticks, while _ticking stops the rest of the update that is running
    // now. Both are needed, because this is called from inside update.
    unschedule(EMBER_SCHEDULE_SELECTOR(HeroPage::update));
    _ticking = false;
    GameManager* game = GameManager::getInstance();
    game->stageIndex = 0;
    // The old world is shut down before createScene builds the next one.
    if (HelloWorld* world = game->getWorld()) world->shutdownWorld();
    clearLists();
    // A HUD still registered is remembered as pvpFromBase before its pointer is dropped.
    if (game->battleHud) {
        game->pvpFromBase = true;
        game->battleHud = nullptr;
    }
    game->heroPage = nullptr;
    ServerPages::get().heroPage = nullptr;
    ember::Scene* scene = HelloWorld::createScene(1, arena, 0);
    if (!scene) {
        ember::log("HeroPage: the hero arena %d could not be built", arena);
        return;
    }
    ember::Director::getInstance()->replaceScene(scene);
    // Asked for again, since the pointer used above belongs to the world that was shut down.
    if (HelloWorld* world = game->getWorld()) world->setupHeroArena(arena);
    game->onHeroArenaMatchStarted();
}

// Refreshes the arena popup while it is open and does nothing otherwise. The popup's tag says
// which arena it shows, so this does not depend on arenaMode.
void HeroPage::tickArenaDetail(int64_t now) {
    ember::Node* detail = getChildByName("heroPvpDetail");
    if (!detail) return;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    const int arena = detail->getTag();
    if (auto* left = dynamic_cast<ember::ui::Text*>(find(detail, "lblTimeLeft")))
        language->setText(
            left, language->getString("time left") + ": " + GameManager::formatTimeLeft(server->secondsToNextWeek()));
    auto* play = dynamic_cast<ember::ui::Widget*>(find(detail, "btnPlay"));
    // No match can be started in the last 299 seconds of the week; at 300 the button is still left
    // alone. Nothing here enables it again.
    if (play && server->secondsToNextWeek() <= 299) play->setEnabled(false);
    const int tickets = arena == 12 ? server->pvp12Tickets : server->pvp6Tickets;
    if (auto* label = dynamic_cast<ember::ui::Text*>(find(detail, "lblTicket")))
        language->setText(label, ember::StringUtils::formatString("%d/%d", tickets, server->pvpTicketMax));
    const char* videoKey =
        arena == 12 ? "KEY_LAST_VIDEO_FOR_PVP12_TICKET_WATCHED_TIME" : "KEY_LAST_VIDEO_FOR_PVP6_TICKET_WATCHED_TIME";
    if (auto* video = dynamic_cast<ember::ui::Widget*>(find(detail, "btnVideo"))) {
        // The default date is long past, so a player who has never watched a video has no wait.
        const int64_t last = server->parseTime(store()->getStringForKey(videoKey, "2019-10-30T15:46:00"));
        // One video an hour for each arena: watched at 1000, the button is blocked at 4599 with
        // one second left and free at 4600.
        const bool cooling = now < last + 3600;
        video->setEnabled(!cooling);
        // Looked up on the button itself, because the popup's weekly countdown uses the same name.
        if (auto* left = dynamic_cast<ember::ui::Text*>(video->getChildByName("lblTimeLeft"))) {
            left->setVisible(cooling);
            if (cooling) language->setText(left, GameManager::formatTimeLeft(static_cast<int>(last + 3600 - now)));
        }
        if (ember::Node* lbl = video->getChildByName("lbl")) lbl->setVisible(!cooling);
        if (ember::Node* ticket = video->getChildByName("imgTicket")) ticket->setVisible(!cooling);
    }
    // A watched video is paid only here, so with the popup closed the flag waits until it is
    // opened again, and the ticket goes to the arena then shown.
    if (!ticketVideoWatched) return;
    ticketVideoWatched = false;
    store()->setStringForKey(videoKey, server->formatTime(now));
    int& count = arena == 12 ? server->pvp12Tickets : server->pvp6Tickets;
    // Not held to the maximum: a full 5/5 becomes 6/5. The refill clock is unaffected, as it
    // starts only when a match is begun at exactly the maximum.
    ++count;
    server->saveUser(ember::StringUtils::formatString("pvp%dTicket=%d", arena == 12 ? 12 : 6, count));
}

void HeroPage::tickArenaRewards() {
    struct Reward {
        // A reference, so that clearing it below empties the page's own field.
        std::string& text;
        int arena;
    };
    Reward rewards[] = {{pvp6RewardText, 6}, {pvp12RewardText, 12}};
    for (Reward& reward : rewards) {
        // The server's "_" means no reward.
        if (reward.text.size() <= 1) continue;
        // Copied and cleared before the claim, so the next tick finds the field empty and does not
        // claim the same reward again.
        const std::string text = reward.text;
        reward.text.clear();
        claimArenaReward(reward.arena, text);
    }
}

// Works only while the arena popup is open. Both arenas are refilled then, but only the one shown
// has its countdown written.
void HeroPage::tickTicketRefill(int64_t now) {
    ember::Node* detail = getChildByName("heroPvpDetail");
    if (!detail) return;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    for (int arena : {6, 12}) {
        int& tickets = arena == 12 ? server->pvp12Tickets : server->pvp6Tickets;
        std::string& refillStart = arena == 12 ? server->pvp12RefillStartTime : server->pvp6RefillStartTime;
        const int64_t start = std::atoll(refillStart.c_str());
        int64_t elapsed = now - start;
        // Adds at most one ticket per call and moves the start on by exactly an hour rather than
        // to now, so that spare seconds count. With the start at 1000 and now at 4700, one ticket
        // is added, the start becomes 4600, elapsed becomes 100 and the label shows 3500 seconds.
        // Several hours away are made up over the following ticks.
        if (tickets < server->pvpTicketMax && now - start >= 3600) {
            tickets = std::min(tickets + 1, server->pvpTicketMax);
            refillStart = std::to_string(start + 3600);
            elapsed = now - start - 3600;
        }
        if (arena != detail->getTag()) continue;
        if (auto* left = dynamic_cast<ember::ui::Text*>(find(detail, "lblTicketTimeLeft"))) {
            LanguageManager::getInstance()->setText(left,
                                                    GameManager::formatTimeLeft(static_cast<int>(3600 - elapsed)));
            left->setVisible(tickets < server->pvpTicketMax);
        }
    }
}

// Unsaved changes are sent while the lists are still filled; clearLists empties them next, and
// close comes last. The trainLayer beside this page is shown again on the way out.
void HeroPage::onClose() {
    GameManager* game = GameManager::getInstance();
    if (game->heroPage == this) game->heroPage = nullptr;
    if (ServerPages::get().heroPage == this) ServerPages::get().heroPage = nullptr;
    onEnterBackground();
    clearLists();
    if (ember::Node* parent = getParent())
        if (ember::Node* train = parent->getChildByName("trainLayer")) train->setVisible(true);
    close();
}

void HeroPage::openShop() {
    // The name doubles as the guard against a second shop, so it must match the one set below.
    if (getChildByName("shopLayer")) return;
    GameLinks& links = GameLinks::get();
    if (!links.createShop) {
        ember::log("GameLinks: createShop is empty");
        return;
    }
    GameManager::getInstance()->playSound(5, 1.0f);
    PageBase* shop = links.createShop();
    if (!shop) return;
    addChild(shop);
    shop->setName("shopLayer");
    if (ember::Node* root = layoutRoot()) root->setVisible(true);
    // On the stack, the shop is what closeTopLayer closes first, and update hides the tour's talk
    // beneath it.
    pushPopup(shop);
    // Away from the base there is nothing to build: the building tab goes, the gem tab opens.
    if (links.highlightShopTab)
        links.highlightShopTab(shop, 0);
    else
        ember::log("GameLinks: highlightShopTab is empty");
    if (links.showShopSection)
        links.showShopSection(shop, 2);
    else
        ember::log("GameLinks: showShopSection is empty");
}

// Also called by onClose. Each flag is lowered as its field is collected, 11 for the deck and 10
// for the inventory, so a second call in a row sends nothing.
void HeroPage::onEnterBackground() {
    std::vector<int> fields;
    if (deckChanged) {
        fields.push_back(11);
        deckChanged = false;
    }
    if (inventoryChanged) {
        fields.push_back(10);
        inventoryChanged = false;
    }
    if (!fields.empty()) BuggyServerManager::getInstance()->saveUserData(fields);
}

// With the tour's talk on top, going back counts as a tap on it, so the tour moves on by its own
// handler instead of having its box closed as an ordinary popup.
bool HeroPage::closeTopLayer() {
    if (!_popups.empty() && _popups.back() == talkBox && talkBox) {
        onTutorialTalkTapped();
        return true;
    }
    return PageBase::closeTopLayer();
}

// Only raises the flag; tickArenaDetail adds the ticket and starts the hour's wait.
void HeroPage::onPvpTicketVideoWatched() { ticketVideoWatched = true; }

void HeroPage::onServerTimeReceived() {
    waitingForServerTime = false;
    serverTimeArrived = true;
}

void HeroPage::onNeverShowAlert() {
    store()->setBoolForKey("KEY_HERO_ALERT_NEVER_SHOW", true);
    closePopup();
}

// The tag of the tapped node is its index in fusionCandidates. A fourth pick is ignored, and an
// index outside the list is logged and dropped.
void HeroPage::onFusionCandidateClicked(ember::Ref* sender) {
    if (fusionSelection.size() >= 3) return;
    auto* node = dynamic_cast<ember::Node*>(sender);
    if (!node) return;
    const int i = node->getTag();
    if (i < 0 || i >= static_cast<int>(fusionCandidates.size())) {
        ember::log("HeroPage: no fusion candidate %d", i);
        return;
    }
    fusionSelection.push_back(fusionCandidates[i]);
    // Erasing shifts the later candidates: taking index 1 from A, B, C leaves C at index 1 while
    // its button may still say 2. The page therefore has to be refreshed before another tap is
    // handled.
    fusionCandidates.erase(fusionCandidates.begin() + i);
    refreshFusionPage();
}

void HeroPage::onFusionResultClosed() {
    closePopup();
    refreshHeroLists();
}

// May run more than once, as onClose or a starting battle calls it and the destructor calls it
// again. _records is left alone.
void HeroPage::clearLists() {
    inventory.clear();
    deck.clear();
    fusionCandidates.clear();
    fusionSelection.clear();
    selectedHero = nullptr;
    clearAll(pvp6RankNames, pvp12RankNames);
    clearAll(pvp6RankTrophies, pvp12RankTrophies);
    clearAll(pvp6RankTeams, pvp12RankTeams);
}

// Looks the nodes up by name once and keeps them. Whatever the layout lacks, or has as another
// type, stays null, so users of these fields must check them.
void HeroPage::findLayoutNodes(ember::Node* root) {
    for (int chest = 0; chest < 2; ++chest) {
        ChestNodes& nodes = _chests[chest];
        nodes.button = find(root, ember::StringUtils::formatString("btnGacha%d", chest));
        if (!nodes.button) continue;
        nodes.redDot = find(nodes.button, "imgRedDot");
        nodes.label = dynamic_cast<ember::ui::Text*>(find(nodes.button, "lbl"));
        nodes.icon = dynamic_cast<ember::ui::ImageView*>(find(nodes.button, "imgIcon"));
        nodes.timeLeft = dynamic_cast<ember::ui::Text*>(find(nodes.button, "lblTimeLeft"));
    }
    for (int slot = 0; slot < 12; ++slot) {
        _slots[slot].button = find(root, ember::StringUtils::formatString("btnEquip%d", slot));
        // A missing slot button needs no check here, since find accepts null and the cast passes
        // it on.
        _slots[slot].level = dynamic_cast<ember::ui::Text*>(find(_slots[slot].button, "lblLevel"));
    }
    _strip = dynamic_cast<ember::ui::ScrollView*>(find(root, "svInventory"));
    // Slot 0's button also serves as _slotTemplate, which is null if that button is missing or not
    // a widget.
    _slotTemplate = dynamic_cast<ember::ui::Widget*>(_slots[0].button);
}

void HeroPage::setLabel(ember::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<ember::ui::Text*>(node)) LanguageManager::getInstance()->setText(label, text);
}

// Null when the type has no skeleton, so callers must check before adding the figure. A missing
// shadow image only leaves the shadow out.
ember::Node* HeroPage::heroFigure(int type) {
    skel::SkeletonAnimation* skeleton = GameManager::getInstance()->createSkeletonForUnit(type);
    if (!skeleton) {
        ember::log("HeroPage: no skeleton for hero type %d", type);
        return nullptr;
    }
    skeleton->setAnimation(0, "idle", true);
    if (ember::Sprite* shadow = ember::Sprite::create("shadow.png")) {
        // The shadow sits behind the figure and starts fully transparent, so it is unseen until
        // its opacity is raised.
        shadow->setOpacity(0);
        skeleton->addChild(shadow, -1);
    }
    return skeleton;
}
