#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/network/HttpClient.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "ember/platform/UserDefault.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/battle/EnemyBase.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/LanguageManager.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"
#include "tests/game/LocalAccount.h"

#include <sstream>

namespace {

using testing_support::LocalServer;

std::string textOf(ember::Node* node) {
    auto* text = dynamic_cast<ember::ui::Text*>(node);
    return text ? text->getString() : "<none>";
}

// A raid battle whose opponent is found on a local game server of the test's own.
class RaidTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        server = std::make_unique<LocalServer>(
            std::vector<std::string>{"--db", testing_support::makeTempDir("raid") + "/game.db"});
        ASSERT_TRUE(server->isRunning());
        game_test::useLocalServer(server->port());
        BuggyServerManager::setLocalClock(nullptr);
        manager = BuggyServerManager::getInstance();
        game()->isRevenge = false;
        game()->enemyHeroPositions.clear();
        ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 0);
        LanguageManager::getInstance()->loadLanguageFile();
    }
    void TearDown() override {
        if (server) awaitAnswers();
        HudTest::TearDown();
        server.reset();
    }

    // One command posted as the game posts it, with the secret of the account `as`; its reply
    // as JSON (an empty object when none).
    rapidjson::Document post(const std::string& command, const std::string& body, const std::string& as = "") {
        auto* request = new ember::network::HttpRequest();
        request->setMethod(ember::network::HttpRequest::Method::POST);
        request->setUrl(server->url() + "/qx/" + command + "/");
        request->setBody(body.data(), body.size());
        if (secrets.count(as)) request->setHeaderLines({"Authorization: Bearer " + secrets[as]});
        bool done = false;
        std::string reply = "{}";
        request->setResponseCallback([&](ember::network::HttpClient*, ember::network::HttpResponse* response) {
            if (response->isCompleted()) reply.assign(response->getBody()->begin(), response->getBody()->end());
            done = true;
        });
        ember::network::HttpClient::getInstance()->send(request);
        request->release();
        EXPECT_TRUE(testing_support::pumpMainThreadUntil([&] { return done; }));
        rapidjson::Document document;
        document.Parse(reply.c_str());
        return document;
    }
    // A registered account with its fields saved; its trophies, which no save sets, are stored
    // on the server as earlier raids would have left them.
    std::string account(const std::string& name, const std::string& fields) {
        rapidjson::Document reply = post("saveuser", "id=-1&name=" + name);
        EXPECT_TRUE(reply.IsObject() && reply.HasMember("result")) << name;
        const std::string id = reply["result"].GetString();
        secrets[id] = reply["secret"].GetString();
        std::string saved;
        std::stringstream list(fields);
        for (std::string field; std::getline(list, field, '&');) {
            if (field.rfind("trophy=", 0) == 0)
                EXPECT_TRUE(server->storeField(id, "trophy", field.substr(7))) << name;
            else if (!field.empty())
                saved += (saved.empty() ? "" : "&") + field;
        }
        if (!saved.empty()) post("saveuser", "id=" + id + "&" + saved, id);
        return id;
    }
    // Every request the game sent so far is answered and its reply handled: the client sends one
    // request at a time and hands the replies back in order, so they all come before this one's.
    void awaitAnswers() { post("getuserdata", "id=-1&name=1"); }
    rapidjson::Document stored(const std::string& id) {
        return post("getuserdata", "id=" + id + "&gold=1&tree=1&trophy=1&defence_record=1", id);
    }
    // The game plays as this account: its commands carry the account's secret.
    void playAs(const std::string& id) {
        ember::UserDefault::getInstance()->setStringForKey(BuggyServerManager::kSecretKey, secrets[id]);
    }
    // The server hands the defender out to the raider, as a revenge or a raid from the rankings does.
    // The defender's base handed out by a search, the raid that takes loot: the defender is the
    // only base the search can find while it runs.
    // It has rested since any raid it lost, and the raid is fought for a minute.
    void handOut(const std::string& raider, const std::string& defender) {
        ASSERT_TRUE(server->storeField(defender, "buildings", "7/1/10/10"));
        ASSERT_TRUE(server->storeField(defender, "raid_rest_end", ""));
        post("findmatch", "id=" + raider + "&trophy=1000", raider);
        ASSERT_TRUE(server->storeField(defender, "buildings", ""));
        ASSERT_TRUE(server->ageRaids(60));
    }
    static int integer(const rapidjson::Document& reply, const char* name) {
        return reply.HasMember(name) && reply[name].IsInt64() ? static_cast<int>(reply[name].GetInt64()) : -12345;
    }
    std::string adddefencerecordBody() const {
        for (const auto& request : server->requests())
            if (request.path == "/qx/adddefencerecord/") return request.body;
        return "";
    }
    int adddefencerecordCount() const {
        int n = 0;
        for (const auto& request : server->requests()) n += request.path == "/qx/adddefencerecord/";
        return n;
    }

    // The raider finds the defender through the server's own search, then the raid scene is built.
    void raid(const std::string& raider, const std::string& raiderName, int raiderTrophy) {
        ember::UserDefault* store = ember::UserDefault::getInstance();
        store->setStringForKey("KEY_SAVED_ID", raider);
        store->setStringForKey("KEY_Name", raiderName);
        store->setIntegerForKey("KEY_TROPHY", raiderTrophy);
        playAs(raider);
        manager->userId = raider;
        game()->matchState = 2;
        manager->findMatch(raiderTrophy);
        ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return game()->matchState != 2; }));
        ASSERT_EQ(game()->matchState, 3);
        // The server takes a won raid only once one could have been fought.
        ASSERT_TRUE(server->ageRaids(60));
        // Taken, as the search page marks it when it goes to the raid: a found match left
        // standing sends the next battle's HUD off to a raid.
        game()->matchState = 4;
        // An open 32 x 32 map; a layer without any tile is not made, so each gets one inert tile.
        auto unit = grid(32, 32), deco = grid(32, 32);
        unit[31][31] = 1;
        deco[31][31] = 2;
        writeMap("battleLobby.tmx", 32, 32,
                 {{"unit", unit}, {"stage", grid(32, 32, 1)}, {"soil", grid(32, 32, 1)}, {"deco", deco}});
        game()->gameMode = -3;
        scene = HelloWorld::createScene(-3, 0, 0);
        scene->retain();
        hud = game()->getHudLayer();
        for (ember::Node* child : scene->getChildren())
            if (auto* found = dynamic_cast<HelloWorld*>(child)) sceneWorld = found;
        ASSERT_NE(sceneWorld, nullptr);
        ASSERT_NE(hud, nullptr);
        // Sort the new units into the side lists.
        sceneWorld->updateWorld(0.0f);
    }
    // One unit of the raider's deck on the map, the deck counted as placed.
    Movable* addOwnUnit() {
        EnemyBase* own = sceneWorld->createUnit(1, 0, false, ember::Vec2(600.0f, 600.0f), "swordman", 1,
                                                HelloWorld::getUnitFrameName(1));
        sceneWorld->updateWorld(0.0f);
        hud->soldiersPlaced = true;
        return own;
    }
    Movable* unitOfType(int type) const {
        for (const ember::Vector<Movable*>* list :
             {&sceneWorld->newUnits, &sceneWorld->enemyUnits, &sceneWorld->neutralUnits, &sceneWorld->ownUnits})
            for (Movable* unit : *list)
                if (unit->unitType == type) return unit;
        return nullptr;
    }
    ember::Node* resultPart(const std::string& part, const std::string& name) const {
        ember::Node* popup = hud->getChildByName("raidResult");
        ember::Node* holder = popup ? popup->getChildByName(part) : nullptr;
        return holder ? holder->getChildByName(name) : nullptr;
    }

    std::unique_ptr<LocalServer> server;
    // The secret of each account the test made, by id.
    std::map<std::string, std::string> secrets;
    BuggyServerManager* manager = nullptr;
};

