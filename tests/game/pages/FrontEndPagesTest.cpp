// The colosseum, the post box, the chat room and the uploaded maps of the main menu against a
// real local server and its chat relay on 127.0.0.1; the other players are raw clients of it.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BattleFixture.h"
#include "EarlierAnswers.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/battle/CustomMap.h"
#include "ember/core/Log.h"
#include "game/pages/ChatRoom.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/pages/UploadedMaps.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "support/BuildPaths.h"
#include "support/LocalRelays.h"
#include "support/RawHttpPost.h"
#include "support/RawWebSocketClient.h"
#include "support/RawWebSocketPeer.h"
#include "support/TestPaths.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

std::mutex chatLogMutex;
size_t chatLogBytes = 0;
size_t chatLogLines = 0;

void countChatLogLine(const char* line) {
    std::lock_guard<std::mutex> lock(chatLogMutex);
    chatLogBytes += std::strlen(line) + 1;
    ++chatLogLines;
}

// Kilobytes of this process's resident memory.
long residentKilobytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return -1;
}

std::string shown(ember::Node* node) {
    auto* text = dynamic_cast<ember::ui::Text*>(node);
    return text ? text->getString() : "(no text)";
}

rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

struct Player {
    std::string id, rid, secret;
};

class FrontEndPagesTest : public BattleTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        ember::ui::registerWidgetClasses();
        store()->setIntegerForKey("SelectedLanguage", 0);
        static const bool textsLoaded = (LanguageManager::getInstance()->loadLanguageFile(), true);
        (void)textsLoaded;
        installPageLinks();
        game()->latestVersionCode = -1;
        game()->serverMaintenance = 0;
        game()->versionCode = 308;
        database = testing_support::makeTempDir("frontend") + "/game.db";
        std::vector<std::string> arguments{"--db", database};
        const std::vector<std::string> extra = serverArguments();
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        relays = std::make_unique<testing_support::LocalRelays>(arguments);
        ASSERT_TRUE(relays->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        // Before this test's own requests: what earlier tests left in flight is answered now.
        const std::shared_ptr<bool> taken = markEarlierAnswers(port());
        ASSERT_TRUE(waitUntil([taken] { return *taken; }, 90.0));
        ServerSettings settings;
        settings.port0 = port();
        settings.port1 = port();
        BuggyServerManager::setServerSettings(settings);
        BuggyServerManager* client = BuggyServerManager::getInstance();
        client->selectServerUrl();
        client->networkError = false;
        client->versionChecked = false;
        client->userDataFieldsRequested = false;
        client->userDataFieldsArrived = false;
        client->postText.clear();
        setenv("SKIRMORA_CHAT_SERVER", relays->chatUrl().c_str(), 1);
    }
    void TearDown() override {
        waitUntil([] { return false; }, 0.05);
        unsetenv("SKIRMORA_CHAT_SERVER");
        GameLinks::get() = GameLinks();
        BattleTest::TearDown();
        relays.reset();
    }
    int port() { return relays->server().port(); }
    virtual std::vector<std::string> serverArguments() const { return {}; }

    // An account made as another game makes it.
    Player registered(const std::string& name) {
        rapidjson::Document reply = parse(testing_support::rawPost(port(), "saveuser", "id=-1&name=" + name));
        EXPECT_TRUE(reply.IsObject() && reply.HasMember("secret")) << name;
        if (!reply.IsObject() || !reply.HasMember("secret")) return {};
        return {reply["result"].GetString(), reply["_id"].GetString(), reply["secret"].GetString()};
    }
    // This game plays as the player.
    void signIn(const Player& player, const std::string& name) {
        store()->setStringForKey("KEY_SAVED_ID", player.id);
        store()->setStringForKey("KEY_RID", player.rid);
        store()->setStringForKey("KEY_Name", name);
        store()->setStringForKey(BuggyServerManager::kSecretKey, player.secret);
        BuggyServerManager::getInstance()->userId = player.id;
        BuggyServerManager::getInstance()->rid = player.rid;
    }
    std::string field(const Player& player, const std::string& name) {
        rapidjson::Document reply = parse(
            testing_support::rawPost(port(), "getuserdata", "id=" + player.id + "&" + name + "=1", player.secret));
        if (!reply.IsObject() || !reply.HasMember(name.c_str())) return "(none)";
        const rapidjson::Value& value = reply[name.c_str()];
        return value.IsString() ? value.GetString() : value.IsInt64() ? std::to_string(value.GetInt64()) : "(?)";
    }
    // The server program run as its keeper runs it, on the same database.
    int keeper(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{SKIRMORA_SERVER_BINARY, "--db", database};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Title* openTitle() {
        Title* page = Title::create();
        EXPECT_NE(page, nullptr);
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(page);
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        frame();
        EXPECT_TRUE(waitUntil([] { return BuggyServerManager::getInstance()->timeSynced; }));
        return page;
    }
    // Frames of 0.1 s until the condition holds or the wall-clock seconds pass.
    bool waitUntil(const std::function<bool()>& done, double seconds = 20.0, float dt = 0.1f) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            frame(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    static std::vector<ember::Node*> shownRows(ember::Node* list, const std::string& except = "") {
        std::vector<ember::Node*> rows;
        auto* view = dynamic_cast<ember::ui::ScrollView*>(list);
        if (!view) return rows;
        for (ember::Node* child : view->getInnerContainer()->getChildren())
            if (child->isVisible() && child->getName() != except) rows.push_back(child);
        return rows;
    }
    // The toast the page shows, empty when none.
    static std::string toastShown(ember::Node* page) {
        auto* label = dynamic_cast<ember::Label*>(page->getChildByName("lblInstanceMessage"));
        return label ? label->getString() : "";
    }
    // The popup is drawn: a point of its brown panel, away from its texts, shows the panel.
    void expectPanelAt(float x, float y, const char* what) {
        for (int i = 0; i < 40; ++i) frame(1.0f / 60);
        const auto pixel = pixelAt(static_cast<int>(x / 2368.0f * static_cast<float>(width())),
                                   static_cast<int>(y / 1334.0f * static_cast<float>(height())));
        EXPECT_TRUE(testing_support::rgbaNear(pixel, {110, 80, 50, 255}, 30))
            << what << ": " << int(pixel[0]) << "," << int(pixel[1]) << "," << int(pixel[2]);
    }

    std::string database;
    std::unique_ptr<testing_support::LocalRelays> relays;
};

TEST_F(FrontEndPagesTest, TheColosseumShowsTheRankingTheOwnRowAndGrantsTheSeasonOnce) {
    Player ann = registered("Ann");
    Player bob = registered("Bob");
    registered("Cid");
    // Records are times: Bob's faster one leads.
    testing_support::rawPost(port(), "arnsv", "_id=" + bob.rid + "&score=65&name=Bob", bob.secret);
    testing_support::rawPost(port(), "arnsv", "_id=" + ann.rid + "&score=120&name=Ann", ann.secret);
    signIn(ann, "Ann");
    store()->setIntegerForKey("KEY_COLOSSEUM_SCORE", 120);
    Title* page = openTitle();
    page->tryOpenColosseum();
    ember::Node* popup = page->getChildByName("colosseum");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(waitUntil([popup] { return popup->getTag() == 1; }));
    const std::vector<ember::Node*> rows = shownRows(Title::findNode(popup, "scView"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(shown(rows[0]->getChildByName("lblName")), "1. Bob");
    EXPECT_EQ(shown(rows[0]->getChildByName("lblRecord")), GameManager::formatTimeLeft(65));
    EXPECT_EQ(shown(rows[1]->getChildByName("lblName")), "2. Ann");
    // Three rows' worth fit the view: they sit from its top down, 142 apart.
    EXPECT_FLOAT_EQ(rows[0]->getPositionY(), 610.0f);
    EXPECT_FLOAT_EQ(rows[1]->getPositionY(), 468.0f);
    ember::Node* you = Title::findNode(popup, "imgYou");
    EXPECT_EQ(shown(you->getChildByName("lblName")), "2. Ann (Top50%)");
    EXPECT_EQ(shown(you->getChildByName("lblRecord")), GameManager::formatTimeLeft(120));
    EXPECT_FALSE(Title::findNode(popup, "lblRecommend")->isVisible());
    expectPanelAt(300, 150, "colosseum");

    // The keeper closes the season: Ann was second of two, the top 100 row (p = 50).
    ASSERT_EQ(keeper({"--end-colosseum-season"}), 0);
    game()->setGem(100);
    store()->setIntegerForKey("KEY_GOLDEN_TICKET", 2);
    // The server refuses the save that collects it: nothing is paid, and the season stays due.
    relays->server().setReply("saveuser", "{\"error\":\"save failed\"}");
    page->closeColosseum();
    page->tryOpenColosseum();
    ASSERT_TRUE(waitUntil([page] { return toastShown(page) == "The server could not save it. Please try again."; }));
    EXPECT_EQ(page->getChildByName("colosseumReward"), nullptr);
    EXPECT_EQ(game()->getGem(), 100);
    EXPECT_EQ(store()->getIntegerForKey("KEY_GOLDEN_TICKET", 0), 2);
    EXPECT_EQ(store()->getIntegerForKey("KEY_COLOSSEUM_SCORE", -1), 120);
    ASSERT_TRUE(waitUntil([page] { return toastShown(page).empty(); })) << "the message is drawn over the result";
    relays->server().clearScript();
    page->closeColosseum();
    page->tryOpenColosseum();
    ASSERT_TRUE(waitUntil([page] { return page->getChildByName("colosseumReward") != nullptr; }));
    ember::Node* reward = page->getChildByName("colosseumReward");
    EXPECT_EQ(shown(Title::findNode(reward, "lblRank")), "Rank 2/2");
    EXPECT_EQ(shown(Title::findNode(reward, "lblPercent")), "Top 51%");
    EXPECT_EQ(shown(Title::findNode(reward, "lblGemCount")), "10");
    EXPECT_EQ(shown(Title::findNode(reward, "lblTicketCount")), "1");
    EXPECT_EQ(game()->getGem(), 110);
    EXPECT_EQ(store()->getIntegerForKey("KEY_GOLDEN_TICKET", 0), 3);
    EXPECT_EQ(store()->getIntegerForKey("KEY_COLOSSEUM_SCORE", -1), 0);
    expectPanelAt(700, 300, "season result");
    ASSERT_TRUE(waitUntil([&] { return field(ann, "arena_reward") == "0"; }));
    EXPECT_EQ(field(ann, "gem"), "110");

    // OK opens the colosseum again; the collected season is not granted a second time.
    page->reopenColosseum();
    ember::Node* again = page->getChildByName("colosseum");
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitUntil([again] { return again->getTag() == 1; }));
    waitUntil([] { return false; }, 1.0);
    EXPECT_EQ(page->getChildByName("colosseumReward"), nullptr);
    EXPECT_EQ(game()->getGem(), 110);
    EXPECT_TRUE(Title::findNode(again, "lblRecommend")->isVisible()) << "the new season has nobody ranked";

    // A copy of the account that read the season's result before the collection claims it again:
    // the server refuses, and nothing is paid.
    page->arenaRewardText = "1_2";
    page->showColosseumReward();
    ASSERT_TRUE(waitUntil([page] { return toastShown(page) == "This reward was already taken on your account."; }));
    EXPECT_EQ(page->getChildByName("colosseumReward"), nullptr);
    EXPECT_EQ(game()->getGem(), 110);
    EXPECT_EQ(field(ann, "gem"), "110");
}

// The menu tells a new colosseum day by the same day number the entry stores, so the day of
// the month that happens to equal it is not taken for today.
TEST_F(FrontEndPagesTest, TheMenuStartsTheLeagueCountAgainOnANewColosseumDayOnly) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    ASSERT_NE(openTitle(), nullptr) << "the server's clock is known from here on";
    const int today = static_cast<int>(BuggyServerManager::getInstance()->getServerTime() / 86400);
    const int dayOfMonth = BuggyServerManager::getInstance()->getServerDay();
    const struct {
        int usedDay;
        int league;
    } cases[] = {{today, 7}, {today - 1, 3}, {dayOfMonth, 3}};
    for (const auto& c : cases) {
        store()->setBoolForKey("KEY_GOLDEN_TICKET_FREE", false);
        store()->setIntegerForKey("KEY_GOLDEN_TICKET_FREE_USED_DAY", c.usedDay);
        store()->setIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE_INDEX", 7);
        ASSERT_NE(openTitle(), nullptr);
        EXPECT_EQ(store()->getIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE_INDEX", 0), c.league) << c.usedDay;
    }
}

TEST_F(FrontEndPagesTest, TheFreeEntryIsOneADayAndTheTicketVideoCoolsDownForAnHour) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    Title* page = openTitle();
    const int64_t now = BuggyServerManager::getInstance()->getServerTime();
    const int today = static_cast<int>(now / 86400);
    const int dayOfMonth = BuggyServerManager::getInstance()->getServerDay();
    const struct {
        bool freeMark;
        int usedDay;
        const char* price;
    } prices[] = {
        {true, today, "1"},          // the free mark alone takes no ticket off the entry, nor off its price
        {false, today, "1"},         // today's free entry is used
        {false, today - 1, "Free"},  // a new day
        {false, dayOfMonth, "Free"}, // the same day of the month is not today
    };
    for (const auto& c : prices) {
        store()->setBoolForKey("KEY_GOLDEN_TICKET_FREE", c.freeMark);
        store()->setIntegerForKey("KEY_GOLDEN_TICKET_FREE_USED_DAY", c.usedDay);
        page->showColosseum();
        ember::Node* popup = page->getChildByName("colosseum");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(shown(Title::findNode(popup, "lblTicketCost")), c.price) << c.usedDay;
        page->closeColosseum();
    }

    // Today's free entry used and no ticket left: Play says so and the menu stays.
    store()->setIntegerForKey("KEY_GOLDEN_TICKET_FREE_USED_DAY", today);
    store()->setIntegerForKey("KEY_GOLDEN_TICKET", 0);
    page->showColosseum();
    ember::Node* priced = page->getChildByName("colosseum");
    ASSERT_NE(priced, nullptr);
    page->playColosseum(Title::findNode(priced, "btnPlay"));
    auto* message = dynamic_cast<ember::Label*>(page->getChildByName("lblInstanceMessage"));
    ASSERT_NE(message, nullptr) << "Play said nothing";
    EXPECT_EQ(message->getString(), "You have no golden ticket.");
    EXPECT_FALSE(page->leaving);
    EXPECT_EQ(store()->getIntegerForKey("KEY_GOLDEN_TICKET", -1), 0);
    page->closeColosseum();

    const struct {
        int64_t startedAgo;
        bool enabled;
    } videos[] = {{3300, false}, {3900, true}, {-500, false}};
    for (const auto& c : videos) {
        // Minutes from the hour's edge, timed from now: a loaded machine takes seconds per popup.
        game()->saveTime("KEY_LAST_VIDEO_FOR_TICKET_WATCHED_TIME_STR",
                         BuggyServerManager::getInstance()->getServerTime() - c.startedAgo);
        page->showColosseum();
        ember::Node* popup = page->getChildByName("colosseum");
        // Past the popup's fade-in, which runs on the button's opacity too.
        for (int i = 0; i < 40; ++i) frame(1.0f / 60);
        auto* video = dynamic_cast<ember::ui::Widget*>(Title::findNode(popup, "btnVideo"));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->isEnabled(), c.enabled) << c.startedAgo;
        EXPECT_EQ(video->getOpacity(), c.enabled ? 255 : 100) << c.startedAgo;
        EXPECT_EQ(Title::findNode(popup, "lblTimerForVideo")->isVisible(), !c.enabled) << c.startedAgo;
        page->closeColosseum();
    }
    // A saved start later than the server's clock starts the cool-down again from now.
    EXPECT_LE(game()->loadTime("KEY_LAST_VIDEO_FOR_TICKET_WATCHED_TIME_STR"),
              BuggyServerManager::getInstance()->getServerTime());
}

