#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/DrawNode.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/battle/EnemyBase.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/LanguageManager.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/RawHttpPost.h"
#include "tests/game/LocalAccount.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

struct Hero {
    int type, level;
};

// A hero arena on an open arena map, with a local game server to report to.
class HeroArenaTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        LanguageManager::getInstance()->loadLanguageFile();
        // The server counts its weeks by its clock: one date keeps this week's count this week's.
        server = std::make_unique<testing_support::LocalServer>(testing_support::onTheSessionDate());
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        game_test::useLocalServer(server->port());
        // A layer of zeros is dropped by the map reader: one support point keeps the unit layer.
        auto unit = grid(30, 28);
        unit[0][0] = 62;
        writeMap("heroesArena.tmx", 30, 28, {{"unit", unit}, {"stage", grid(30, 28, 1)}, {"soil", grid(30, 28, 1)}});
        store()->setStringForKey("KEY_Name", "Ann");
        game()->loadDataTables();
    }
    void TearDown() override {
        // The report's answer must reach this test's loop, not the next one's.
        testing_support::pumpMainThreadUntil([] { return false; }, 0.2);
        HudTest::TearDown();
        server.reset();
    }

    // The deck as the hero page stores it, both as the numbered list and as the deck text.
    static void storeDeck(const std::vector<Hero>& heroes) {
        store()->setIntegerForKey("KEY_UNITS_HERO_DECK_COUNT", static_cast<int>(heroes.size()));
        std::string text;
        for (size_t i = 0; i < heroes.size(); ++i) {
            const std::string key = "KEY_UNITS_HERO_DECK_FORMAT_" + std::to_string(i);
            store()->setIntegerForKey((key + "_unitType").c_str(), heroes[i].type);
            store()->setIntegerForKey((key + "_levelAndRank").c_str(), heroes[i].level);
            text += std::to_string(heroes[i].type) + "/" + std::to_string(heroes[i].level) + "_";
        }
        store()->setStringForKey("KEY_UNITS_HERO_DECK", text);
    }
    static void setOpponent(const std::string& deck, int trophies) {
        BuggyServerManager* server = BuggyServerManager::getInstance();
        server->pvpOpponentData = deck;
        server->pvpOpponentName = "Rival";
        server->pvpOpponentTrophy = trophies;
    }
    void buildArena(int type) {
        game()->gameMode = 0;
        scene = HelloWorld::createScene(1, type, 0);
        ASSERT_NE(scene, nullptr);
        scene->retain();
        hud = game()->getHudLayer();
        for (ember::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<HelloWorld*>(child)) sceneWorld = found;
        ASSERT_NE(sceneWorld, nullptr);
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(sceneWorld->tileMap, nullptr);
        sceneWorld->setupHeroArena(type);
        ASSERT_NE(hud->getChildByName("pvpUI"), nullptr);
    }
    // World updates until the start countdown is over; the texts the count label showed, in order.
    std::vector<std::string> runCountdown() {
        std::vector<std::string> shown{countText()};
        for (int i = 0; i < 40 && hud->arenaCountdownSeconds > 0.0f; ++i) {
            sceneWorld->updateWorld(0.25f);
            if (countText() != shown.back()) shown.push_back(countText());
            // The heroes wait while the count reads 2 or more.
            if (hud->arenaCountdownSeconds > 1.0f) EXPECT_EQ(sceneWorld->elapsedTime, 0.0f);
        }
        sceneWorld->updateWorld(0.25f);
        return shown;
    }
    std::string countText() const { return hud->pvpCountLabel ? hud->pvpCountLabel->getString() : "?"; }
    ember::Node* result() const { return findNamed(hud->getChildByName("pvpUI"), "imgResult"); }
    std::string resultText(const char* name) const {
        auto* text = dynamic_cast<ember::ui::Text*>(result()->getChildByName(name));
        return text ? text->getString() : "?";
    }
    bool exploded(const std::string& slot) const {
        ember::Node* node = result()->getChildByName(slot);
        if (!node) return false;
        for (ember::Node* child : node->getChildren())
            if (child->getLocalZOrder() == 5) return true;
        return false;
    }
    // Ends the battle as the HUD's 60-second countdown does.
    void timeOut() {
        sceneWorld->elapsedTime = 61.0f;
        hud->update(0.1f);
        ASSERT_TRUE(sceneWorld->battleEnded);
        ASSERT_NE(result(), nullptr);
    }
    std::vector<testing_support::ServerRequest> reports(const std::string& command) const {
        std::vector<testing_support::ServerRequest> found;
        for (const auto& request : server->requests())
            if (request.path == "/qx/" + command + "/") found.push_back(request);
        return found;
    }

    std::unique_ptr<testing_support::LocalServer> server;
};