TEST_F(RaidTest, DefenderTrophyChangeAndLootFollowTheRaidRules) {
    struct TrophyCase {
        int mine, theirs;
        bool won;
        int change;
    };
    for (const TrophyCase& c :
         {TrophyCase{1000, 1200, true, -31}, TrophyCase{1000, 3000, true, -31}, TrophyCase{1000, 1000, true, -1},
          TrophyCase{1000, 1010, true, -4}, TrophyCase{1000, 900, true, -10}, TrophyCase{1000, 1100, false, 10},
          TrophyCase{1000, 900, false, 29}, TrophyCase{1000, 1000, false, 1}, TrophyCase{1000, 500, false, 100}}) {
        SCOPED_TRACE(std::to_string(c.mine) + " vs " + std::to_string(c.theirs) + (c.won ? " won" : " lost"));
        EXPECT_EQ(HudLayer::raidTrophyChange(c.mine, c.theirs, c.won), c.change);
    }
    struct LootCase {
        int held, stars, loot;
    };
    for (const LootCase& c :
         {LootCase{5000, 2, 3300}, LootCase{5000, 1, 1650}, LootCase{5000, 3, 5000}, LootCase{5000, 0, 0},
          LootCase{1001, 1, 330}, LootCase{0, 3, 0}, LootCase{-500, 3, 0}, LootCase{-500, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.held) + " with " + std::to_string(c.stars));
        EXPECT_EQ(HudLayer::raidLoot(c.held, c.stars), c.loot);
    }
}

