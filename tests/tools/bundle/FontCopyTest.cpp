#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ember/text-tilemap-particles/Label.h"
#include "tools/bundle/BundleToolFixture.h"

namespace {

using FontCopyTest = bundle_test::BundleToolFixture;

TEST_F(FontCopyTest, AFontIsCopiedUnderItsGameNameWithItsPackagesLicence) {
    source("fonts.txt", "Game.ttf fonts-dejavu-core /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n");
    ASSERT_TRUE(runTool("copy_fonts.py", {path("fonts.txt"), path("fonts")})) << toolErrors;
    ember::Label* label = ember::Label::createWithTTF("Abc", path("fonts/Game.ttf"), 20);
    ASSERT_TRUE(label);
    EXPECT_GT(label->getContentSize().width, 20);
    std::ifstream licence(path("fonts/Game-LICENSE.txt"));
    std::stringstream text;
    text << licence.rdbuf();
    EXPECT_NE(text.str().find("Game.ttf is DejaVuSans.ttf from the Debian package fonts-dejavu-core"),
              std::string::npos);
    EXPECT_NE(text.str().find("Copyright"), std::string::npos) << "the package's copyright file follows";
}

TEST_F(FontCopyTest, APatternMatchingNoFileOrAPackageWithoutLicenceFails) {
    source("fonts.txt", "Game.ttf fonts-none /usr/share/fonts/truetype/none/*.ttf\n");
    EXPECT_FALSE(runTool("copy_fonts.py", {path("fonts.txt"), path("fonts")}));
    EXPECT_NE(toolErrors.find("matches 0 files; is fonts-none installed"), std::string::npos) << toolErrors;
    source("fonts.txt", "Game.ttf fonts-none /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n");
    EXPECT_FALSE(runTool("copy_fonts.py", {path("fonts.txt"), path("fonts")}));
    EXPECT_NE(toolErrors.find("no licence file"), std::string::npos) << toolErrors;
}

} // namespace
