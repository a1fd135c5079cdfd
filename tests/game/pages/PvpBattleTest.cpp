#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PagesFixture.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/battle/AStar.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/pages/MultiplayLinks.h"
#include "game/pages/MultiplayLobby.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayManager.h"
#include "game/server/NetworkWebSocket.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "support/BuildPaths.h"
#include "support/JsonReply.h"
#include "support/LocalRelays.h"
#include "support/LocalServer.h"
#include "support/RawHttpPost.h"
#include "support/RawWebSocketClient.h"
#include "support/TestPaths.h"
#include "tests/game/SettingsStore.h"

namespace {

// The second game of the PvP battle: this program again, running only its side of the test.
// The variable holds the relay's address and the game server's port.
const char* const kPeerVariable = "SKIRMORA_PVP_BATTLE_PEER";

// The lockstep frame on which both players tap Exit: both worlds reach it together, a few
// seconds into the battle.
constexpr int kBothExitFrame = 240;

using game_test::store;

std::mutex battleLogMutex;
std::string battleLog;

void keepBattleLine(const char* line) {
    std::lock_guard<std::mutex> lock(battleLogMutex);
    battleLog += line;
    battleLog += '\n';
}

std::string battleLogged() {
    std::lock_guard<std::mutex> lock(battleLogMutex);
    return battleLog;
}

// One game of a PvP battle: the title page with the real PvP links, the bundle's battle
// assets, a game server for the clock and the results, and the relay.
class PvpBattleTest : public PagesTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PagesTest::SetUp());
        auto* files = ember::FileUtils::getInstance();
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/tilemap");
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("effect.plist");
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        warmUpBattleDrawing();
        game = GameManager::getInstance();
        game->loadDataTables();
        if (!game->pathFinder) {
            game->pathFinder = AStar::create();
            game->addChild(game->pathFinder);
        }
        game->gameMode = 0;
        installMultiplayLinks();

        manager = MultiplayManager::getInstance();
        MultiplayLobby::resetMatchState();
        manager->battle = nullptr;
        manager->myRace = 0;
        manager->outgoing.clear();
        manager->roomPayloads.clear();
        manager->isFirstInRoom = false;
        manager->gameStartReceived = manager->secondGameStart = false;
        // An earlier test's frames and link events the ready room never saw.
        manager->frameReceived = false;
        manager->justOpened = false;
        std::lock_guard<std::mutex> lock(manager->incomingLock);
        manager->incoming.clear();
    }
    void TearDown() override {
        if (HudLayer* hud = game->getHudLayer()) hud->shutdownHud();
        game->setHudLayer(nullptr);
        manager->disconnect();
        delete manager->socket;
        manager->socket = nullptr;
        manager->battle = nullptr;
        // Answers still in flight must reach this test's loop.
        framesUntil([] { return false; }, 0.3);
        PagesTest::TearDown();
    }

    // The battle's first frames read its map's tile sheet and build the renderer's code for
    // tiles, shapes and the fade; on a loaded machine that stalls a game for seconds about the
    // time its lockstep starts. One frame of the same kinds of nodes does it before the match.
    void warmUpBattleDrawing() {
        ember::Node* warm = ember::Node::create();
        if (ember::TMXTiledMap* map = ember::TMXTiledMap::create("stage7777.tmx")) warm->addChild(map);
        ember::DrawNode* shapes = ember::DrawNode::create();
        shapes->drawSolidRect(ember::Vec2(0, 0), ember::Vec2(40, 30), ember::Color4F(0.2f, 0.6f, 0.2f, 1.0f));
        shapes->drawRect(ember::Vec2(5, 5), ember::Vec2(35, 25), ember::Color4F(1, 1, 1, 1));
        warm->addChild(shapes);
        warm->addChild(ember::LayerColor::create(ember::Color4B(0, 0, 0, 128)));
        scene->addChild(warm);
        frame();
        warm->removeFromParent();
    }
    // The game server and the relay this game talks to.
    void useServers(const std::string& relayUrl, int serverPort) {
        manager->serverUrl = relayUrl;
        ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
        ServerSettings settings;
        settings.port0 = settings.port1 = serverPort;
        BuggyServerManager::setServerSettings(settings);
        BuggyServerManager::setLocalClock(nullptr);
        BuggyServerManager* server = BuggyServerManager::getInstance();
        server->selectServerUrl();
        server->requestServerTime();
        ASSERT_TRUE(framesUntil([server] { return server->isServerTimeReceived(); }));
    }
    // This game plays the account: its id, record id, name and the secret that its requests and
    // its relay handshake carry.
    void signIn(const std::string& id, const std::string& rid, const std::string& name, const std::string& secret) {
        store()->setStringForKey("KEY_SAVED_ID", id);
        store()->setStringForKey("KEY_RID", rid);
        store()->setStringForKey("KEY_Name", name);
        store()->setStringForKey(BuggyServerManager::kSecretKey, secret);
        BuggyServerManager::getInstance()->userId = id;
        BuggyServerManager::getInstance()->rid = rid;
    }
    ember::ui::Widget* startButton() {
        return dynamic_cast<ember::ui::Widget*>(lobby->getChildByName("multiplayReady")->getChildByName("btnStart"));
    }
    void openLobby() {
        lobby = MultiplayLobby::create();
        ASSERT_NE(lobby, nullptr);
        lobby->setName("multiplayLobby");
        title->addPopup(lobby);
    }
    // The account signed in with its trophies, its ready room open and its Start tapped.
    void queueAs(const std::string& relayUrl, int serverPort, const std::string& id, const std::string& rid,
                 const std::string& name, const std::string& secret, int trophy) {
        ASSERT_NO_FATAL_FAILURE(useServers(relayUrl, serverPort));
        signIn(id, rid, name, secret);
        store()->setIntegerForKey("KEY_MULTIPLAY_TROPHY", trophy);
        ASSERT_NO_FATAL_FAILURE(openLobby());
        lobby->onStartButton(startButton());
    }
    // The trophies the server keeps for a player.
    static std::string keptTrophy(testing_support::LocalServer& server,
                                  const testing_support::LocalRelays::Player& player) {
        return testing_support::replyString(
            testing_support::rawPost(server.port(), "getuserdata", "id=" + player.id + "&multiplay_trophy=1",
                                     player.secret),
            "multiplay_trophy");
    }
    // The batch due now leaves at once.
    void sendNow() {
        manager->sendTimer = MultiplayManager::BATCH_INTERVAL;
        manager->update(1.0f / 60);
    }
    // Ann matched with an opponent who speaks through a raw client of its own account.
    void matchAgainstARawClient(testing_support::LocalRelays& relays, const testing_support::LocalRelays::Player& ann,
                                testing_support::RawWebSocketClient& opponent) {
        ASSERT_NO_FATAL_FAILURE(useServers(relays.pvpUrl(), relays.server().port()));
        signIn(ann.id, ann.rid, "Ann", ann.secret);
        ASSERT_TRUE(opponent.isOpen());
        opponent.sendText("a");
        ASSERT_TRUE(opponent.waitForText("0"));
        manager->connect();
        ASSERT_TRUE(framesUntil([&] { return manager->connected; }));
        manager->sendQuickMatchRequest();
        ASSERT_TRUE(framesUntil([&] {
            sendNow();
            return manager->enemyRace >= 0;
        }));
    }
    // Frames at the display's pace (the lockstep counts frames, the start waits for the clock).
    bool play(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto next = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < end) {
            noteArrivals();
            if (done()) return true;
            frame(clockStep(1.0f / 60));
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        return done();
    }
    // Through the ready room (start to search, start again once the opponent is there) into
    // the battle scene, until both worlds run in lockstep and know each other's units.
    void playIntoTheBattle() {
        ASSERT_TRUE(play(
            [&] {
                if (world) return true;
                if (lobby && !lobby->gameStartSent && manager->enemyRace >= 0 && startButton()->isEnabled())
                    lobby->onStartButton(startButton());
                if (HelloWorld* found = game->getWorld(); found && found->networkBattle) world = found;
                return false;
            },
            120.0));
        lobby = nullptr;
        ASSERT_TRUE(play([&] { return world->lockstepStarted && world->enemyUnits.size() >= 2; }, 120.0));
        ASSERT_EQ(world->ownUnits.size(), 2u);
    }
    Movable* ownWorker() const {
        for (Movable* unit : world->ownUnits)
            if (!unit->isBuilding) return unit;
        return nullptr;
    }
    Movable* enemyWorker() const {
        for (Movable* unit : world->enemyUnits)
            if (!unit->isBuilding) return unit;
        return nullptr;
    }
    // Selecting the worker stops it: a stamped command of its own, queued to be sent at once.
    void selectWorker() {
        world->clearSelection();
        world->selectUnit(ownWorker());
    }
    // A ground tap sends the selected worker to a point: stamped at once, queued to be sent two
    // frames later.
    void tapGround(const ember::Vec2& to) {
        world->groundDoubleTapTimer = 0.0f;
        world->onMapTap(to);
    }
    // Selects the worker, lets its stop apply, then taps the ground.
    void moveWorker(const ember::Vec2& to) {
        selectWorker();
        frameApplying([&] { return !world->pendingCommands.empty(); });
        tapGround(to);
    }
    // True when the next batch leaves with the n-th tick from now: a command queued by then goes
    // with it, and the batch's wait does not eat into the frames its stamp leads by.
    bool batchLeavesAtTick(int n) const {
        float timer = manager->sendTimer;
        for (int tick = 1; tick <= n; ++tick) {
            timer += 1.0f / 60;
            if (timer > MultiplayManager::BATCH_INTERVAL) return tick == n;
        }
        return false;
    }
    // A move or stop of the opponent as this game first saw it, before a tick could apply it:
    // its stamp less the lead is the opponent's frame when it was queued.
    struct Sighting {
        int stamp = 0;
        int x = 0;
        int frame = 0;
        int catchUp = 0;
        int lag() const { return stamp - MultiplayManager::FRAME_LEAD - frame; }
    };
    friend std::ostream& operator<<(std::ostream& out, const std::vector<Sighting>& seen) {
        out << "moves seen (stamp, x, frame, catch-up):";
        for (const Sighting& s : seen)
            out << " (" << s.stamp << ", " << s.x << ", " << s.frame << ", " << s.catchUp << ")";
        return out;
    }
    // Each frame loop calls this before its tick can run: messages are handed over at the end of
    // a frame, so every one is seen here before it can be applied.
    void noteArrivals() {
        std::lock_guard<std::mutex> lock(manager->incomingLock);
        int newest = newestStamp;
        for (const MultiplayMessage& message : manager->incoming) {
            if (message.code != "4" || message.frameStamp <= newestStamp) continue;
            sightings.push_back(
                {message.frameStamp, message.value1, world ? world->frameCount : 0, world ? world->catchUpFrames : 0});
            newest = std::max(newest, message.frameStamp);
        }
        newestStamp = newest;
    }
    // Level with the opponent: after its move to x the opponent sends a stop with each batch, as
    // the batch is about to leave, so the latest stop's stamp tells the opponent's frame a
    // delivery ago. This game is level when that stop came while no catch-up ran and found it
    // at most kLevelSlack frames behind that frame, and no catch-up runs now. A game further
    // behind catches up on the stop, and the next one tells again.
    bool levelWithTheOpponent(int opponentsMoveX) const {
        auto move =
            std::find_if(sightings.begin(), sightings.end(), [&](const Sighting& s) { return s.x == opponentsMoveX; });
        if (move == sightings.end() || sightings.back().stamp <= move->stamp) return false;
        const Sighting& stop = sightings.back();
        return stop.catchUp == 0 && stop.lag() <= kLevelSlack && world->catchUpFrames == 0;
    }
    static constexpr int kLevelSlack = 10;
    // The frames of the tick in which a record leaves the list: one frame, or two when the tick
    // caught up a frame, and a record stamped for either applies in it.
    struct AppliedFrames {
        int first = -1;
        int last = -1;
        bool covers(int frame) const { return first >= 0 && first <= frame && frame <= last; }
    };
    friend std::ostream& operator<<(std::ostream& out, const AppliedFrames& frames) {
        return out << "frames " << frames.first << ".." << frames.last;
    }
    // Steps the world's tick here so the frames of each update are known; first stays -1 when
    // the record does not leave in time.
    AppliedFrames frameApplying(const std::function<bool()>& pending) {
        world->unschedule(EMBER_SCHEDULE_SELECTOR(HelloWorld::tick));
        AppliedFrames applied;
        play(
            [&] {
                if (applied.first >= 0) return true;
                const int before = world->frameCount;
                const bool waiting = pending();
                world->tick(1.0f / 60);
                if (waiting && !pending()) applied = {before, std::max(before, world->frameCount - 1)};
                return false;
            },
            15.0);
        world->scheduleTick();
        return applied;
    }
    // The stamp of a received move to the point's x, -1 while there is none.
    int incomingMove(int x) {
        std::lock_guard<std::mutex> lock(manager->incomingLock);
        for (const MultiplayMessage& message : manager->incoming)
            if (message.code == "4" && (x < 0 || message.value1 == x)) return message.frameStamp;
        return -1;
    }
    static ember::Node* findIn(ember::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->getName() == name) return root;
        for (ember::Node* child : root->getChildren())
            if (ember::Node* found = findIn(child, name)) return found;
        return nullptr;
    }
    // Plays to the shared frame and stops there, meets the other game (files in `meeting`: each
    // says it is there, the first names the moment), and taps Exit at that moment, both games
    // with their frames held, so both quits are on their way before either game hears the
    // other's. Then plays on until the battle ends; true when this screen says won.
    bool exitOnTheFrame(const std::string& meeting, bool first) {
        EXPECT_TRUE(play([&] { return world->frameCount >= kBothExitFrame || world->battleEnded; }, 60.0));
        EXPECT_FALSE(world->battleEnded) << "the battle ended before its exit";
        exitFrame = world->frameCount;
        std::ofstream(meeting + (first ? "/first" : "/second")) << exitFrame;
        auto waitFor = [](const std::string& path) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return std::filesystem::exists(path);
        };
        using Clock = std::chrono::steady_clock;
        long long at = 0;
        if (first) {
            EXPECT_TRUE(waitFor(meeting + "/second"));
            at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     (Clock::now() + std::chrono::milliseconds(200)).time_since_epoch())
                     .count();
            std::ofstream(meeting + "/at.part") << at;
            std::filesystem::rename(meeting + "/at.part", meeting + "/at");
        } else {
            EXPECT_TRUE(waitFor(meeting + "/at"));
            std::ifstream(meeting + "/at") >> at;
        }
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(at)));
        HudLayer* hud = game->getHudLayer();
        EXPECT_NE(hud, nullptr);
        if (!hud) return false;
        hud->onStageQuit(nullptr);
        EXPECT_TRUE(play([&] { return world->battleEnded; }, 30.0));
        return wonPopup();
    }
    int exitFrame = -1;
    bool wonPopup() const {
        ember::Node* popup = game->getHudLayer() ? game->getHudLayer()->getChildByName("winPopup") : nullptr;
        return popup && popup->getTag() == 1;
    }
    bool lostPopup() const {
        ember::Node* popup = game->getHudLayer() ? game->getHudLayer()->getChildByName("winPopup") : nullptr;
        return popup && popup->getTag() == 0;
    }

    std::vector<Sighting> sightings;
    int newestStamp = -1;
    GameManager* game = nullptr;
    MultiplayManager* manager = nullptr;
    MultiplayLobby* lobby = nullptr;
    HelloWorld* world = nullptr;
};

