/*
 * Compares the game's AStar with a textbook search on four 100 x 100 grids, from corner (0, 0) to
 * corner (99, 99). makeGrid builds the same grid for both from the layout number in the benchmark
 * argument, and cells are indexed x + y * kSide throughout. Each benchmark also reports its path
 * length, so a difference in speed can be read next to a difference in result. The AStar object is
 * shared between runs and set up again for each.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <set>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "game/battle/AStar.h"

namespace {

constexpr int kSide = 100;

// The four grids of the comparison: 1 marks a blocked cell.
enum Layout { OPEN, RANDOM30, SERPENTINE, UNREACHABLE };

std::vector<int> makeGrid(Layout layout) {
    std::vector<int> blocked(kSide * kSide, 0);
    if (layout == RANDOM30) {
        // The fixed seed gives the same obstacles in each run and for both searches.
        std::mt19937 random(17);
        for (int& cell : blocked) cell = random() % 100 < 30 ? 1 : 0;
    } else if (layout == SERPENTINE) {
        // Walls every fourth row with a gap at alternating ends.
        for (int y = 2; y < kSide - 1; y += 4) {
            // The row y = 2 blocks x < 98 and leaves 98 and 99 open; y = 6 blocks x > 1 and leaves
            // 0 and 1. A path has to cross the grid between walls.
            bool gapRight = (y / 4) % 2 == 0;
            for (int x = 0; x < kSide; ++x)
                if (gapRight ? x < kSide - 2 : x > 1) blocked[x + y * kSide] = 1;
        }
    } else if (layout == UNREACHABLE) {
        // The goal sits in a closed box in the far corner.
        for (int i = 90; i < kSide; ++i) {
            // Both walls include (90, 90). Were that corner open, a diagonal from (89, 89) could
            // enter the box through it.
            blocked[90 + i * kSide] = 1;
            blocked[i + 90 * kSide] = 1;
        }
    }
    // Start and goal must be free whatever the layout put there; the random one may have hit them.
    blocked[0] = 0;
    blocked[(kSide - 1) + (kSide - 1) * kSide] = 0;
    return blocked;
}

// The textbook form with a decrease-key (an ordered set keyed by f) and the same cost
// model: eight neighbours, 1.414 diagonals, f = cost + squared distance, 10000 expansions.
size_t textbookSearch(const std::vector<int>& blocked, int sx, int sy, int gx, int gy) {
    static const int offsets[8][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    static const float costs[8] = {1, 1, 1, 1, 1.414f, 1.414f, 1.414f, 1.414f};
    std::vector<float> g(kSide * kSide, INFINITY);
    std::vector<int> parent(kSide * kSide, -1);
    std::vector<char> closed(kSide * kSide, 0);
    // Squared distance exceeds the real remaining cost on longer stretches (10 straight cells give
    // 100), so the search is greedy and its path need not be the shortest.
    auto h = [&](int index) {
        float dx = static_cast<float>(gx - index % kSide), dy = static_cast<float>(gy - index / kSide);
        return dx * dx + dy * dy;
    };
    std::set<std::pair<float, int>> open;
    int start = sx + sy * kSide, goal = gx + gy * kSide;
    g[start] = 0;
    open.insert({h(start), start});
    int expansions = 0;
    while (!open.empty()) {
        int current = open.begin()->second;
        open.erase(open.begin());
        // Closed cells never reopen, so a grid of 10,000 cells can't exceed the cap; it would
        // matter with a larger kSide.
        if (current == goal || expansions >= 10000) break;
        ++expansions;
        closed[current] = 1;
        int cx = current % kSide, cy = current / kSide;
        for (int k = 0; k < 8; ++k) {
            int nx = cx + offsets[k][0], ny = cy + offsets[k][1];
            if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) continue;
            int next = nx + ny * kSide;
            // Just the target cell is tested, so a diagonal may pass between two blocked cells.
            if (blocked[next] || closed[next]) continue;
            float cost = g[current] + costs[k];
            if (cost >= g[next]) continue;
            // The old entry is found by its key, so it must be erased before g[next] changes.
            // Infinity means the cell was never queued.
            if (g[next] != INFINITY) open.erase({g[next] + h(next), next});
            g[next] = cost;
            parent[next] = current;
            open.insert({cost + h(next), next});
        }
    }
    // Counts cells, not steps: the open grid takes 99 diagonals and gives 100. A goal that was not
    // reached has no parent and gives 1.
    size_t length = 1;
    for (int at = goal; parent[at] != -1; at = parent[at]) ++length;
    return length;
}

AStar* finderFor(const std::vector<int>& blocked) {
    static AStar* finder = nullptr;
    if (!finder) {
        ember::Director::getInstance();
        finder = AStar::create();
        finder->retain();
    }
    // Just the blocked cells are written below, so the shared finder relies on this call to start
    // from an open grid.
    finder->setGridSize(kSide, kSide);
    for (int i = 0; i < kSide * kSide; ++i)
        if (blocked[i]) finder->setCellCost(i % kSide, i / kSide, 4);
    return finder;
}

void BM_AStar(benchmark::State& state) {
    std::vector<int> blocked = makeGrid(static_cast<Layout>(state.range(0)));
    AStar* finder = finderFor(blocked);
    size_t length = 0;
    for (auto _ : state) {
        length = finder->findPathBetween(0, 0, kSide - 1, kSide - 1).size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["path"] = static_cast<double>(length);
}

void BM_TextbookAStar(benchmark::State& state) {
    std::vector<int> blocked = makeGrid(static_cast<Layout>(state.range(0)));
    size_t length = 0;
    for (auto _ : state) {
        length = textbookSearch(blocked, 0, 0, kSide - 1, kSide - 1);
        benchmark::DoNotOptimize(length);
    }
    state.counters["path"] = static_cast<double>(length);
}

} // namespace

// Argument: 0 open, 1 30% random obstacles, 2 serpentine maze, 3 unreachable goal.
BENCHMARK(BM_AStar)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookAStar)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