TEST_F(RaidTest, OpponentBaseIsBuiltFromTheStoredRecords) {
    const std::string defender = account(
        "Defender", "gold=4000&tree=2000&trophy=1100&buildings=" +
                        BuggyServerManager::encodeFormValue("9/2/700/900_7/1/3/4/1900000000/1_5_44/0/10/10/0/2_6/1/6/12/0/3") +
                        "&deck=" + BuggyServerManager::encodeFormValue("1/2/5/5_2/1/4000/-20_") +
                        "&hdck=" + BuggyServerManager::encodeFormValue("_47/0/-1/-1_48/0/-1/-1_") +
                        "&heropos=" + BuggyServerManager::encodeFormValue("_6/7_"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));

    ember::Node* info = nullptr;
    for (ember::Node* child : hud->getChildren())
        if (findNamed(child, "lblName") && child->getLocalZOrder() == 5) info = child;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(textOf(findNamed(info, "lblName")), "Defender");
    EXPECT_EQ(textOf(findNamed(info, "lblTrophy")), "1100");
    EXPECT_EQ(textOf(findNamed(info, "lblGold")), "2000");
    EXPECT_EQ(textOf(findNamed(info, "lblTree")), "1000");

    // Point records are halved, tile records are 50 points a tile; odd footprints shift by 25.
    Movable* farm = unitOfType(9);
    ASSERT_NE(farm, nullptr);
    EXPECT_EQ(farm->getPosition(), ember::Vec2(375.0f, 450.0f));
    EXPECT_EQ(farm->side, 1);
    EXPECT_TRUE(farm->isEnemy);
    EXPECT_EQ(farm->level, 2);
    EXPECT_EQ(farm->hp, game()->getUnitHp(9, 2));
    Movable* castle = unitOfType(7);
    ASSERT_NE(castle, nullptr);
    EXPECT_EQ(castle->getPosition(), ember::Vec2(150.0f, 225.0f));
    EXPECT_EQ(castle->getLocalZOrder(), -225);
    EXPECT_EQ(castle->maxHp, game()->getUnitHp(7, 1));
    EXPECT_EQ(castle->hp, castle->maxHp) << "an upgrading castle keeps its hit points";
    EXPECT_EQ(castle->attack, game()->getUnitAttack(7, 1));
    EXPECT_EQ(castle->baseTimerState, 1);
    ASSERT_NE(castle->baseTimerLabel, nullptr);
    EXPECT_EQ(unitOfType(5), nullptr) << "a one-field record is skipped";
    const TilePoint castleTile = sceneWorld->tileAtPosition(castle->getPosition());
    EXPECT_NE(game()->walkGrid[static_cast<int>(castleTile.x)][static_cast<int>(castleTile.y)], 0);

    // Running timers: a growing tree, a building under work, each with its "Upgrade..." text.
    Movable* tree = unitOfType(44);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->side, 2);
    EXPECT_FALSE(tree->isEnemy);
    EXPECT_EQ(tree->baseTimerState, 2);
    EXPECT_FLOAT_EQ(tree->getScaleX(), 0.5f);
    EXPECT_EQ(tree->hp, 1);
    EXPECT_EQ(tree->maxHp, 100);
    ASSERT_NE(tree->baseTimerLabel, nullptr);
    EXPECT_EQ(tree->baseTimerLabel->getString(), "Upgrade...");
    EXPECT_EQ(tree->baseTimerLabel->getParent(), sceneWorld);
    EXPECT_EQ(tree->baseTimerLabel->getPosition(), tree->getPosition() + ember::Vec2(0.0f, 60.0f));
    Movable* barracks = unitOfType(6);
    ASSERT_NE(barracks, nullptr);
    EXPECT_EQ(barracks->baseTimerState, 3);
    EXPECT_DOUBLE_EQ(barracks->constructionDuration, 60.0);
    ASSERT_NE(barracks->baseTimerLabel, nullptr);

    // The deck: a tile record at its tile's centre, a far point record pulled back into the base.
    Movable* swordman = unitOfType(1);
    Movable* archer = unitOfType(2);
    ASSERT_NE(swordman, nullptr);
    ASSERT_NE(archer, nullptr);
    EXPECT_EQ(swordman->getPosition(), sceneWorld->tileToPosition(5.0f, 5.0f));
    EXPECT_EQ(archer->getPosition(), ember::Vec2(1400.0f, 100.0f));
    for (Movable* unit : {swordman, archer}) {
        EXPECT_EQ(unit->side, 1);
        EXPECT_TRUE(unit->isEnemy);
    }

    // Heroes: the first takes the first stored tile; the second stands below the castle (the focus).
    Movable* first = unitOfType(47);
    Movable* second = unitOfType(48);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getPosition(), sceneWorld->tileToPosition(6.0f, 7.0f));
    EXPECT_EQ(second->getPosition(), ember::Vec2(150.0f - 200.0f + 200.0f, 0.0f));
    EXPECT_EQ(second->side, 1);

    // The castle falls: its "Upgrade..." text goes with the ruins.
    ember::Node* label = castle->baseTimerLabel;
    label->retain();
    sceneWorld->onUnitDied(castle);
    EXPECT_EQ(label->getParent(), nullptr);
    label->release();
}