// Where the first player's worker goes: beside the second player's castle, as both worlds know it.
ember::Vec2 besideTheCastle(const Movable* castle) {
    return ember::Vec2(static_cast<float>(static_cast<int>(castle->getPositionX()) - 200),
                       static_cast<float>(static_cast<int>(castle->getPositionY())));
}

// The second player's castle, in either world.
Movable* castleOf(const ember::Vector<Movable*>& units) {
    for (Movable* unit : units)
        if (unit->isBuilding) return unit;
    return nullptr;
}
// The second player's worker's first move.
const ember::Vec2 kSecondPlayersPoint(1425.0f, 525.0f);

// Two games meet through the relay, pass the ready room, exchange lockstep commands applied
// on the same frame on both sides, and end with a win here and a loss there by destruction:
// this game's worker walks to the other's castle, down to its last hit point in both worlds, and
// fells it, which that game hears of by the kill report alone and takes, as its own world shows
// the worker beside the castle and the castle's hit points allow the blow. The other game has lost its last building and says so; the relay decides the match
// and tells this game, whose world still holds the other's worker. The game server keeps the
// relay's result, and each game takes its count from there, sending none of its own.
TEST_F(PvpBattleTest, TwoGamesPlayALockstepBattleToAWinAndALoss) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    // The relays' server is the games' server too: the relays know the players by its accounts.
    testing_support::LocalServer& server = relays.server();
    const testing_support::LocalRelays::Player ann = relays.player("Ann", "multiplay_trophy=990");
    const testing_support::LocalRelays::Player bob = relays.player("Bob", "multiplay_trophy=1000");
    ASSERT_NO_FATAL_FAILURE(queueAs(relays.pvpUrl(), server.port(), ann.id, ann.rid, "Ann", ann.secret, 990));
    ASSERT_TRUE(framesUntil([&] { return manager->isFirstInRoom; }, 30.0));
    const pid_t peer = startPeerGame(
        kPeerVariable,
        relays.pvpUrl() + " " + std::to_string(server.port()) + " " + bob.id + " " + bob.rid + " " + bob.secret,
        "PvpBattleTest.DISABLED_SecondGame");
    ASSERT_NE(peer, 0);
    ASSERT_NO_FATAL_FAILURE(playIntoTheBattle());
    EXPECT_EQ(manager->enemyName, "Bob");
    EXPECT_EQ(manager->enemyTrophy, 1000);

    // The second game's first command: a game behind the other catches up on its messages.
    ASSERT_TRUE(play([&] { return incomingMove(-1) >= 0; }, 60.0));
    frameApplying([&] { return incomingMove(-1) >= 0; });
    // The worker the second game trained at its castle stands here too, under its id there.
    ASSERT_TRUE(play([&] { return world->enemyUnits.size() == 3; }, 60.0));
    Movable* trained = world->enemyUnits.back();
    EXPECT_EQ(trained->unitType, 0);
    EXPECT_LT(trained->getPosition().distance(castleOf(world->enemyUnits)->getPosition()), 400.0f);
    EXPECT_EQ(world->refusedCreations, 0);

    // This game's move: its own copy and the other game's copy apply at the same stamp. Either
    // game may have started late or stalled since, and the one behind only catches up by what
    // it saw of the other's frames a delivery ago; the move reaches the other game in time only
    // when this game is not behind it by more than the lead less the delivery. So the games
    // level first, and the move is tapped so that it leaves with the batch due three ticks on
    // (the tap queues its record after the second).
    selectWorker();
    frameApplying([&] { return !world->pendingCommands.empty(); });
    ASSERT_TRUE(play(
        [&] { return levelWithTheOpponent(static_cast<int>(kSecondPlayersPoint.x)) && batchLeavesAtTick(3); }, 60.0))
        << sightings << ", frame " << world->frameCount << ", catching up " << world->catchUpFrames;
    Movable* castle = castleOf(world->enemyUnits);
    ASSERT_NE(castle, nullptr);
    const ember::Vec2 meetingPoint = besideTheCastle(castle);
    tapGround(meetingPoint);
    ASSERT_FALSE(world->pendingCommands.empty());
    const int stamp = world->pendingCommands.back().frameStamp;
    EXPECT_EQ(stamp, world->frameCount + MultiplayManager::FRAME_LEAD);
    const AppliedFrames applied = frameApplying([&] { return !world->pendingCommands.empty(); });
    EXPECT_TRUE(applied.covers(stamp)) << applied << ", stamp " << stamp;
    EXPECT_EQ(ownWorker()->destination, meetingPoint);
    ASSERT_TRUE(play([&] { return ownWorker()->getPosition().distance(meetingPoint) < 10.0f; }, 60.0));

    // The worker's blow on the other's castle, with the last hit point the castle has, as a hit lands.
    ASSERT_FALSE(castle->isDead);
    castle->hp = 1;
    if (castle->receiveDamage(castle->hp, ownWorker())) world->onUnitDied(castle);
    ASSERT_FALSE(world->battleEnded) << "the other's worker still stands here";
    ASSERT_TRUE(play([&] { return world->battleEnded; }, 60.0));
    EXPECT_NE(enemyWorker(), nullptr);
    EXPECT_FALSE(world->combatFrozen);
    EXPECT_TRUE(wonPopup());

    // The other game ends on its side before this one leaves: its status tells.
    const int peerStatus = waitForPeer(peer, 180.0);
    EXPECT_EQ(peerStatus, 0);
    std::vector<std::string> saved;
    for (const auto& request : server.requests())
        if (request.path == "/qx/saveuser/" && request.body.rfind("id=-1&", 0) != 0 &&
            request.body.find("multiplay_trophy=") != std::string::npos)
            saved.push_back(request.body.substr(request.body.find("multiplay_trophy=")));
    EXPECT_TRUE(saved.empty()) << (saved.empty() ? "" : saved.front());
    // The relay saw the battle decided: the trophies the server keeps (and the relay shows the
    // next opponent) are those the games read back and show.
    auto kept = [&](const testing_support::LocalRelays::Player& player) { return keptTrophy(server, player); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((kept(ann) != "1000" || kept(bob) != "990") && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(kept(ann), "1000");
    EXPECT_EQ(kept(bob), "990");
    // 990 against 1000: a win below the opponent is worth 10. The ready room asks as it opens.
    BuggyServerManager::getInstance()->requestUserDataFields("multiplay_trophy=1");
    EXPECT_TRUE(framesUntil([&] { return store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0) == 1000; }, 30.0));
}