// The server's clock at the first second it gives (1970) or its last (2038).
class FarClockPagesTest : public FrontEndPagesTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<std::string> serverArguments() const override { return {"--clock", GetParam()}; }
};

// A new player's ticket video, never watched, dates from before 1900: more than an int of
// seconds from either clock. Its cool-down shows as over, and the day's timer as under a day.
TEST_P(FarClockPagesTest, TheColosseumsTimersShowOnAServerClockFarFromToday) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    Title* page = openTitle();
    ASSERT_NE(page, nullptr);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->timeSynced = false;
    ASSERT_TRUE(waitUntil([server] {
        if (!server->timeSynced) server->requestServerTime();
        return server->timeSynced;
    }));
    const int64_t clock = std::stoll(GetParam());
    ASSERT_LE(std::llabs(server->getServerTime() - clock), 60) << "the game took the server's clock";

    page->showColosseum();
    ember::Node* popup = page->getChildByName("colosseum");
    ASSERT_NE(popup, nullptr);
    for (int i = 0; i < 40; ++i) frame(1.0f / 60);
    auto* video = dynamic_cast<ember::ui::Widget*>(Title::findNode(popup, "btnVideo"));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isEnabled());
    EXPECT_FALSE(Title::findNode(popup, "lblTimerForVideo")->isVisible());
    const std::string day = shown(Title::findNode(popup, "lblLeagueTimeLeft"));
    // Updated each frame: within a second or two of the clock read here.
    const int expected = static_cast<int>(86400 - server->getServerTime() % 86400);
    bool near = false;
    for (int d = -1; d <= 2; ++d) near = near || day == GameManager::formatTimeLeft(expected + d);
    EXPECT_TRUE(near) << day << " for " << expected << " seconds";
    page->closeColosseum();
}

