/*
 * Gives shell tests a private key-value store, one GameManager for the whole process and a path
 * finder they can inspect. Static initialisation redirects the store's folders and registers an
 * environment, which hooks in the finder and makes the manager before the first test. The manager
 * outlives each test, so ShellTest::SetUp empties the store and resets the manager's fields, and
 * TearDown takes back the clock it was lent.
 */
#include "ShellFixture.h"

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "game/shell/GameLinks.h"
#include "support/TestPaths.h"

namespace {
// Every test of this program keeps its key-value store in a private folder.
struct PrivateStore {
    // Runs during static initialisation, so both variables are set before the environment below
    // first opens the store.
    PrivateStore() {
        const std::string base = testing_support::makeTempDir("Shell");
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    }
} privateStore;

GridPathFinder* theFinder = nullptr;
bool seededFlagSurvived = false;
} // namespace

GridPathFinder* GridPathFinder::create() {
    auto* finder = new GridPathFinder();
    finder->init();
    finder->autorelease();
    return finder;
}

// Breadth-first search over cells numbered column * kSide + row; from holds the cell each one was
// reached from, or -1. A start outside the grid gives an empty path, and a goal outside it or out
// of reach gives the start cell alone.
std::vector<PathFinder::Cell> GridPathFinder::findPathBetween(int sc, int sr, int gc, int gr) {
    auto inside = [&](int c, int r) { return c >= 0 && r >= 0 && c < columns && r < rows; };
    std::vector<int> from(kSide * kSide, -1);
    std::deque<int> open;
    if (inside(sc, sr) && inside(gc, gr)) {
        open.push_back(sc * kSide + sr);
        from[sc * kSide + sr] = sc * kSide + sr;
    }
    while (!open.empty()) {
        const int at = open.front();
        open.pop_front();
        if (at == gc * kSide + gr) break;
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& step : steps) {
            const int c = at / kSide + step[0];
            const int r = at % kSide + step[1];
            // Only cost 4 blocks a cell; other costs do not weigh on the route, which has the
            // fewest steps.
            if (!inside(c, r) || costAt(c, r) == 4 || from[c * kSide + r] >= 0) continue;
            from[c * kSide + r] = at;
            open.push_back(c * kSide + r);
        }
    }
    std::vector<Cell> path;
    if (!inside(sc, sr)) return path;
    if (!inside(gc, gr) || from[gc * kSide + gr] < 0) return {Cell{sc, sr}};
    // Walks back from the goal and inserts in front: from 0,0 to 2,0 over open cells it meets 200,
    // 100 and 0, and returns columns 0, 1, 2. The start is its own predecessor, so the walk must
    // stop there.
    for (int at = gc * kSide + gr;; at = from[at]) {
        path.insert(path.begin(), Cell{at / kSide, at % kSide});
        if (at == sc * kSide + sr) break;
    }
    return path;
}

// A cost of 5 or more is stored as 1, so 7 becomes walkable while 4 still blocks.
void GridPathFinder::setCellCost(int column, int row, int cost) { _costs[column * kSide + row] = cost < 5 ? cost : 1; }

// Neither size may exceed kSide, the fixed stride and extent of the cost array.
void GridPathFinder::setGridSize(int c, int r) {
    columns = c;
    rows = r;
}

void wipeTestStore() {
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
}

// GameManager is made once per process, before any test: with the test's path finder, and
// over a store that holds a flag an earlier run earned, which the launch's saves must keep.
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wipeTestStore();
        GameLinks::get().createPathFinder = []() -> PathFinder* {
            theFinder = GridPathFinder::create();
            return theFinder;
        };
        ember::UserDefault::getInstance()->setBoolForKey("s2", true);
        GameManager::getInstance();
        seededFlagSurvived = ember::UserDefault::getInstance()->getBoolForKey("s2", false);
    }
};

namespace {
// GoogleTest takes ownership of the environment and deletes it.
const ::testing::Environment* const shellEnvironment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);
}

GameManager* ShellTest::game() { return GameManager::getInstance(); }

GridPathFinder* ShellTest::pathFinder() {
    game();
    return theFinder;
}

bool seededFlagSurvivedLaunch() { return seededFlagSurvived; }

const std::string& ShellTest::filesDir() {
    static const std::string dir = testing_support::makeTempDir("ShellFiles");
    return dir;
}

void ShellTest::writeFile(const std::string& relativePath, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(filesDir()) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the file lookups are purged.
    std::ofstream(path, std::ios::binary) << text;
    ember::FileUtils::getInstance()->purgeCachedEntries();
}

void ShellTest::SetUp() {
    wipeTestStore();
    // Again for every test: an engine shutdown in another fixture resets the search paths.
    ember::FileUtils::getInstance()->addSearchPath(filesDir(), true);
    GameManager* manager = game();
    manager->setServerClock(&clock);
    manager->setWorld(nullptr);
    manager->setHudLayer(nullptr);
    manager->titlePage = nullptr;
    manager->heroPage = nullptr;
    manager->isColosseum = false;
    manager->videoType = 0;
    manager->videoRewarded = false;
}

// The clock is a member of the fixture and dies with it, while the manager lives on.
void ShellTest::TearDown() { game()->setServerClock(nullptr); }