// The result shows the count the server keeps: here the account's 1,200 of this week (another
// device's battles), over the 1,000 this device last knew.
TEST_F(HeroArenaTest, SixASideFromDeckPlacementToAWonResult) {
    const game_test::LocalAccount ann = game_test::registerAccount(server->port(), "Ann");
    game_test::holdAccount(ann);
    ASSERT_EQ(
        testing_support::rawPost(server->port(), "p6sv", "_id=" + ann.rid + "&trophy=1200&data=_47%2F1_", ann.secret),
        R"({"result":"ok","trophy":1200})");
    // Eight entries, the second an empty place: six stand on the field, one waits.
    storeDeck({{47, 1}, {-1, 0}, {48, 2}, {49, 1}, {50, 1}, {51, 1}, {52, 1}, {53, 4}});
    setOpponent("54/3__55/1_x_56/1_", 1010);
    store()->setIntegerForKey("KEY_PVP6_TROPHY", 1000);
    ASSERT_NO_FATAL_FAILURE(buildArena(6));
    game()->pvpStartDay = BuggyServerManager::getInstance()->getServerDay();

    ASSERT_EQ(sceneWorld->fieldHeroes.size(), 6u);
    ASSERT_EQ(sceneWorld->reserveHeroes.size(), 1u);
    Movable* waiting = sceneWorld->reserveHeroes.at(0);
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_EQ(waiting->getTag(), 7);
    const float top = 28.0f - 20.0f;
    // The hero of index 2 stands where index 2 belongs, the empty place of index 1 stays empty.
    EXPECT_EQ(sceneWorld->fieldHeroes.at(1)->getPosition(), ember::Vec2(875.0f, (top - 2.0f) * 50.0f + 25.0f));
    EXPECT_EQ(sceneWorld->fieldHeroes.at(5)->getPosition(), ember::Vec2(800.0f, (top - 0.0f) * 50.0f + 25.0f));
    EXPECT_EQ(waiting->getPosition(), ember::Vec2(800.0f, (top - 1.0f) * 50.0f + 25.0f));
    // The opponent's unreadable record still takes a place: the third hero stands at k = 3.
    ASSERT_EQ(sceneWorld->enemyFieldHeroes.size(), 3u);
    EXPECT_EQ(sceneWorld->enemyFieldHeroes.at(2)->getPosition(), ember::Vec2(1125.0f, (top - 3.0f) * 50.0f + 25.0f));
    EXPECT_EQ(sceneWorld->enemyFieldHeroes.at(2)->getTag(), 4);
    EXPECT_FALSE(sceneWorld->minimapBackground && sceneWorld->minimapBackground->isVisible());

    ember::Node* bar = findNamed(hud, "imgVSBack");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dynamic_cast<ember::ui::Text*>(bar->getChildByName("lblEnemyName"))->getString(), "Rival");
    EXPECT_EQ(dynamic_cast<ember::ui::Text*>(bar->getChildByName("lblPlayerTrophy"))->getString(), "1000");
    EXPECT_EQ(dynamic_cast<ember::ui::Text*>(bar->getChildByName("lblEnemyTrophy"))->getString(), "1010");

    EXPECT_EQ(runCountdown(), (std::vector<std::string>{"3", "2", "1", "Battle!"}));
    EXPECT_FALSE(hud->pvpCountLabel->isVisible());
    // The field heroes joined their side once the count let them act.
    EXPECT_EQ(sceneWorld->ownUnits.size(), 6u);
    EXPECT_EQ(sceneWorld->enemyUnits.size(), 3u);

    // A fallen field hero makes room for exactly one from the reserve.
    Movable* fallen = sceneWorld->fieldHeroes.at(0);
    ASSERT_EQ(fallen->getTag(), 0);
    sceneWorld->onUnitDied(fallen);
    EXPECT_EQ(sceneWorld->fieldHeroes.size(), 5u);
    sceneWorld->updateWorld(0.02f);
    EXPECT_EQ(sceneWorld->fieldHeroes.size(), 6u);
    EXPECT_TRUE(sceneWorld->reserveHeroes.empty());
    EXPECT_TRUE(waiting->isVisible());

    // The opponent's heroes are nearly spent: the player's bar is the longer one at the end.
    for (Movable* enemy : sceneWorld->enemyFieldHeroes) enemy->hp = 1;
    sceneWorld->updateHeroArena(0.0f);
    ASSERT_NO_FATAL_FAILURE(timeOut());
    EXPECT_FALSE(sceneWorld->combatFrozen);
    EXPECT_TRUE(result()->getChildByName("lblWin")->isVisible());
    EXPECT_FALSE(result()->getChildByName("lblLose")->isVisible());
    EXPECT_EQ(resultText("lblTrophyEnemy"), "1010");
    EXPECT_EQ(resultText("lblTrophyUpDownPlayer"), "") << "no change of the game's own reckoning";
    // The server's count was above the opponent's: a win is worth 3.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] {
        hud->update(0.0f);
        return !resultText("lblTrophyUpDownPlayer").empty();
    }));
    EXPECT_EQ(resultText("lblTrophyPlayer"), "1200");
    EXPECT_EQ(resultText("lblTrophyUpDownPlayer"), "+3");
    EXPECT_EQ(store()->getIntegerForKey("KEY_PVP6_TROPHY", 0), 1203);
    // The fallen hero of deck slot 0 shows the explosion, the survivors none.
    EXPECT_TRUE(exploded("img_0"));
    EXPECT_FALSE(exploded("img_1"));
    EXPECT_FALSE(exploded("img_7"));
    EXPECT_EQ(
        dynamic_cast<ember::ui::Text*>(result()->getChildByName("img_7")->getChildByName("lblLevel_5"))->getString(),
        "Lv.5");
    EXPECT_FALSE(exploded("imgEnemy_0"));

    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return reports("p6sv").size() == 2; }));
    const std::string body = reports("p6sv").back().body;
    EXPECT_NE(body.find("trophy=1010&result=win&opponent=1010"), std::string::npos) << body;
    EXPECT_NE(body.find("name=Ann"), std::string::npos) << body;

    // "ok" leaves for the title page (the arena was not started from the base).
    int left = 0;
    GameLinks::get().leaveArenaToTitle = [&left] { ++left; };
    auto* ok = dynamic_cast<ember::ui::Widget*>(result()->getChildByName("btnOk"));
    ASSERT_NE(ok, nullptr);
    hud->onPvpResultOk(ok);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(game()->getWorld(), nullptr);
    GameLinks::get().leaveArenaToTitle = nullptr;
}

