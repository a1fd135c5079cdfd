#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/shell/GameManager.h"
#include "game/shell/PathFinder.h"
#include "game/shell/ServerClock.h"

// A 4-connected breadth-first path finder over the cells' costs: enough to check how
// GameManager drives the battle world's finder.
class GridPathFinder : public PathFinder {
public:
    static GridPathFinder* create();
    std::vector<Cell> findPathBetween(int startColumn, int startRow, int goalColumn, int goalRow) override;
    void setCellCost(int column, int row, int cost) override;
    void setGridSize(int columns, int rows) override;
    int costAt(int column, int row) const { return _costs[column * kSide + row]; }

    static constexpr int kSide = 100;
    int columns = kSide;
    int rows = kSide;

private:
    std::vector<int> _costs = std::vector<int>(kSide * kSide, 1);
};

// A server clock the test sets by hand.
class TestClock : public ServerClock {
public:
    int64_t getServerTime() override { return time; }
    int getServerMonth() override { return month; }
    int getServerDay() override { return day; }
    bool isServerTimeReceived() override { return received; }
    void requestServerTime() override { ++requests; }

    int64_t time = -1;
    int month = 0;
    int day = 0;
    bool received = false;
    int requests = 0;
};

// Each test starts with an empty key-value store in a private folder and a GameManager
// whose per-test fields are back at their initial values.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static GameManager* game();
    static GridPathFinder* pathFinder();
    // A folder added to the search paths for the test's own files.
    static const std::string& filesDir();
    static void writeFile(const std::string& relativePath, const std::string& text);

    TestClock clock;
};

// Empties the key-value store (its file included).
void wipeTestStore();

// Whether the flag the store held before GameManager was first made was still set after.
bool seededFlagSurvivedLaunch();