// The second game of the test above, in its own process (one world and one link per game).
TEST_F(PvpBattleTest, DISABLED_SecondGame) {
    const char* peer = getenv(kPeerVariable);
    ASSERT_NE(peer, nullptr);
    // The relay's address, the server's port, and Bob's id, record id and secret.
    std::istringstream setting(peer);
    std::string relay, id, rid, secret;
    int port = 0;
    ASSERT_TRUE(setting >> relay >> port >> id >> rid >> secret);
    ASSERT_NO_FATAL_FAILURE(queueAs(relay, port, id, rid, "Bob", secret, 1000));
    ASSERT_NO_FATAL_FAILURE(playIntoTheBattle());
    EXPECT_FALSE(manager->isFirstInRoom);
    EXPECT_EQ(manager->enemyName, "Ann");
    EXPECT_EQ(manager->enemyTrophy, 990);
    // The castle is down to its last hit point, as the first game's world has it when it strikes.
    Movable* castle = castleOf(world->ownUnits);
    ASSERT_NE(castle, nullptr);
    castle->hp = 1;
    // A worker trained at the castle: the first game hears of it and makes it there too.
    world->foodCap = std::max(world->foodCap, world->foodUsed + GameManager::getFoodCost(0));
    castle->showTimerBar(0);
    castle->trainingTimeLeft = 0.1f;
    ASSERT_TRUE(play([&] { return world->ownUnits.size() == 3; }, 30.0));

    moveWorker(kSecondPlayersPoint);
    ASSERT_FALSE(world->pendingCommands.empty());
    const int own = world->pendingCommands.back().frameStamp;
    const AppliedFrames applied = frameApplying([&] { return !world->pendingCommands.empty(); });
    EXPECT_TRUE(applied.covers(own)) << applied << ", stamp " << own;

    // The first game's move arrives stamped and is applied at that very frame. Until it comes,
    // this player taps its worker as each batch is about to leave: the stops tell the first game
    // this game's frame, and it levels on them before it moves.
    const ember::Vec2 meetingPoint = besideTheCastle(castle);
    const int x = static_cast<int>(meetingPoint.x);
    ASSERT_TRUE(play(
        [&] {
            if (incomingMove(x) >= 0) return true;
            if (batchLeavesAtTick(1)) selectWorker();
            return false;
        },
        60.0));
    const int stamp = incomingMove(x);
    EXPECT_GT(stamp, world->frameCount);
    const AppliedFrames received = frameApplying([&] { return incomingMove(x) >= 0; });
    EXPECT_TRUE(received.covers(stamp)) << received << ", stamp " << stamp;
    EXPECT_EQ(enemyWorker()->destination, meetingPoint);

    // The first game's worker fells the castle there: here the kill report alone brings it down,
    // the last building, and the battle is lost, as this game tells the relay.
    ASSERT_TRUE(play([&] { return world->battleEnded; }, 120.0));
    EXPECT_NE(ownWorker(), nullptr) << "the worker still stands";
    EXPECT_TRUE(world->combatFrozen);
    EXPECT_TRUE(lostPopup());
    // 1000 against 990: a defeat above the opponent costs 10, as the server has it once the relay's
    // result reached it.
    bool shown = false;
    for (int ask = 0; ask < 15 && !shown; ++ask) {
        BuggyServerManager::getInstance()->requestUserDataFields("multiplay_trophy=1");
        shown = framesUntil([&] { return store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0) == 990; }, 2.0);
    }
    EXPECT_TRUE(shown) << store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0);
}