TEST_F(RaidTest, TwoStarsWinTakeTheirShareAndTheDefenceRecordIsStored) {
    const std::string defender =
        account("Keep", "gold=10000&tree=4000&trophy=1200&buildings=" +
                            BuggyServerManager::encodeFormValue("7/1/10/10_9/1/14/10") + "&deck=1/1/5/5");
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    ASSERT_EQ(game()->enemyLootGold, 5000);
    ASSERT_EQ(game()->enemyLootLumber, 2000);
    Movable* own = addOwnUnit();
    ember::Node* battle = findNamed(hud->battlePanel, "ndBattle");
    auto starState = [&](int k) {
        auto* star = dynamic_cast<ember::ui::ImageView*>(findNamed(battle, "imgStar" + std::to_string(k)));
        return star->getImageRenderer()->getState();
    };
    EXPECT_EQ(starState(0), ember::ui::Scale9Sprite::State::GRAY);

    // The castle falls: one star; the soldiers die: two; the raider's last unit dies: the result.
    sceneWorld->onUnitDied(unitOfType(7));
    EXPECT_EQ(sceneWorld->starsAwarded, 1);
    EXPECT_EQ(starState(0), ember::ui::Scale9Sprite::State::NORMAL);
    EXPECT_EQ(starState(1), ember::ui::Scale9Sprite::State::GRAY);
    sceneWorld->onUnitDied(unitOfType(1));
    EXPECT_EQ(sceneWorld->starsAwarded, 2);
    EXPECT_EQ(hud->getChildByName("raidResult"), nullptr);
    sceneWorld->onUnitDied(own);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(hud->popups.back(), hud->getChildByName("raidResult"));

    EXPECT_EQ(textOf(resultPart("imgTitle", "lbl")), "Victory");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTrophy")), "31");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "3300");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTree")), "1320");
    EXPECT_EQ(resultPart("imgTitle", "imgStar2")->getOpacity(), 0);
    EXPECT_EQ(game()->enemyTrophy, 0);

    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    EXPECT_EQ(adddefencerecordBody(),
              "id=" + defender + "&enemyid=" + raider + "&name=Raider&trophy=-1&gold=-3300&tree=-1320&star=2");
    // What was won is the raider's once the server has taken the report.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return game()->pendingGold != 0; }));
    EXPECT_EQ(game()->pendingGold, 3300);
    EXPECT_EQ(game()->pendingLumber, 1320);
    EXPECT_EQ(game()->pendingTrophy, 31);
    // Later deaths do not report the raid again.
    hud->showBattleResult(true);
    awaitAnswers();
    EXPECT_EQ(adddefencerecordCount(), 1);

    rapidjson::Document after = stored(defender);
    EXPECT_EQ(integer(after, "gold"), 6700);
    EXPECT_EQ(integer(after, "tree"), 2680);
    EXPECT_EQ(integer(after, "trophy"), 1169);
    ASSERT_TRUE(after.HasMember("defence_record"));
    EXPECT_STREQ(after["defence_record"].GetString(), (raider + "/Raider/2/-31/-3300/-1320").c_str());
}