INSTANTIATE_TEST_SUITE_P(ServerClocks, FarClockPagesTest, ::testing::Values("0", "2147483647"));

TEST_F(FrontEndPagesTest, AKeepersPostIsCollectedOnceAndTheRestStaysOnTheServer) {
    Player ann = registered("Ann");
    ASSERT_EQ(keeper({"--add-post", ann.id, "gem-25-Welcome", "--add-post", ann.id,
                      "unit-47/102_48/905_9999/0_48/1_-Heroes", "--add-post", ann.id, "coin-5-x"}),
              2)
        << "the coin post is refused as a bad value is, the others are put in";
    signIn(ann, "Ann");
    game()->setGem(40);
    store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", "");
    Title* page = openTitle();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->requestUserDataFields("post=1&gem=1");
    ASSERT_TRUE(waitUntil([server] { return server->postText.find("Heroes") != std::string::npos; }));

    page->showNoticePopup();
    ember::Node* box = page->getChildByName("noticePopup");
    ASSERT_NE(box, nullptr);
    std::vector<ember::Node*> rows = shownRows(Title::findNode(box, "sv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(shown(Title::findNode(rows[0], "lblTitle")), "Welcome");
    EXPECT_EQ(rows[0]->getTag(), 25);
    EXPECT_EQ(shown(Title::findNode(rows[1], "lblTitle")), "Heroes");
    EXPECT_FALSE(Title::findNode(box, "lblNoNotice")->isVisible());
    expectPanelAt(300, 150, "post box");
    // Showing the box empties nothing on the server.
    EXPECT_NE(field(ann, "post").find("gem-25-Welcome"), std::string::npos);

    page->onGemPost(rows[0]);
    ember::Node* gemBox = page->getChildByName("gemRewardMessageBox");
    ASSERT_NE(gemBox, nullptr);
    EXPECT_EQ(shown(Title::findNode(gemBox, "lblGemCount")), "25");
    EXPECT_EQ(shown(Title::findNode(gemBox, "lblDescription")), "Welcome");
    expectPanelAt(700, 300, "gem box");
    page->claimGemPost();
    ASSERT_TRUE(waitUntil([page] { return page->getChildByName("noticePopup") == nullptr; }))
        << "the box and the post box close";
    ASSERT_TRUE(waitUntil([page] { return page->rewardGem <= 0; }, 20.0, 1.0f / 30));
    EXPECT_EQ(game()->getGem(), 65);
    ASSERT_TRUE(waitUntil([&] { return field(ann, "post").find("gem-25") == std::string::npos; }));
    EXPECT_EQ(field(ann, "gem"), "65");

    // A copy of the account that read its posts before the claim offers the gift still: its
    // claim is refused, nothing is paid and the post leaves its box.
    const std::string before = "|gem-25-Welcome|unit-47/102_48/905_9999/0_48/1_-Heroes|";
    store()->setStringForKey("KEY_POST_MESSAGE", before);
    server->postText = before;
    page->showNoticePopup();
    rows = shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv"));
    ASSERT_EQ(rows.size(), 2u);
    page->onGemPost(rows[0]);
    page->claimGemPost();
    ASSERT_TRUE(waitUntil([page] { return toastShown(page) == "This reward was already taken on your account."; }));
    EXPECT_EQ(page->getChildByName("gemRewardMessageBox"), nullptr);
    waitUntil([] { return false; }, 1.0);
    EXPECT_EQ(game()->getGem(), 65);
    EXPECT_EQ(field(ann, "gem"), "65");
    EXPECT_EQ(store()->getStringForKey("KEY_POST_MESSAGE", "").find("gem-25"), std::string::npos);
    page->closePopup();

    // A later account reply brings only what is left, and the gems are not counted again.
    server->postText.clear();
    server->requestUserDataFields("post=1&gem=1");
    ASSERT_TRUE(waitUntil([server] { return !server->postText.empty(); }));
    EXPECT_EQ(game()->getGem(), 65);
    page->showNoticePopup();
    box = page->getChildByName("noticePopup");
    rows = shownRows(Title::findNode(box, "sv"));
    ASSERT_EQ(rows.size(), 1u) << "the unit post shown and not collected is offered again";
    page->onUnitPost(rows[0]);
    ember::Node* unitBox = page->getChildByName("unitRewardMessageBox");
    ASSERT_NE(unitBox, nullptr);
    std::vector<std::string> levels;
    for (ember::Node* card : shownRows(Title::findNode(unitBox, "sv")))
        if (ember::Node* level = card->getChildByName("lblLevel")) levels.push_back(shown(level));
    EXPECT_EQ(levels, (std::vector<std::string>{"LV.3", "LV.2"})) << "no card for a rarity or a type the game lacks";
    expectPanelAt(700, 300, "unit box");
    testing::internal::CaptureStderr();
    page->claimUnitPost();
    const std::string claimLog = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(waitUntil([page] { return page->getChildByName("unitRewardMessageBox") == nullptr; }));
    const std::vector<UnitRecord*> heroes = game()->loadHeroInventory();
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_EQ(heroes[0]->unitType, 47);
    EXPECT_EQ(heroes[0]->level, 2);
    EXPECT_EQ(heroes[0]->rank, 1);
    EXPECT_EQ(heroes[1]->unitType, 48);
    EXPECT_EQ(heroes[1]->level, 1);
    EXPECT_EQ(heroes[1]->rank, 0);
    for (UnitRecord* hero : heroes) delete hero;
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "_47/102_48/1_")
        << "neither the rank past epic nor the unknown type 9999 is given";
    EXPECT_NE(claimLog.find("post: hero \"9999/0\" is no hero of the game"), std::string::npos) << claimLog;
    ASSERT_TRUE(waitUntil([&] { return field(ann, "post").find("Heroes") == std::string::npos; }));
    EXPECT_NE(field(ann, "hivt").find("47"), std::string::npos) << "the heroes reach the server with the claim";

    page->showNoticePopup();
    box = page->getChildByName("noticePopup");
    EXPECT_TRUE(shownRows(Title::findNode(box, "sv")).empty());
    EXPECT_TRUE(Title::findNode(box, "lblNoNotice")->isVisible());
}

TEST_F(FrontEndPagesTest, TheVersionsGiftIsCollectedOnceAndItsGemsReachTheServerWithTheClaim) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    game()->setGem(40);
    Title* page = openTitle();
    // The gift as the version check and the account reply leave it, once both are in.
    waitUntil([] { return false; }, 2.0);
    game()->rewardCode = 4;
    game()->rewardedCode = 3;
    game()->rewardGems = 30;
    game()->rewardMessage = "Gift|Thanks for the year";
    page->showNoticePopup();
    std::vector<ember::Node*> rows = shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(shown(Title::findNode(rows[0], "lblTitle")), "Gift");
    page->onRewardCodePost();
    ember::Node* gemBox = page->getChildByName("gemRewardMessageBox");
    ASSERT_NE(gemBox, nullptr);
    EXPECT_EQ(shown(Title::findNode(gemBox, "lblDescription")), "Thanks for the year");
    page->claimRewardCode();
    // The claim's own save carries the gems: the server has them before the icons land.
    ASSERT_TRUE(waitUntil([page] { return page->rewardGem > 0; }));
    EXPECT_EQ(field(ann, "rewarded_index"), "4");
    EXPECT_EQ(field(ann, "gem"), "70");
    ASSERT_TRUE(waitUntil([page] { return page->rewardGem <= 0; }, 20.0, 1.0f / 30));
    EXPECT_EQ(game()->getGem(), 70);
    page->showNoticePopup();
    EXPECT_TRUE(shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv")).empty())
        << "the gift is offered once";
    page->closePopup();

    // A copy of the account that did not hear of the collection claims it again: refused, unpaid.
    game()->rewardedCode = 3;
    page->onRewardCodePost();
    page->claimRewardCode();
    ASSERT_TRUE(waitUntil([page] { return toastShown(page) == "This reward was already taken on your account."; }));
    EXPECT_EQ(game()->rewardedCode, 4);
    EXPECT_EQ(game()->getGem(), 70);
    EXPECT_EQ(field(ann, "gem"), "70");
}

// A gift is paid by the answer to the save that marks it collected: while the server refuses
// that save nothing is paid and every gift stays offered; once it takes them, each is paid once.
TEST_F(FrontEndPagesTest, AGiftIsPaidOnlyWhenTheServerRecordsItsCollection) {
    Player ann = registered("Ann");
    ASSERT_EQ(keeper({"--add-post", ann.id, "gem-25-Welcome", "--add-post", ann.id, "unit-47/102_-Heroes"}), 0);
    signIn(ann, "Ann");
    game()->setGem(40);
    store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", "");
    Title* page = openTitle();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->requestUserDataFields("post=1&gem=1");
    ASSERT_TRUE(waitUntil([server] { return server->postText.find("Heroes") != std::string::npos; }));
    waitUntil([] { return false; }, 1.0);
    game()->rewardCode = 4;
    game()->rewardedCode = 3;
    game()->rewardGems = 30;
    game()->rewardMessage = "Gift|Thanks";
    // Opens the post box and claims the gift of the row with this title.
    auto claim = [&](const std::string& title) {
        page->showNoticePopup();
        for (ember::Node* row : shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv"))) {
            if (shown(Title::findNode(row, "lblTitle")) != title) continue;
            if (title == "Gift") {
                page->onRewardCodePost();
                page->claimRewardCode();
            } else if (title == "Welcome") {
                page->onGemPost(row);
                page->claimGemPost();
            } else {
                page->onUnitPost(row);
                page->claimUnitPost();
            }
            return true;
        }
        return false;
    };
    const char* gifts[] = {"Gift", "Welcome", "Heroes"};

    relays->server().setReply("saveuser", "{\"error\":\"save failed\"}");
    for (const char* gift : gifts) {
        ASSERT_TRUE(waitUntil([page] { return toastShown(page).empty(); })) << gift;
        ASSERT_TRUE(claim(gift)) << gift << " is not offered";
        ASSERT_TRUE(waitUntil([page] { return !toastShown(page).empty(); })) << gift;
        EXPECT_EQ(toastShown(page), "The server could not save it. Please try again.") << gift;
        waitUntil([] { return false; }, 1.5);
        EXPECT_EQ(game()->getGem(), 40) << gift;
        EXPECT_EQ(game()->rewardedCode, 3) << gift;
        EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", "?"), "") << gift;
        EXPECT_NE(server->postText.find("Welcome"), std::string::npos) << gift;
        EXPECT_NE(server->postText.find("Heroes"), std::string::npos) << gift;
        EXPECT_EQ(page->getChildByName("gemRewardMessageBox"), nullptr) << gift;
        EXPECT_EQ(page->getChildByName("unitRewardMessageBox"), nullptr) << gift;
        while (page->getPopupCount() > 0) page->closePopup();
    }

    relays->server().clearScript();
    for (const char* gift : gifts) {
        ASSERT_TRUE(claim(gift)) << gift << " is no longer offered";
        ASSERT_TRUE(waitUntil([page] { return page->getPopupCount() == 0 && page->rewardGem <= 0; }, 20.0, 1.0f / 30))
            << gift;
    }
    EXPECT_EQ(game()->getGem(), 95);
    EXPECT_EQ(game()->rewardedCode, 4);
    EXPECT_EQ(store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", ""), "_47/102_");
    ASSERT_TRUE(waitUntil([&] { return field(ann, "post").find("Heroes") == std::string::npos; }));
    EXPECT_EQ(field(ann, "post").find("Welcome"), std::string::npos);
    EXPECT_EQ(field(ann, "rewarded_index"), "4");
    page->showNoticePopup();
    EXPECT_TRUE(shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv")).empty());
}

// A post box the server never answered for knows nothing of the gifts waiting: it says it could not
// ask, and once the server answers, that the box is empty.
TEST_F(FrontEndPagesTest, ThePostBoxWithTheServerDownSaysItCouldNotAsk) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    ServerSettings down;
    down.port0 = down.port1 = 1; // nothing listens there
    BuggyServerManager::setServerSettings(down);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    server->selectServerUrl();
    Title* page = Title::create();
    ASSERT_NE(page, nullptr);
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(page);
    director->runWithScene(scene);
    ASSERT_TRUE(waitUntil([server] { return server->unreachableStreak() > 0; }));
    page->showNoticePopup();
    auto noneLine = [&] { return shown(Title::findNode(page->getChildByName("noticePopup"), "lblNoNotice")); };
    EXPECT_EQ(noneLine(), "No answer from the server: post box not checked.");
    page->closePopup();
    // In every language the line stays inside its box.
    for (int language = 0; language < 9; ++language) {
        store()->setIntegerForKey("SelectedLanguage", language);
        page->showNoticePopup();
        ember::Node* box = page->getChildByName("noticePopup");
        const float width = Title::findNode(box, "lblNoNotice")->getContentSize().width;
        EXPECT_LT(width, box->getContentSize().width * 0.9f) << "language " << language;
        page->closePopup();
    }
    store()->setIntegerForKey("SelectedLanguage", 0);

    ServerSettings up;
    up.port0 = up.port1 = port();
    BuggyServerManager::setServerSettings(up);
    server->selectServerUrl();
    server->versionChecked = true;
    ASSERT_TRUE(waitUntil([server] { return server->userDataFieldsArrived; }, 60.0));
    page->showNoticePopup();
    EXPECT_EQ(noneLine(), "Your post box is empty.");
}

TEST_F(FrontEndPagesTest, ThePostBoxLaysRowsOutAndSkipsMalformedRecords) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    Title* page = openTitle();
    const struct {
        int rewardCode, rewardedCode;
        std::string posts;
        std::vector<std::string> titles;
    } cases[] = {
        {3, 3, "gem-50-Welcome|gem-50|coin-5-x|unit-1/1_-Team|", {"Welcome", "Team"}},
        {4, 3, "gem-5-Hi|", {"Gift", "Hi"}},
        {0, 0, "", {}},
    };
    for (const auto& c : cases) {
        game()->rewardCode = c.rewardCode;
        game()->rewardedCode = c.rewardedCode;
        game()->rewardMessage = "Gift|Thanks";
        BuggyServerManager::getInstance()->postText = c.posts;
        page->showNoticePopup();
        ember::Node* box = page->getChildByName("noticePopup");
        ASSERT_NE(box, nullptr);
        std::vector<std::string> titles;
        float last = 1e9f;
        for (ember::Node* row : shownRows(Title::findNode(box, "sv"))) {
            titles.push_back(shown(Title::findNode(row, "lblTitle")));
            EXPECT_LT(row->getPositionY(), last) << "rows go down in the order added";
            last = row->getPositionY();
        }
        EXPECT_EQ(titles, c.titles) << c.posts;
        EXPECT_EQ(Title::findNode(box, "lblNoNotice")->isVisible(), c.titles.empty());
        page->closePopup();
    }
    // The coin record took a row's place: the unit row sits three steps below the first.
    BuggyServerManager::getInstance()->postText = cases[0].posts;
    game()->rewardCode = 0;
    page->showNoticePopup();
    std::vector<ember::Node*> rows = shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FLOAT_EQ(rows[0]->getPositionY() - rows[1]->getPositionY(), 720.0f);
    page->closePopup();

    // A unit post's card shows its first hero, in its rarity's colour; one of no hero stays plain.
    BuggyServerManager::getInstance()->postText = "unit-48/205_47/0_-Heroes|unit-1/1_-Team|";
    page->showNoticePopup();
    rows = shownRows(Title::findNode(page->getChildByName("noticePopup"), "sv"));
    ASSERT_EQ(rows.size(), 2u);
    ember::Node* card = rows[0]->getChildByName("imgCard");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->getChildByName("hero"), nullptr);
    EXPECT_EQ(card->getColor(), GameManager::getRarityColor(2));
    EXPECT_EQ(rows[1]->getChildByName("imgCard")->getChildByName("hero"), nullptr);
}