// Both players tap Exit on one lockstep frame: both quits are on their way before either hears the
// other's. The relay decides by the one it read first; each screen shows that result, one won and
// one lost, and the trophies the server keeps moved that way (1000 against 1000: 3 each way). The
// second game checks its own screen against the server's count.
TEST_F(PvpBattleTest, BothExitsOnOneFrameShowTheServersResultOnBothScreens) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    testing_support::LocalServer& server = relays.server();
    const testing_support::LocalRelays::Player ann = relays.player("Ann", "multiplay_trophy=1000");
    const testing_support::LocalRelays::Player bob = relays.player("Bob", "multiplay_trophy=1000");
    ASSERT_NO_FATAL_FAILURE(queueAs(relays.pvpUrl(), server.port(), ann.id, ann.rid, "Ann", ann.secret, 1000));
    ASSERT_TRUE(framesUntil([&] { return manager->isFirstInRoom; }, 30.0));
    const std::string meeting = testing_support::makeTempDir("pvp-both-exit");
    const pid_t peer = startPeerGame(kPeerVariable,
                                     relays.pvpUrl() + " " + std::to_string(server.port()) + " " + bob.id + " " +
                                         bob.rid + " " + bob.secret + " " + meeting,
                                     "PvpBattleTest.DISABLED_SecondGameExitsOnTheFrame");
    ASSERT_NE(peer, 0);
    ASSERT_NO_FATAL_FAILURE(playIntoTheBattle());
    ASSERT_LT(world->frameCount, kBothExitFrame) << "the exit frame came before the battle was under way";
    const bool won = exitOnTheFrame(meeting, true);
    int otherFrame = -1;
    std::ifstream(meeting + "/second") >> otherFrame;
    EXPECT_LE(std::abs(otherFrame - exitFrame), 1) << "the exits' frames: " << exitFrame << ", " << otherFrame;
    EXPECT_TRUE(won || lostPopup()) << "a result on the screen";
    EXPECT_EQ(waitForPeer(peer, 120.0), 0) << "the other screen showed other than the server kept";
    auto kept = [&](const testing_support::LocalRelays::Player& player) { return keptTrophy(server, player); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kept(ann) == "1000" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kept(ann), won ? "1003" : "997");
    EXPECT_EQ(kept(bob), won ? "997" : "1003");
}

