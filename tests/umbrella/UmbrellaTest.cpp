#include "ember/ember.h"

#include <gtest/gtest.h>

// The umbrella header must compile on its own and expose the engine's entry points.
TEST(Umbrella, ExposesTheDirector) { EXPECT_NE(ember::Director::getInstance(), nullptr); }