TEST_F(HeroArenaTest, TwelveASideLostOnALaterDayIsKeptLocally) {
    std::vector<Hero> deck;
    for (int i = 0; i < 14; ++i) deck.push_back({47 + i, 1});
    storeDeck(deck);
    std::string opponent;
    for (int i = 0; i < 13; ++i) opponent += std::to_string(71 + i) + "/1_";
    setOpponent(opponent, 1000);
    store()->setIntegerForKey("KEY_PVP12_TROPHY", 1020);
    // In Russian: the start word is the language's too.
    store()->setIntegerForKey("SelectedLanguage", 7);
    ASSERT_NO_FATAL_FAILURE(buildArena(12));
    game()->pvpStartDay = BuggyServerManager::getInstance()->getServerDay() + 1;

    EXPECT_EQ(sceneWorld->fieldHeroes.size(), 12u);
    EXPECT_EQ(sceneWorld->reserveHeroes.size(), 2u);
    EXPECT_EQ(sceneWorld->enemyFieldHeroes.size(), 12u);
    EXPECT_EQ(sceneWorld->enemyReserveHeroes.size(), 1u);
    // Third column of the player's heroes.
    EXPECT_EQ(sceneWorld->fieldHeroes.at(11)->getPosition().x, 800.0f);
    EXPECT_EQ(runCountdown(), (std::vector<std::string>{"3", "2", "1", "В бой!"}));
    store()->setIntegerForKey("SelectedLanguage", 0);

    // Both sides enter one reserve hero per update as their fields lose heroes.
    sceneWorld->onUnitDied(sceneWorld->fieldHeroes.at(0));
    sceneWorld->onUnitDied(sceneWorld->fieldHeroes.at(0));
    sceneWorld->onUnitDied(sceneWorld->enemyFieldHeroes.at(0));
    sceneWorld->updateWorld(0.02f);
    EXPECT_EQ(sceneWorld->reserveHeroes.size(), 1u);
    EXPECT_TRUE(sceneWorld->enemyReserveHeroes.empty());
    sceneWorld->updateWorld(0.02f);
    EXPECT_TRUE(sceneWorld->reserveHeroes.empty());

    for (Movable* own : sceneWorld->fieldHeroes) own->hp = 1;
    sceneWorld->updateHeroArena(0.0f);
    ASSERT_NO_FATAL_FAILURE(timeOut());
    EXPECT_TRUE(result()->getChildByName("lblLose")->isVisible());
    EXPECT_EQ(resultText("lblTrophyUpDownPlayer"), "-10");
    EXPECT_EQ(store()->getIntegerForKey("KEY_PVP12_TROPHY", 0), 1010);
    EXPECT_TRUE(exploded("img_0"));
    EXPECT_TRUE(exploded("img_1"));
    EXPECT_FALSE(exploded("img_13"));
    EXPECT_TRUE(exploded("imgEnemy_0"));
    // Another server day: nothing is sent.
    testing_support::pumpMainThreadUntil([] { return false; }, 0.3);
    EXPECT_TRUE(reports("p12sv").empty());
}

