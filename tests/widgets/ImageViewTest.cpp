/*
 * Renders image views into a small scene and reads pixels back, so that a test sees what reached
 * the screen as well as what the getters report. The fixture writes its pictures first, and a view
 * then has to be placed in the scene and a frame drawn before a pixel is read. After a later
 * change to a view, another frame is needed before the next reading. Colours are chosen so that a
 * wrong picture, size or slice shows up at the sampled point.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Scale9Sprite.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::ImageView;
using ember::ui::Scale9Sprite;
using ember::ui::Widget;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlue;
using widget_test::near;
using widget_test::sameRect;

namespace {


class ImageViewTest : public widget_test::WidgetSceneFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up returns from that function alone. The wrapper stops
        // here as well, before pictures are written into a scene directory that may not be ready.
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        writePng("red.png", 16, 16, [](int, int) { return kRed; });
        writePng("wide.png", 16, 8, [](int, int) { return kGreen; });
        // Corners red, edges green, centre blue: 4 x 4 cells.
        writePng("cells.png", 12, 12, [](int x, int y) {
            // Integer division picks the cell: x 4 to 7 is the middle column. Pixel (5, 1) is
            // green, (5, 5) is blue and (1, 1) is red.
            const bool edgeX = x / 4 == 1, edgeY = y / 4 == 1;
            if (edgeX && edgeY) return kBlue;
            return edgeX || edgeY ? kGreen : kRed;
        });
    }

    // The view is centred on (32, 32), so a 16 x 16 picture covers 24 to 40 on both axes. The
    // frame is drawn here so that the caller can read pixels at once.
    ImageView* place(ImageView* view) {
        view->setPosition(Vec2(32, 32));
        scene->addChild(view);
        frame();
        return view;
    }

    // A sprite frame over a green edge cell of cells.png, registered in the cache.
    void addFrame(const std::string& frameName) {
        auto i = [](int v) { return "<integer>" + std::to_string(v) + "</integer>"; };
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the cache reads the sheet. The frame is the 4 x 4 cell at x 4, y 0, the green one in the
        // middle of the top row.
        std::ofstream(dir + "/sheet.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>frames</key><dict><key>" << frameName << "</key><dict>"
            << "<key>x</key>" << i(4) << "<key>y</key>" << i(0) << "<key>width</key>" << i(4) << "<key>height</key>"
            << i(4) << "<key>offsetX</key>" << i(0) << "<key>offsetY</key>" << i(0) << "<key>originalWidth</key>"
            << i(4) << "<key>originalHeight</key>" << i(4) << "</dict></dict><key>metadata</key><dict><key>format</key>"
            << i(0) << "</dict></dict></plist>\n";
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist", "cells.png");
        ASSERT_NE(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName), nullptr);
    }
};

TEST_F(ImageViewTest, LoadsFilesAndFramesAndIgnoresEmptyNames) {
    ImageView* view = place(ImageView::create("red.png"));
    EXPECT_EQ(view->getDescription(), "ImageView");
    EXPECT_TRUE(widget_test::sameSize(view->getContentSize(), Size(16, 16)));
    EXPECT_TRUE(near(pixelAt(32, 32), kRed));

    // The assertion inside the helper leaves only the helper, so the wrapper is what ends the test
    // if the frame is not registered.
    ASSERT_NO_FATAL_FAILURE(addFrame("edge"));
    view->loadTexture("edge", Widget::TextureResType::PLIST);
    frame();
    EXPECT_TRUE(widget_test::sameSize(view->getVirtualRendererSize(), Size(4, 4)));
    EXPECT_TRUE(near(pixelAt(32, 32), kGreen));

    // An empty name is ignored as a whole: the resource type passed with it is not stored either,
    // and the picture already shown stays.
    view->loadTexture("", Widget::TextureResType::LOCAL);
    frame();
    EXPECT_EQ(view->getTextureFile(), "edge");
    EXPECT_EQ(view->getTextureType(), Widget::TextureResType::PLIST);
    EXPECT_TRUE(near(pixelAt(32, 32), kGreen));
}

TEST_F(ImageViewTest, FirstImageSetsTheCustomSizeOfAFixedSizeView) {
    ImageView* view = ImageView::create();
    // With adapting off, the first picture supplies the size of 16 x 8. The second picture, 16 x
    // 16, must not change it.
    view->ignoreContentAdaptWithSize(false);
    view->loadTexture("wide.png");
    EXPECT_TRUE(widget_test::sameSize(view->getCustomSize(), Size(16, 8)));
    EXPECT_TRUE(widget_test::sameSize(view->getContentSize(), Size(16, 8)));
    view->loadTexture("red.png");
    EXPECT_TRUE(widget_test::sameSize(view->getContentSize(), Size(16, 8)));
    place(view);
    // The square picture is stretched to the wide widget: x 24..40, y 28..36.
    EXPECT_TRUE(near(pixelAt(25, 29), kRed));
    // This point lies inside an unstretched 16 x 16 picture, which would reach y 40, but outside
    // the widget, which ends at y 36.
    EXPECT_FALSE(near(pixelAt(32, 38), kRed));
}

TEST_F(ImageViewTest, NineSliceKeepsCustomSizeAndDrawsCornersAtTheirSize) {
    ImageView* view = ImageView::create("cells.png");
    ASSERT_TRUE(view->isIgnoreContentAdaptWithSize());
    // Nine-slice drawing needs a size of its own, so turning it on ends adapting to the picture,
    // and a request to adapt again is refused while it is on.
    view->setScale9Enabled(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->setCapInsets(Rect(4, 4, 4, 4));
    view->setContentSize(Size(48, 24));
    place(view); // x 8..56, y 20..44
    EXPECT_TRUE(near(pixelAt(9, 21), kRed));
    // With 4-unit corners the blue centre covers x 12 to 52, so x 20 is blue. Plain stretching by
    // 4 would put the green left edge there, up to x 24.
    EXPECT_TRUE(near(pixelAt(20, 32), kBlue));
    EXPECT_TRUE(near(pixelAt(32, 21), kGreen));

    // Insets wider than the picture are replaced before they reach the renderer.
    view->setCapInsets(Rect(0, 2, 40, 4));
    // The picture is 12 wide, so a width of 40 becomes 1 at x 12 / 2 = 6. The height of 4 fits, so
    // y and height are kept.
    EXPECT_TRUE(sameRect(view->getCapInsets(), Rect(6, 2, 1, 4)));
    EXPECT_TRUE(sameRect(view->getImageRenderer()->getCapInsets(), Rect(6, 2, 1, 4)));

    view->setScale9Enabled(false);
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(widget_test::sameSize(view->getContentSize(), Size(12, 12)));
}

TEST_F(ImageViewTest, RendererStateAndShaderReachThePicture) {
    ImageView* view = place(ImageView::create("red.png"));
    view->setRendererState(1);
    frame();
    const Colour grey = pixelAt(32, 32);
    // Pure red turns grey when its red and green channels come close together. The bound of 200
    // rules out a picture that merely became bright in both.
    EXPECT_TRUE(std::abs(grey[0] - grey[1]) <= 8 && grey[0] < 200) << int(grey[0]) << "," << int(grey[1]);
    view->setRendererState(0);
    frame();
    EXPECT_TRUE(near(pixelAt(32, 32), kRed));

    GLProgramState* grayState = Widget::getGrayGLProgramState(view->getImageRenderer()->getTexture());
    view->setGLProgramState(grayState);
    EXPECT_EQ(view->getImageRenderer()->getGLProgramState(), grayState);
}

TEST_F(ImageViewTest, CloneShowsTheSameFrameWithoutTheFileName) {
    // The model is never added to the scene, so the pixels read below can come only from the copy.
    ImageView* model = ImageView::create("cells.png");
    model->setScale9Enabled(true);
    model->setCapInsets(Rect(4, 4, 4, 4));
    model->setContentSize(Size(48, 24));

    auto* copy = dynamic_cast<ImageView*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTextureFile(), "");
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_TRUE(sameRect(copy->getCapInsets(), Rect(4, 4, 4, 4)));
    // The textures are compared by pointer: the copy shares the picture although it reports no
    // file name.
    EXPECT_EQ(copy->getImageRenderer()->getTexture(), model->getImageRenderer()->getTexture());
    EXPECT_TRUE(widget_test::sameSize(copy->getVirtualRendererSize(), Size(12, 12)));
    place(copy);
    EXPECT_TRUE(near(pixelAt(9, 21), kRed));
    EXPECT_TRUE(near(pixelAt(20, 32), kBlue));
}

} // namespace