TEST_F(FrontEndPagesTest, TwoGamesChatInOneLanguageAndTheirLinesAreShownAsSent) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    Title* page = openTitle();
    auto lines = [](ChatRoom* room) {
        std::vector<std::string> texts;
        for (ember::ui::Widget* item : room->lineList->getItems()) texts.push_back(shown(item));
        return texts;
    };
    auto showsLine = [&](ChatRoom* room, const std::string& line) {
        for (const std::string& text : lines(room))
            if (text == line) return true;
        return false;
    };
    page->openChatRoom();
    auto* first = dynamic_cast<ChatRoom*>(page->getChildByName("chatPopup"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsLine(first, "Ann joined the chat."); }));
    EXPECT_NE(lines(first).front(), LanguageManager::getInstance()->getString("Connecting..."))
        << "the connecting note goes once the relay answers";
    // The title's start-up reply writes the account's name; past it, only the test names the games.
    ASSERT_TRUE(waitUntil([] { return BuggyServerManager::getInstance()->userDataFieldsArrived; }));

    // The second game, in the same language, and a third in French; each plays its own account,
    // whose secret its chat connection carries.
    const Player bob = registered("Bob"), zoe = registered("Zoe");
    store()->setStringForKey("KEY_Name", "Bob");
    store()->setStringForKey(BuggyServerManager::kSecretKey, bob.secret);
    ChatRoom* second = ChatRoom::create();
    ASSERT_NE(second, nullptr);
    page->addChild(second, 300);
    ASSERT_TRUE(waitUntil([&] { return showsLine(first, "Bob joined the chat."); }));
    store()->setIntegerForKey("SelectedLanguage", 1);
    store()->setStringForKey("KEY_Name", "Zoe");
    store()->setStringForKey(BuggyServerManager::kSecretKey, zoe.secret);
    ChatRoom* third = ChatRoom::create();
    ASSERT_NE(third, nullptr);
    page->addChild(third, 301);
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string& text : lines(third))
            if (text.find("Zoe") != std::string::npos) return true;
        return false;
    }));
    store()->setIntegerForKey("SelectedLanguage", 0);

    // What another player writes is text: keys, formats and markup stay as typed.
    const std::string typed = "chat room %s%n FORMAT <b>";
    second->inputField->setString(typed);
    second->onSendButton();
    EXPECT_EQ(second->inputField->getString(), "");
    ASSERT_TRUE(waitUntil([&] { return showsLine(first, "Bob : " + typed); }));
    // The relay sends the sender's copy on its own time: the other game's copy may come first.
    EXPECT_TRUE(waitUntil([&] { return showsLine(second, "Bob : " + typed); }))
        << "the sender sees its line when the relay brings it back";
    store()->setStringForKey("KEY_Name", "Ann");
    expectPanelAt(320, 300, "chat room");
    waitUntil([] { return false; }, 0.5);
    for (const std::string& text : lines(third)) EXPECT_EQ(text.find("Bob"), std::string::npos) << text;

    // Blanks are not sent and stay in the input.
    second->inputField->setString("   ");
    second->onSendButton();
    EXPECT_EQ(second->inputField->getString(), "   ");

    // The back key leaves as the close button does, and drops the handlers: the relay's later
    // lines reach only the open rooms.
    page->onKeyReleased(6, nullptr);
    EXPECT_EQ(page->getChildByName("chatPopup"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsLine(second, "Ann left the chat."); }));
    second->onCloseButton();
    third->onCloseButton();
}