// The second game of the test above: Bob taps Exit on the same frame, and his screen must agree
// with the count the server keeps once the relay's result reached it.
TEST_F(PvpBattleTest, DISABLED_SecondGameExitsOnTheFrame) {
    const char* peer = getenv(kPeerVariable);
    ASSERT_NE(peer, nullptr);
    std::istringstream setting(peer);
    std::string relay, id, rid, secret, meeting;
    int port = 0;
    ASSERT_TRUE(setting >> relay >> port >> id >> rid >> secret >> meeting);
    ASSERT_NO_FATAL_FAILURE(queueAs(relay, port, id, rid, "Bob", secret, 1000));
    ASSERT_NO_FATAL_FAILURE(playIntoTheBattle());
    const bool won = exitOnTheFrame(meeting, false);
    EXPECT_TRUE(won || lostPopup());
    bool shown = false;
    for (int ask = 0; ask < 15 && !shown; ++ask) {
        BuggyServerManager::getInstance()->requestUserDataFields("multiplay_trophy=1");
        shown = framesUntil([&] { return store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0) != 1000; }, 2.0);
    }
    EXPECT_EQ(store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0), won ? 1003 : 997)
        << (won ? "won" : "lost") << " on the screen";
}

// A link that breaks in the battle ends it with no winner: no result, no trophies; a box says
// so, with one button out of the battle. A battle built on a link that broke in the countdown
// before it ends so at once.
class PvpLostLinkTest : public PvpBattleTest, public testing::WithParamInterface<bool> {};

