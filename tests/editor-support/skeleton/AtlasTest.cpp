/*
 * Tests the atlas parser, which turns a text description into a linked list of pages and one of
 * regions, and loads a texture for each page. The fixture writes small PNG images into a directory
 * of its own, then texts are parsed from memory or from a file there. Loading needs a graphics
 * context, so the tests run on an offscreen stage. Results are checked field by field, along with
 * texture ownership, lenient name matching, and rejected or truncated input. A failed parse shows
 * up as a null atlas.
 */
#include "ember/editor-support/skeleton/Atlas.h"

#include <GLES2/gl2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ember/director/Director.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"
#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"
#include "editor-support/skeleton/Disposer.h"

using skel::Atlas;
using skel::AtlasFilter;
using skel::AtlasFormat;
using skel::AtlasPage;
using skel::AtlasRegion;
using skel::AtlasWrap;

namespace {

using AtlasDeleter = skeleton_test::Disposer<Atlas>;
using AtlasPtr = std::unique_ptr<Atlas, AtlasDeleter>;

// Binary mode keeps line ends and image bytes exactly as given. The stream is a temporary, so the
// file is flushed and closed when the statement ends and can be read straight away.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds an image of a single colour with four bytes per pixel. Only its dimensions matter to the
// tests, as they decide the page size and so the texture coordinates.
std::string png(int width, int height) {
    image_fixtures::Bytes pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {200, 100, 50, 255});
    image_fixtures::Bytes bytes = image_fixtures::png(width, height, 6, 8, pixels);
    return std::string(bytes.begin(), bytes.end());
}

// Collects the pages in list order, which is the order in the text. The pointers are borrowed and
// die with the atlas.
std::vector<AtlasPage*> pagesOf(const Atlas* atlas) {
    std::vector<AtlasPage*> out;
    for (AtlasPage* p = atlas->pages; p; p = p->next) out.push_back(p);
    return out;
}

// Regions of all pages share one list, so the page of a region is found through its page field and
// not by position.
std::vector<AtlasRegion*> regionsOf(const Atlas* atlas) {
    std::vector<AtlasRegion*> out;
    for (AtlasRegion* r = atlas->regions; r; r = r->next) out.push_back(r);
    return out;
}

// Two pages: the first with a size line (which the texture's real size replaces),
// the second without; regions plain, rotated, with splits, with splits and pads.
const char* const kAtlasText =
    "\n"
    "hero.png\n"
    "size: 100,100\n"
    "format: RGBA8888\n"
    "filter: Nearest,Linear\n"
    "repeat: none\n"
    "head\n"
    "  rotate: false\n"
    "  xy: 2, 4\n"
    "  size: 10, 6\n"
    "  orig: 12, 8\n"
    "  offset: 1, 2\n"
    "  index: -1\n"
    "arm\n"
    "  rotate: true\n"
    "  xy: 20, 0\n"
    "  size: 10, 6\n"
    "  orig: 10, 6\n"
    "  offset: 0, 0\n"
    "  index: 3\n"
    "panel\n"
    "  rotate: false\n"
    "  xy: 0, 16\n"
    "  size: 16, 16\n"
    "  split: 1, 2, 3, 4\n"
    "  pad: 5, 6, 7, 8\n"
    "  orig: 16, 16\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "\n"
    "extra.png\n"
    "format: RGBA4444\n"
    "filter: MipMap,Nearest\n"
    "repeat: x\n"
    "gem\n"
    "  rotate: false\n"
    "  xy: 8, 8\n"
    "  size: 8, 4\n"
    "  split: 0, 0, 1, 1\n"
    "  orig: 9, 5\n"
    "  offset: 1, 1\n"
    "  index: 0\n";

} // namespace

