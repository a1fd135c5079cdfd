/*
 * Gives each test a fresh local server, an empty store and a client reset to known values, then
 * detaches them again afterwards. Client callbacks run on the main thread, so a test makes
 * progress only while one of the wait helpers pumps it. Those helpers compare the requests the
 * server has logged with the replies counted through the log watcher.
 */
#include "ServerClientFixture.h"

#include "ember/core/Log.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

void ServerClientTest::SetUpTestSuite() {
    // Static, because a derived suite runs this function again and must keep the same directories.
    static std::string base = testing_support::makeTempDir("ServerClient");
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    testing_support::startMainThread();
}

void ServerClientTest::wipeStore() {
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
}

namespace {
// The manager logs a debug line as it reads each reply: the tests wait for that, not for frames.
std::atomic<size_t> s_repliesRead{0};
void countReplies(const char* line) {
    // Compares just the 19 characters of the prefix, so whatever follows on the line may vary.
    if (std::strncmp(line, "sm request complete", 19) == 0) ++s_repliesRead;
}
} // namespace

void ServerClientTest::SetUp() {
    // The count must start at zero along with the new server's request list, since waitForReplies
    // compares the two.
    s_repliesRead = 0;
    ember::setLogWatcher(&countReplies);
    wipeStore();
    // A database file, so that a test can store what only the server's records set (trophies).
    server = std::make_unique<testing_support::LocalServer>(
        std::vector<std::string>{"--db", testing_support::makeTempDir("ServerClientDb") + "/game.db"});
    ASSERT_TRUE(server->isRunning());
    ember::network::HttpClient::getInstance()->setTimeoutForConnect(30);
    ServerSettings settings;
    settings.port0 = server->port();
    settings.port1 = server->port();
    BuggyServerManager::setServerSettings(settings);
    BuggyServerManager::setLocalClock(nullptr);

    manager = BuggyServerManager::getInstance();
    ASSERT_NE(manager, nullptr);
    // Comes after the settings, so that the address is chosen from this server's ports.
    manager->selectServerUrl();
    manager->timeSynced = false;
    manager->networkError = false;
    // Starts as failed, so a test that finds it false knows that a reply cleared it.
    manager->requestFailed = true;
    manager->errorCode = -1;
    manager->errorText = "errNotSet";
    manager->userId = "-2";
    manager->rid.clear();
    manager->resultText.clear();
    manager->banned = false;
    manager->pvp6TicketsAfterRank = false;
    manager->pvp12TicketsAfterRank = false;
    manager->versionChecked = false;
    manager->userDataFieldsRequested = false;
    manager->userDataFieldsArrived = false;
    manager->postText.clear();
    manager->mapUploadState = manager->mapListState = manager->mapDownloadState = -1;
    manager->receivedMapList.clear();
    manager->downloadedMapData.clear();

    game = GameManager::getInstance();
    ServerPages::get().title = nullptr;
    ServerPages::get().heroPage = nullptr;
    ServerPages::get().baseHub = nullptr;
    ServerPages::get().hud = nullptr;
    game->isRevenge = false;
    game->matchState = 0;
    game->latestVersionCode = -1;
    game->serverMaintenance = 0;
    game->rewardCode = game->rewardGems = 0;
    game->rewardMessage.clear();
}

void ServerClientTest::TearDown() {
    // Nothing may stay in flight into the next test's server.
    waitFor([] { return false; }, 0.05);
    ember::setLogWatcher(nullptr);
    ServerPages::get().title = nullptr;
    ServerPages::get().heroPage = nullptr;
    ServerPages::get().baseHub = nullptr;
    ServerPages::get().hud = nullptr;
    // A test's clock may refer to that test's local variables, so it must not stay installed for
    // the next one.
    BuggyServerManager::setLocalClock(nullptr);
    server.reset();
}

bool ServerClientTest::waitFor(const std::function<bool()>& done, double seconds) {
    return testing_support::pumpMainThreadUntil(done, seconds);
}

// The result tells only whether the requests arrived. A reply that is never counted costs the five
// seconds of waitForReplies but does not make this return false.
bool ServerClientTest::waitForRequests(size_t count) {
    bool logged = waitFor([&] { return server->requests().size() >= count; });
    waitForReplies();
    return logged;
}

bool ServerClientTest::waitForReplies(double seconds) {
    // Both numbers are read anew on each check, so requests sent during the wait are waited for
    // too. The server must still exist here.
    const bool read = waitFor([&] { return s_repliesRead.load() >= server->requests().size(); }, seconds);
    // The line is logged as the reply is read, so a little more pumping lets the work that follows
    // it finish.
    testing_support::pumpMainThread(2);
    return read;
}