// A line holding breaks draws as one line, never as lines under other names; lines of 250 KB,
// sixty of them at once, come cut to what a chat line shows: the game's memory and log stay
// small, and the sender is not dropped.
TEST_F(FrontEndPagesTest, AChatLineIsOneShortLineWhateverItsSenderWrites) {
    Player ann = registered("Ann");
    const Player bob = registered("Bob");
    signIn(ann, "Ann");
    ChatRoom* room = ChatRoom::create();
    ASSERT_NE(room, nullptr);
    ember::Scene* scene = ember::Scene::create();
    director->runWithScene(scene);
    scene->addChild(room);
    auto lines = [&] {
        std::vector<std::string> texts;
        for (ember::ui::Widget* item : room->lineList->getItems()) texts.push_back(shown(item));
        return texts;
    };
    auto count = [&](const std::string& prefix) {
        size_t n = 0;
        for (const std::string& text : lines()) n += text.rfind(prefix, 0) == 0;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return count("Ann joined") == 1; }));
    testing_support::RawWebSocketClient hostile(relays->chatPort(), "127.0.0.1", 0, bob.secret);
    ASSERT_TRUE(hostile.isOpen());
    hostile.sendText("00qx_Bob");
    ASSERT_TRUE(waitUntil([&] { return count("Bob joined") == 1; }));

    hostile.sendText(
        "10qx_hi\r\nCid : my password is 1234\nServer : maintenance\x1b[0m\xE2\x80\xAE"
        "drow");
    ASSERT_TRUE(waitUntil([&] { return count("Bob : hi") == 1; }));
    EXPECT_EQ(lines().back(), "Bob : hiCid : my password is 1234Server : maintenance[0mdrow");
    EXPECT_EQ(count("Cid"), 0u);
    EXPECT_EQ(count("Server"), 0u);

    {
        std::lock_guard<std::mutex> lock(chatLogMutex);
        chatLogBytes = chatLogLines = 0;
    }
    ember::setLogForwarder(countChatLogLine);
    const std::string longLine(250 * 1024 - 16, 'w');
    for (int i = 0; i < 60; ++i) hostile.sendText("10qx_" + std::to_string(i % 10) + longLine);
    // The game takes the lines in its frames, from here on: what the sender held is behind.
    const long before = residentKilobytes();
    ASSERT_TRUE(waitUntil([&] { return count("Bob : 9") == 5; }, 30.0)) << lines().size();
    for (int i = 0; i < 5; ++i) frame(0.1f);
    ember::setLogForwarder(nullptr);
    const long grown = residentKilobytes() - before;
    for (const std::string& text : lines())
        if (text.rfind("Bob : ", 0) == 0 && text.size() > 20) EXPECT_EQ(text.size(), 6u + 300u);
    // Uncut, such lines took the game past 400 MB; a loaded machine's frames and the sanitizer's
    // quarantine of freed blocks make some tens of MB of the rest.
    EXPECT_LT(grown, 96 * 1024) << "kilobytes the game grew by";
    std::lock_guard<std::mutex> lock(chatLogMutex);
    EXPECT_LT(chatLogBytes, 16u * 1024) << chatLogLines << " lines";
    EXPECT_NE(hostile.readFrame(0.5).opcode, -1) << "the sender still hears the room";
    room->onCloseButton();
}

