/*
 * Checks that copy_fonts.py turns a font list into fonts the engine can draw, with a licence file
 * beside each. The tests write fonts.txt, run the tool on it, then open the copied Game.ttf
 * through a Label and read Game-LICENSE.txt as plain text. The failing cases look for the reason
 * in toolErrors.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ember/core/StringUtils.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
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
    // If the licence file is missing, nothing is streamed and the text stays empty, so the
    // searches below fail rather than crash.
    text << licence.rdbuf();
    EXPECT_NE(text.str().find("Game.ttf is DejaVuSans.ttf from the Debian package fonts-dejavu-core"),
              std::string::npos);
    EXPECT_NE(text.str().find("Copyright"), std::string::npos) << "the package's copyright file follows";
}

// Nanum lacks letters of German and Turkish: DejaVu's are drawn in it, at its size, and its own
// Hangul stay.
TEST_F(FontCopyTest, AFontGivenAnothersLatinLettersDrawsThemBesideItsOwn) {
    // The part after the plus sign names a second package and font, from which the missing letters
    // are taken.
    source("fonts.txt", "Game.ttf fonts-nanum /usr/share/fonts/truetype/nanum/NanumGothicBold.ttf + "
                        "fonts-dejavu-core /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf\n");
    ASSERT_TRUE(runTool("copy_fonts.py", {path("fonts.txt"), path("fonts")})) << toolErrors;
    ember::Label* label = ember::Label::createWithTTF("x", path("fonts/Game.ttf"), 40);
    ASSERT_TRUE(label && label->getFontAtlas());
    ember::FontAtlas* atlas = label->getFontAtlas();
    std::u32string letters;
    // UTF-32 gives one element per letter, so the loop below can look each up alone; in UTF-8 the
    // Hangul syllable would be three bytes.
    ASSERT_TRUE(ember::StringUtils::utf8ToUtf32("Öşğİ한o", letters));
    // The label was made with "x" only, so these letters are rendered into its atlas before they
    // are looked up.
    atlas->renderNewLetters(letters);
    for (char32_t letter : letters) {
        ember::FontLetterDefinition glyph;
        EXPECT_TRUE(atlas->findLetterDefinition(letter, glyph) && glyph.validDefinition) << static_cast<int>(letter);
        // Scaled to the font's em: a taken letter stands about as high and wide as its own.
        EXPECT_GT(glyph.height, 15) << static_cast<int>(letter);
        EXPECT_LT(glyph.height, 60) << static_cast<int>(letter);
        EXPECT_GT(glyph.xAdvance, 8) << static_cast<int>(letter);
    }
    std::ifstream licence(path("fonts/Game-LICENSE.txt"));
    std::stringstream text;
    text << licence.rdbuf();
    EXPECT_NE(text.str().find("renamed Skirmora Labels, with the letters"), std::string::npos) << text.str().substr(0, 300);
    EXPECT_NE(text.str().find("The licence of fonts-dejavu-core"), std::string::npos);
}

TEST_F(FontCopyTest, APatternMatchingNoFileOrAPackageWithoutLicenceFails) {
    source("fonts.txt", "Game.ttf fonts-none /usr/share/fonts/truetype/none/*.ttf\n");
    EXPECT_FALSE(runTool("copy_fonts.py", {path("fonts.txt"), path("fonts")}));
    EXPECT_NE(toolErrors.find("matches 0 files; is fonts-none installed"), std::string::npos) << toolErrors;
    // This path names a real font, so the run gets past the file match and must stop at the
    // package's licence instead.
    source("fonts.txt", "Game.ttf fonts-none /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n");
    EXPECT_FALSE(runTool("copy_fonts.py", {path("fonts.txt"), path("fonts")}));
    EXPECT_NE(toolErrors.find("no licence file"), std::string::npos) << toolErrors;
}

} // namespace
