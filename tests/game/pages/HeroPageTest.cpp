/*
 * Tests the hero page of the game in two layers. The first checks static helpers of HeroPage
 * without opening a page: the stored text of heroes, and the odds by which a random number becomes
 * a rarity and a hero type. The second runs under a fixture that holds one local game server for
 * the whole suite, opens the page over the title, taps its widgets or calls its handlers, and then
 * looks at the page, the stored settings and the requests the server logged. Heroes and settings
 * must be stored before the page opens, because it reads them then. Account, client and game state
 * are shared singletons, so each test sets the values it depends on.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PagesFixture.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/HeroPage.h"
#include "game/pages/PageLinks.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/GameManager.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"
#include "tests/game/LocalAccount.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

// The default place of -1 is what the deck form writes as "/-1/-1", so a hero built without a
// place still gives four fields there.
UnitRecord hero(int type, int level, int rank, float x = -1, float y = -1) {
    UnitRecord record;
    record.unitType = type;
    record.level = level;
    record.rank = rank;
    record.x = x;
    record.y = y;
    return record;
}

// --- Inventory and deck strings -------------------------------------------------------------

TEST(HeroStrings, WriteTheStoredForms) {
    // The number after the type is rank * 100 + level: level 2 at rank 1 gives 102, level 9 at
    // rank 4 gives 409. The deck form appends x and y with their fractions dropped, so 12.9 is
    // written as 12.
    UnitRecord a = hero(47, 0, 0), b = hero(48, 2, 1), c = hero(57, 9, 4, 12.9f, -1.0f);
    struct Case {
        std::vector<UnitRecord*> list;
        const char* inventory;
        const char* deck;
    } cases[] = {
        {{}, "_", "_"},
        {{&a, &b}, "_47/0_48/102_", "_47/0/-1/-1_48/102/-1/-1_"},
        {{&c}, "_57/409_", "_57/409/12/-1_"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(HeroPage::formatInventoryString(test.list), test.inventory);
        EXPECT_EQ(HeroPage::formatDeckString(test.list), test.deck);
    }
}

// One reader serves both the inventory and the deck form, so an item may have two or four fields,
// and its number splits back as 409 = rank 4, level 9. An item that cannot be read is skipped and
// the reading goes on: in the long case four bad items come before 51/3, which is still returned.
// A doubled separator adds no hero, and a missing last one loses none. The type 99999999999 does
// not fit a 32-bit int, so that item is dropped too.
TEST(HeroStrings, ReadEveryReadableItemInOrder) {
    struct Case {
        const char* text;
        std::vector<std::vector<int>> heroes; // type, level, rank
    } cases[] = {
        {"_", {}},
        {"", {}},
        {"_47/0_48/102_", {{47, 0, 0}, {48, 2, 1}}},
        {"_47/0__57/0", {{47, 0, 0}, {57, 0, 0}}},
        {"_57/409/12/-1_", {{57, 9, 4}}},
        // Unreadable numbers, a negative level, too many fields and a lone type carry no hero.
        {"_47/x_48/-5_49/0/1/2/3/4/5_50_51/3", {{51, 3, 0}}},
        {"_99999999999/0_52/1", {{52, 1, 0}}},
    };
    for (const Case& test : cases) {
        const std::vector<UnitRecord> read = HeroPage::readHeroString(test.text);
        // The sizes must agree before the loop, which uses the same index for both lists.
        ASSERT_EQ(read.size(), test.heroes.size()) << test.text;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].unitType, test.heroes[i][0]) << test.text;
            EXPECT_EQ(read[i].level, test.heroes[i][1]) << test.text;
            EXPECT_EQ(read[i].rank, test.heroes[i][2]) << test.text;
        }
    }
    // The places survive only as whole numbers: the 12.9 of the writing test would come back as
    // 12.0.
    const std::vector<UnitRecord> deck = HeroPage::readHeroString("_57/409/12/-1_");
    EXPECT_EQ(deck[0].x, 12.0f);
    EXPECT_EQ(deck[0].y, -1.0f);
}

// --- Chest odds --------------------------------------------------------------------------------

TEST(ChestOdds, EachRankAndTypeOwnsExactlyItsWeight) {
    // A rarity is found by laying the weights end to end over 0 to 99. For ranks 0 to 2 they are
    // 85, 10 and 5, so 84 is the last number of rank 0 and 85 the first of rank 1; for ranks 2 to
    // 4 they are 90, 8 and 2. The cases sit on both sides of each border, where a wrong comparison
    // would show.
    struct Case {
        int first, last, r, rank;
    } ranks[] = {{0, 2, 0, 0}, {0, 2, 84, 0}, {0, 2, 85, 1}, {0, 2, 94, 1}, {0, 2, 95, 2}, {0, 2, 99, 2},
                 {2, 4, 0, 2}, {2, 4, 89, 2}, {2, 4, 90, 3}, {2, 4, 97, 3}, {2, 4, 98, 4}, {2, 4, 99, 4}};
    for (const Case& test : ranks)
        EXPECT_EQ(HeroPage::pickRarity(test.first, test.last, test.r), test.rank) << test.first << " r=" << test.r;
    // Types are drawn the same way over 0 to 4973. Type 47 owns 0 to 580, a weight of 581, and
    // type 48 owns 581 to 1461, a weight of 881. The last number, 4973, must still fall on type
    // 64.
    const int types[][2] = {{0, 47}, {580, 47}, {581, 48}, {1461, 48}, {1462, 49}, {4973, 64}};
    for (const auto& test : types) EXPECT_EQ(HeroPage::pickHeroType(test[0]), test[1]) << "r=" << test[0];
    // The weights must add up to the range the drawing uses. With a smaller sum the highest
    // numbers would belong to no hero, with a larger one the last heroes would lose part of their
    // share.
    int sum = 0;
    for (int type : HeroPage::getDrawableHeroes()) sum += HeroPage::getHeroDrawWeight(type);
    EXPECT_EQ(sum, 4974);
    EXPECT_EQ(HeroPage::getDrawableHeroes().size(), 18u);
}

TEST(ChestOdds, TwoHundredThousandDrawsMatchTheStatedRates) {
    // A fixed seed makes the draws repeat from run to run with the same library, so the tolerance
    // below cannot fail by chance now and then.
    std::srand(7);
    const int draws = 200000;
    for (int chest = 0; chest < 2; ++chest) {
        // The first chest gives ranks 0 to 2 and the second 2 to 4. The weights are looked up by
        // the highest rank of the chest, as rank 2 has a weight of 5 in the first and 90 in the
        // second.
        const int first = chest == 0 ? 0 : 2;
        int counts[5] = {};
        // With 200000 draws the standard deviation of a share is at most about 0.11 percentage
        // points, and about 0.08 for a weight of 85, so a tolerance of 0.3 leaves room for chance
        // but not for a weight that is off by one.
        for (int i = 0; i < draws; ++i) ++counts[HeroPage::pickRarity(first, first + 2, std::rand() % 100)];
        for (int rank = first; rank <= first + 2; ++rank)
            EXPECT_NEAR(counts[rank] * 100.0 / draws, HeroPage::rarityWeight(first + 2, rank), 0.3)
                << "chest " << chest << " rank " << rank;
    }
    // The list is indexed by hero type and sized for types up to 76, so the check of 65 to 76
    // stays inside it.
    std::vector<int> counts(77, 0);
    for (int i = 0; i < draws; ++i) ++counts[HeroPage::pickHeroType(std::rand() % 4974)];
    for (int type : HeroPage::getDrawableHeroes())
        EXPECT_NEAR(counts[type] * 100.0 / draws, HeroPage::getHeroDrawWeight(type) * 100.0 / 4974, 0.3) << type;
    for (int type = 65; type <= 76; ++type) EXPECT_EQ(counts[type], 0);
}

// --- The page, against a local game server ---------------------------------------------------

// The page's clock and the local server's stand on one fixed day (a Wednesday), whatever day
// the suite runs on.
constexpr int64_t kServerDay = 1780488000;
// The present moment of the page, in seconds. SetUp puts it back to the server's day, and the
// clock given to the client reads it at each call, so times written relative to it and times the
// page asks for agree.
int64_t s_now = 0;

class HeroPageTest : public PagesTest {
protected:
    // The server lives as long as the suite, so accounts registered in one test still exist in the
    // next; tests that need an account register their own and work with its id. Its clock is set
    // to the same moment as the page's, otherwise a time reply would move the chests' waiting
    // times.
    static void SetUpTestSuite() { server = new testing_support::LocalServer({"--clock", std::to_string(kServerDay)}); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // A fatal failure in the base fixture only returns from that function. This check ends
        // SetUp as well, before view and the server are used.
        ASSERT_NO_FATAL_FAILURE(PagesTest::SetUp());
        ASSERT_TRUE(server->isRunning());
        // The design size differs from the window's, and EXACT_FIT stretches each axis on its own.
        // The tap helper therefore scales x and y separately.
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        game_test::useLocalServer(server->port());
        BuggyServerManager* client = BuggyServerManager::getInstance();
        // The client outlives a test, so an error flag or an account left by an earlier one is
        // cleared here. A test that needs a real account replaces this id through holdAccount.
        client->networkError = false;
        client->userId = "-2";
        s_now = kServerDay;
        BuggyServerManager::setLocalClock([] { return s_now; });
        // The client keeps a server time besides the local clock. Both start from s_now, so a
        // chest due at s_now - 1 counts as free and one due at s_now + 5000 does not.
        client->setServerTimeFromText(client->formatTime(s_now));
        installPageLinks();
        // With these settings the page opens without its alert or its tour, and no tour gems are
        // claimed. The tests of the tour turn the last two back.
        store()->setBoolForKey("KEY_HERO_ALERT_NEVER_SHOW", true);
        store()->setBoolForKey("KEY_HERO_PAGE_TUTORIAL_DONE", true);
        store()->setBoolForKey(BuggyServerManager::kHeroTourPaidKey, true);
        // The log belongs to the shared server. Clearing it last lets the tests count saves from
        // zero.
        server->clearLog();
    }
    void TearDown() override {
        // Requests still on their way are answered first, then two frames run so that their
        // replies are handled while the page and the test clock still exist.
        ember::network::HttpClient::getInstance()->waitUntilIdle(10.0);
        frames(2);
        BuggyServerManager::setLocalClock(nullptr);
        PagesTest::TearDown();
    }

    // The inventory is passed as heap copies that outlive this call, the deck as pointers into the
    // by-value parameter, which end with it. Leaving out the deck stores an empty one, so a test
    // does not inherit the slots of the one before.
    void storeHeroes(std::vector<UnitRecord> inventory, std::vector<UnitRecord> deck = {}) {
        std::vector<UnitRecord*> list;
        for (UnitRecord& record : inventory) list.push_back(new UnitRecord(record));
        GameManager::getInstance()->saveHeroInventory(list);
        std::vector<UnitRecord*> slots;
        for (UnitRecord& record : deck) slots.push_back(&record);
        GameManager::getInstance()->saveHeroDeck(slots);
    }
    // Both chests wait a while; the tests that need a free one say so.
    void chestsNotFree() {
        BuggyServerManager* client = BuggyServerManager::getInstance();
        // A waiting time of 5000 seconds lies well beyond what a test takes, so the chest buttons
        // show a price or a key count instead of "Free".
        store()->setStringForKey("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2", client->formatTime(s_now + 5000));
        store()->setStringForKey("KEY_GOLD_CHEST_GACHA_NEXT_FREE_TIME2", client->formatTime(s_now + 5000));
    }
    HeroPage* open() {
        HeroPage* page = HeroPage::create();
        // The fatal assertions of the test library need a function that returns void, so this one
        // records the failure and hands back null.
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        title->addChild(page);
        page->setName("heroPage");
        // The page is both a child of the title and the top popup. The frame after that lets it
        // lay out and update before a test reads labels or taps.
        title->pushPopup(page);
        frame();
        return page;
    }
    static ember::Node* node(ember::Node* root, const std::string& name) { return HeroPage::find(root, name); }
    // A tap on the middle of the named widget, as a finger gives it; fails when there is none.
    testing::AssertionResult click(ember::Node* root, const std::string& name) {
        ember::Node* target = node(root, name);
        if (!target) return testing::AssertionFailure() << "no widget " << name << " to tap";
        // The middle of the widget is taken in its own space and converted to world space, which
        // is measured in design units from the lower left corner.
        const ember::Vec2 point = target->convertToWorldSpace(
            ember::Vec2(target->getContentSize().width / 2, target->getContentSize().height / 2));
        const ember::Size design = view->getDesignResolutionSize();
        intptr_t id = 1;
        // Touches come in window pixels counted from the top, the world in design units counted
        // from the bottom, so y is scaled and then turned over. At a design height of 1334, a
        // point at y = 1334 gives touch y 0 and one at y = 0 gives the window's full height.
        float x = point.x * static_cast<float>(width()) / design.width;
        float y = static_cast<float>(height()) - point.y * static_cast<float>(height()) / design.height;
        // Press and release are separate events with a frame after each, so the page sees the
        // touch begin and end in different frames, as with a real finger.
        view->handleTouchesBegin(1, &id, &x, &y);
        frame();
        view->handleTouchesEnd(1, &id, &x, &y);
        frame();
        // Success means that the widget was there and was touched, not that it reacted. The
        // callers check the effect themselves.
        return testing::AssertionSuccess();
    }
    // Some text or label under the node shows this.
    static bool shows(ember::Node* root, const std::string& text) {
        // The search goes breadth first through the whole tree, root included, and compares the
        // full text. Visibility is not considered, so hidden text counts as shown. The root must
        // not be null.
        std::deque<ember::Node*> nodes{root};
        while (!nodes.empty()) {
            ember::Node* at = nodes.front();
            nodes.pop_front();
            if (auto* label = dynamic_cast<ember::ui::Text*>(at))
                if (label->getString() == text) return true;
            if (auto* label = dynamic_cast<ember::Label*>(at))
                if (label->getString() == text) return true;
            for (ember::Node* child : at->getChildren()) nodes.push_back(child);
        }
        return false;
    }
    static std::string label(ember::Node* root, const std::string& button, const std::string& name = "lbl") {
        // A missing text gives "(none)" and not an empty string, so a comparison with a label that
        // is not there fails with a readable message.
        auto* text = dynamic_cast<ember::ui::Text*>(node(node(root, button), name));
        return text ? text->getString() : "(none)";
    }
    // The saves the server received since the log was cleared, once every request is answered.
    std::vector<std::string> saves() {
        // Without the wait a save still on its way would be missing from the list, and a count or
        // a look at the last body would depend on timing.
        ember::network::HttpClient::getInstance()->waitUntilIdle(10.0);
        std::vector<std::string> bodies;
        for (const auto& request : server->requests())
            if (request.path.find("saveuser") != std::string::npos) bodies.push_back(request.body);
        return bodies;
    }

    static testing_support::LocalServer* server;
};

testing_support::LocalServer* HeroPageTest::server = nullptr;

TEST_F(HeroPageTest, TheTourStartsOnlyForAPlayerWithoutHeroesAndMakesTheWoodChestFree) {
    // The gems at the end are paid by the server's answer to a save, so this test needs an account
    // the server knows.
    game_test::holdAccount(game_test::registerAccount(server->port(), "Tourist"));
    store()->setBoolForKey("KEY_HERO_PAGE_TUTORIAL_DONE", false);
    store()->setBoolForKey(BuggyServerManager::kHeroTourPaidKey, false);
    // One hero in the inventory is enough to keep the tour away, even though both of its settings
    // say it was not taken.
    storeHeroes({hero(47, 0, 0)});
    HeroPage* owner = open();
    EXPECT_EQ(owner->getChildByName("tutorialTalk"), nullptr);
    owner->onClose();
    frame();

    storeHeroes({});
    HeroPage* page = open();
    ASSERT_NE(page->getChildByName("tutorialTalk"), nullptr);
    // The tour makes the wood chest free, so the draw below needs neither a key nor gems, and a
    // player who starts with nothing can finish it.
    EXPECT_EQ(label(page, "btnGacha0"), "Free");
    page->onTutorialTalkTapped();
    EXPECT_NE(node(page, "btnGacha0")->getChildByName("arrow"), nullptr);
    ASSERT_TRUE(click(page, "btnGacha0"));
    // The free draw waits for the server's time.
    ASSERT_TRUE(framesUntil([&] { return page->inventory.size() == 1; }, 15.0));
    // Closing the reveal is what moves the tour on after the draw: the step becomes 2 and the
    // arrow leaves the chest. Moving the new hero to the deck later brings it to 4.
    page->onItemGetClosed();
    EXPECT_EQ(page->tutorialStep, 2);
    EXPECT_EQ(node(page, "btnGacha0")->getChildByName("arrow"), nullptr);
    page->onTutorialTalkTapped();
    page->showHeroDetail(page->inventory[0], false);
    page->onMoveToDeckClicked();
    EXPECT_EQ(page->tutorialStep, 4);
    // The tap at step 4 records the tour as done but pays nothing yet. The next tap sends the
    // claim, and the gems arrive with its answer.
    page->onTutorialTalkTapped();
    EXPECT_TRUE(store()->getBoolForKey("KEY_HERO_PAGE_TUTORIAL_DONE", false));
    EXPECT_EQ(GameManager::getInstance()->getGem(), 0) << "the gems come with the last tap";
    page->onTutorialTalkTapped();
    // They are paid once the server recorded their claim.
    ASSERT_TRUE(framesUntil([page] { return page->getChildByName("gemRewardMessageBox") != nullptr; }, 15.0));
    EXPECT_EQ(GameManager::getInstance()->getGem(), 100);
    const auto bodies = saves();
    ASSERT_FALSE(bodies.empty());
    // The new gem total and the tour mark travel in the same save, so the server takes both or
    // refuses both.
    EXPECT_NE(bodies.back().find("gem=100&hero_tour=1"), std::string::npos) << bodies.back();
}

// The tour's 100 gems belong to the account: each new device of it (a fresh settings file with
// the account's id) learns from the server that they were paid, whether before its hero page
// opens or while its tour runs; an account whose tour was taken before the server kept the
// record is told of it.
TEST_F(HeroPageTest, TheToursGemsArePaidOncePerAccountWhicheverDeviceTakesIt) {
    using game_test::LocalAccount;
    auto field = [](const LocalAccount& account, const char* name) {
        return game_test::accountField(server->port(), account, name);
    };
    // A device that holds only the account: no heroes, no tour record, the gems it last knew.
    auto freshDevice = [](const LocalAccount& account) {
        // The keys are deleted, not set to false, because a new settings file does not hold them
        // at all.
        for (const char* key : {"KEY_HERO_PAGE_TUTORIAL_DONE", BuggyServerManager::kHeroTourPaidKey})
            store()->deleteValueForKey(key);
        game_test::holdAccount(account);
        // Each device starts with the same 10 gems, so the total tells what happened: 110 when the
        // 100 gems were paid or the server's total arrived, 10 when nothing was.
        GameManager::getInstance()->setGem(10);
    };
    // What the menu asks of the account once the version is checked.
    auto accountArrives = [this] {
        BuggyServerManager* client = BuggyServerManager::getInstance();
        // The flag is lowered first, otherwise the wait below would end at once on an earlier
        // reply.
        client->userDataFieldsArrived = false;
        client->userDataFieldsRequested = true;
        client->requestUserDataFields("gem=1&hero_tour=1");
        return framesUntil([client] { return client->userDataFieldsArrived; }, 15.0);
    };
    auto finishTour = [](HeroPage* page) {
        // The lambda jumps to the last talk. The first tap ends the tour and the second reaches
        // the payment, without a chest being opened or a hero moved.
        page->tutorialStep = 4;
        page->onTutorialTalkTapped();
        page->onTutorialTalkTapped();
    };
    storeHeroes({});
    const LocalAccount ann = game_test::registerAccount(server->port(), "Ann");

    freshDevice(ann);
    HeroPage* first = open();
    ASSERT_NE(first->getChildByName("tutorialTalk"), nullptr);
    finishTour(first);
    ASSERT_TRUE(framesUntil([] { return GameManager::getInstance()->getGem() == 110; }, 15.0));
    // Called for its wait alone: the account is read from the server only after the outstanding
    // requests are answered.
    saves();
    EXPECT_EQ(field(ann, "gem"), 110);
    EXPECT_EQ(field(ann, "hero_tour"), 1);
    first->onClose();
    frame();

    freshDevice(ann);
    // The reply comes before the page opens. Its tour mark keeps the tour away, although this
    // device has no record of one.
    ASSERT_TRUE(accountArrives());
    EXPECT_EQ(GameManager::getInstance()->getGem(), 110) << "the server's gems";
    HeroPage* second = open();
    EXPECT_EQ(second->getChildByName("tutorialTalk"), nullptr) << "the account took the tour";
    second->onClose();
    frame();

    freshDevice(ann);
    HeroPage* third = open();
    ASSERT_NE(third->getChildByName("tutorialTalk"), nullptr) << "opened before the account's reply";
    // Here the reply comes while the tour is already running. It brings the 110 gems and the mark
    // that they were paid, so finishing the tour may change neither the total nor show the reward
    // box.
    ASSERT_TRUE(accountArrives());
    finishTour(third);
    EXPECT_EQ(GameManager::getInstance()->getGem(), 110) << "the gems are not paid a second time";
    EXPECT_EQ(third->getChildByName("gemRewardMessageBox"), nullptr);
    saves();
    EXPECT_EQ(field(ann, "gem"), 110);
    third->onClose();
    frame();

    // A device that never heard from the account claims the gems: the server refuses the claim.
    freshDevice(ann);
    // No reply was asked for on this device, so it does not know of the earlier payment and sends
    // its claim. The server alone can refuse it, and the device's total stays at 10 while the
    // account keeps 110.
    HeroPage* fourth = open();
    finishTour(fourth);
    EXPECT_TRUE(framesUntil([] { return store()->getBoolForKey(BuggyServerManager::kHeroTourPaidKey, false); }, 15.0))
        << "the refusal's answer marks the gems paid: they are not claimed again";
    EXPECT_EQ(GameManager::getInstance()->getGem(), 10) << "the claim the server refused pays nothing";
    EXPECT_EQ(fourth->getChildByName("gemRewardMessageBox"), nullptr);
    EXPECT_EQ(field(ann, "gem"), 110);
    fourth->onClose();
    frame();

    const LocalAccount bob = game_test::registerAccount(server->port(), "Bob");
    freshDevice(bob);
    // This device has the tour recorded as done but nothing about its gems. Opening the page is
    // enough to send the mark to the account, with no tour shown.
    store()->setBoolForKey("KEY_HERO_PAGE_TUTORIAL_DONE", true);
    HeroPage* old = open();
    EXPECT_EQ(old->getChildByName("tutorialTalk"), nullptr);
    saves();
    EXPECT_EQ(field(bob, "hero_tour"), 1) << "the tour this device took before is recorded on the account";
    old->onClose();
    frame();
}

TEST_F(HeroPageTest, AKeyOpensItsChestAndLeavesTheFreeDrawWaiting) {
    BuggyServerManager* client = BuggyServerManager::getInstance();
    // The chest is due by one second and there is also a key. The key takes precedence: the button
    // shows the count "1", and the draw happens at once without asking for the server's time.
    store()->setStringForKey("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2", client->formatTime(s_now - 1));
    GameManager::getInstance()->addWoodKeys(1);
    HeroPage* page = open();
    EXPECT_EQ(label(page, "btnGacha0"), "1");
    ASSERT_TRUE(click(page, "btnGacha0"));
    EXPECT_EQ(GameManager::getInstance()->getWoodKeys(), 0);
    ASSERT_EQ(page->inventory.size(), 1u);
    EXPECT_LE(page->inventory[0]->rank, 2);
    EXPECT_NE(page->getChildByName("itemGet"), nullptr);
    EXPECT_FALSE(page->waitingForServerTime);
    // The button's text is renewed by the page's frame, not by the draw. The free draw was not
    // used up, so "Free" appears now that the keys are gone.
    frame();
    EXPECT_EQ(label(page, "btnGacha0"), "Free");
    const auto bodies = saves();
    ASSERT_EQ(bodies.size(), 1u);
    // The search ends at the type because the slash behind it is sent as %2F.
    EXPECT_NE(bodies[0].find("hivt=_" + std::to_string(page->inventory[0]->unitType)), std::string::npos) << bodies[0];
}

TEST_F(HeroPageTest, GemsOpenTheChestThePriceNamesAndAgainCostsLess) {
    chestsNotFree();
    struct Case {
        const char* chest;
        int gems;
        const char* price;
        int again;
        int lowest, highest;
    } cases[] = {{"btnGacha0", 120, "60", 50, 0, 2}, {"btnGacha1", 600, "300", 290, 2, 4}};
    for (const Case& test : cases) {
        GameManager::getInstance()->setGem(test.gems);
        storeHeroes({});
        HeroPage* page = open();
        EXPECT_EQ(label(page, test.chest), test.price);
        ASSERT_TRUE(click(page, test.chest));
        ASSERT_NE(page->getChildByName("chestOpenWithGemAskPopup"), nullptr);
        EXPECT_TRUE(shows(page->getChildByName("chestOpenWithGemAskPopup"), test.price));
        // The tap on the chest only asks; the gems go and the hero comes with this confirmation.
        page->onOpenChestWithGemsConfirmed();
        const int left = test.gems - std::atoi(test.price);
        EXPECT_EQ(GameManager::getInstance()->getGem(), left);
        ASSERT_EQ(page->inventory.size(), 1u);
        EXPECT_GE(page->inventory[0]->rank, test.lowest);
        EXPECT_LE(page->inventory[0]->rank, test.highest);
        ember::Node* reveal = page->getChildByName("itemGet");
        ASSERT_NE(reveal, nullptr);
        EXPECT_EQ(label(reveal, "btnAgain", "lblPrice"), std::to_string(test.again));
        ASSERT_TRUE(click(reveal, "btnAgain"));
        EXPECT_EQ(GameManager::getInstance()->getGem(), left - test.again);
        EXPECT_EQ(page->inventory.size(), 2u);
        // Too few gems for another: a toast, and the reveal stays.
        ember::Node* second = page->getChildByName("itemGet");
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(click(second, "btnAgain"));
        EXPECT_EQ(page->inventory.size(), 2u);
        // The same node must still be there: a refused repeat neither closes the reveal nor builds
        // a new one.
        EXPECT_EQ(page->getChildByName("itemGet"), second);
        EXPECT_TRUE(shows(page, "Not enough gems."));
        page->onClose();
        frame();
    }
    bool spent = false;
    // The body is wrapped in ampersands so that the field is found at its start or end too, and
    // only as a whole: gem=100 does not match.
    for (const std::string& body : saves()) spent = spent || ("&" + body + "&").find("&gem=10&") != std::string::npos;
    EXPECT_TRUE(spent) << "the gems left after the gold chest and its again reached the server";
}

TEST_F(HeroPageTest, AFreeDrawWaitsForTheServerTimeAndOnlyADueChestGives) {
    BuggyServerManager* client = BuggyServerManager::getInstance();
    store()->setStringForKey("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2", client->formatTime(s_now - 1));
    HeroPage* page = open();
    ASSERT_TRUE(click(page, "btnGacha0"));
    // The tap only notes which chest waits, 0 for the wood chest. The hero is drawn when the
    // server's time has arrived, so the device's own clock does not decide whether the chest is
    // due.
    EXPECT_EQ(page->freeDrawChest, 0);
    ASSERT_TRUE(framesUntil([&] { return page->inventory.size() == 1; }, 15.0)) << "the time reply draws";
    const int64_t next = client->parseTime(store()->getStringForKey("KEY_WOOD_CHEST_GACHA_NEXT_FREE_TIME2", ""));
    // The next free draw lies 86100 seconds after the server's time, five minutes less than a full
    // day. The tolerance of 5 seconds covers time passing between the draw and this check.
    EXPECT_NEAR(static_cast<double>(next), static_cast<double>(client->getServerTime() + 86100), 5.0);
    frame();
    EXPECT_EQ(label(page, "btnGacha0"), "60") << "no key and not free: the price";
    // A time that says the chest is not due after all gives nothing.
    page->onServerTimeReceived();
    frame();
    EXPECT_EQ(page->inventory.size(), 1u);
}

TEST_F(HeroPageTest, DeckMovesKeepTwelveAtMostAndShiftTheSlots) {
    chestsNotFree();
    std::vector<UnitRecord> deck;
    // The deck holds types 47 to 57 in slots 0 to 10, which leaves one slot free. The first move
    // fills it, the second must be refused.
    for (int i = 0; i < 11; ++i) deck.push_back(hero(47 + i, 0, 0));
    storeHeroes({hero(60, 0, 0), hero(61, 0, 0)}, deck);
    HeroPage* page = open();
    ASSERT_EQ(page->deck.size(), 11u);
    page->showHeroDetail(page->inventory[0], false);
    ember::Node* detail = page->getChildByName("heroDetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(node(detail, "btnMoveToDeck")->isVisible());
    EXPECT_TRUE(node(detail, "btnFire")->isVisible());
    EXPECT_FALSE(node(detail, "btnRemoveFromDeck")->isVisible());
    ASSERT_TRUE(click(detail, "btnMoveToDeck"));
    ASSERT_EQ(page->deck.size(), 12u);
    EXPECT_EQ(page->deck[11]->unitType, 60);
    // Type 60 has left the inventory, so index 0 is now type 61.
    page->showHeroDetail(page->inventory[0], false);
    ASSERT_TRUE(click(page->getChildByName("heroDetail"), "btnMoveToDeck"));
    EXPECT_EQ(page->deck.size(), 12u);
    EXPECT_TRUE(shows(page, "The deck is full."));
    // The refused move left the detail open, so it is closed before another hero is shown.
    page->closePopup();

    // Slot 2 holds type 49. Taking it out pulls type 50 and those behind it forward, puts 49 at
    // the end of the inventory and leaves the last slot empty.
    page->showHeroDetail(page->deck[2], false);
    EXPECT_TRUE(node(page->getChildByName("heroDetail"), "btnRemoveFromDeck")->isVisible());
    ASSERT_TRUE(click(page->getChildByName("heroDetail"), "btnRemoveFromDeck"));
    ASSERT_EQ(page->deck.size(), 11u);
    EXPECT_EQ(page->deck[2]->unitType, 50) << "the heroes behind move up a slot";
    EXPECT_EQ(page->inventory.back()->unitType, 49);
    EXPECT_EQ(label(page, "btnEquip11", "lblLevel"), "Empty");
    // The first 23 characters are the two leading heroes with the separators around them, 11
    // characters each and one more at the end.
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_DECK", "").substr(0, 23), "_47/0/-1/-1_48/0/-1/-1_");
    const auto bodies = saves();
    // One save for the move and one for the removal; the refused move sends nothing. The removal
    // changes both lists, so its save carries both.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[1].find("hdck="), std::string::npos);
    EXPECT_NE(bodies[1].find("hivt="), std::string::npos);
}

TEST_F(HeroPageTest, UpgradeChecksThePriceBeforeTheLevel) {
    chestsNotFree();
    // The prices are the tables' own, whichever test loaded them before.
    GameManager* game = GameManager::getInstance();
    game->loadDataTables();
    // Gold and lumber: the price of the hero's level and this much more (short of it when below 0).
    struct Case {
        int level, rank, goldOver, lumberOver;
        const char* toast;
    } cases[] = {
        {9, 0, 1000, 1000, "This hero has reached its highest level."},
        {9, 0, -1, 1000, "Not enough gold"},
        {17, 4, 1000, -1, "Not enough lumber"},
        {16, 4, 1000, 1000, nullptr},
    };
    for (const Case& test : cases) {
        // An upgrade costs what the gold and lumber storage tables hold for the hero's present
        // level. With -1 the player is one short; with 1000 that much must be left after paying.
        game->setGold(game->getGoldStorage(test.level) + test.goldOver);
        game->setLumber(game->getLumberStorage(test.level) + test.lumberOver);
        storeHeroes({}, {hero(50, test.level, test.rank)});
        HeroPage* page = open();
        page->showHeroDetail(page->deck[0], false);
        ASSERT_TRUE(click(page->getChildByName("heroDetail"), "btnUpgrade"));
        if (test.toast) {
            EXPECT_TRUE(shows(page, test.toast)) << test.toast;
            EXPECT_EQ(page->deck[0]->level, test.level);
        } else {
            EXPECT_EQ(page->deck[0]->level, test.level + 1);
            // The screen counts levels from 1: stored level 17 is shown as 18.
            EXPECT_TRUE(shows(page->getChildByName("heroDetail"), "Lv.18/18"));
            EXPECT_EQ(game->getGold(), test.goldOver);
            EXPECT_EQ(game->getLumber(), test.lumberOver);
        }
        page->onClose();
        frame();
    }
    const auto bodies = saves();
    ASSERT_FALSE(bodies.empty());
    // Rank 4 and level 17 are stored as 417, and the slash is sent as %2F.
    EXPECT_NE(bodies.back().find("hdck=_50%2F417"), std::string::npos) << bodies.back();
}

// Hero levels count from 0, as the unit tables' columns do: a new hero shows the table's first
// column, the highest level of an epic hero its column 17.
TEST_F(HeroPageTest, TheDetailShowsTheTablesHpAndAttackForTheHerosOwnLevel) {
    chestsNotFree();
    GameManager::getInstance()->loadDataTables();
    const struct {
        int type, level, rank;
        const char *hp, *attack;
    } cases[] = {
        {47, 0, 0, "340", "18"},
        {47, 0, 1, "408", "21"},
        {56, 0, 0, "623", "290"}, // its table holds a tenth of its attack
        {47, 17, 4, "2444", "102"},
    };
    for (const auto& test : cases) {
        storeHeroes({hero(test.type, test.level, test.rank)});
        HeroPage* page = open();
        page->showHeroDetail(page->inventory[0], false);
        ember::Node* detail = page->getChildByName("heroDetail");
        ASSERT_NE(detail, nullptr);
        auto* hp = dynamic_cast<ember::ui::Text*>(node(detail, "lblHP"));
        auto* attack = dynamic_cast<ember::ui::Text*>(node(detail, "lblAttack"));
        // A missing widget or one of another type gives null here, and the test stops before
        // reading its text.
        ASSERT_TRUE(hp && attack);
        EXPECT_EQ(hp->getString(), test.hp) << test.type << " at " << test.level;
        EXPECT_EQ(attack->getString(), test.attack) << test.type << " at " << test.level;
        page->onClose();
        frame();
    }
    // The fusion's result of three new heroes compares their real figures.
    storeHeroes({hero(47, 0, 0), hero(47, 0, 0), hero(47, 0, 0)});
    HeroPage* page = open();
    page->showFusionPage(nullptr);
    ember::Node* fusion = page->getChildByName("fusionPage");
    ASSERT_NE(fusion, nullptr);
    // A picked hero leaves the candidates and the rest are numbered anew, so the same name gives
    // the next hero each time.
    for (int i = 0; i < 3; ++i) page->onFusionCandidateClicked(node(fusion, "candidate0"));
    ASSERT_TRUE(click(fusion, "btnFusion"));
    ember::Node* result = node(fusion, "imgResult");
    auto text = [&](const char* name) {
        auto* label = dynamic_cast<ember::ui::Text*>(node(result, name));
        return label ? label->getString() : "(none)";
    };
    // The result is a hero of the same type and level, one rank higher. The figures must be those
    // the detail showed for level 0 at ranks 0 and 1.
    EXPECT_EQ(text("lblHpBefore"), "340");
    EXPECT_EQ(text("lblHpAfter"), "408");
    EXPECT_EQ(text("lblAttackBefore"), "18");
    EXPECT_EQ(text("lblAttackAfter"), "21");
}

TEST_F(HeroPageTest, FiringAsksFirstAndRemovesTheHeroForGood) {
    chestsNotFree();
    storeHeroes({hero(47, 0, 0), hero(48, 0, 0)});
    HeroPage* page = open();
    page->showHeroDetail(page->inventory[0], false);
    ASSERT_TRUE(click(page->getChildByName("heroDetail"), "btnFire"));
    ember::Node* ask = page->getChildByName("messageBox");
    ASSERT_NE(ask, nullptr);
    ASSERT_TRUE(click(ask, "btnNo"));
    EXPECT_EQ(page->getChildByName("messageBox"), nullptr);
    EXPECT_NE(page->getChildByName("heroDetail"), nullptr) << "no closes the question alone";
    // The question must be asked again after a no: the earlier answer left nothing behind that
    // would remove the hero at once.
    ASSERT_TRUE(click(page->getChildByName("heroDetail"), "btnFire"));
    ASSERT_TRUE(click(page->getChildByName("messageBox"), "btnYes"));
    EXPECT_EQ(page->getChildByName("heroDetail"), nullptr);
    ASSERT_EQ(page->inventory.size(), 1u);
    EXPECT_EQ(page->inventory[0]->unitType, 48);
    // The hero is gone from the stored inventory too, so it does not come back when the page is
    // opened again.
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "_48/0_");
}

TEST_F(HeroPageTest, TheStripSortsByRarityAndKeepsItsWidthAndTheFusionDot) {
    chestsNotFree();
    std::vector<UnitRecord> inventory;
    // The ranks run 0 to 4 twice, so each rarity appears two times and the order within a rarity
    // can be checked as well.
    for (int i = 0; i < 10; ++i) inventory.push_back(hero(47 + i, 0, i % 5));
    storeHeroes(inventory);
    HeroPage* page = open();
    auto* strip = dynamic_cast<ember::ui::ScrollView*>(node(page, "svInventory"));
    ASSERT_NE(strip, nullptr);
    // The strip is as wide as its ten heroes at 261 each plus a margin of 0.3, but never narrower
    // than the page.
    EXPECT_FLOAT_EQ(strip->getInnerContainerSize().width, std::max(page->winSize.width, 10.3f * 261));
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(label(page, "btnEquip" + std::to_string(slot), "lblLevel"), "Empty");
    const float width = node(page, "btnEquip0")->getContentSize().width;
    // The name carries the hero's index in the inventory, whatever the sorting. The x position of
    // that name therefore tells where the sorting put the hero.
    auto placeOf = [&](int k) { return node(strip, "inventoryHero" + std::to_string(k))->getPositionX(); };
    page->arrangeByRarity();
    // Epic first (positions 4 and 9), then rare (3, 8)..., each rarity in stored order.
    const int order[] = {4, 9, 3, 8, 2, 7, 1, 6, 0, 5};
    // Place p has its x at (p + 0.45) widths: the hero with index 4 comes first, at 0.45 widths,
    // and returns to 4.45 when sorted by slot.
    for (int p = 0; p < 10; ++p) EXPECT_FLOAT_EQ(placeOf(order[p]), (p + 0.45f) * width) << p;
    EXPECT_EQ(store()->getIntegerForKey("KEY_HERO_ARRANGE_TYPE", 0), 1);
    page->refreshHeroLists();
    EXPECT_FLOAT_EQ(placeOf(4), 0.45f * width) << "a rebuild keeps the rarity order";
    page->arrangeBySlot();
    EXPECT_FLOAT_EQ(placeOf(4), 4.45f * width);

    // The dot promises a possible fusion: three heroes of the same type and rank, below the
    // highest rank. Levels do not matter, as the first case shows. Two heroes, three of rank 4, or
    // three whose ranks differ leave it dark.
    struct Dot {
        std::vector<UnitRecord> inventory;
        bool lit;
    } dots[] = {{{hero(47, 0, 0), hero(47, 3, 0), hero(47, 0, 0)}, true},
                {{hero(47, 0, 0), hero(47, 0, 0)}, false},
                {{hero(47, 0, 4), hero(47, 0, 4), hero(47, 0, 4)}, false},
                {{hero(47, 0, 0), hero(47, 0, 1), hero(47, 0, 0)}, false}};
    for (Dot& dot : dots) {
        storeHeroes(dot.inventory);
        // The page stays open through these cases; the rebuild takes over the newly stored
        // inventory.
        page->refreshHeroLists();
        EXPECT_EQ(node(node(page, "btnFuse"), "imgRedDot")->isVisible(), dot.lit);
    }
}

TEST_F(HeroPageTest, FusionTakesTheFirstThreeOfTheKindAndTheLevelOfTheFirstPicked) {
    chestsNotFree();
    // Type 50 at rank 1 appears four times, with levels 1 to 4 in inventory order, and type 51
    // twice. The differing levels make it possible to tell afterwards which heroes were used up.
    storeHeroes({hero(50, 1, 1), hero(51, 0, 0), hero(50, 2, 1), hero(51, 0, 0), hero(50, 3, 1), hero(50, 4, 1)});
    HeroPage* page = open();
    page->showFusionPage(nullptr);
    ASSERT_EQ(page->fusionCandidates.size(), 4u) << "two of a kind are no candidates";
    for (UnitRecord* candidate : page->fusionCandidates) EXPECT_EQ(candidate->unitType, 50);
    ember::Node* fusion = page->getChildByName("fusionPage");
    ASSERT_NE(fusion, nullptr);
    // Empty slots show where the picked heroes go.
    for (int slot = 0; slot < 3; ++slot) {
        auto* empty = dynamic_cast<ember::ui::Button*>(node(fusion, "btnEquip" + std::to_string(slot)));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getTitleText(), "+") << slot;
    }
    ASSERT_TRUE(click(fusion, "btnFusion"));
    EXPECT_TRUE(shows(page, "Choose three heroes of the same kind and rarity."));
    // The player picks the last three.
    for (int i = 0; i < 3; ++i) {
        // Taking the second candidate three times picks levels 2, 3 and 4, because the list closes
        // up after each pick. Level 1 is left unpicked.
        ember::Node* candidate = node(fusion, "candidate1");
        ASSERT_NE(candidate, nullptr);
        page->onFusionCandidateClicked(candidate);
    }
    ASSERT_EQ(page->fusionSelection.size(), 3u);
    EXPECT_NE(fusion->getChildByName("selectedHeroSkeleton2"), nullptr);
    ASSERT_TRUE(click(fusion, "btnFusion"));
    // Three heroes go and one comes, 6 - 3 + 1 = 4. The picks decide the kind and the level of the
    // result, not which heroes are spent: levels 1, 2 and 3 go, level 4 stays, and the new hero
    // takes level 2 from the first pick.
    ASSERT_EQ(page->inventory.size(), 4u);
    EXPECT_EQ(page->inventory[0]->unitType, 51);
    EXPECT_EQ(page->inventory[2]->level, 4) << "the first three in inventory order went";
    EXPECT_EQ(page->inventory[3]->rank, 2);
    EXPECT_EQ(page->inventory[3]->level, 2) << "the level of the first picked";
    // The result is modal: the dimmed page under it takes the touches meant for it.
    auto* black = dynamic_cast<ember::ui::Widget*>(node(fusion, "imgBlack"));
    ASSERT_NE(black, nullptr);
    EXPECT_TRUE(black->isTouchEnabled());
    ember::Node* result = node(fusion, "imgResult");
    EXPECT_TRUE(shows(result, "12"));
    EXPECT_TRUE(shows(result, "14"));
    EXPECT_TRUE(shows(result, "13%"));
    EXPECT_TRUE(shows(result, "16%"));
    page->onFusionResultClosed();
    EXPECT_EQ(page->getChildByName("fusionPage"), nullptr);
    // In stored form the remaining hero is 104, rank 1 and level 4, and the new one at the end is
    // 202, rank 2 and level 2.
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "_51/0_51/0_50/104_50/202_");
}

TEST_F(HeroPageTest, TheQuitSendsOnlyUnsavedHeroesAndAGonePageHearsNoMore) {
    chestsNotFree();
    storeHeroes({hero(47, 0, 0)});
    HeroPage* page = open();
    AppDelegate::getInstance()->applicationWillTerminate();
    EXPECT_TRUE(saves().empty()) << "nothing changed, nothing sent";
    // The two flags are what the quit looks at. They are raised by hand here, so the quit has
    // something to send without a move being played.
    page->deckChanged = true;
    page->inventoryChanged = true;
    page->saveDeckString();
    page->saveInventoryString();
    AppDelegate::getInstance()->applicationWillTerminate();
    // The quit has waited for the answer: the server holds it already.
    std::vector<std::string> bodies;
    // The log is read directly and not through saves(), which would wait for the answers itself
    // and so hide a quit that did not.
    for (const auto& request : server->requests())
        if (request.path.find("saveuser") != std::string::npos) bodies.push_back(request.body);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("hdck="), std::string::npos);
    EXPECT_NE(bodies[0].find("hivt=_47%2F0_"), std::string::npos) << bodies[0];
    // The flag falls once the save is through, so the same heroes are not sent a second time.
    EXPECT_FALSE(page->deckChanged);

    page->onClose();
    // Both global pointers must be empty after closing, otherwise a late server reply would be
    // handed to a page that no longer exists.
    EXPECT_EQ(ServerPages::get().heroPage, nullptr);
    EXPECT_EQ(GameManager::getInstance()->heroPage, nullptr);
}

TEST_F(HeroPageTest, AMatchReplyWithoutATicketStartsNoBattle) {
    chestsNotFree();
    BuggyServerManager* client = BuggyServerManager::getInstance();
    client->pvp6Tickets = 0;
    HeroPage* page = open();
    // These fields put the page in the position of having asked for a match and received the
    // reply; the next frame acts on it.
    page->arenaMode = 6;
    page->arenaMatchRequested = true;
    page->arenaRequestState = 3;
    frame();
    // The count must stay at 0 and not fall below it. The request is dropped, the state moves to 5
    // and the scene on screen remains the same.
    EXPECT_EQ(client->pvp6Tickets, 0);
    EXPECT_FALSE(page->arenaMatchRequested);
    EXPECT_EQ(page->arenaRequestState, 5);
    EXPECT_EQ(director->getRunningScene(), scene);
}

// A finished ranking period's reward is paid by the answer to the save that takes it off the
// account: while the server refuses that save nothing is paid and the reward stays on the
// account; once it records it, the gems and keys are paid once and the reward is gone.
TEST_F(HeroPageTest, TheArenasRewardIsPaidOnlyWhenTheServerRecordsItsCollection) {
    chestsNotFree();
    const game_test::LocalAccount account = game_test::registerAccount(server->port(), "Ray");
    ASSERT_FALSE(account.secret.empty());
    game_test::holdAccount(account);
    // References into account, which lives to the end of the test, as the lambda below captures
    // them by reference.
    const std::string& id = account.id;
    const std::string& secret = account.secret;
    BuggyServerManager* client = BuggyServerManager::getInstance();
    // Asks the server directly with the account's secret, past the game's client, so it shows what
    // the account holds and not what the device believes. Text and numbers both come back as
    // strings, and a missing field as "(none)".
    auto field = [&](const char* name) {
        ember::network::HttpClient::getInstance()->waitUntilIdle(10.0);
        rapidjson::Document reply;
        reply.Parse(
            testing_support::rawPost(server->port(), "getuserdata", "id=" + id + "&" + name + "=1", secret).c_str());
        if (!reply.IsObject() || !reply.HasMember(name)) return std::string("(none)");
        return reply[name].IsString() ? std::string(reply[name].GetString()) : std::to_string(reply[name].GetInt64());
    };
    // The week's end as the game server's keeper leaves it: 3rd of 100 in the 6-hero arena.
    testing_support::rawPost(server->port(), "saveuser", "id=" + id + "&gem=10&pvp_rwd_6=3_100_1420", secret);
    ASSERT_EQ(field("pvp_rwd_6"), "3_100_1420");
    GameManager* game = GameManager::getInstance();
    game->setGem(10);
    // The keys come from whatever the game holds at this point, so the reward is checked as a
    // difference.
    const int goldKeys = game->getGoldKeys();
    store()->setIntegerForKey("KEY_PVP6_TROPHY", 1420);
    // The arena's button asks for the ranking, then for the tickets, which bring the reward.
    auto enterArena = [&](HeroPage* page) {
        // Both flags are raised again on each visit, so the page asks for the ranking and then the
        // tickets each time. The node with tag 0 takes the place of the button for the 6-hero
        // arena, and the page owns it.
        client->pvp6RankNeeded = true;
        client->pvp6TicketsAfterRank = true;
        ember::Node* six = ember::Node::create();
        six->setTag(0);
        page->addChild(six);
        page->onArenaModeButton(six);
    };

    // From here the server answers each save with an error until clearScript. Other requests are
    // still answered normally, so the reward reaches the page and only its collection fails.
    server->setReply("saveuser", "{\"error\":\"save failed\"}");
    HeroPage* page = open();
    enterArena(page);
    ASSERT_TRUE(framesUntil([&] { return shows(page, "The server could not save it. Please try again."); }, 20.0));
    EXPECT_EQ(game->getGem(), 10);
    EXPECT_EQ(game->getGoldKeys(), goldKeys);
    EXPECT_FALSE(shows(page, "No.3 / 100")) << "no reward is shown that was not recorded";
    // The count is the server's: this week's, which starts at 1,000, whatever the device kept.
    EXPECT_EQ(store()->getIntegerForKey("KEY_PVP6_TROPHY", 0), 1000);
    server->clearScript();
    EXPECT_EQ(field("pvp_rwd_6"), "3_100_1420") << "the reward stays on the account";
    page->onClose();
    frame();

    page = open();
    enterArena(page);
    ASSERT_TRUE(framesUntil([&] { return shows(page, "No.3 / 100"); }, 20.0));
    // The third place pays 200 gems and 2 gold keys: 10 + 200 = 210. The account must show the
    // same total, and an underscore where the reward was.
    EXPECT_EQ(game->getGem(), 210);
    EXPECT_EQ(game->getGoldKeys(), goldKeys + 2);
    EXPECT_EQ(store()->getIntegerForKey("KEY_PVP6_TROPHY", 0), 1000);
    EXPECT_EQ(field("gem"), "210");
    EXPECT_EQ(field("pvp_rwd_6"), "_");
    page->onClose();
    frame();

    // Another visit finds nothing to pay.
    page = open();
    enterArena(page);
    ASSERT_TRUE(framesUntil([&] { return page->arenaRequestState == 3 || page->getChildByName("heroPvpDetail"); }, 20.0));
    // Nothing is expected to happen, so there is no event to wait for. Thirty more frames give a
    // second payment the time to show itself.
    frames(30);
    EXPECT_EQ(game->getGem(), 210);
    EXPECT_EQ(field("gem"), "210");
    page->onClose();
    frame();
}

} // namespace
