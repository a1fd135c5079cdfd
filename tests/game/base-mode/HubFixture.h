#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/network/HttpClient.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/base-mode/BattleHud.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "support/LocalServer.h"
#include "support/MainThreadPump.h"
#include "tests/game/LocalAccount.h"

// A hub over the lobby world of the headless engine, with no server behind it. With a synced
// clock the server time is set before the world loads, as work starts only against one, and the
// local clock reads localNow.
class LobbyHubTest : public BattleTest {
protected:
    explicit LobbyHubTest(bool syncedClock = false) : syncedClock(syncedClock) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        if (syncedClock) {
            BuggyServerManager* server = BuggyServerManager::getInstance();
            previousClock = game()->getServerClock();
            previousSynced = server->timeSynced;
            BuggyServerManager::setLocalClock([this] { return localNow; });
            game()->setServerClock(server);
            server->setServerTimeFromText("2026-12-16 08:00:00");
        }
        game()->loadDataTables();
        game()->gameMode = -1;
        game()->stageIndex = -1;
        runWorldOnStage(-1);
        hub = BattleHud::create();
        ASSERT_NE(hub, nullptr);
        hub->retain();
        world->hud = hub;
    }
    void TearDown() override {
        if (hub) {
            hub->prepareToLeave();
            hub->release();
        }
        if (syncedClock) {
            BuggyServerManager::setLocalClock(nullptr);
            BuggyServerManager::getInstance()->timeSynced = previousSynced;
            game()->setServerClock(previousClock);
        }
        BattleTest::TearDown();
    }
    static ember::UserDefault* store() { return ember::UserDefault::getInstance(); }
    // Loads the base from a stored layout past the tutorial, as the lobby does.
    void loadBase(const std::string& layout) {
        store()->setStringForKey("KEY_BUILDINGS", layout);
        store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
        hub->loadData();
    }

    BattleHud* hub = nullptr;
    int64_t localNow = 1800000000;

private:
    bool syncedClock;
    ServerClock* previousClock = nullptr;
    bool previousSynced = false;
};

