#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "tests/game/LocalAccount.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

std::string positionKey(int chapter) { return "KEY_CAMPAIGN_CHEST_STAGE_INDEX_" + std::to_string(chapter); }

// The HUD's battles with the server clock at a chosen time, the game server local.
class CampaignChestTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        server = std::make_unique<testing_support::LocalServer>();
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        game_test::useLocalServer(server->port());
        BuggyServerManager::setLocalClock([this] { return localNow; });
        client = BuggyServerManager::getInstance();
        client->setServerTimeFromText("2026-03-10 12:00:00");
        game()->isColosseum = false;
    }
    void TearDown() override {
        testing_support::pumpMainThread(5);
        client->timeSynced = false;
        BuggyServerManager::setLocalClock(nullptr);
        server.reset();
        HudTest::TearDown();
    }

    // A battle of the stage ends; answers whether the chest popup opened over its result
    // (false when the battle could not be built: callers stop on the fatal failure).
    bool finish(int stage, bool won, int battleType = 0) {
        drop();
        build(0);
        if (HasFatalFailure()) return false;
        sceneWorld->stageIndex = stage;
        sceneWorld->battleType = battleType;
        hud->showBattleEndResult(won);
        return hud->getChildByName("campaignChest") != nullptr;
    }

    struct Counts {
        int gold, lumber, gems, items;
    };
    Counts counts() {
        return {game()->getGold(), game()->getLumber(), game()->getGem(),
                store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_1", 0)};
    }

    int64_t localNow = 1000000;
    std::unique_ptr<testing_support::LocalServer> server;
    BuggyServerManager* client = nullptr;
};

TEST_F(CampaignChestTest, ChapterGivesItsChestsInOrderAfterEachCoolDown) {
    store()->setIntegerForKey(positionKey(1).c_str(), 2);
    // Stage 14 is chapter 1, position 2.
    ASSERT_TRUE(finish(14, true));
    EXPECT_EQ(store()->getIntegerForKey(positionKey(1).c_str(), 0), 3);
    EXPECT_EQ(game()->loadTime("KEY_CAMPAIGN_CHEST_GET_TIME_1"), client->getServerTime());
    EXPECT_EQ(game()->getCampaignChestSecondsLeft(1), 10800);
    // Other chapters keep their own keys.
    EXPECT_EQ(store()->getIntegerForKey(positionKey(0).c_str(), 0), 0);

    // The next stage while cooling down: nothing, and no key moves.
    localNow += 10799;
    ASSERT_NO_FATAL_FAILURE(EXPECT_FALSE(finish(15, true)));
    EXPECT_EQ(store()->getIntegerForKey(positionKey(1).c_str(), 0), 3);
    // Stage 14 again, after the cool-down: it is no longer the next position.
    localNow += 1;
    ASSERT_NO_FATAL_FAILURE(EXPECT_FALSE(finish(14, true)));
    ASSERT_TRUE(finish(15, true));
    EXPECT_EQ(store()->getIntegerForKey(positionKey(1).c_str(), 0), 4);

    // The twelfth chest is the chapter's last.
    store()->setIntegerForKey(positionKey(1).c_str(), 11);
    localNow += 10800;
    ASSERT_TRUE(finish(23, true));
    EXPECT_EQ(store()->getIntegerForKey(positionKey(1).c_str(), 0), 12);
    localNow += 10800;
    for (int stage = 12; stage < 24; ++stage) ASSERT_NO_FATAL_FAILURE(EXPECT_FALSE(finish(stage, true)) << stage);
}

TEST_F(CampaignChestTest, OnlyAWonCampaignBattleEarnsAChest) {
    struct Case {
        const char* what;
        bool won;
        bool colosseum;
        int battleType;
        bool synced;
    };
    for (const Case& c : {Case{"lost", false, false, 0, true}, Case{"colosseum", true, true, 0, true},
                          Case{"hero arena", true, false, 6, true}, Case{"server time unknown", true, false, 0, false},
                          Case{"won", true, false, 0, true}}) {
        SCOPED_TRACE(c.what);
        game()->isColosseum = c.colosseum;
        client->timeSynced = c.synced;
        bool earned = false;
        ASSERT_NO_FATAL_FAILURE(earned = finish(0, c.won, c.battleType));
        EXPECT_EQ(earned, std::string(c.what) == "won");
        EXPECT_EQ(store()->getIntegerForKey(positionKey(0).c_str(), 0), earned ? 1 : 0);
        game()->isColosseum = false;
        client->timeSynced = true;
    }
}

