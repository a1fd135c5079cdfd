#include <gtest/gtest.h>

#include "ember/text-tilemap-particles/FontFreeType.h"

using namespace ember;

TEST(FontFreeTypeTest, ShutdownStopsTheLibraryAndDropsFontData) {
    FontFreeType::shutdownFreeType();  // not started: nothing
    EXPECT_FALSE(FontFreeType::isFreeTypeInitialized());

    ASSERT_NE(FontFreeType::getFTLibrary(), nullptr);
    EXPECT_TRUE(FontFreeType::isFreeTypeInitialized());
    FontFreeType::fontDataCache()["font.ttf"] = Data();

    FontFreeType::shutdownFreeType();
    EXPECT_FALSE(FontFreeType::isFreeTypeInitialized());
    EXPECT_TRUE(FontFreeType::fontDataCache().empty());
}