TEST_F(RaidTest, ThreeStarsTakeEverythingAndALostRaidOnlyCostsTrophies) {
    const std::string defender = account(
        "Hold", "gold=3000&tree=1000&trophy=1000&buildings=" + BuggyServerManager::encodeFormValue("9/1/10/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    game()->setGold(0);
    game()->setLumber(0);
    addOwnUnit();
    director->runWithScene(scene);
    frame();
    sceneWorld->onUnitDied(unitOfType(9));
    EXPECT_EQ(sceneWorld->starsAwarded, 3);
    EXPECT_TRUE(sceneWorld->wonFlag);
    // The result follows 0.1 s after the third star.
    EXPECT_EQ(hud->getChildByName("raidResult"), nullptr);
    for (int i = 0; i < 10 && !hud->getChildByName("raidResult"); ++i) frame(0.05f);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "1500");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTree")), "500");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTrophy")), "1");
    EXPECT_FALSE(resultPart("imgBody", "lblLootCapped")->isVisible()) << "the loot fits the raider's storage";
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    rapidjson::Document after = stored(defender);
    EXPECT_EQ(integer(after, "gold"), 1500);
    EXPECT_EQ(integer(after, "tree"), 500);
    EXPECT_EQ(integer(after, "trophy"), 999);
    drop();
    post("saveuser", "id=" + defender + "&buildings=", defender);

    // A raid that earns no star: the raider loses trophies, the defender keeps its resources.
    server->clearLog();
    const std::string strong = account("Strong", "gold=3000&tree=1000&trophy=900&deck=1/1/5/5&buildings=" +
                                                     BuggyServerManager::encodeFormValue("7/1/10/10"));
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    sceneWorld->onUnitDied(addOwnUnit());
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgTitle", "lbl")), "Defeat");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTrophy")), "-29");
    // Every line keeps its number: nothing won is 0 beside its icon.
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "0");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTree")), "0");
    EXPECT_TRUE(resultPart("imgBody", "lblGold")->isVisible());
    EXPECT_TRUE(resultPart("imgBody", "lblTree")->isVisible());
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    EXPECT_EQ(adddefencerecordBody(),
              "id=" + strong + "&enemyid=" + raider + "&name=Raider&trophy=0&gold=0&tree=0&star=0");
    after = stored(strong);
    EXPECT_EQ(integer(after, "gold"), 3000);
    EXPECT_EQ(integer(after, "trophy"), 929);
    EXPECT_STREQ(after["defence_record"].GetString(), (raider + "/Raider/0/29/0/0").c_str());

    // "ok" leaves for the player's base, once.
    auto* ok = dynamic_cast<ember::ui::Widget*>(findNamed(hud->getChildByName("raidResult"), "btnOk"));
    ASSERT_NE(ok, nullptr);
    hud->onResultOk(ok);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(game()->getHudLayer(), nullptr);
    EXPECT_EQ(game()->gameMode, -1);
    hud = nullptr;
}