TEST(PvpTrophyChange, ByOutcomeAndStanding) {
    const struct {
        bool won;
        int trophies, opponent, change;
    } cases[] = {
        {true, 990, 1000, 10},   {true, 1000, 1000, 3},  {true, 1010, 1000, 3}, {false, 1010, 1000, -10},
        {false, 1000, 1000, -3}, {false, 990, 1000, -3}, {false, 2, 1, -10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HudLayer::pvpTrophyChange(c.won, c.trophies, c.opponent), c.change)
            << c.won << " " << c.trophies << " vs " << c.opponent;
}

TEST_F(HeroArenaTest, WeeklyResetOfTheTrophies) {
    storeDeck({{47, 0}});
    setOpponent("48/0_", 2000);
    const int left = BuggyServerManager::getInstance()->secondsToNextWeek();
    const struct {
        int lastTimeLeft;
        int shown, stored, lastAfter;
    } cases[] = {
        {-1, 1200, 1210, left},               // first arena ever: the week starts now
        {left + 100, 1200, 1210, left + 100}, // later in the same week
        {left - 100, 1000, 1010, left},       // a new week: back to 1000 first
    };
    for (const auto& c : cases) {
        store()->setIntegerForKey("KEY_PVP6_TROPHY", 1200);
        store()->setIntegerForKey("KEY_PVP6_LAST_TIME_LEFT", c.lastTimeLeft);
        ASSERT_NO_FATAL_FAILURE(buildArena(6));
        hud->showBattleEndResult(true);
        EXPECT_EQ(resultText("lblTrophyPlayer"), std::to_string(c.shown)) << c.lastTimeLeft;
        EXPECT_EQ(store()->getIntegerForKey("KEY_PVP6_TROPHY", 0), c.stored) << c.lastTimeLeft;
        EXPECT_EQ(store()->getIntegerForKey("KEY_PVP6_LAST_TIME_LEFT", 0), c.lastAfter) << c.lastTimeLeft;
        drop();
    }
}

TEST_F(HeroArenaTest, EnergyBarsFollowTheirSharesAndStayRedOnceLow) {
    storeDeck({{47, 1}, {48, 1}, {49, 1}, {50, 1}, {51, 1}, {52, 1}, {53, 1}});
    setOpponent("48/0_", 1000);
    ASSERT_NO_FATAL_FAILURE(buildArena(6));
    hud->pvpEnergyTotal = 200.0f;
    hud->pvpEnemyEnergyTotal = 400.0f;
    const ember::Color3B red(248, 59, 7);
    const struct {
        int own, enemy;
        float ownWidth, enemyWidth;
        bool ownRed, enemyRed;
    } steps[] = {
        {200, 400, 1000.0f, 1000.0f, false, false},
        {100, 130, 500.0f, 325.0f, false, false},
        {50, 100, 250.0f, 250.0f, true, true},
        {180, 100, 900.0f, 250.0f, true, true}, // a healed bar keeps its colour
    };
    for (const auto& step : steps) {
        hud->updatePvpEnergy(step.own, step.enemy);
        EXPECT_FLOAT_EQ(hud->pvpEnergyBar->getContentSize().width, step.ownWidth);
        EXPECT_FLOAT_EQ(hud->pvpEnemyEnergyBar->getContentSize().width, step.enemyWidth);
        EXPECT_EQ(hud->pvpEnergyBar->getColor() == red, step.ownRed) << step.own;
        EXPECT_EQ(hud->pvpEnemyEnergyBar->getColor() == red, step.enemyRed) << step.enemy;
    }
    // The untouched reserve keeps the side's energy up while its field heroes fall.
    ASSERT_EQ(sceneWorld->reserveHeroes.size(), 1u);
    for (Movable* hero : sceneWorld->fieldHeroes) hero->hp = 0;
    hud->pvpEnergyTotal = static_cast<float>(sceneWorld->reserveHeroes.at(0)->hp);
    sceneWorld->updateHeroArena(0.0f);
    EXPECT_FLOAT_EQ(hud->pvpEnergyBar->getContentSize().width, 1000.0f);
}

TEST_F(HeroArenaTest, EnergyBarsAreDrawnInTheirColours) {
    storeDeck({{47, 1}});
    setOpponent("48/1_", 1000);
    ASSERT_NO_FATAL_FAILURE(buildArena(6));
    hud->pvpEnergyTotal = 200.0f;
    hud->pvpEnemyEnergyTotal = 400.0f;
    // The bar alone on the screen, its 2368 design points shrunk to the 320 pixels.
    ember::Node* bar = hud->getChildByName("pvpUI");
    bar->retain();
    bar->removeFromParent();
    ember::Scene* screen = ember::Scene::create();
    screen->addChild(bar);
    bar->release();
    const float s = 320.0f / 2368.0f;
    bar->setScale(s);
    bar->setPosition(ember::Vec2::ZERO);
    for (const char* name : {"imgVSBack", "lblCount", "lblVs"}) bar->getChildByName(name)->setVisible(false);
    director->runWithScene(screen);
    // The player's bar grows right from x 184, the opponent's left from x 2184, at height 1080.
    const int y = static_cast<int>(1080.0f * s);
    auto ownAt = [&](float share) { return static_cast<int>((184.0f + 1000.0f * share) * s); };
    auto enemyAt = [&](float share) { return static_cast<int>((2184.0f - 1000.0f * share) * s); };
    const struct {
        int own, enemy;
        std::array<uint8_t, 4> ownColour, enemyColour;
    } steps[] = {
        {200, 400, {60, 200, 60, 255}, {60, 120, 230, 255}},
        {50, 100, {248, 59, 7, 255}, {248, 59, 7, 255}},
    };
    for (const auto& step : steps) {
        hud->updatePvpEnergy(step.own, step.enemy);
        frame();
        frame();
        const float ownShare = step.own / 200.0f, enemyShare = step.enemy / 400.0f;
        EXPECT_TRUE(testing_support::rgbaNear(pixelAt(ownAt(ownShare * 0.5f), y), step.ownColour, 12)) << step.own;
        EXPECT_TRUE(testing_support::rgbaNear(pixelAt(enemyAt(enemyShare * 0.5f), y), step.enemyColour, 12))
            << step.enemy;
        // Past the end of a shortened bar the backdrop shows.
        if (ownShare < 1.0f)
            EXPECT_FALSE(testing_support::rgbaNear(pixelAt(ownAt(ownShare) + 8, y), step.ownColour, 40));
    }
}

} // namespace
