#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/scene/Scene.h"
#include "game/battle/HelloWorld.h"
#include "support/BuildPaths.h"
#include "support/Golden.h"

namespace {

const std::string kGolden = std::string(EMBER_SOURCE_DIR) + "/tests/game/battle/golden/smallBattle.png";

using GoldenBattleTest = BattleTest;

// Two swordmen and an archer against two orc axes on a 10 x 8 field, 90 frames of
// 1/30 s after the map setup, with the generator seeded: the fight in mid-swing.
TEST_F(GoldenBattleTest, SmallBattleAfterNinetyFrames) {
    auto unit = grid(10, 8);
    unit[3][1] = 9;
    unit[4][1] = 9;
    unit[5][1] = 10;
    unit[3][4] = 19;
    unit[4][4] = 19;
    unit[4][3] = 63; // camera on the middle of the field
    auto deco = grid(10, 8);
    deco[1][2] = 50;
    auto soil = grid(10, 8, 1);
    soil[6][6] = 143;
    soil[6][7] = 144;
    writeMap("stage1.tmx", 10, 8, {{"unit", unit}, {"stage", grid(10, 8, 1)}, {"soil", soil}, {"deco", deco}});
    runWorldOnStage(1);
    ASSERT_NE(world->tileMap, nullptr);
    for (int i = 0; i < 90; ++i) frame(1.0f / 30.0f);
    const std::vector<uint8_t> actual = gl->readPixels();
    ASSERT_EQ(actual.size(), static_cast<size_t>(width() * height() * 4));
    ASSERT_NO_FATAL_FAILURE(testing_support::expectMatchesGolden(kGolden, width(), height(), actual, 8));
}

} // namespace