TEST_F(CampaignChestTest, OddsOfTheRewards) {
    struct Case {
        int roll, reward;
    };
    for (const Case& c :
         {Case{0, HudLayer::CHEST_GOLD}, Case{19, HudLayer::CHEST_GOLD}, Case{20, HudLayer::CHEST_LUMBER},
          Case{49, HudLayer::CHEST_LUMBER}, Case{50, HudLayer::CHEST_EVENT_ITEM}, Case{89, HudLayer::CHEST_EVENT_ITEM},
          Case{90, HudLayer::CHEST_GEM}, Case{99, HudLayer::CHEST_GEM}})
        EXPECT_EQ(HudLayer::chestRewardFor(c.roll), c.reward) << c.roll;

    std::srand(12345);
    int drawn[4] = {};
    const int draws = 200000;
    for (int i = 0; i < draws; ++i) ++drawn[HudLayer::chestRewardFor(std::rand() % 100)];
    const double expected[4] = {0.2, 0.3, 0.4, 0.1};
    for (int reward = 0; reward < 4; ++reward)
        EXPECT_NEAR(static_cast<double>(drawn[reward]) / draws, expected[reward], 0.005) << reward;
}

TEST_F(CampaignChestTest, OpeningGrantsEachOfTheThreeDraws) {
    // A seed whose three draws are all gold, and one with a gem among them.
    auto draws = [](unsigned seed) {
        std::srand(seed);
        int rewards[3];
        for (int& r : rewards) r = HudLayer::chestRewardFor(std::rand() % 100);
        return std::vector<int>(rewards, rewards + 3);
    };
    unsigned allGold = 1, withGem = 1;
    while (draws(allGold) != std::vector<int>(3, HudLayer::CHEST_GOLD)) ++allGold;
    while (draws(withGem)[0] != HudLayer::CHEST_GEM) ++withGem;

    for (unsigned seed : {allGold, withGem}) {
        SCOPED_TRACE(seed);
        server->clearLog();
        ASSERT_TRUE(finish(0, true));
        store()->setIntegerForKey(positionKey(0).c_str(), 0);
        localNow += 10800;
        const Counts before = counts();
        const std::vector<int> rewards = draws(seed);
        int expected[4] = {};
        for (int r : rewards) ++expected[r];
        std::srand(seed);
        hud->showChestRewards();
        const Counts after = counts();
        EXPECT_EQ(after.gold - before.gold, 150 * expected[HudLayer::CHEST_GOLD]);
        EXPECT_EQ(after.lumber - before.lumber, 100 * expected[HudLayer::CHEST_LUMBER]);
        EXPECT_EQ(after.gems - before.gems, 10 * expected[HudLayer::CHEST_GEM]);
        EXPECT_EQ(after.items - before.items, expected[HudLayer::CHEST_EVENT_ITEM]);

        ember::Node* popup = hud->getChildByName("campaignChest");
        for (int i = 0; i < 3; ++i) {
            ember::Node* shown = popup->getChildByName("reward" + std::to_string(i));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->getPosition(), findNamed(popup, "imgPos" + std::to_string(i))->getPosition());
            EXPECT_EQ(shown->getOpacity(), 0) << "each fades in after its delay";
        }
        // A gem goes to the game server with the new total.
        if (expected[HudLayer::CHEST_GEM] > 0) {
            ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return !server->requests().empty(); }));
            const auto request = server->requests().front();
            EXPECT_NE(request.path.find("saveuser"), std::string::npos);
            EXPECT_NE(request.body.find("gem=" + std::to_string(after.gems)), std::string::npos) << request.body;
        } else {
            // Any save it sent has been answered, and so logged, once the client is idle.
            ASSERT_TRUE(ember::network::HttpClient::getInstance()->waitUntilIdle(30.0));
            EXPECT_TRUE(server->requests().empty());
        }
        hud->closeCampaignChest(nullptr);
        EXPECT_EQ(hud->getChildByName("campaignChest"), nullptr);
    }
}