// Gives each test two page images, hero.png at 64 x 32 and extra.png at 16 x 16, and puts the
// global file search settings back afterwards.
class AtlasTest : public testing_support::OffscreenStage {
protected:
    void SetUp() override {
        // The stage comes first because page textures can't be created without it. If it fails,
        // the rest of the setup is skipped.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        // The test's name is part of the directory name, which keeps the files of different tests
        // apart.
        dir = testing_support::makeTempDir(std::string("skel_atlas_") +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The size differs from the 100,100 in the text, so a page that trusted its size line
        // would be noticed.
        writeFile(dir + "/hero.png", png(64, 32));
        writeFile(dir + "/extra.png", png(16, 16));
        savedSearchPaths = ember::FileUtils::getInstance()->getSearchPaths();
    }
    // FileUtils is shared by the whole process. The search paths are restored and cached lookups
    // dropped so that a path found through this test's directory doesn't reach the next test. This
    // happens before the stage itself is torn down.
    void TearDown() override {
        ember::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        ember::FileUtils::getInstance()->purgeCachedEntries();
        OffscreenStage::TearDown();
    }

    // Parses text held in memory, with page images looked up in the fixture directory. The length
    // is passed explicitly, since the parser works by length and not by a terminator. The text is
    // also recorded as a seed for the atlas fuzz test.
    AtlasPtr parse(const std::string& text) {
        testing_support::recordFuzzSeed("SkeletonAtlasFuzz", text);
        return AtlasPtr(Atlas::create(text.data(), static_cast<int>(text.size()), dir.c_str(), nullptr));
    }

    // Checks an atlas parsed from kAtlasText, however it was loaded. A failed ASSERT only leaves
    // this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void expectFixture(const Atlas* atlas) {
        std::vector<AtlasPage*> pages = pagesOf(atlas);
        ASSERT_EQ(pages.size(), 2u);
        AtlasPage* hero = pages[0];
        EXPECT_STREQ(hero->name, "hero.png");
        EXPECT_EQ(hero->atlas, atlas);
        EXPECT_EQ(hero->format, AtlasFormat::RGBA8888);
        EXPECT_EQ(hero->minFilter, AtlasFilter::NEAREST);
        EXPECT_EQ(hero->magFilter, AtlasFilter::LINEAR);
        EXPECT_EQ(hero->uWrap, AtlasWrap::CLAMP_TO_EDGE);
        EXPECT_EQ(hero->vWrap, AtlasWrap::CLAMP_TO_EDGE);
        EXPECT_EQ(hero->width, 64); // the texture's size, not the size line's
        EXPECT_EQ(hero->height, 32);
        ASSERT_NE(hero->rendererObject, nullptr);

        AtlasPage* extra = pages[1];
        EXPECT_EQ(extra->format, AtlasFormat::RGBA4444);                // no size line: the first tuple is the format
        EXPECT_EQ(extra->minFilter, AtlasFilter::MIPMAP_LINEAR_LINEAR); // "MipMap" prefixes several names
        EXPECT_EQ(extra->magFilter, AtlasFilter::NEAREST);
        // A repeat value of "x" affects the horizontal direction alone, so the vertical one stays
        // clamped.
        EXPECT_EQ(extra->uWrap, AtlasWrap::REPEAT);
        EXPECT_EQ(extra->vWrap, AtlasWrap::CLAMP_TO_EDGE);
        EXPECT_EQ(extra->width, 16);

        std::vector<AtlasRegion*> regions = regionsOf(atlas);
        ASSERT_EQ(regions.size(), 4u);
        AtlasRegion* head = regions[0];
        EXPECT_STREQ(head->name, "head");
        EXPECT_EQ(head->page, hero);
        EXPECT_EQ(head->rotate, 0);
        EXPECT_EQ(head->x, 2);
        EXPECT_EQ(head->y, 4);
        EXPECT_EQ(head->width, 10);
        EXPECT_EQ(head->height, 6);
        EXPECT_EQ(head->origWidth, 12);
        EXPECT_EQ(head->origHeight, 8);
        EXPECT_EQ(head->offsetX, 1);
        EXPECT_EQ(head->offsetY, 2);
        EXPECT_EQ(head->index, -1);
        // Coordinates are pixels divided by the real page size, 64 x 32. The right edge is (2 +
        // 10) / 64 and the bottom edge (4 + 6) / 32. Dividing by the 100 of the size line would
        // give other values.
        EXPECT_FLOAT_EQ(head->u, 2.0f / 64);
        EXPECT_FLOAT_EQ(head->v, 4.0f / 32);
        EXPECT_FLOAT_EQ(head->u2, 12.0f / 64);
        EXPECT_FLOAT_EQ(head->v2, 10.0f / 32);
        EXPECT_EQ(head->splits, nullptr);
        EXPECT_EQ(head->pads, nullptr);

        AtlasRegion* arm = regions[1];
        EXPECT_EQ(arm->rotate, 1);
        EXPECT_EQ(arm->index, 3);
        // The text gives the unrotated size 10 x 6. A rotated region takes up 6 x 10 pixels on the
        // page, so its right edge is (20 + 6) / 64 and its bottom edge (0 + 10) / 32.
        EXPECT_FLOAT_EQ(arm->u, 20.0f / 64);
        EXPECT_FLOAT_EQ(arm->u2, 26.0f / 64); // x + height when rotated
        EXPECT_FLOAT_EQ(arm->v2, 10.0f / 32); // y + width

        AtlasRegion* panel = regions[2];
        ASSERT_NE(panel->splits, nullptr);
        ASSERT_NE(panel->pads, nullptr);
        EXPECT_EQ(std::vector<int>(panel->splits, panel->splits + 4), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(std::vector<int>(panel->pads, panel->pads + 4), (std::vector<int>{5, 6, 7, 8}));
        // Both optional lines come before orig, so a correct value here shows that reading went on
        // at the right line after them.
        EXPECT_EQ(panel->origWidth, 16);

        AtlasRegion* gem = regions[3];
        EXPECT_EQ(gem->page, extra);
        // This region has a split line but no pad line. The parser must notice that the next line
        // is not a second set of four values and read it as orig, which gives 9 and 5.
        ASSERT_NE(gem->splits, nullptr);
        EXPECT_EQ(gem->pads, nullptr);
        EXPECT_EQ(gem->origWidth, 9);
        EXPECT_EQ(gem->origHeight, 5);
        EXPECT_EQ(gem->offsetX, 1);
        EXPECT_FLOAT_EQ(gem->v2, 12.0f / 16);

        // Lookup by name returns the region in the list itself, not a copy, and is case sensitive.
        EXPECT_EQ(Atlas::findRegion(atlas, "arm"), arm);
        EXPECT_EQ(Atlas::findRegion(atlas, "Arm"), nullptr);
        EXPECT_EQ(Atlas::findRegion(atlas, "missing"), nullptr);
    }

    std::string dir;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(AtlasTest, ReadsPagesAndRegionsFromFile) {
    writeFile(dir + "/hero.atlas", kAtlasText);
    // No directory is passed here: the page images are found beside the atlas file, from its own
    // path.
    AtlasPtr atlas(Atlas::createFromFile((dir + "/hero.atlas").c_str(), nullptr));
    ASSERT_TRUE(atlas);
    ASSERT_NO_FATAL_FAILURE(expectFixture(atlas.get()));
}

TEST_F(AtlasTest, CarriageReturnLineEndsReadTheSame) {
    // Puts a carriage return before each line feed. It must be stripped from the values, or the
    // page name would end in one and its image would not be found.
    std::string crlf;
    for (const char* p = kAtlasText; *p; ++p) {
        if (*p == '\n') crlf += '\r';
        crlf += *p;
    }
    AtlasPtr atlas = parse(crlf);
    ASSERT_TRUE(atlas);
    ASSERT_NO_FATAL_FAILURE(expectFixture(atlas.get()));
}

TEST_F(AtlasTest, RelativePathFindsPagesBesideTheFileThroughSearchPaths) {
    std::filesystem::create_directories(dir + "/sub");
    writeFile(dir + "/sub/hero.atlas", kAtlasText);
    writeFile(dir + "/sub/hero.png", png(64, 32));
    writeFile(dir + "/sub/extra.png", png(16, 16));
    // The atlas is named relative to this search path, so the page names have to be joined with
    // "sub/" and resolved the same way.
    ember::FileUtils::getInstance()->addSearchPath(dir, true);
    AtlasPtr atlas(Atlas::createFromFile("sub/hero.atlas", nullptr));
    ASSERT_TRUE(atlas);
    ASSERT_NO_FATAL_FAILURE(expectFixture(atlas.get()));
    // A file that can't be found gives null, not an empty atlas.
    EXPECT_FALSE(Atlas::createFromFile("sub/missing.atlas", nullptr));
}

TEST_F(AtlasTest, PageTextureIsRetainedSetUpAndReleased) {
    AtlasPtr atlas = parse(kAtlasText);
    ASSERT_TRUE(atlas);
    auto* texture = static_cast<ember::Texture2D*>(atlas->pages->rendererObject);
    // Asking the cache for the same path returns the texture it already holds, which shows that
    // the page uses the shared texture and not a second copy.
    EXPECT_EQ(texture, ember::Director::getInstance()->getTextureCache()->addImage(dir + "/hero.png"));
    EXPECT_EQ(texture->getReferenceCount(), 2u); // the cache's and the page's

    // Reads a parameter back from the graphics driver, so the checks cover what was really set on
    // the texture and not just the fields of the page. Binding it first is needed because the
    // query works on the bound texture.
    auto param = [](ember::Texture2D* t, GLenum name) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, t->getName());
        glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
        return value;
    };
    EXPECT_EQ(param(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(param(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    auto* extra = static_cast<ember::Texture2D*>(atlas->pages->next->rendererObject);
    EXPECT_EQ(param(extra, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(param(extra, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(param(extra, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

    // Our own reference raises the count to 3 and keeps the texture valid after the atlas is gone.
    // The atlas must then give back exactly one, leaving 2.
    texture->retain();
    atlas.reset();
    EXPECT_EQ(texture->getReferenceCount(), 2u); // the cache's and ours
    texture->release();
}

TEST_F(AtlasTest, RepeatRotateAndNameLookupsCompareOverTheValuesLength) {
    // Just "x", "y" and "xy" switch repeating on. Other values, such as "yx" or "xyz", fall back
    // to clamping and don't fail the parse.
    struct Case {
        const char* repeat;
        AtlasWrap u, v;
    } repeats[] = {
        {"none", AtlasWrap::CLAMP_TO_EDGE, AtlasWrap::CLAMP_TO_EDGE},
        {"x", AtlasWrap::REPEAT, AtlasWrap::CLAMP_TO_EDGE},
        {"y", AtlasWrap::CLAMP_TO_EDGE, AtlasWrap::REPEAT},
        {"xy", AtlasWrap::REPEAT, AtlasWrap::REPEAT},
        {"", AtlasWrap::CLAMP_TO_EDGE, AtlasWrap::CLAMP_TO_EDGE},
        {"yx", AtlasWrap::CLAMP_TO_EDGE, AtlasWrap::CLAMP_TO_EDGE},
        {"xyz", AtlasWrap::CLAMP_TO_EDGE, AtlasWrap::CLAMP_TO_EDGE},
    };
    for (const Case& c : repeats) {
        SCOPED_TRACE(c.repeat);
        AtlasPtr atlas =
            parse(std::string("extra.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: ") + c.repeat + "\n");
        // A page header without any region is a complete atlas.
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->pages->uWrap, c.u);
        EXPECT_EQ(atlas->pages->vWrap, c.v);
        EXPECT_EQ(atlas->pages->format, AtlasFormat::ALPHA);
    }

    // A value matches a name when it equals the start of it, with case respected. So "RGB8" finds
    // RGB888, "Luminance" finds LUMINANCE_ALPHA and "tr" counts as true. "truer" is longer than
    // "true" and doesn't match, and "linear" fails on its first letter.
    struct Lookup {
        const char* format;
        const char* filter;
        const char* rotate;
        AtlasFormat expectedFormat;
        AtlasFilter expectedFilter;
        int expectedRotate;
    } lookups[] = {
        {"RGB888", "Linear", "true", AtlasFormat::RGB888, AtlasFilter::LINEAR, 1},
        {"RGB8", "MipMapNearest", "tr", AtlasFormat::RGB888, AtlasFilter::MIPMAP_NEAREST_LINEAR, 1},
        {"", "", "", AtlasFormat::RGBA8888, AtlasFilter::MIPMAP_LINEAR_LINEAR, 1},
        {"Luminance", "MipMapNearestNearest", "false", AtlasFormat::LUMINANCE_ALPHA,
         AtlasFilter::MIPMAP_NEAREST_NEAREST, 0},
        {"Bogus", "linear", "truer", AtlasFormat::UNKNOWN_FORMAT, AtlasFilter::UNKNOWN_FILTER, 0},
    };
    for (const Lookup& c : lookups) {
        SCOPED_TRACE(c.format);
        // The same filter text is used for both values of the line, so checking minFilter is
        // enough.
        AtlasPtr atlas = parse(std::string("extra.png\nformat: ") + c.format + "\nfilter: " + c.filter + "," +
                               c.filter + "\nrepeat: none\nr\nrotate: " + c.rotate +
                               "\nxy: 0, 0\nsize: 4, 4\norig: 4, 4\noffset: 0, 0\nindex: -1\n");
        // An unknown format or filter name is recorded as unknown and is no reason to reject the
        // atlas.
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->pages->format, c.expectedFormat);
        EXPECT_EQ(atlas->pages->minFilter, c.expectedFilter);
        EXPECT_EQ(atlas->regions->rotate, c.expectedRotate);
    }
}

TEST_F(AtlasTest, OneValueFilterLinesAndHugeRegionNumbersAreRead) {
    // A one-value tuple leaves its second slot unset; region edges near INT_MAX must not overflow.
    AtlasPtr atlas = parse(
        "extra.png\nformat: Alpha\nfilter: Linear\nrepeat: none\nr\nrotate: false\n"
        "xy: 2147483647, 2147483647\nsize: 2147483647, 2147483647\norig: 4, 4\noffset: 0, 0\n"
        "index: -1\n");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->pages->minFilter, AtlasFilter::LINEAR);
    // The sum 2147483647 + 2147483647 doesn't fit in an int. Worked out without overflow on the 16
    // pixel page, u is about 134217728 and u2 about twice that, whereas a wrapped sum of -2 would
    // put u2 below u.
    EXPECT_GT(atlas->regions->u2, atlas->regions->u);
}

TEST_F(AtlasTest, EmptyTextGivesAnAtlasWithoutPages) {
    // A length of 0 is valid input: the result is an atlas with two empty lists, and a lookup in
    // it simply finds nothing.
    AtlasPtr atlas(Atlas::create("", 0, dir.c_str(), nullptr));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->pages, nullptr);
    EXPECT_EQ(atlas->regions, nullptr);
    EXPECT_EQ(Atlas::findRegion(atlas.get(), "x"), nullptr);
}

TEST_F(AtlasTest, FormatErrorsGiveNull) {
    // A valid header on its own, so the cases that add to it can only fail in the region lines.
    const std::string page = "extra.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\n";
    // Covers lines that end too soon, a missing colon, tuples of the wrong length and an absent
    // image. Three numbers for xy or one for size are errors, although a filter line with one
    // value is accepted in the test above.
    const std::string cases[] = {
        "extra.png\n",                                                    // header missing
        "extra.png\nformat: Alpha\n",                                     // filter missing
        "extra.png\nformat: Alpha\nfilter Linear,Linear\nrepeat: none\n", // no colon
        "extra.png\nformat: Alpha\nfilter: Linear,Linear\n",              // repeat missing
        page + "r\n",                                                     // rotate missing
        page + "r\nrotate: false\nxy: 1, 2, 3\nsize: 1, 1\norig: 1, 1\noffset: 0, 0\nindex: 0\n",
        page + "r\nrotate: false\nxy: 1, 2\nsize: 1\norig: 1, 1\noffset: 0, 0\nindex: 0\n",
        page + "r\nrotate: false\nxy: 1, 2\nsize: 1, 1\norig: 1, 1\noffset: 0, 0\n", // index missing
        "missing.png\nformat: Alpha\nfilter: Linear,Linear\nrepeat: none\n",         // page image absent
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Some cases fail after the page's texture has been loaded, so the parser also has to
        // clean up a half-built atlas before it returns null.
        EXPECT_FALSE(parse(text));
    }
    EXPECT_FALSE(Atlas::createFromFile((dir + "/absent.atlas").c_str(), nullptr));
}

TEST_F(AtlasTest, TruncatedTextNeverReadsPastItsLength) {
    const std::string full = kAtlasText;
    int parsed = 0;
    // Tries all lengths from 0 up to and including the full text, so the input ends once at every
    // possible position: inside a name, a number or a tuple, or right after a colon.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        // An exact-size heap copy without terminator: ASan catches any read beyond it.
        std::unique_ptr<char[]> bytes(new char[cut ? cut : 1]);
        std::copy(full.begin(), full.begin() + static_cast<long>(cut), bytes.get());
        // Calls create directly and not through parse, which would record a fuzz seed for each
        // cut.
        AtlasPtr atlas(Atlas::create(bytes.get(), static_cast<int>(cut), dir.c_str(), nullptr));
        // Null is a normal result for a cut in the middle of an entry, so the outcome of a single
        // cut isn't checked.
        if (atlas) ++parsed;
    }
    // Guards against a loop that proves nothing because all cuts were rejected early. At least the
    // uncut text has to parse.
    EXPECT_GT(parsed, 0);
}
