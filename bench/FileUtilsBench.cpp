/*
 * Measures file name lookup with and without the path cache, and the cost of storing one setting.
 * The lookups share a scratch bundle whose folder is made once, while the FileUtils instance is
 * rebuilt on each call.
 */
#include <benchmark/benchmark.h>

#include "ember/platform/UserDefault.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/FileUtilsApple.h"

#include "bench/support/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ember;

namespace {

// A bundle laid out like the game's: several search paths, the file in the last one.
std::string makeBundle() {
    static const std::string made = benchsupport::scratchDir("bundle-bench");
    if (made.empty()) return "";
    const std::string root = made + "/";
    std::filesystem::create_directories(root + "tilemap");
    std::ofstream(root + "tilemap/forest_tiles.png") << "x";
    // The library may call a benchmark several times while settling its iteration count; dropping
    // the old instance keeps the search paths from piling up across calls.
    FileUtils::destroyInstance();
    FileUtilsApple::setResourceRoot(root);
    FileUtils* fu = FileUtils::getInstance();
    for (const char* dir : {"UI", "Language", "fonts", "res", "skeletons", "crossPromotion", "sounds", "useMapSetting",
                            "Logo", "tilemap"})
        fu->addSearchPath(dir);
    return root;
}

} // namespace

static void BM_FullPathCached(benchmark::State& state) {
    if (makeBundle().empty()) {
        state.SkipWithError("no folder for the bundle");
        return;
    }
    FileUtils* fu = FileUtils::getInstance();
    const std::string name = "forest_tiles.png";
    // Looked up once before timing, so the first timed pass already finds the name cached.
    fu->fullPathForFilename(name);
    for (auto _ : state) benchmark::DoNotOptimize(fu->fullPathForFilename(name));
}
BENCHMARK(BM_FullPathCached);

static void BM_FullPathUncached(benchmark::State& state) {
    if (makeBundle().empty()) {
        state.SkipWithError("no folder for the bundle");
        return;
    }
    FileUtils* fu = FileUtils::getInstance();
    const std::string name = "forest_tiles.png";
    for (auto _ : state) {
        // The purge is inside the timed loop, so its own cost is part of the result.
        fu->purgeCachedEntries();
        benchmark::DoNotOptimize(fu->fullPathForFilename(name));
    }
}
BENCHMARK(BM_FullPathUncached);

// Every set is written through to disk; this is what one costs.
static void BM_UserDefaultSet(benchmark::State& state) {
    static const std::string home = benchsupport::scratchDir("user-default-bench");
    if (home.empty()) {
        state.SkipWithError("no folder for the settings");
        return;
    }
    // Set before the UserDefault instance is requested, so the scratch folder is already in the
    // environment when it is first created here.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    UserDefault* ud = UserDefault::getInstance();
    // Fills the store first, so the timed set runs against 10 or 300 existing keys plus the
    // counter.
    for (int i = 0; i < state.range(0); ++i) ud->setIntegerForKey(("key" + std::to_string(i)).c_str(), i);
    int value = 0;
    // The value rises on every pass, so no set repeats the one before it.
    for (auto _ : state) ud->setIntegerForKey("counter", ++value);
}
BENCHMARK(BM_UserDefaultSet)->Arg(10)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