TEST_P(PvpLostLinkTest, EndsTheBattleWithoutAResult) {
    const bool beforeTheBattle = GetParam();
    auto relays = std::make_unique<testing_support::LocalRelays>();
    ASSERT_TRUE(relays->isRunning());
    testing_support::LocalServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_NO_FATAL_FAILURE(useServers(relays->pvpUrl(), server.port()));
    store()->setStringForKey(BuggyServerManager::kSecretKey, relays->player("Ann").secret);
    store()->setIntegerForKey("KEY_MULTIPLAY_TROPHY", 1200);
    manager->connect();
    ASSERT_TRUE(framesUntil([&] { return manager->connected; }));
    manager->isFirstInRoom = true;
    manager->gameStartTime = BuggyServerManager::getInstance()->getServerTime() - 3;
    if (beforeTheBattle) {
        relays.reset();
        ASSERT_TRUE(framesUntil([&] { return manager->linkLost; }));
    }
    game->titlePage = title;
    GameLinks::get().startMultiplayBattle(title, MultiplayLobby::kMultiplayStage);
    world = game->getWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(manager->battle, world);
    if (!beforeTheBattle) {
        ASSERT_TRUE(play([&] { return world->frameCount > 10; }, 30.0));
        relays.reset();
    }
    ASSERT_TRUE(play([&] { return world->battleEnded; }, 30.0));
    EXPECT_FALSE(manager->connected);
    EXPECT_FALSE(world->wonFlag);
    HudLayer* hud = game->getHudLayer();
    EXPECT_EQ(hud->getChildByName("winPopup"), nullptr);
    EXPECT_EQ(store()->getIntegerForKey("KEY_MULTIPLAY_TROPHY", 0), 1200);
    const int frameAtEnd = world->frameCount;
    play([] { return false; }, 0.5);
    EXPECT_EQ(world->frameCount, frameAtEnd);
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/qx/saveuser/");

    ember::Node* box = hud->getChildByName("lostLinkPopup");
    ASSERT_NE(box, nullptr);
    auto* text = dynamic_cast<ember::ui::Text*>(findIn(box, "lblDescription"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "The link to your opponent is lost. The battle ends without a result.");
    EXPECT_FALSE(findIn(box, "btnNo")->isVisible());
    EXPECT_TRUE(findIn(box, "btnYes")->isVisible()) << "its way out, which the PvP session takes";
}

INSTANTIATE_TEST_SUITE_P(InTheBattleOrItsCountdown, PvpLostLinkTest, testing::Bool());

// A hostile player with a raw client and an account of his own: what his messages say about
// this game's units is checked against this world, and a frame no game can have reached ends
// the battle without a result, as a lost link does. No message decides the match: the server
// moves no trophies.
TEST_F(PvpBattleTest, AHostileOpponentsMessagesDecideNothing) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const testing_support::LocalRelays::Player ann = relays.player("Ann", "multiplay_trophy=1000");
    const testing_support::LocalRelays::Player foe = relays.player("Foe", "multiplay_trophy=1000");
    testing_support::RawWebSocketClient hostile(relays.pvpPort(), "127.0.0.1", 0, foe.secret);
    ASSERT_NO_FATAL_FAILURE(matchAgainstARawClient(relays, ann, hostile));
    // Both starts twice: the countdown, then the battle on both sides, which the relay decides.
    for (bool* started : {&manager->gameStartReceived, &manager->secondGameStart}) {
        manager->sendGameStart();
        sendNow();
        hostile.sendText("3");
        ASSERT_TRUE(framesUntil([&] { return *started; }));
    }
    manager->gameStartTime = BuggyServerManager::getInstance()->getServerTime() - 3;
    game->titlePage = title;
    GameLinks::get().startMultiplayBattle(title, MultiplayLobby::kMultiplayStage);
    world = game->getWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_TRUE(play([&] { return world->lockstepStarted && world->ownUnits.size() == 2; }, 30.0));
    Movable* worker = ownWorker();
    ASSERT_NE(worker, nullptr);
    Movable* castle = nullptr;
    for (Movable* unit : world->ownUnits)
        if (unit->isBuilding) castle = unit;
    ASSERT_NE(castle, nullptr);
    auto id = [](int unit) { return std::to_string(unit); };
    const int workerId = worker->unitId, castleId = castle->unitId;
    // The foe's start worker (its unit 1) and castle (2), where its marks are. Unanswered, this
    // game's pings would lose the link: the foe answers them.
    const HelloWorld::OpponentStart& marks = world->opponentStart;
    ASSERT_TRUE(marks.workerMarked && marks.castleMarked);
    auto at = [&](const ember::Vec2& p) { return id(static_cast<int>(p.x)) + "_" + id(static_cast<int>(p.y)); };
    hostile.sendText("91_0_" + at(marks.worker) + "_0/92_7_" + at(marks.castle) + "_0");
    auto answering = [&](const std::function<bool()>& done, double seconds) {
        auto next = std::chrono::steady_clock::now();
        return play(
            [&] {
                if (std::chrono::steady_clock::now() >= next) {
                    hostile.sendText("p");
                    next += std::chrono::seconds(2);
                }
                return done();
            },
            seconds);
    };
    ASSERT_TRUE(answering([&] { return world->lockstepStarted && world->enemyUnits.size() == 2; }, 60.0));
    Movable* foeWorker = enemyWorker();
    ASSERT_NE(foeWorker, nullptr);
    ASSERT_GT((foeWorker->getPosition() - worker->getPosition()).length(), 400.0f) << "across the map";
    {
        std::lock_guard<std::mutex> lock(battleLogMutex);
        battleLog.clear();
    }
    ember::setLogForwarder(keepBattleLine);
    auto logged = [](const char* line) {
        const std::string text = battleLogged();
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    };
    auto refusals = [&] { return logged("which this world does not show"); };
    auto claim = [&](int victim, int killer) { hostile.sendText("8" + id(victim) + "|_" + id(killer) + "_0_0_0"); };

    // A swordman beside this player's castle that no barracks of the foe's trained, a second
    // start worker beside it, and a worker under the castle's id: none of them is made, and no
    // claim by them holds.
    const ember::Vec2 byCastle = castle->getPosition() - ember::Vec2(0.0f, 150.0f);
    hostile.sendText("93_1_" + at(byCastle) + "_1/94_0_" + at(byCastle) + "_0/92_0_" + at(marks.castle) + "_1");
    ASSERT_TRUE(answering([&] { return logged("the announcement is dropped") >= 3; }, 30.0)) << battleLogged();
    EXPECT_EQ(world->enemyUnits.size(), 2u);
    EXPECT_EQ(world->newUnits.size(), 0u);
    claim(castleId, 3);
    // "Your worker and castle were killed", by no unit: the hostile's whole attack of old.
    hostile.sendText("8" + id(workerId) + "|_0_0_0_0/8" + id(castleId) + "|_0_0_0_0");
    ASSERT_TRUE(answering([&] { return refusals() >= 3; }, 30.0)) << battleLogged();
    // The worker down to its last hit point, killed by the foe's worker across the map.
    worker->hp = 1;
    claim(workerId, 1);
    ASSERT_TRUE(answering([&] { return refusals() >= 4; }, 30.0)) << battleLogged();
    worker->hp = worker->maxHp;
    // The foe's worker put beside this player's: a claim with all a healthy worker's hit points
    // asks more than any blow of a worker.
    // The foe snaps its worker there: a leap no drift explains, dropped. The test walks it there.
    const ember::Vec2 beside = worker->getPosition() - ember::Vec2(60.0f, 0.0f);
    hostile.sendText("g1|_" + at(beside));
    ASSERT_TRUE(answering([&] { return logged("the snap is dropped") >= 1; }, 30.0)) << battleLogged();
    EXPECT_GT((foeWorker->getPosition() - beside).length(), 400.0f);
    foeWorker->setPosition(beside);
    ASSERT_GT(worker->hp, 6 * foeWorker->attack);
    claim(workerId, 1);
    ASSERT_TRUE(answering([&] { return refusals() >= 5; }, 30.0)) << battleLogged();
    EXPECT_FALSE(worker->isDead);
    EXPECT_FALSE(castle->isDead);
    EXPECT_FALSE(world->battleEnded);
    // By the worker beside it: a claim this world agrees with.
    worker->hp = 1;
    claim(workerId, 1);
    ASSERT_TRUE(answering([&] { return worker->isDead; }, 30.0)) << battleLogged();
    EXPECT_EQ(refusals(), 5u);
    EXPECT_LT((foeWorker->getPosition() - beside).length(), 1.0f) << "the report put the killer at (0, 0)";
    EXPECT_FALSE(castle->isDead);
    EXPECT_FALSE(world->battleEnded) << "the castle still stands";

    // A frame report past any frame a game can have reached: the battle stops for good, with a word.
    hostile.sendText("52147483647_0");
    ASSERT_TRUE(answering([&] { return world->battleEnded; }, 30.0));
    const int frameAtEnd = world->frameCount;
    play([] { return false; }, 0.5);
    EXPECT_EQ(world->frameCount, frameAtEnd);
    EXPECT_NE(battleLogged().find("a frame no game can have reached"), std::string::npos) << battleLogged();
    ember::setLogForwarder(nullptr);
    EXPECT_FALSE(world->wonFlag);
    HudLayer* hud = game->getHudLayer();
    EXPECT_EQ(hud->getChildByName("winPopup"), nullptr);
    ember::Node* box = hud->getChildByName("lostLinkPopup");
    ASSERT_NE(box, nullptr);
    auto* text = dynamic_cast<ember::ui::Text*>(findIn(box, "lblDescription"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(),
              "Your opponent's game sent a move no game can make. The battle ends without a result.");
    EXPECT_FALSE(manager->connected);
    // The relay closes the foe's link too: the room ended without a result.
    EXPECT_NE(hostile.readUntilClosed(10.0).opcode, -1);
    EXPECT_EQ(keptTrophy(relays.server(), ann), "1000");
    EXPECT_EQ(keptTrophy(relays.server(), foe), "1000");
}

// An opponent whose battle began first pings this game while its ready room still counts down:
// the answer leaves with this game's first battle batch, so the opponent keeps its link.
TEST_F(PvpBattleTest, APingThatCameBeforeTheBattleIsAnsweredFromIt) {
    testing_support::LocalRelays relays;
    ASSERT_TRUE(relays.isRunning());
    const testing_support::LocalRelays::Player ann = relays.player("Ann"), opp = relays.player("Opp");
    testing_support::RawWebSocketClient opponent(relays.pvpPort(), "127.0.0.1", 0, opp.secret);
    ASSERT_NO_FATAL_FAILURE(matchAgainstARawClient(relays, ann, opponent));
    manager->sendGameStart();
    sendNow();
    opponent.sendText("3");
    ASSERT_TRUE(framesUntil([&] { return manager->gameStartReceived; }));
    manager->gameStartTime = BuggyServerManager::getInstance()->getServerTime();
    opponent.sendText("91_0_1525_525_0/92_7_1700_625_0/o");
    {
        MultiplayManager* peer = manager;
        ASSERT_TRUE(framesUntil([peer] {
            return std::any_of(peer->outgoing.begin(), peer->outgoing.end(),
                               [](const MultiplayMessage& message) { return message.code == "p"; });
        }));
    }
    game->titlePage = title;
    GameLinks::get().startMultiplayBattle(title, MultiplayLobby::kMultiplayStage);
    world = game->getWorld();
    ASSERT_NE(world, nullptr);
    bool answered = false;
    play(
        [&] {
            const std::string text = opponent.readFrame(0.01).payload;
            answered = answered || ("/" + text + "/").find("/p/") != std::string::npos;
            return answered;
        },
        30.0);
    EXPECT_TRUE(answered) << "the opponent's ping was never answered";
}

} // namespace
