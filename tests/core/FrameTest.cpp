/*
 * Checks that a newly made temporary test directory holds nothing.
 */
#include "support/TestPaths.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(Frame, TempDirIsFreshAndEmpty)
{
    auto dir = testing_support::makeTempDir("frame");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}