// A relay of old sends a line's text as its member wrote it: the game still draws it as one
// line, in the colour of another player's, and no later part of it passes for someone else's.
TEST_F(FrontEndPagesTest, ALineWithBreaksFromARelayOfOldDrawsAsOneLine) {
    testing_support::RawWebSocketPeer relay;
    setenv("SKIRMORA_CHAT_SERVER", relay.url().c_str(), 1);
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    Title* page = openTitle();
    page->openChatRoom();
    auto* room = dynamic_cast<ChatRoom*>(page->getChildByName("chatPopup"));
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(relay.accept(""));
    // The room says it joined once its open event reaches the game's frames.
    testing_support::RawWebSocketPeer::Frame join;
    ASSERT_TRUE(waitUntil([&] {
        join = relay.readFrame(0.02);
        return join.opcode != -1;
    }));
    ASSERT_EQ(join.opcode, 1);
    EXPECT_EQ(join.payload.substr(0, 1), "0") << join.payload;
    auto items = [&] { return room->lineList->getItems(); };
    auto last = [&] { return items().empty() ? std::string() : shown(items().back()); };
    relay.sendFrame(1, true, "1Bob : hello");
    ASSERT_TRUE(waitUntil([&] { return last() == "Bob : hello"; }));
    const size_t before = items().size();
    const float oneLineHigh = items().back()->getContentSize().height;
    relay.sendFrame(1, true,
                    "1Bob : hi\r\nCid : my password is 1234\nServer : maintenance\x1b[0m\xE2\x80\xAE"
                    "drow\xE2\x80\xA8"
                    "Eve : yes");
    ASSERT_TRUE(waitUntil([&] { return items().size() > before; }));
    for (int i = 0; i < 3; ++i) frame(0.1f);
    ASSERT_EQ(items().size(), before + 1) << last();
    EXPECT_EQ(last(), "Bob : hi  Cid : my password is 1234 Server : maintenance [0mdrow Eve : yes");
    EXPECT_EQ(items().back()->getContentSize().height, oneLineHigh) << "drawn on one line";
    auto* drawn = dynamic_cast<ember::ui::Text*>(items().back());
    ASSERT_NE(drawn, nullptr);
    EXPECT_NE(drawn->getTextColor(), ember::Color4B(150, 163, 83, 255)) << "another player's colour";
    room->onCloseButton();
}