// Loot past the raider's storage cap is not taken home: the result says what is kept and what the
// cap drops (a loot that fits says nothing more: see the three-star raid).
TEST_F(RaidTest, TheResultSaysWhatTheRaidersStorageKeepsAndWhatItsCapDrops) {
    account("Full", "gold=3000&tree=1482&trophy=1000&buildings=" + BuggyServerManager::encodeFormValue("9/1/10/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    game()->setGold(game()->getCurrentGoldStorage() - 1500);
    game()->setLumber(game()->getCurrentLumberStorage() - 223);
    addOwnUnit();
    director->runWithScene(scene);
    frame();
    sceneWorld->onUnitDied(unitOfType(9));
    for (int i = 0; i < 10 && !hud->getChildByName("raidResult"); ++i) frame(0.05f);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "1500");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTree")), "741");
    ember::Node* capped = resultPart("imgBody", "lblLootCapped");
    ASSERT_NE(capped, nullptr);
    EXPECT_TRUE(capped->isVisible());
    EXPECT_EQ(textOf(capped), "Storage full: 1500 gold and 223 lumber kept; 0 gold and 518 lumber lost.");
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
}

// A raid the server does not count (fought past its hand-out, on a base another raider took meanwhile)
// wins nothing: the result says so, and neither loot nor trophies are the raider's.
TEST_F(RaidTest, ARaidTheServerDoesNotCountPaysNothingAndSaysSo) {
    const std::string defender = account(
        "Late", "gold=3000&tree=1000&trophy=1000&buildings=" + BuggyServerManager::encodeFormValue("9/1/10/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    ASSERT_TRUE(server->ageRaids(10 * 60));
    const int gold = game()->pendingGold, lumber = game()->pendingLumber, trophies = game()->pendingTrophy;
    addOwnUnit();
    director->runWithScene(scene);
    frame();
    sceneWorld->onUnitDied(unitOfType(9));
    for (int i = 0; i < 10 && !hud->getChildByName("raidResult"); ++i) frame(0.05f);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "1500");
    const std::string refused = LanguageManager::getInstance()->getString("raid not counted");
    ASSERT_TRUE(testing_support::pumpMainThreadUntil(
        [&] { return textOf(resultPart("imgBody", "lblReward")) == refused; }));
    for (const char* line : {"lblGold", "lblTree", "lblTrophy"}) EXPECT_EQ(textOf(resultPart("imgBody", line)), "0");
    awaitAnswers();
    EXPECT_EQ(game()->pendingGold, gold);
    EXPECT_EQ(game()->pendingLumber, lumber);
    EXPECT_EQ(game()->pendingTrophy, trophies);
    EXPECT_EQ(integer(stored(defender), "gold"), 3000);
}

// Between two players without trophies the game's rule shows a trophy won, and the server, which
// moves only what the loser holds, credits none; nor loot beyond what the base still holds: the
// result shows, and the base is paid, what the server credited.
TEST_F(RaidTest, TheResultShowsWhatTheServerCredited) {
    const std::string defender =
        account("Poor", "gold=3000&tree=1000&trophy=0&buildings=" + BuggyServerManager::encodeFormValue("9/1/10/10"));
    const std::string raider = account("Raider", "trophy=0");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 0));
    // The defender spent most of its gold while the raid was fought.
    ASSERT_TRUE(server->storeField(defender, "gold", "200"));
    const int gold = game()->pendingGold, lumber = game()->pendingLumber, trophies = game()->pendingTrophy;
    addOwnUnit();
    director->runWithScene(scene);
    frame();
    sceneWorld->onUnitDied(unitOfType(9));
    for (int i = 0; i < 10 && !hud->getChildByName("raidResult"); ++i) frame(0.05f);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTrophy")), "1") << "the game's own rule, until the server answers";
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] {
        frame();
        return textOf(resultPart("imgBody", "lblTrophy")) == "0";
    }));
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "200");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTree")), "500");
    EXPECT_EQ(game()->pendingGold - gold, 200);
    EXPECT_EQ(game()->pendingLumber - lumber, 500);
    EXPECT_EQ(game()->pendingTrophy - trophies, 0);
    EXPECT_EQ(integer(stored(defender), "gold"), 0);
    drop();
    post("saveuser", "id=" + defender + "&buildings=", defender);

    // Lost between the same two: the game's rule takes a trophy, the server none of the raider's 0.
    server->clearLog();
    const std::string strong = account("Strong", "gold=3000&tree=1000&trophy=0&deck=1/1/5/5&buildings=" +
                                                     BuggyServerManager::encodeFormValue("7/1/10/10"));
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 0));
    const int trophiesBeforeLoss = game()->pendingTrophy;
    Movable* own = addOwnUnit();
    director->runWithScene(scene);
    frame();
    sceneWorld->onUnitDied(own);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgTitle", "lbl")), "Defeat");
    EXPECT_EQ(textOf(resultPart("imgBody", "lblTrophy")), "-1") << "the game's own rule, until the server answers";
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] {
        frame();
        return textOf(resultPart("imgBody", "lblTrophy")) == "0";
    })) << textOf(resultPart("imgBody", "lblTrophy"));
    EXPECT_EQ(game()->pendingTrophy, trophiesBeforeLoss);
    EXPECT_EQ(integer(stored(raider), "trophy"), 0);
    EXPECT_EQ(integer(stored(strong), "trophy"), 0);
}

