#include <gtest/gtest.h>

#include "ember/text-tilemap-particles/FontFNT.h"

using namespace ember;

TEST(FontFNTTest, PurgeReleasesEveryCachedConfiguration) {
    FontFNT::purgeCachedData();  // no cache yet: nothing

    auto* configuration = new BMFontConfiguration();
    FontFNT::cacheConfiguration("digits.fnt", configuration);
    EXPECT_EQ(FontFNT::getCachedConfiguration("digits.fnt"), configuration);
    EXPECT_EQ(configuration->getReferenceCount(), 2u);

    FontFNT::purgeCachedData();
    EXPECT_EQ(configuration->getReferenceCount(), 1u);
    EXPECT_EQ(FontFNT::getCachedConfiguration("digits.fnt"), nullptr);
    configuration->release();
}
