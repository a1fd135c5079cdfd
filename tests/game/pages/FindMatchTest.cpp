#include "game/pages/FindMatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PagesFixture.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Text.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/GameLinks.h"
#include "support/LocalServer.h"
#include "tests/game/LocalAccount.h"

class FindMatchTest : public PagesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PagesTest::SetUp());
        server = std::make_unique<testing_support::LocalServer>();
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        game_test::useLocalServer(server->port());
        BuggyServerManager::setLocalClock(nullptr);
        BuggyServerManager::getInstance()->userId = "1001";
        ember::UserDefault::getInstance()->setIntegerForKey("KEY_TROPHY", 1200);
        GameLinks::get().createBattleScene = [this](int stage, int battleType, bool multiplay) {
            scenes.push_back({stage, battleType, multiplay});
            created = ember::Scene::create();
            return created;
        };
        GameManager::getInstance()->stageIndex = -1;
    }
    void TearDown() override {
        GameManager::getInstance()->searchPaid = 0;
        GameManager::getInstance()->matchCooldownEnd = GameManager::getInstance()->cooldownBeforeSearch = 0;
        // A request still in flight fails once its server is gone; its answer must reach this
        // test's loop, not the next one's.
        server.reset();
        framesUntil([] { return false; }, 0.5, 0.0f);
        // A found opponent left behind would take the next test's battle HUD on to a raid.
        matchState() = 0;
        PagesTest::TearDown();
    }
    int& matchState() { return GameManager::getInstance()->matchState; }
    // The search as the base's find match leaves it: paid for, and its rest begun.
    void paid(int gold, int price) {
        GameManager* game = GameManager::getInstance();
        game->setGold(gold - price);
        game->searchPaid = price;
        game->cooldownBeforeSearch = 0;
        game->matchCooldownEnd = 1800000000;
    }
    // The gold the last save sent, or -1.
    int savedGold() {
        int gold = -1;
        for (const auto& request : server->requests())
            if (request.path == "/qx/saveuser/" && request.body.find("gold=") != std::string::npos)
                gold = std::atoi(request.body.substr(request.body.find("gold=") + 5).c_str());
        return gold;
    }
    FindMatch* open() {
        popup = FindMatch::create();
        if (popup) scene->addChild(popup);
        return popup;
    }
    // Frames that carry no time: the server's answer arrives, the popup's ticks do not run.
    bool answered() {
        return framesUntil([&] { return matchState() != FindMatch::SEARCHING; }, 30.0, 0.0f);
    }
    void ticks(int count) { frames(count, 0.1f); }
    std::string text(ember::Node* parent, const char* name) {
        auto* label = dynamic_cast<ember::ui::Text*>(parent ? parent->getChildByName(name) : nullptr);
        return label ? label->getString() : "?";
    }
    // A finger down and up on the node's centre.
    void tap(ember::Node* node) {
        const ember::Vec2 centre =
            node->convertToWorldSpace(ember::Vec2(node->getContentSize().width / 2, node->getContentSize().height / 2));
        intptr_t id = 1;
        float x = centre.x;
        float y = static_cast<float>(height()) - centre.y;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
    }
    struct SceneRequest {
        int stage;
        int battleType;
        bool multiplay;
    };

    std::unique_ptr<testing_support::LocalServer> server;
    FindMatch* popup = nullptr;
    std::vector<SceneRequest> scenes;
    ember::Scene* created = nullptr;
};

TEST_F(FindMatchTest, AsksForAMatchAndStartsTheRaidOnceTheFirstSecondIsOver) {
    paid(650, 50);
    server->setReply("findmatch", R"({"id":"7","_id":"r7","name":"Eve","trophy":1180,"gold":1000,"tree":800,)"
                                  R"("buildings":"castle"})");
    ASSERT_NE(open(), nullptr);
    ember::Node* root = popup->getChildren().at(0);
    EXPECT_EQ(text(root, "lblDescription"), "Finding an opponent's base...");
    EXPECT_EQ(text(root, "lblTip"), "Tip: upgrade your castle to store more gold and lumber.");
    EXPECT_EQ(text(root->getChildByName("btnCancel"), "lbl"), "Cancel");
    EXPECT_FLOAT_EQ(root->getPositionX(), (width() - root->getContentSize().width) / 2);
    ASSERT_TRUE(answered());
    EXPECT_EQ(matchState(), FindMatch::FOUND);
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/qx/findmatch/");
    EXPECT_NE(requests.back().body.find("trophy=1200"), std::string::npos) << requests.back().body;

    ticks(9);
    EXPECT_TRUE(scenes.empty());
    ticks(2);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].stage, FindMatch::kRaidStage);
    EXPECT_EQ(scenes[0].battleType, 0);
    EXPECT_FALSE(scenes[0].multiplay);
    EXPECT_EQ(matchState(), FindMatch::HANDLED);
    EXPECT_EQ(GameManager::getInstance()->stageIndex, FindMatch::kRaidStage);
    EXPECT_EQ(GameManager::getInstance()->getGold(), 600) << "a search that found a base is paid for";
    EXPECT_EQ(GameManager::getInstance()->matchCooldownEnd, 1800000000);
    frame();
    EXPECT_EQ(director->getRunningScene(), created);
    // Handled once: a later found state is left alone.
    matchState() = FindMatch::FOUND;
    popup = nullptr;
    ticks(3);
    EXPECT_EQ(scenes.size(), 1u);
}