TEST_F(CampaignChestTest, EventItemShowsTheServerMonthsPicture) {
    struct Case {
        const char* time;
        int month;
        ember::Size size;
    };
    for (const Case& c :
         {Case{"2026-02-10 12:00:00", 2, {88.0f, 88.0f}}, Case{"2026-05-10 12:00:00", 5, {64.0f, 64.0f}},
          Case{"2026-12-01 00:00:00", 12, {73.0f, 88.0f}}}) {
        SCOPED_TRACE(c.month);
        // Months in order: a chest time ahead of the server clock would start a fresh cool-down.
        client->setServerTimeFromText(c.time);
        store()->setIntegerForKey(positionKey(0).c_str(), 0);
        localNow += 10800;
        ASSERT_TRUE(finish(0, true));
        ember::Node* popup = hud->getChildByName("campaignChest");
        ember::Node* item = findNamed(popup, "imgEventItem");
        ASSERT_NE(item, nullptr);
        hud->showEventItemIcon(item);
        auto* icon = dynamic_cast<ember::ui::ImageView*>(findNamed(item, "imgIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_FLOAT_EQ(icon->getContentSize().width, c.size.width);
        EXPECT_FLOAT_EQ(icon->getContentSize().height, c.size.height);
    }
}

TEST_F(CampaignChestTest, ChestRisesAndLandsBeforeTheRewards) {
    ASSERT_TRUE(finish(0, true));
    director->runWithScene(scene);
    frame();
    ember::Node* popup = hud->getChildByName("campaignChest");
    // The shut chest is drawn at the middle of the screen, above the result.
    // Its wooden front, left of the lock and below the lid, is the chest's brown.
    ember::Node* shut = findNamed(popup, "imgChest");
    const ember::Size size = shut->getContentSize();
    const ember::Vec2 wood = shut->convertToWorldSpace(ember::Vec2(size.width * 0.32f, size.height * 0.25f));
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(static_cast<int>(wood.x), static_cast<int>(wood.y)),
                                          {0x9c, 0x68, 0x3a, 255}, 24));
    auto* open = dynamic_cast<ember::ui::Widget*>(findNamed(popup, "btnOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->getOpacity(), 0);
    ember::Node* chest = findNamed(popup, "imgChest");
    const ember::Vec2 start = chest->getPosition();
    hud->openCampaignChest(open);
    EXPECT_FALSE(open->isEnabled());
    for (int i = 0; i < 30; ++i) frame(1.0f / 30.0f);
    EXPECT_GT(chest->getPositionY(), start.y + 50.0f);
    EXPECT_EQ(popup->getChildByName("reward0"), nullptr);
    for (int i = 0; i < 20; ++i) frame(1.0f / 30.0f);
    EXPECT_NEAR(chest->getPositionY(), start.y, 1.0f);
    EXPECT_NE(popup->getChildByName("reward0"), nullptr);
    // The ok button jumps up into view.
    ember::Node* ok = findNamed(popup, "btnOk");
    const float below = ok->getPositionY();
    for (int i = 0; i < 60; ++i) frame(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(ok->getPositionY(), below + 650.0f);
}

// The reveal stands over the result: its backdrop takes the taps until its own OK closes it,
// and the result's OK answers again after that.
TEST_F(CampaignChestTest, TheRevealTakesTheTapsMeantForTheResultUntilItCloses) {
    GameLinks::get().createTitlePage = [](int) {
        ember::Node* title = ember::Node::create();
        title->setName("title");
        return title;
    };
    ASSERT_TRUE(finish(0, true));
    director->runWithScene(scene);
    frame();
    hud->finishResultCountUp();
    ember::Node* popup = hud->getChildByName("campaignChest");
    auto* resultOk = dynamic_cast<ember::ui::Button*>(hud->getChildByName("winPopup")->getChildByName("btnOk"));
    ASSERT_NE(resultOk, nullptr);
    ASSERT_TRUE(resultOk->isVisible());
    auto tap = [this](ember::Node* node) {
        tapCentreOf(node);
        frame();
    };

    tap(resultOk);
    EXPECT_TRUE(resultOk->isEnabled()) << "the result took a tap through the reveal";
    EXPECT_EQ(hud->getChildByName("campaignChest"), popup);

    auto* open = dynamic_cast<ember::ui::Widget*>(findNamed(popup, "btnOpen"));
    ASSERT_NE(open, nullptr);
    tap(open);
    EXPECT_FALSE(open->isEnabled()) << "the chest takes its own tap";
    // The chest lands (1.4 s) and the OK jumps in after 1.2 s more, for 0.5 s.
    for (int i = 0; i < 120; ++i) frame(1.0f / 30.0f);
    tap(findNamed(popup, "btnOk"));
    EXPECT_EQ(hud->getChildByName("campaignChest"), nullptr);

    resultOk->retain(); // its tap leaves the battle, and the HUD with it
    tap(resultOk);
    EXPECT_FALSE(resultOk->isEnabled()) << "the result's OK answers once the reveal is closed";
    resultOk->release();
    GameLinks::get().createTitlePage = nullptr;
}

// On a 4:3 screen as on a 16:9 one the backdrop lies over all of it: no tap goes past it to the
// result or the battle above or below.
TEST_F(CampaignChestTest, TheBackdropCoversEveryScreenShape) {
    for (const ember::ResolutionPolicy policy : {ember::ResolutionPolicy::EXACT_FIT, ember::ResolutionPolicy::FIXED_WIDTH}) {
        view->setDesignResolutionSize(2368.0f, 1334.0f, policy);
        ASSERT_TRUE(finish(0, true));
        director->runWithScene(scene);
        frame();
        ember::Node* back = findNamed(hud->getChildByName("campaignChest"), "imgBack");
        ASSERT_NE(back, nullptr);
        const ember::Rect local(ember::Vec2::ZERO, back->getContentSize());
        const ember::Vec2 from = back->convertToWorldSpace(local.origin);
        const ember::Vec2 to = back->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
        const ember::Size visible = director->getVisibleSize();
        const ember::Vec2 origin = director->getVisibleOrigin();
        EXPECT_LE(from.x, origin.x + 0.5f);
        EXPECT_LE(from.y, origin.y + 0.5f);
        EXPECT_GE(to.x, origin.x + visible.width - 0.5f);
        EXPECT_GE(to.y, origin.y + visible.height - 0.5f) << visible.width << "x" << visible.height;
        store()->setIntegerForKey(positionKey(0).c_str(), 0);
        localNow += 4 * 3600;
    }
}

// A worker's build menu open, or a building's outline being placed, when the battle is won:
// both go with the battle, and the chest over the result takes its own tap.
TEST_F(CampaignChestTest, TheBattlesMenusCloseAtItsEndUnderTheChest) {
    const struct {
        const char* what;
        int buildButton; // the build page's button pressed after the build menu opened, or -1
    } cases[] = {{"build menu", -1}, {"farm outline", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drop();
        ASSERT_NO_FATAL_FAILURE(build(0, 0, 0, {{3, 4, 8}, {14, 3, 74}}));
        sceneWorld->stageIndex = 0;
        store()->setIntegerForKey(positionKey(0).c_str(), 0);
        localNow += 10800;
        sceneWorld->updateWorld(0.01f);
        sceneWorld->gold = sceneWorld->lumber = 5000;
        director->runWithScene(scene);
        frame();
        Movable* worker = nullptr;
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == 0) worker = unit;
        ASSERT_NE(worker, nullptr);
        sceneWorld->selectUnit(worker);
        auto menuButton = [this](int i) {
            return sceneWorld->getChildByName("btnMenu" + std::to_string(i))->getChildByName("btn");
        };
        hud->onMenuButtonClicked(menuButton(0));
        if (c.buildButton >= 0) hud->onMenuButtonClicked(menuButton(c.buildButton));
        ASSERT_TRUE(sceneWorld->getChildByName("btnMenu0")->isVisible() || sceneWorld->placementGhost);
        frame();

        sceneWorld->endBattle(true);
        frame();
        for (int i = 0; i < 6; ++i)
            EXPECT_FALSE(sceneWorld->getChildByName("btnMenu" + std::to_string(i))->isVisible()) << i;
        EXPECT_EQ(sceneWorld->placementGhost, nullptr);
        EXPECT_EQ(hud->getChildByName("btnCancelBuilding"), nullptr);
        EXPECT_TRUE(sceneWorld->selectedUnits.empty());
        ember::Node* chest = hud->getChildByName("campaignChest");
        ASSERT_NE(chest, nullptr);
        auto* open = dynamic_cast<ember::ui::Widget*>(findNamed(chest, "btnOpen"));
        ASSERT_NE(open, nullptr);
        tapCentreOf(open);
        frame();
        EXPECT_FALSE(open->isEnabled()) << "the chest takes the tap";
    }
}

} // namespace