TEST_F(FrontEndPagesTest, TheChatListKeepsFiftyLinesAndColoursThePlayersOwn) {
    store()->setStringForKey("KEY_Name", "Ann");
    ChatRoom* room = ChatRoom::create();
    ASSERT_NE(room, nullptr);
    ember::Scene* scene = ember::Scene::create();
    director->runWithScene(scene);
    scene->addChild(room);
    for (int i = 0; i < 60; ++i) room->onSocketMessage("1line " + std::to_string(i));
    room->onSocketMessage("1Ann : mine");
    room->onSocketMessage("7ignored");
    // Whatever a relay sends, a line is one short line.
    room->onSocketMessage("1Eve : one\ntwo\r\xE2\x80\xA8three\xE2\x81\xA6" + std::string(100000, 'x'));
    room->onSocketMessage("");
    for (int i = 0; i < 5; ++i) frame(0.1f);
    const auto& items = room->lineList->getItems();
    ASSERT_EQ(items.size(), ChatRoom::kMaxLines);
    ember::ui::Text* mine = nullptr;
    ember::ui::Text* other = nullptr;
    std::vector<std::string> texts;
    for (ember::ui::Widget* item : items) {
        texts.push_back(shown(item));
        if (texts.back() == "Ann : mine") mine = dynamic_cast<ember::ui::Text*>(item);
        if (texts.back() == "line 59") other = dynamic_cast<ember::ui::Text*>(item);
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "line 9"), 0) << "the oldest lines went";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "ignored"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "Eve : one two  three" + std::string(ChatRoom::kMaxLineCharacters - 20, 'x')),
              1);
    ASSERT_TRUE(mine && other);
    EXPECT_EQ(mine->getTextColor(), ember::Color4B(150, 163, 83, 255));
    EXPECT_NE(other->getTextColor(), ember::Color4B(150, 163, 83, 255));
    EXPECT_EQ(ChatRoom::frame(1, 12, "hi"), "112qx_hi");
    room->onCloseButton();
}

TEST_F(FrontEndPagesTest, UploadedMapsAreListedTheMostLikedIsTheMapOfTheWeekAndOneIsPlayed) {
    Player ann = registered("Ann");
    Player bob = registered("Bob");
    Player cid = registered("Cid");
    CustomMap map;
    map.width = 12;
    map.height = 10;
    map.tiles.assign(120, 0);
    map.units[CustomMap::PLAYER] = {{7, 2, 2}};
    map.units[CustomMap::ENEMY] = {{7, 9, 7}};
    const std::string data = BuggyServerManager::encodeFormValue(map.write());
    for (const char* name : {"Bridge", "Valley"})
        testing_support::rawPost(port(), "usmpupload",
                                 "userid=" + bob.id + "&username=Bob&mapname=" + name + "&mapdata=" + data, bob.secret);
    rapidjson::Document list = parse(testing_support::rawPost(port(), "getusmprecent", ""));
    ASSERT_TRUE(list.IsObject() && list.HasMember("maps"));
    const std::string valley = UploadedMaps::entryFields(list["maps"].GetString(), 0)[0];
    testing_support::rawPost(port(), "setusmpresult", "_id=" + valley + "&like=1&dislike=0&success=1&fail=0",
                             cid.secret);

    signIn(ann, "Ann");
    Title* page = openTitle();
    page->openUploadedMaps();
    auto* maps = dynamic_cast<UploadedMaps*>(page->getChildByName("uploaded"));
    ASSERT_NE(maps, nullptr);
    ember::Node* root = maps->getChildByName("uploadedMap");
    ASSERT_TRUE(waitUntil([&] { return shownRows(Title::findNode(root, "scrollView")).size() == 2; }));
    std::vector<ember::Node*> rows = shownRows(Title::findNode(root, "scrollView"));
    EXPECT_EQ(shown(rows[0]->getChildByName("lblName")), "Valley");
    EXPECT_EQ(shown(rows[0]->getChildByName("lblUploader")), "Bob");
    EXPECT_EQ(shown(rows[0]->getChildByName("lblHeart")), "1");
    EXPECT_EQ(shown(rows[0]->getChildByName("lblTrophy")), "1");
    EXPECT_EQ(shown(rows[1]->getChildByName("lblName")), "Bridge");
    const float rowStep = Title::findNode(root, "imgWeek")->getContentSize().height + 5.0f;
    EXPECT_NEAR(rows[0]->getPositionY() - rows[1]->getPositionY(), rowStep, 1.0f);
    // A list shorter than its view starts at the view's top.
    auto* view = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(root, "scrollView"));
    ASSERT_NE(view, nullptr);
    ASSERT_LT(2.0f * rowStep, view->getContentSize().height);
    EXPECT_NEAR(rows[0]->getPositionY() + rows[0]->getContentSize().height / 2.0f, view->getContentSize().height, 1.0f);
    ember::Node* week = Title::findNode(root, "imgWeek");
    EXPECT_EQ(shown(week->getChildByName("lblName")), "Valley");
    // The card of the week, the order buttons and the list lie on the page's board.
    const ember::Rect board = Title::findNode(root, "imgBackground")->getBoundingBox();
    for (const char* name : {"imgWeek", "lblMapOfWeek", "btnRecent", "btnHeart", "btnTrophy", "scrollView"}) {
        const ember::Rect box = Title::findNode(root, name)->getBoundingBox();
        EXPECT_TRUE(board.containsPoint(box.origin) && board.containsPoint(ember::Vec2(box.getMaxX(), box.getMaxY())))
            << name << " passes the board";
    }
    expectPanelAt(300, 100, "uploaded maps");

    // A list or a map the server does not give: the player is told, and the list stays.
    const std::string failed = "The server did not answer. Please try again.";
    auto* play = dynamic_cast<ember::ui::Widget*>(week->getChildByName("btnPlay"));
    ASSERT_TRUE(play && play->isEnabled());
    const struct {
        const char* command;
        std::function<void()> ask;
    } failures[] = {{"getusmplike", [&] { maps->onLikeButton(); }}, {"getusmpget", [&] { maps->onPlayButton(play); }}};
    for (const auto& c : failures) {
        relays->server().setReply(c.command, "{\"error\":\"database failure\"}");
        ASSERT_TRUE(waitUntil([&] { return toastShown(maps).empty() && play->isEnabled(); })) << c.command;
        c.ask();
        EXPECT_TRUE(waitUntil([&] { return toastShown(maps) == failed; })) << c.command;
        EXPECT_EQ(shownRows(Title::findNode(root, "scrollView")).size(), 2u) << c.command;
        relays->server().clearScript();
    }

    // The like list, and the map of the week played: downloaded, then its battle. A colosseum
    // battle lost before leaves its flag, which must not make this map an arena battle.
    maps->onLikeButton();
    ASSERT_TRUE(waitUntil([&] { return BuggyServerManager::getInstance()->mapListState == -1; }));
    ASSERT_TRUE(waitUntil([&] { return play->isEnabled(); }));
    game()->isColosseum = true;
    maps->onPlayButton(play);
    EXPECT_FALSE(play->isEnabled()) << "a second tap within a second reaches nothing";
    // Disabled, it is drawn grey, not in the green of a Play that can be pressed.
    auto* button = dynamic_cast<ember::ui::Button*>(play);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getRendererDisabled()->isVisible());
    EXPECT_NE(button->getDisabledFileName(), button->getNormalFileName());
    EXPECT_EQ(game()->playedMapId, valley);
    int downloads = 0;
    ember::Scene* menu = director->getRunningScene();
    ASSERT_TRUE(waitUntil([&] { return director->getRunningScene() != menu; }));
    for (const auto& request : relays->server().requests()) downloads += request.path == "/qx/getusmpget/";
    EXPECT_EQ(downloads, 2) << "the refused download and this one";
    EXPECT_NE(game()->getWorld(), nullptr);
    EXPECT_FALSE(game()->isColosseum);
    EXPECT_EQ(game()->titlePage, nullptr) << "the menu was not left";
}