// A search that found no one costs nothing: the box says so, the gold comes back (to the server
// too) and no rest was begun.
TEST_F(FindMatchTest, AFailedSearchShowsTheBoxWhoseButtonReturnsToTheBase) {
    paid(650, 50);
    // No base to raid in an empty server: its error reply.
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(answered());
    EXPECT_EQ(matchState(), FindMatch::FAILED);
    ticks(11);
    EXPECT_EQ(matchState(), FindMatch::HANDLED);
    ASSERT_EQ(popup->getChildrenCount(), 2u);
    ember::Node* box = popup->getChildren().at(1);
    EXPECT_EQ(box->getLocalZOrder(), 4);
    EXPECT_FALSE(box->getChildByName("btnNo")->isVisible());
    EXPECT_EQ(text(box, "lblDescription"), "No opponent was found and no gold was spent. Try again later.");
    EXPECT_EQ(text(box->getChildByName("btnYes"), "lbl"), "OK");
    EXPECT_EQ(GameManager::getInstance()->getGold(), 650);
    EXPECT_EQ(GameManager::getInstance()->matchCooldownEnd, 0);
    ASSERT_TRUE(framesUntil([&] { return savedGold() == 650; }, 30.0, 0.0f)) << "the server keeps " << savedGold();
    ticks(5);
    EXPECT_EQ(popup->getChildrenCount(), 2u) << "the failure is shown once";

    tap(box->getChildByName("btnYes"));
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].stage, FindMatch::kBaseHubStage);
    EXPECT_EQ(GameManager::getInstance()->stageIndex, FindMatch::kBaseHubStage);
    frame();
    EXPECT_NE(dynamic_cast<ember::TransitionFade*>(director->getRunningScene()), nullptr);
}

TEST_F(FindMatchTest, WithoutAnAnswerItWaitsUntilCancelledOrTheBackKey) {
    paid(650, 50);
    server->setFault("findmatch", "noanswer");
    ASSERT_NE(open(), nullptr);
    GameManager::getInstance()->stageIndex = -3;
    ticks(30);
    EXPECT_EQ(matchState(), FindMatch::SEARCHING);
    EXPECT_TRUE(scenes.empty());
    popup->onKeyReleased(5, nullptr);
    EXPECT_TRUE(scenes.empty());
    popup->onKeyReleased(FindMatch::kBackKey, nullptr);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].stage, FindMatch::kBaseHubStage);
    EXPECT_EQ(GameManager::getInstance()->stageIndex, FindMatch::kBaseHubStage);
    EXPECT_EQ(GameManager::getInstance()->getGold(), 650) << "given up before an opponent came, it cost nothing";
    // The popup stops polling: a late answer starts nothing.
    matchState() = FindMatch::FOUND;
    ticks(3);
    EXPECT_EQ(scenes.size(), 1u);
}

// Its answer comes within the first second, before the popup acts on it, and the player gives up
// then (Cancel or the back key): found or not, no raid was played, so the search cost nothing.
struct GivenUp {
    const char* what;
    bool found;
    bool backKey;
};

class FindMatchGivenUpTest : public FindMatchTest, public testing::WithParamInterface<GivenUp> {};

TEST_P(FindMatchGivenUpTest, AfterItsAnswerCameItCostsNothing) {
    const GivenUp& c = GetParam();
    paid(650, 50);
    // An empty server has no base to raid.
    if (c.found)
        server->setReply("findmatch", R"({"id":"7","_id":"r7","name":"Eve","trophy":1180,"gold":1000,)"
                                      R"("tree":800,"buildings":"castle"})");
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(answered());
    EXPECT_EQ(matchState(), c.found ? FindMatch::FOUND : FindMatch::FAILED);
    ticks(3);
    if (c.backKey)
        popup->onKeyReleased(FindMatch::kBackKey, nullptr);
    else
        tap(popup->getChildren().at(0)->getChildByName("btnCancel"));
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].stage, FindMatch::kBaseHubStage);
    EXPECT_EQ(GameManager::getInstance()->getGold(), 650);
    EXPECT_EQ(GameManager::getInstance()->matchCooldownEnd, 0) << "its rest ended";
    EXPECT_TRUE(framesUntil([&] { return savedGold() == 650; }, 30.0, 0.0f)) << "the server keeps " << savedGold();
    // Nothing later takes the player on to the base it found.
    EXPECT_EQ(matchState(), FindMatch::HANDLED);
}

INSTANTIATE_TEST_SUITE_P(FoundOrNot, FindMatchGivenUpTest,
                         testing::Values(GivenUp{"no one found, Cancel", false, false},
                                         GivenUp{"a base found, the back key", true, true}));
