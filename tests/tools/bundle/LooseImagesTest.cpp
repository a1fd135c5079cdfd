/*
 * Has make_images.py draw loose PNG files from a text list, then checks them in two ways: loaded
 * as sprites, by size and pixels, and by file time, to see which files a second run writes again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ember/scene/Sprite.h"
#include "tools/bundle/BundleToolFixture.h"

namespace {

using widget_test::sameSize;

class LooseImagesTest : public bundle_test::BundleToolFixture {
protected:
    bool make(const std::string& list) {
        source("images.txt", list);
        return runTool("make_images.py", {path("images.txt"), path("res")});
    }
    // Throws if the image does not exist, so call it after a make() that succeeded.
    std::filesystem::file_time_type stamp(const std::string& name) const {
        return std::filesystem::last_write_time(path("res/" + name));
    }
};

TEST_F(LooseImagesTest, ImagesLoadAsSpritesOfTheirListedSize) {
    ASSERT_TRUE(make("box.png 20x10 panel color=ffffff\ndot.png 16x16 circle color=00ff00\n")) << toolErrors;
    ember::Sprite* box = ember::Sprite::create(path("res/box.png"));
    ember::Sprite* dot = ember::Sprite::create(path("res/dot.png"));
    ASSERT_TRUE(box && dot);
    EXPECT_TRUE(sameSize(box->getContentSize(), ember::Size(20, 10)));
    dot->setPosition(32, 32);
    scene->addChild(dot);
    frame();
    const auto centre = pixelAt(32, 32);
    EXPECT_GT(centre[1], 240);
    EXPECT_LT(centre[0], 15);
    // The 16 x 16 dot covers 24 to 40 on both axes. The point (25, 25) is inside that square but
    // about 9.9 from the centre, beyond the radius of 8, so it must show the same background as
    // (2, 2).
    EXPECT_EQ(pixelAt(25, 25), pixelAt(2, 2)) << "the disc's corners are clear";
}

TEST_F(LooseImagesTest, ARebuildRewritesOnlyTheImageWhoseSourceChanged) {
    ASSERT_TRUE(make("a.png 8x8 rect color=ff0000\nb.png 8x8 rect color=00ff00\n")) << toolErrors;
    const auto a = stamp("a.png");
    const auto b = stamp("b.png");
    // Both times are set back an hour, so a rewrite shows clearly even where the file system keeps
    // coarse times or the two runs fall close together.
    std::filesystem::last_write_time(path("res/a.png"), a - std::chrono::hours(1));
    std::filesystem::last_write_time(path("res/b.png"), b - std::chrono::hours(1));
    ASSERT_TRUE(make("a.png 8x8 rect color=ff0000\nb.png 8x8 rect color=0000ff\n")) << toolErrors;
    EXPECT_EQ(stamp("a.png"), a - std::chrono::hours(1)) << "unchanged bytes are not written again";
    EXPECT_GT(stamp("b.png"), b - std::chrono::hours(1));
}

} // namespace