// The raider's time runs out: the raid ends with the stars it has and the defender gets the report.
TEST_F(RaidTest, TheRaidEndsWithItsStarsWhenTheRaidersTimeRunsOut) {
    const std::string defender = account(
        "Fort", "gold=3000&tree=1000&trophy=1000&buildings=" + BuggyServerManager::encodeFormValue("7/0/10/10_9/0/14/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    addOwnUnit();
    sceneWorld->updateWorld(HelloWorld::kRaidSeconds - 1.0f);
    EXPECT_EQ(hud->getChildByName("raidResult"), nullptr);
    sceneWorld->updateWorld(2.0f);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr) << "no defender left: one star, and the time is up";
    EXPECT_TRUE(sceneWorld->battleEnded);
    EXPECT_EQ(textOf(resultPart("imgTitle", "lbl")), "Victory");
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    EXPECT_EQ(adddefencerecordBody(),
              "id=" + defender + "&enemyid=" + raider + "&name=Raider&trophy=-1&gold=-495&tree=-165&star=1");
}

// A deck that lands nobody, or whose units are all gone, ends the raid at once.
TEST_F(RaidTest, NoUnitsLeftAfterTheDeckIsPlacedEndsTheRaid) {
    account("Fort", "gold=3000&tree=1000&trophy=1000&deck=1/1/5/5&buildings=" +
                        BuggyServerManager::encodeFormValue("7/0/10/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    hud->soldiersPlaced = true;
    sceneWorld->updateWorld(0.1f);
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(textOf(resultPart("imgTitle", "lbl")), "Defeat");
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    EXPECT_NE(adddefencerecordBody().find("&star=0"), std::string::npos) << adddefencerecordBody();
}

// Surrender is an end like the others: the stars so far, the result, the report; "ok" then leaves.
TEST_F(RaidTest, SurrenderEndsTheRaidWithTheStarsSoFarAndReportsIt) {
    const std::string defender = account("Fort", "gold=3000&tree=1000&trophy=1000&deck=1/1/5/5&buildings=" +
                                                     BuggyServerManager::encodeFormValue("7/0/10/10_9/0/14/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    addOwnUnit();
    sceneWorld->onUnitDied(unitOfType(7));
    ASSERT_EQ(sceneWorld->starsAwarded, 1);
    hud->onSurrender();
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(game()->getHudLayer(), hud) << "the result shows before the raider leaves";
    EXPECT_EQ(textOf(resultPart("imgBody", "lblGold")), "495");
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    EXPECT_EQ(adddefencerecordBody(),
              "id=" + defender + "&enemyid=" + raider + "&name=Raider&trophy=-1&gold=-495&tree=-165&star=1");
    rapidjson::Document after = stored(defender);
    ASSERT_TRUE(after.HasMember("defence_record"));
    EXPECT_STREQ(after["defence_record"].GetString(), (raider + "/Raider/1/-1/-495/-165").c_str());
}

// Given up at once against a base without defenders, the raid still has the star they owe.
TEST_F(RaidTest, SurrenderCountsTheStarsAlreadyOwed) {
    account("Bare", "gold=3000&tree=1000&trophy=1000&buildings=" + BuggyServerManager::encodeFormValue("7/0/10/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    hud->onSurrender();
    ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
    EXPECT_EQ(sceneWorld->starsAwarded, 1);
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return adddefencerecordCount() == 1; }));
    EXPECT_NE(adddefencerecordBody().find("&star=1"), std::string::npos) << adddefencerecordBody();
}

// The deck's cards stand right of the minimap, not under it.
TEST_F(RaidTest, TheFirstDeckCardIsNotUnderTheMinimap) {
    view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_DECK", "1/1/-1/-1_2/1/-1/-1");
    account("Fort", "gold=3000&tree=1000&trophy=1000&buildings=" + BuggyServerManager::encodeFormValue("7/0/10/10"));
    const std::string raider = account("Raider", "trophy=1000");
    ASSERT_NO_FATAL_FAILURE(raid(raider, "Raider", 1000));
    ember::Node* deck = findNamed(hud->unitBar, "svDeck");
    ASSERT_NE(deck, nullptr);
    ASSERT_NE(sceneWorld->minimapFrame, nullptr);
    auto onScreen = [](ember::Node* node) {
        const ember::Vec2 a = node->convertToWorldSpace(ember::Vec2::ZERO);
        const ember::Vec2 b = node->convertToWorldSpace(ember::Vec2(node->getContentSize().width,
                                                                    node->getContentSize().height));
        return ember::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    };
    const ember::Rect minimap = onScreen(sceneWorld->minimapFrame);
    int cards = 0;
    std::function<void(ember::Node*)> visit = [&](ember::Node* node) {
        for (ember::Node* child : node->getChildren()) {
            if (dynamic_cast<ember::ui::Button*>(child)) {
                ++cards;
                EXPECT_FALSE(onScreen(child).intersectsRect(minimap)) << "card " << child->getTag();
            } else {
                visit(child);
            }
        }
    };
    visit(deck);
    EXPECT_EQ(cards, 2);
}

TEST_F(RaidTest, ALocalRaidPaysItsRewardOnceAndKeepsTheLatestStars) {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const std::string player = account("Solo", "");
    playAs(player);
    manager->userId = player;
    game()->setGold(100);
    game()->setLumber(50);
    game()->localBattleIndex = 2;
    auto map = grid(16, 8);
    map[3][14] = 74;
    for (int stars : {2, 1}) {
        SCOPED_TRACE(stars);
        drop();
        server->clearLog();
        writeMap("battleSingle2.tmx", 16, 8, {{"unit", map}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
        game()->gameMode = -4;
        scene = HelloWorld::createScene(-4, 0, 0);
        scene->retain();
        hud = game()->getHudLayer();
        sceneWorld = game()->getWorld();
        sceneWorld->starsAwarded = stars;
        hud->showBattleResult(true);
        ASSERT_NE(hud->getChildByName("raidResult"), nullptr);
        EXPECT_EQ(textOf(resultPart("imgBody", "lblTrophy")), "0");
        EXPECT_TRUE(store->getBoolForKey("KEY_SINGLE_PLAY_CLEAR_FORMAT_2", false));
        EXPECT_EQ(store->getIntegerForKey("KEY_SINGLE_PLAY_STAR_FORMAT_2", -1), stars);
        EXPECT_EQ(game()->getGold(), 300);
        EXPECT_EQ(game()->getLumber(), 130);
        awaitAnswers();
        int saves = 0;
        for (const auto& request : server->requests())
            if (request.path == "/qx/saveuser/") {
                ++saves;
                EXPECT_NE(request.body.find("gold=300&tree=130"), std::string::npos) << request.body;
            }
        EXPECT_EQ(saves, stars == 2 ? 1 : 0) << "only the first win pays";
    }
    rapidjson::Document saved = stored(player);
    EXPECT_EQ(integer(saved, "gold"), 300);
    EXPECT_EQ(integer(saved, "tree"), 130);
    EXPECT_EQ(adddefencerecordCount(), 0);
}

TEST_F(RaidTest, ServerTakesOnlyTheStarsFromTheRaidersReport) {
    const std::string raider = account("Mallory", "trophy=1000");
    struct Case {
        const char* report;
        int gold, tree, trophy;
        const char* record;
    };
    // The defender holds 1000 gold, 500 lumber and 1000 trophies; found by a search, a raid may win
    // half of it.
    const Case cases[] = {
        {"trophy=-500&gold=-99999&tree=-99999&star=3", 500, 250, 999, "/3/-1/-500/-250"},
        {"trophy=-500&gold=-99999&tree=-100&star=1", 835, 418, 999, "/1/-1/-165/-82"},
        {"trophy=-1&gold=-99999&tree=-99999&star=9", 500, 250, 999, "/3/-1/-500/-250"},
        {"trophy=-1&gold=-800&tree=-400&star=0", 1000, 500, 1001, "/0/1/0/0"},
        {"trophy=-1&gold=-10&tree=-10&star=-2", 1000, 500, 1001, "/0/1/0/0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const std::string defender = account("Wall" + std::to_string(n++), "gold=1000&tree=500&trophy=1000");
        // Each report moves the raider's trophies too: each case starts it at 1000 again.
        ASSERT_TRUE(server->storeField(raider, "trophy", "1000"));
        handOut(raider, defender);
        rapidjson::Document reply =
            post("adddefencerecord", "id=" + defender + "&enemyid=" + raider + "&name=Someone%2Felse_" + "&" + c.report,
                 raider);
        ASSERT_TRUE(reply.HasMember("result"));
        rapidjson::Document after = stored(defender);
        EXPECT_EQ(integer(after, "gold"), c.gold);
        EXPECT_EQ(integer(after, "tree"), c.tree);
        EXPECT_EQ(integer(after, "trophy"), c.trophy);
        EXPECT_STREQ(after["defence_record"].GetString(), (raider + "/Mallory" + c.record).c_str());
    }

    // Records pile up, newest last; an unknown raider or a raid on oneself changes nothing.
    const std::string defender = account("Tower", "gold=1000&tree=500&trophy=1000");
    ASSERT_TRUE(server->storeField(raider, "trophy", "1000"));
    for (const char* stars : {"1", "2"}) {
        handOut(raider, defender);
        post("adddefencerecord", "id=" + defender + "&enemyid=" + raider + "&gold=-100&tree=0&star=" + stars, raider);
    }
    for (const std::string& body : {"id=" + defender + "&enemyid=999999&gold=-100&star=3",
                                    "id=" + defender + "&enemyid=" + defender + "&gold=-100&star=3",
                                    "id=999999&enemyid=" + raider + "&gold=-100&star=3"}) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(post("adddefencerecord", body, raider).HasMember("error"));
    }
    rapidjson::Document after = stored(defender);
    EXPECT_EQ(integer(after, "gold"), 800);
    EXPECT_EQ(integer(after, "trophy"), 989);
    EXPECT_STREQ(after["defence_record"].GetString(),
                 (raider + "/Mallory/1/-1/-100/0_" + raider + "/Mallory/2/-10/-100/0").c_str());
}

} // namespace
