#include "PagesFixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ember/director/Director.h"
#include "ember/network/WebSocket.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/server/MultiplayManager.h"
#include "game/server/NetworkWebSocket.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "support/BuildPaths.h"
#include "support/TestPaths.h"

extern char** environ;

pid_t startPeerGame(const char* variable, const std::string& value, const std::string& test) {
    std::vector<std::string> environment{std::string(variable) + "=" + value};
    // A shard's settings would pick the peer's one test out of its own run: it would run nothing.
    auto dropped = [variable](const std::string& entry) {
        for (const char* name :
             {variable, "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=", "GTEST_SHARD_STATUS_FILE=", "GTEST_FILTER="})
            if (entry.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry)
        if (!dropped(*entry)) environment.emplace_back(*entry);
    // These are pointers into the strings of environment, so that vector must be complete before
    // they are taken: a later growth could move the strings.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    // The peer's tests carry the DISABLED_ prefix, and gtest would skip them without this flag
    // even when the filter names them.
    std::string all = "--gtest_also_run_disabled_tests";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {program.data(), all.data(), filter.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
}

int waitForPeer(pid_t pid, double seconds) {
    // One poll each 10 ms: 180 seconds make 18000 polls. A peer ended by a signal also gives -1,
    // without using up the time.
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    // Reaps the killed peer, so that no zombie process stays behind.
    waitpid(pid, nullptr, 0);
    return -1;
}

TitleStandIn* TitleStandIn::create() {
    auto* page = new (std::nothrow) TitleStandIn();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

void PagesTest::SetUp() {
    // Made once and shared by the tests of this process, so the settings file has to be removed
    // for each test below.
    static const std::string base = testing_support::makeTempDir("Pages");
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
    // The stores in memory go before the file does, so the next getInstance starts without the
    // earlier test's values.
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
    for (const char* folder : {"UI", "res", "fonts", "skeletons", "Language"})
        ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
    ember::ui::registerWidgetClasses();
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 0);
    // The static initialiser runs in the first test only; the comma expression just gives it a
    // value to keep.
    static const bool textsLoaded = (LanguageManager::getInstance()->loadLanguageFile(), true);
    (void)textsLoaded;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
    scene = ember::Scene::create();
    title = TitleStandIn::create();
    scene->addChild(title);
    director->runWithScene(scene);
    GameManager* game = GameManager::getInstance();
    game->titlePage = title;
    // A downloaded map whose battle an earlier test built but never ran would be built into the
    // next battle at its first update (an extra castle on each side of a PvP battle), and its
    // result reported for that map.
    game->customMapText.clear();
    game->playedMapId.clear();
    frame();
}

void PagesTest::TearDown() {
    GameLinks::get() = GameLinks();
    // Cleared before the stage goes down, so the manager keeps no pointer to a page that went with
    // it.
    GameManager::getInstance()->titlePage = nullptr;
    OffscreenStage::TearDown();
}

bool PagesTest::framesUntil(const std::function<bool()>& done, double seconds, float dt) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        frame(clockStep(dt));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more after the deadline, so a condition met by the last frame still counts.
    return done();
}

float PagesTest::clockStep(float dt) {
    const MultiplayManager* manager = MultiplayManager::getInstance();
    ember::network::WebSocket* socket = manager->socket ? manager->socket->getSocket() : nullptr;
    if (!socket || manager->connected) return dt;
    const auto state = socket->getReadyState();
    // Open but not yet told: the open event reaches the manager on the next frame.
    const bool opening =
        state == ember::network::WebSocket::State::CONNECTING || state == ember::network::WebSocket::State::OPEN;
    // A closing or closed link gets dt, so the game's timers run on after a failed opening.
    return opening ? 0.0f : dt;
}

// Here dt passes as given, without clockStep: the clock also runs while the link opens.
void PagesTest::frames(int count, float dt) { undrawnFrames(count, dt); }