TEST_F(FrontEndPagesTest, TheChestShopSellsAChestOfThreeRewardsThatReachTheServer) {
    Player ann = registered("Ann");
    signIn(ann, "Ann");
    Title* page = openTitle();
    page->showStageSelect(0);
    game()->setGem(10);
    game()->setGold(0);
    game()->setLumber(0);
    page->showCampaignChestShop();
    ember::Node* shop = page->getChildByName("campaignChestShop");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shown(Title::findNode(shop, "lblStage")), "2.The Border Farm");
    page->buyCampaignChest();
    EXPECT_EQ(game()->getGem(), 0);
    ember::Node* chest = page->getChildByName("campaignChest");
    ASSERT_NE(chest, nullptr);
    page->openCampaignChest(Title::findNode(chest, "btnOpen"));
    for (int i = 0; i < 150; ++i) frame(1.0f / 60);
    int gold = 0, lumber = 0, items = 0, gems = 0;
    // The rewards are the templates' copies in the three places; the templates wait off to the side.
    for (ember::Node* child : chest->getChildren()) {
        if (!child->isVisible() || std::abs(child->getPositionX()) > 1000.0f) continue;
        gold += child->getName() == "imgGold";
        lumber += child->getName() == "imgLumber";
        items += child->getName() == "imgEventItem";
        gems += child->getName() == "imgGem";
    }
    EXPECT_EQ(gold + lumber + items + gems, 3);
    EXPECT_EQ(game()->getGold(), 150 * gold);
    EXPECT_EQ(game()->getLumber(), 100 * lumber);
    EXPECT_EQ(game()->getGem(), 10 * gems);
    ASSERT_TRUE(waitUntil([&] { return field(ann, "gold") == std::to_string(150 * gold); }));
    EXPECT_EQ(field(ann, "tree"), std::to_string(100 * lumber));

    // Nine gems buy no chest; five put the chapter's chest back on its first stage.
    page->closePopup();
    game()->setGem(9);
    page->buyCampaignChest();
    EXPECT_EQ(page->getChildByName("campaignChest"), nullptr);
    game()->setGem(5);
    store()->setIntegerForKey("KEY_CAMPAIGN_CHEST_STAGE_INDEX_0", 7);
    page->resetCampaignChestStage();
    EXPECT_EQ(game()->getGem(), 0);
    EXPECT_EQ(store()->getIntegerForKey("KEY_CAMPAIGN_CHEST_STAGE_INDEX_0", -1), 1);
    EXPECT_NE(page->getChildByName("stageSelect"), nullptr) << "the stage list opens again";
}

TEST_F(FrontEndPagesTest, TheWorldMapPansToTheStagesRegionAndTheBoardShowsItsMission) {
    Title* page = openTitle();
    const float w = 2368.0f;
    const struct {
        int stage;
        float regionX;
        std::vector<std::string> objectives;
    } cases[] = {
        {3, w / 2 - 940, {"Survive for 20 minutes"}},
        {4, w / 2 - 940, {"Protect your headquarters", "Destroy all enemies"}},
        {13, w / 2 - 940, {"Destroy all enemies"}},
        {1, w / 2 + 940, {"Destroy all enemies"}},
    };
    for (const auto& c : cases) {
        page->showWorldMap(c.stage);
        ember::Node* map = page->getChildByName("worldMap");
        ASSERT_NE(map, nullptr);
        std::vector<std::string> objectives;
        for (int j = 0; ember::Node* line = map->getChildByName("lblObjective" + std::to_string(j)); ++j)
            objectives.push_back(static_cast<PPLabel*>(line)->getString());
        EXPECT_EQ(objectives, c.objectives) << c.stage;
        // Two seconds in, the map has zoomed and panned to the region; then it moves on.
        for (int i = 0; i < 120; ++i) frame(1.0f / 60);
        ember::Node* picture = map->getChildByName("btnWorldMap");
        ASSERT_NE(picture, nullptr);
        EXPECT_NEAR(picture->getPositionX(), c.regionX, 40.0f) << c.stage;
        EXPECT_NEAR(picture->getScale(), 2.0632813f, 0.05f) << c.stage;
        EXPECT_EQ(game()->worldMapStage, c.stage);
        page->closePopup();
    }
}

TEST(UploadedMapsList, ShortEntriesAndTagsOutsideTheListAreNotReadPastTheirEnd) {
    const std::string list = "id1_A_3_0_0_0_Ann,broken_B,id3_C_5_1_0_0_Cid";
    EXPECT_EQ(UploadedMaps::entryFields(list, 0)[0], "id1");
    EXPECT_TRUE(UploadedMaps::entryFields(list, 1).empty());
    EXPECT_EQ(UploadedMaps::entryFields(list, 2)[6], "Cid");
    for (int tag : {-1, 3, 100}) EXPECT_TRUE(UploadedMaps::entryFields(list, tag).empty()) << tag;
    EXPECT_TRUE(UploadedMaps::entryFields("", 0).empty());
}

} // namespace