// The base hub in a running scene over the lobby world, its player an account on a local game
// server, the server clock at a time the test sets and moves.
class HubTest : public BattleTest {
protected:
    HubTest() : BattleTest(1184, 667) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        for (const char* sheet : {"effect.plist", "battleWorld.plist"})
            ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
        server = std::make_unique<testing_support::LocalServer>();
        ASSERT_TRUE(server->isRunning());
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        game_test::useLocalServer(server->port());
        BuggyServerManager::setLocalClock([this] { return localNow; });
        client = BuggyServerManager::getInstance();
        previousClock = game()->getServerClock();
        game()->setServerClock(client);
        setClock("2026-03-14 12:00:00");
        store()->setIntegerForKey("SelectedLanguage", 0);
        LanguageManager::getInstance()->loadLanguageFile();
        ASSERT_NO_FATAL_FAILURE(registerAccount());
        game()->loadDataTables();
        game()->gameMode = -1;
        game()->stageIndex = -1;
        runWorldOnStage(-1);
        store()->setStringForKey("KEY_BUILDINGS", "7/0/14/15_11/0/17/18_");
        store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", true);
        store()->setBoolForKey("KEY_BATTLE_DATA_INVALIDATE", false);
        hub = BattleHud::create();
        ASSERT_NE(hub, nullptr);
        hub->retain();
        world->hud = hub;
        world->getParent()->addChild(hub, 10);
        frame();
        // The page's loading indicator goes with the load, as the hub's own start has it.
        hub->refreshData();
        // The first refresh after the install starts a day; tests begin on it.
        tick();
    }
    void TearDown() override {
        testing_support::pumpMainThread(10);
        if (hub) {
            hub->prepareToLeave();
            hub->removeFromParent();
            hub->release();
        }
        client->timeSynced = false;
        game()->setServerClock(previousClock);
        BuggyServerManager::setLocalClock(nullptr);
        BattleTest::TearDown();
        server.reset();
    }
    static ember::UserDefault* store() { return ember::UserDefault::getInstance(); }

    // The clock is synchronised to this server time; later moves go through advance().
    void setClock(const std::string& text) { client->setServerTimeFromText(text); }
    void advance(int64_t seconds) { localNow += seconds; }
    // The hub's once-a-second refresh.
    void tick() {
        hub->timerRefreshCountdown = 0.0f;
        hub->refreshUi(0.0f);
    }
    void frames(int count) {
        undrawnFrames(count, 1.0f / 60);
    }

    // Every request the game sent is answered and its reply handled: the client sends one request
    // at a time and hands the replies back in order, so they all come before the test's own. A
    // reply may send again; the wait ends on a round in which only the test's request went out.
    void awaitAnswers() {
        size_t before = server->requests().size();
        for (int round = 0; round < 10; ++round) {
            post("getuserdata", "id=" + accountId + "&name=1");
            const size_t after = server->requests().size();
            if (after == before + 1) return;
            before = after;
        }
        ADD_FAILURE() << "the game kept sending requests";
    }
    // What the game sent the server with its saves, once the sends are answered.
    std::vector<std::string> saves() {
        awaitAnswers();
        std::vector<std::string> bodies;
        for (const auto& request : server->requests())
            if (request.path == "/qx/saveuser/") bodies.push_back(request.body);
        return bodies;
    }
    // The account's fields as the server keeps them.
    rapidjson::Document account(const std::string& fields) {
        awaitAnswers();
        rapidjson::Document reply;
        reply.Parse(post("getuserdata", "id=" + accountId + "&" + fields).c_str());
        return reply;
    }
    static int integer(const rapidjson::Value& reply, const char* name) {
        return reply.IsObject() && reply.HasMember(name) && reply[name].IsInt64()
                   ? static_cast<int>(reply[name].GetInt64())
                   : -12345;
    }

    static ember::Node* find(ember::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->getName() == name) return root;
        for (ember::Node* child : root->getChildren())
            if (ember::Node* found = find(child, name)) return found;
        return nullptr;
    }
    static std::string textOf(ember::Node* node) {
        auto* text = dynamic_cast<ember::ui::Text*>(node);
        return text ? text->getString() : "<none>";
    }
    // The text of the toast on screen, or "<none>".
    std::string toast() const {
        auto* label = dynamic_cast<PPLabel*>(hub->getChildByName("lblToast"));
        return label ? label->getString() : "<none>";
    }
    ember::Node* popup(const std::string& name) const { return hub->getChildByName(name); }
    // A finger down and up on the centre of a node, through the view as the device sends it;
    // fails when there is no node to tap.
    testing::AssertionResult tap(ember::Node* node) {
        if (!node) return testing::AssertionFailure() << "no node to tap";
        const ember::Vec2 centre = node->convertToWorldSpace(
            ember::Vec2(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f));
        tapAt(centre.x, centre.y);
        return testing::AssertionSuccess();
    }
    void tapAt(float x, float y) {
        intptr_t id = 1;
        float xs[] = {x * static_cast<float>(width()) / 2368.0f};
        float ys[] = {static_cast<float>(height()) - y * static_cast<float>(height()) / 1334.0f};
        view->handleTouchesBegin(1, &id, xs, ys);
        frame();
        view->handleTouchesEnd(1, &id, xs, ys);
        frame();
    }

    // Another account registered on the server, its id and its secret, with these commands sent
    // as it; "" when the server refused it.
    std::string otherAccount(const std::string& name, const std::vector<std::pair<std::string, std::string>>& sends) {
        rapidjson::Document reply;
        reply.Parse(post("saveuser", "id=-1&name=" + name).c_str());
        if (!reply.IsObject() || !reply.HasMember("result") || !reply.HasMember("secret")) return "";
        const std::string id = reply["result"].GetString(), itsSecret = reply["secret"].GetString();
        for (const auto& [command, body] : sends) post(command, "id=" + id + "&" + body, itsSecret);
        return id;
    }

    int64_t localNow = 1000000;
    std::unique_ptr<testing_support::LocalServer> server;
    BuggyServerManager* client = nullptr;
    BattleHud* hub = nullptr;
    std::string accountId;

private:
    std::string post(const std::string& command, const std::string& body) { return post(command, body, secret); }
    std::string post(const std::string& command, const std::string& body, const std::string& as) {
        auto* request = new ember::network::HttpRequest();
        request->setMethod(ember::network::HttpRequest::Method::POST);
        request->setUrl(server->url() + "/qx/" + command + "/");
        request->setBody(body.data(), body.size());
        if (!as.empty()) request->setHeaderLines({"Authorization: Bearer " + as});
        bool done = false;
        std::string reply = "{}";
        request->setResponseCallback([&](ember::network::HttpClient*, ember::network::HttpResponse* response) {
            if (response->isCompleted()) reply.assign(response->getBody()->begin(), response->getBody()->end());
            done = true;
        });
        ember::network::HttpClient::getInstance()->send(request);
        request->release();
        EXPECT_TRUE(testing_support::pumpMainThreadUntil([&] { return done; }));
        return reply;
    }
    void registerAccount() {
        rapidjson::Document reply;
        reply.Parse(post("saveuser", "id=-1&name=Hubby").c_str());
        ASSERT_TRUE(reply.IsObject() && reply.HasMember("result") && reply.HasMember("secret"));
        accountId = reply["result"].GetString();
        secret = reply["secret"].GetString();
        store()->setStringForKey(BuggyServerManager::kSecretKey, secret);
        store()->setStringForKey("KEY_RID", "");
        client->userId = accountId;
    }
    std::string secret;
    ServerClock* previousClock = nullptr;
};
