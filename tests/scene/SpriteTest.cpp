/*
 * Checks sprites both as data and as drawn pixels, against a live GLES2 context. Geometry tests
 * build a sprite and read its quad, slice grid, mesh or atlas entry directly, without drawing.
 * Pixel tests pass nodes to drawFrame, which runs the director for one frame into an offscreen
 * buffer, then read colours back with pixel and compare them with near. The first drawFrame of a
 * test creates the view, scene and buffers, later calls reuse them, and TearDown drops them.
 * Expected values follow two conventions: positions have y growing upwards, texture coordinates
 * have v growing downwards.
 */
#include "ember/scene/Sprite.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SheetFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/platform/Image.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramStateCache.h"
#include "ember/renderer/RenderState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureAtlas.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Animation.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/DrawNode.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/scene/SpriteFrame.h"
#include "ember/scene/SpriteFrameCache.h"
#include "support/Colours.h"

using namespace ember;

namespace {

using Rgba = std::array<uint8_t, 4>;
using testing_support::kRed;
using testing_support::kGreen;
using testing_support::kBlue;
using testing_support::kWhite;
using testing_support::kBlack;

// Expected texture coordinate, as a fraction of the texture unless a test table says it is in
// texels.
struct UV {
    float u, v;
};
struct XY {
    float x, y;
};

::testing::AssertionResult sameUV(const TexCoord& actual, UV expected) {
    // The tolerance is far below one texel: on a 256-texel sheet a texel is about 0.0039, so being
    // one off still fails. A NaN also fails, because comparisons with NaN are false.
    if (std::abs(actual.u - expected.u) < 1e-5f && std::abs(actual.v - expected.v) < 1e-5f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.u << ", " << actual.v << ") != (" << expected.u << ", "
                                         << expected.v << ")";
}

::testing::AssertionResult sameXY(const Vec3& actual, XY expected) {
    // Only x and y are compared; z is ignored. As in sameUV, a NaN coordinate counts as a
    // mismatch.
    if (std::abs(actual.x - expected.x) < 1e-4f && std::abs(actual.y - expected.y) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") != (" << expected.x << ", "
                                         << expected.y << ")";
}

// A view drawing into whatever frame buffer is bound.
class OffscreenView : public GLView {
public:
    // There is no window to close, so ending the view just gives up a reference to it.
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    // Nothing is presented: the finished frame has to stay in the bound frame buffer for
    // glReadPixels.
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
};

// Fixture that adds texture builders and an offscreen frame to the sheet fixture. Tests that only
// inspect geometry never create the view, and TearDown uses _viewSet and _fbo to undo just what a
// test really set up.
class SpriteTest : public sheet_test::SheetFixture {
protected:
    // Width and height of the canvas in pixels. The view's frame and design sizes use it too, so
    // one scene unit is one pixel and positions in the tests can be read as pixel positions.
    static constexpr int kCanvas = 64;

    // Programs built under another suite's context would draw nothing here.
    static void SetUpTestSuite() {
        // The base fixture goes first here and last in TearDownTestSuite, so the program caches
        // are emptied while its set-up is in force.
        SheetFixture::SetUpTestSuite();
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        RenderState::initialize();
    }
    static void TearDownTestSuite() {
        GLProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        SheetFixture::TearDownTestSuite();
    }

    void SetUp() override {
        // An ASSERT inside the base SetUp returns only from that function. The wrapper makes a
        // fatal failure there stop this one as well.
        ASSERT_NO_FATAL_FAILURE(SheetFixture::SetUp());
        // Purging the director in an earlier test drops what the configuration knew.
        Configuration::getInstance()->gatherGPUInfo();
    }

    void TearDown() override {
        // Tests that never called drawFrame gave the director no view, so they skip this. Calling
        // end() alone is not enough: the purge happens in the mainLoop call after it.
        if (_viewSet) {
            Director::getInstance()->end();
            Director::getInstance()->mainLoop(); // purges the director and its view
        }
        // Zero means drawFrame never generated the names, and both names are generated together,
        // so one check covers the two.
        if (_fbo) {
            glDeleteFramebuffers(1, &_fbo);
            glDeleteRenderbuffers(1, &_colour);
        }
        SheetFixture::TearDown();
    }

    // A texture cached under key, each pixel from the function (x, y from the top-left).
    Texture2D* texture(const std::string& key, int w, int h, const std::function<Rgba(int, int)>& pixel,
                       bool premultiplied = false) {
        // Filled row by row from the top, four bytes per pixel: a 4 x 4 texture gives 64 bytes.
        std::vector<unsigned char> data;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba c = pixel(x, y);
                data.insert(data.end(), c.begin(), c.end());
            }
        auto* image = new Image();
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(image->initWithRawData(data.data(), static_cast<ssize_t>(data.size()), w, h, 8, premultiplied));
        Texture2D* result = Director::getInstance()->getTextureCache()->addImage(image, key);
        // Drops the reference that came with new; the image is needed only until the texture has
        // been made from it.
        image->release();
        // Nearest sampling keeps the texels as hard-edged blocks when a sprite is scaled up. With
        // linear filtering, samples near a border would mix neighbouring colours and miss the
        // exact values the pixel tests expect.
        result->setAliasTexParameters();
        return result;
    }
    Texture2D* plain(int w, int h) {
        // The size is part of the key, so an 8 x 8 and a 64 x 64 texture used in one test get
        // separate cache entries.
        return texture("plain" + std::to_string(w) + "x" + std::to_string(h), w, h, [](int, int) { return kWhite; });
    }
    // Top-left red, top-right green, bottom-left blue, bottom-right white.
    Texture2D* quadrants() {
        return texture("quadrants", 4, 4, [](int x, int y) {
            // Rows count from the top of the image, so y < 2 is the upper half.
            if (y < 2) return x < 2 ? kRed : kGreen;
            return x < 2 ? kBlue : kWhite;
        });
    }

    // Runs one frame of a scene holding the nodes into a kCanvas square.
    void drawFrame(std::initializer_list<Node*> nodes) {
        // The buffers are generated once per test and kept for later frames, while the binding
        // below is repeated on each call because other code may have bound something else in
        // between.
        if (!_fbo) {
            glGenFramebuffers(1, &_fbo);
            glGenRenderbuffers(1, &_colour);
            glBindRenderbuffer(GL_RENDERBUFFER, _colour);
            // Eight bits per channel. The colour formats of core GLES2 have at most six, and their
            // rounding would exceed the tolerance in near.
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kCanvas, kCanvas);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
        // This returns from drawFrame only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop before reading pixels that were never drawn.
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        Director* director = Director::getInstance();
        if (!_viewSet) {
            auto* view = new OffscreenView();
            view->setFrameSize(kCanvas, kCanvas);
            // The design size equals the frame size, so the resolution policy has nothing to scale
            // or letterbox.
            view->setDesignResolutionSize(kCanvas, kCanvas, ResolutionPolicy::SHOW_ALL);
            director->setOpenGLView(view);
            // Gives up the reference from new now that the director has the view.
            view->release();
            _viewSet = true;
            _scene = Scene::create();
            // The scene is started once; later frames change what is shown by swapping its
            // children.
            director->runWithScene(_scene);
        }
        // The nodes of the previous frame go first, so each call shows just the nodes it was
        // given. A loop over several cases would otherwise stack its sprites on one another.
        for (Node* node : _shown) _scene->removeChild(node);
        _shown.assign(nodes.begin(), nodes.end());
        for (Node* node : nodes) _scene->addChild(node);
        // A fixed step keeps the frame independent of the real time that has passed.
        director->mainLoop(1.f / 60);
    }
    // (0, 0) is the top-left corner of the canvas.
    Rgba pixel(int x, int y) const {
        Rgba out{};
        // OpenGL counts rows from the bottom, so y is turned round: with a 64-pixel canvas, y = 0
        // reads row 63 and y = 24 reads row 39.
        glReadPixels(x, kCanvas - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // Allows a difference of 2 per channel, which absorbs rounding in blending. The bytes are
    // promoted to int before the subtraction, so a negative difference does not wrap. On failure
    // the actual colour is printed.
    static ::testing::AssertionResult near(Rgba actual, Rgba expected) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(actual[i] - expected[i]) > 2)
                return ::testing::AssertionFailure()
                       << int(actual[0]) << "," << int(actual[1]) << "," << int(actual[2]) << "," << int(actual[3]);
        return ::testing::AssertionSuccess();
    }

    // Null until the first drawFrame of the test.
    Scene* _scene = nullptr;

private:
    // Nodes added by the last drawFrame, kept as plain pointers so that the next call can take
    // them out of the scene.
    std::vector<Node*> _shown;
    GLuint _fbo = 0;
    GLuint _colour = 0;
    // Set once the director has the view and so needs purging in TearDown.
    bool _viewSet = false;
};

// The arguments run bottom-left, bottom-right, top-left, top-right. Each corner is an EXPECT with
// its own label, so one run reports every wrong corner.
void expectQuadUV(const TexturedQuad& q, UV bl, UV br, UV tl, UV tr) {
    EXPECT_TRUE(sameUV(q.bottomLeft.texCoord, bl)) << "bottomLeft";
    EXPECT_TRUE(sameUV(q.bottomRight.texCoord, br)) << "bottomRight";
    EXPECT_TRUE(sameUV(q.topLeft.texCoord, tl)) << "topLeft";
    EXPECT_TRUE(sameUV(q.topRight.texCoord, tr)) << "topRight";
}

// Corners are matched by name and not just by extent, so a quad whose positions were mirrored
// would fail even though it covers the same box.
void expectQuadBox(const TexturedQuad& q, XY min, XY max) {
    EXPECT_TRUE(sameXY(q.bottomLeft.position, min)) << "bottomLeft";
    EXPECT_TRUE(sameXY(q.bottomRight.position, {max.x, min.y})) << "bottomRight";
    EXPECT_TRUE(sameXY(q.topLeft.position, {min.x, max.y})) << "topLeft";
    EXPECT_TRUE(sameXY(q.topRight.position, max)) << "topRight";
}

} // namespace

// --- creation and defaults -------------------------------------------------

TEST_F(SpriteTest, EmptySpriteUsesTheSharedWhiteTextureAndNonPremultipliedBlending) {
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    Texture2D* white = sprite->getTexture();
    ASSERT_NE(white, nullptr);
    // The fallback texture lives in the texture cache under this key, which is how the test can
    // tell it apart from a private copy.
    EXPECT_EQ(white, Director::getInstance()->getTextureCache()->getTextureForKey("/em_2x2_white_image"));
    EXPECT_EQ(white->getPixelsWide(), 2);
    EXPECT_EQ(white->getPixelsHigh(), 2);
    EXPECT_FALSE(white->hasPremultipliedAlpha());
    // The rect is empty although the texture is 2 x 2: a sprite without a source has a texture to
    // bind but nothing to show.
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect::ZERO));
    EXPECT_TRUE(sprite->getAnchorPoint().equals(Vec2(0.5f, 0.5f)));
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // A second empty sprite must get the same texture object, not another white one.
    EXPECT_EQ(Sprite::create()->getTexture(), white);
    // Stretching a sprite with nothing to show must not produce NaN corners.
    sprite->setContentSize(Size(10, 10));
    expectQuadBox(sprite->getQuad(), {0, 0}, {0, 0});
}

// The blend function and the opacity handling both follow the texture's premultiplied flag. Opaque
// white has the same bytes in either form, so the flag alone makes the difference here.
TEST_F(SpriteTest, PremultipliedTexturesKeepPremultipliedBlending) {
    Texture2D* pre = texture(
        "pre", 2, 2, [](int, int) { return kWhite; }, true);
    Sprite* sprite = Sprite::createWithTexture(pre);
    EXPECT_EQ(sprite->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(sprite->isOpacityModifyRGB());
    EXPECT_TRUE(sprite->getContentSize().equals(Size(2, 2)));
}

// Factories report a missing source with null, while changing the texture of an existing sprite
// falls back to the white one, so the sprite always keeps a texture to bind.
TEST_F(SpriteTest, MissingSourcesGiveNullOrTheWhiteTexture) {
    EXPECT_EQ(Sprite::create(std::string("missing.png")), nullptr);
    EXPECT_EQ(Sprite::create(std::string()), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no-such-frame"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);

    Sprite* sprite = Sprite::createWithTexture(plain(8, 8));
    sprite->setTexture(std::string("missing.png"));
    EXPECT_EQ(sprite->getTexture(),
              Director::getInstance()->getTextureCache()->getTextureForKey("/em_2x2_white_image"));
    // The old 8 x 8 rect must not survive, since it would reach outside the 2 x 2 fallback
    // texture.
    EXPECT_TRUE(sprite->getTextureRect().equals(Rect::ZERO));
}

TEST_F(SpriteTest, CreatesFromFilesAndFrameNames) {
    // The file is 12 x 6, so a swapped width and height would show up in the rect.
    writePng("unit.png", 12, 6);
    Sprite* fromFile = Sprite::create(std::string("unit.png"));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_TRUE(fromFile->getTextureRect().equals(Rect(0, 0, 12, 6)));
    EXPECT_EQ(fromFile->getResourceName(), "unit.png");
    EXPECT_EQ(fromFile->getResourceType(), 0);

    using namespace sheet_test;
    // A sheet with one frame, 4 x 3 texels at (2, 1) of unit.png. Offset zero and a source size
    // equal to the frame mean that nothing was trimmed.
    write("units.plist",
          plist({key("frames"),
                 dict({key("unit_part"), dict({key("frame"), str("{{2,1},{4,3}}"), key("offset"), str("{0,0}"),
                                               key("sourceSize"), str("{4,3}")})}),
                 key("metadata"), dict({key("format"), integer(2), key("textureFileName"), str("unit.png")})}));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("units.plist");
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("unit_part");
    ASSERT_NE(frame, nullptr);
    Sprite* fromName = Sprite::createWithSpriteFrameName("unit_part");
    ASSERT_NE(fromName, nullptr);
    EXPECT_EQ(fromName->getResourceType(), 0); // made from the frame, not its name
    // Initialising the same sprite again by name is what records the frame's name and switches the
    // resource type from 0 to 1.
    ASSERT_TRUE(fromName->initWithSpriteFrameName("unit_part"));
    EXPECT_EQ(fromName->getResourceName(), "unit_part");
    EXPECT_EQ(fromName->getSpriteFrame(), frame);
    EXPECT_TRUE(fromName->isFrameDisplayed(frame));
    EXPECT_TRUE(fromName->getTextureRect().equals(Rect(2, 1, 4, 3)));
    // The sheet's image and the file loaded directly resolve to one texture object, so sprites
    // from either source share it.
    EXPECT_EQ(fromName->getTexture(), fromFile->getTexture());
    EXPECT_EQ(fromName->getResourceType(), 1);
}

TEST_F(SpriteTest, DescriptionNamesTagAndTexture) {
    Sprite* sprite = Sprite::createWithTexture(plain(4, 4));
    sprite->setTag(5);
    // TextureID is the GL name of the texture, which differs between runs, so the expected text is
    // built from the sprite itself.
    EXPECT_EQ(sprite->getDescription(),
              "<Sprite | Tag = 5, TextureID = " + std::to_string(sprite->getTexture()->getName()) + ">");
}

// --- texture coordinates and vertices --------------------------------------

TEST_F(SpriteTest, TextureCoordinatesFollowRotationAndFlips) {
    struct Case {
        const char* name;
        Rect rect;
        bool rotated, flipX, flipY;
        // The table can be checked by hand. The plain rect (16, 32, 64, 128) covers u from 16 to
        // 80 and v from 32 to 160; v grows downwards, so the bottom-left corner is {16, 160}.
        UV bl, br, tl, tr; // in texels of the 256 x 256 texture
    };
    // A rotated image lies on its side in the sheet: Rect(100, 50, 20, 40) covers 40 texels across
    // and 20 down, so u runs from 100 to 140 and v from 50 to 70. The image's upward direction
    // runs along u and its rightward direction along v. Flipping in x therefore swaps the v values
    // 50 and 70, and flipping in y swaps the u values.
    const Case cases[] = {
        {"plain", Rect(16, 32, 64, 128), false, false, false, {16, 160}, {80, 160}, {16, 32}, {80, 32}},
        {"flipX", Rect(16, 32, 64, 128), false, true, false, {80, 160}, {16, 160}, {80, 32}, {16, 32}},
        {"flipY", Rect(16, 32, 64, 128), false, false, true, {16, 32}, {80, 32}, {16, 160}, {80, 160}},
        {"both", Rect(16, 32, 64, 128), false, true, true, {80, 32}, {16, 32}, {80, 160}, {16, 160}},
        {"rotated", Rect(100, 50, 20, 40), true, false, false, {100, 50}, {100, 70}, {140, 50}, {140, 70}},
        {"rotatedFlipX", Rect(100, 50, 20, 40), true, true, false, {100, 70}, {100, 50}, {140, 70}, {140, 50}},
        {"rotatedFlipY", Rect(100, 50, 20, 40), true, false, true, {140, 50}, {140, 70}, {100, 50}, {100, 70}},
    };
    Texture2D* sheet = plain(256, 256);
    auto texels = [](UV t) { return UV{t.u / 256.f, t.v / 256.f}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::createWithTexture(sheet, c.rect, c.rotated);
        // The flips are set after the sprite exists, so the setters have to refresh a quad that
        // was already built.
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        expectQuadUV(sprite->getQuad(), texels(c.bl), texels(c.br), texels(c.tl), texels(c.tr));
        // A rotated rect keeps the size of the unrotated image.
        EXPECT_TRUE(sprite->getContentSize().equals(c.rect.size));
    }
}

// A trimmed frame stores a small image and where it sat in the original. Here a 10 x 10 image
// belongs to a 20 x 20 box with offset (3, -2) from the centre. Centring gives (20 - 10) / 2 = 5
// on each axis, and adding the offset puts the lower left corner at (8, 3).
TEST_F(SpriteTest, TrimmedFramesPlaceTheirQuadInsideTheUntrimmedBox) {
    struct Case {
        const char* name;
        bool flipX, flipY;
        Size content; // zero keeps the frame's size
        bool stretching;
        XY min, max;
    };
    // A flip negates the offset on its axis: x becomes 5 - 3 = 2, y becomes 5 + 2 = 7. Stretching
    // 20 to 40 doubles (8, 3) to (16, 6) and the image to 20 x 20. Without stretching, the 20 x 20
    // box is centred in 40 x 40, which adds 10 and gives (18, 13).
    const Case cases[] = {
        {"plain", false, false, Size::ZERO, true, {8, 3}, {18, 13}},
        {"flipX", true, false, Size::ZERO, true, {2, 3}, {12, 13}},
        {"flipY", false, true, Size::ZERO, true, {8, 7}, {18, 17}},
        // Stretching scales the trimmed image and its offset with the content size.
        {"stretched", false, false, Size(40, 40), true, {16, 6}, {36, 26}},
        // Without it the image keeps its size, centred in the content box.
        {"unstretched", false, false, Size(40, 40), false, {18, 13}, {28, 23}},
    };
    Texture2D* sheet = plain(64, 64);
    SpriteFrame* frame = SpriteFrame::createWithTexture(sheet, Rect(4, 4, 10, 10), false, Vec2(3, -2), Size(20, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        sprite->setStretchEnabled(c.stretching);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        if (!c.content.equals(Size::ZERO)) sprite->setContentSize(c.content);
        expectQuadBox(sprite->getQuad(), c.min, c.max);
        // The content size is that of the untrimmed box, 20 x 20, and not the 10 x 10 that is
        // drawn.
        EXPECT_TRUE(sprite->getContentSize().equals(c.content.equals(Size::ZERO) ? Size(20, 20) : c.content));
    }
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    EXPECT_TRUE(sprite->getQuadOffset().equals(Vec2(8, 3)));
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    // Same texture and rect as the first frame, different offset only: the comparison has to take
    // the offset into account.
    SpriteFrame* other = SpriteFrame::createWithTexture(sheet, Rect(4, 4, 10, 10), false, Vec2::ZERO, Size(20, 20));
    EXPECT_FALSE(sprite->isFrameDisplayed(other));
}

// A sprite made from a texture and a rect has no frame to return, so getSpriteFrame builds one
// from the current texture, rect and rotation.
TEST_F(SpriteTest, FrameWithoutAStoredFrameIsMadeFromTheSpritesState) {
    Texture2D* sheet = plain(64, 64);
    Sprite* sprite = Sprite::createWithTexture(sheet, Rect(8, 4, 16, 12), true);
    SpriteFrame* made = sprite->getSpriteFrame();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTexture(), sheet);
    EXPECT_TRUE(made->getRect().equals(Rect(8, 4, 16, 12)));
    EXPECT_TRUE(made->isRotated());
    EXPECT_TRUE(made->getOriginalSize().equals(Size(16, 12)));
    // Two calls give two objects, so frames obtained this way cannot be compared by pointer.
    EXPECT_NE(sprite->getSpriteFrame(), made); // not stored
}

TEST_F(SpriteTest, FramesComeFromAnimationsByIndex) {
    Texture2D* sheet = plain(64, 64);
    SpriteFrame* first = SpriteFrame::createWithTexture(sheet, Rect(0, 0, 8, 8), false, Vec2::ZERO, Size(8, 8));
    SpriteFrame* second = SpriteFrame::createWithTexture(sheet, Rect(8, 0, 8, 8), false, Vec2::ZERO, Size(8, 8));
    Vector<AnimationFrame*> frames;
    // Both frames share one sheet and differ only in x, so comparing frame pointers is what shows
    // which one the sprite took.
    frames.pushBack(AnimationFrame::create(first, 1, ValueMap()));
    frames.pushBack(AnimationFrame::create(second, 1, ValueMap()));
    AnimationCache::getInstance()->addAnimation(Animation::create(frames, 0.1f), "walk");
    Sprite* sprite = Sprite::createWithSpriteFrame(first);
    sprite->setDisplayFrameWithAnimationName("walk", 1);
    // Indexes start at zero: 1 picks the second of two frames, and 2 is the first index past the
    // end.
    EXPECT_EQ(sprite->getSpriteFrame(), second);
    // Unknown names and indexes past the end leave the frame alone.
    sprite->setDisplayFrameWithAnimationName("walk", 2);
    sprite->setDisplayFrameWithAnimationName("run", 0);
    sprite->setSpriteFrame(std::string("no-such-frame"));
    EXPECT_EQ(sprite->getSpriteFrame(), second);
}

// --- slice-9 ---------------------------------------------------------------

TEST_F(SpriteTest, SlicingSwitchesModesAndOwnsItsArraysOnlyWhileSliced) {
    Sprite* sprite = Sprite::createWithTexture(plain(30, 30));
    // A centre that covers the whole image leaves no borders to protect, so the sprite stays a
    // plain quad and has no slice arrays.
    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getSliceVertices(), nullptr);

    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    ASSERT_NE(sprite->getSliceIndices(), nullptr);
    // The slices form a 4 x 4 grid of vertices, 16 in all, around 3 x 3 cells of two triangles
    // each, hence 18 triangles.
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 16);
    EXPECT_EQ(sprite->getPolygonInfo().getTrianglesCount(), 18);
    // Centre cell (4): bottom-left grid vertex 5.
    const unsigned short* centre = sprite->getSliceIndices() + 4 * 6;
    // Cells are stored row by row from the bottom left with six indices each, so cell 4 starts at
    // index 24. A grid vertex is 4 * row + column, so this cell has the corners 5 and 6 below and
    // 9 and 10 above. The two triangles are top-left, bottom-left, top-right and bottom-right,
    // top-right, bottom-left.
    EXPECT_EQ(std::vector<unsigned short>(centre, centre + 6), (std::vector<unsigned short>{9, 5, 10, 6, 10, 5}));

    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getSliceVertices(), nullptr);
    // The polygon info must describe the four quad vertices again; if it still referred to the
    // slice grid, drawing would use arrays the sprite no longer has.
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 4);

    // y is given from the top and read back the same way.
    sprite->setCenterRect(Rect(3, 6, 9, 12));
    // Converting between pixels and fractions goes through float division, so the round trip is
    // compared with a tolerance.
    auto nearRect = [](const Rect& a, const Rect& b) {
        return std::abs(a.origin.x - b.origin.x) < 1e-4f && std::abs(a.origin.y - b.origin.y) < 1e-4f &&
               std::abs(a.size.width - b.size.width) < 1e-4f && std::abs(a.size.height - b.size.height) < 1e-4f;
    };
    // On the 30 x 30 texture the pixel rect is divided by 30: 3, 6, 9 and 12 become 0.1, 0.2, 0.3
    // and 0.4.
    EXPECT_TRUE(nearRect(sprite->getCenterRectNormalized(), Rect(0.1f, 0.2f, 0.3f, 0.4f)));
    EXPECT_TRUE(nearRect(sprite->getCenterRect(), Rect(3, 6, 9, 12)));

    Sprite* empty = Sprite::create();
    // An empty sprite has a zero-sized rect, so a centre in pixels has nothing to be divided by.
    // It has to stay a quad.
    empty->setCenterRect(Rect(1, 1, 1, 1));
    EXPECT_EQ(empty->getRenderMode(), Sprite::RenderMode::QUAD);
}

TEST_F(SpriteTest, SlicedGridStretchesOnlyTheCentre) {
    // Each case lists where the four grid columns and rows should fall and which texture
    // coordinate each carries. Borders keep their size and the centre takes up the rest: a third
    // of 30 is a border of 10, so a width of 100 gives columns at 0, 10, 90 and 100.
    struct Case {
        const char* name;
        Rect centre; // normalised, y from the top
        Size content;
        bool flipX, flipY;
        float x[4], y[4]; // grid columns and rows, from the left and the bottom
        // The texture is 30 x 30, so 30ths are texels. Unflipped v starts at 30 because rows count
        // from the bottom and v from the top.
        float u[4], v[4]; // texture coordinate at each, in 30ths
    };
    // In "narrow" the borders need 10 + 10 but only 15 is available, so both shrink to 7.5 and the
    // centre column vanishes instead of turning inside out. In "uneven" the borders are 6 left, 9
    // right, 3 top and 9 bottom, which puts the columns at 0, 6, 51, 60 and the rows at 0, 9, 57,
    // 60. Flipping in x exchanges the left and right borders as well as the texture coordinates:
    // the columns become 0, 9, 54, 60.
    const Case cases[] = {
        {"thirds",
         Rect(1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f),
         Size(100, 50),
         false,
         false,
         {0, 10, 90, 100},
         {0, 10, 40, 50},
         {0, 10, 20, 30},
         {30, 20, 10, 0}},
        {"narrow",
         Rect(1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f),
         Size(15, 50),
         false,
         false,
         {0, 7.5f, 7.5f, 15},
         {0, 10, 40, 50},
         {0, 10, 20, 30},
         {30, 20, 10, 0}},
        {"uneven",
         Rect(0.2f, 0.1f, 0.5f, 0.6f),
         Size(60, 60),
         false,
         false,
         {0, 6, 51, 60},
         {0, 9, 57, 60},
         {0, 6, 21, 30},
         {30, 21, 3, 0}},
        {"unevenFlipX",
         Rect(0.2f, 0.1f, 0.5f, 0.6f),
         Size(60, 60),
         true,
         false,
         {0, 9, 54, 60},
         {0, 9, 57, 60},
         {30, 21, 6, 0},
         {30, 21, 3, 0}},
        {"unevenFlipY",
         Rect(0.2f, 0.1f, 0.5f, 0.6f),
         Size(60, 60),
         false,
         true,
         {0, 6, 51, 60},
         {0, 3, 51, 60},
         {0, 6, 21, 30},
         {0, 3, 21, 30}},
    };
    Texture2D* tex = plain(30, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::createWithTexture(tex);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        sprite->setCenterRectNormalized(c.centre);
        sprite->setContentSize(c.content);
        // Read after the last setter, since the flips, the centre and the content size each affect
        // the grid.
        const TexturedVertex* grid = sprite->getSliceVertices();
        ASSERT_NE(grid, nullptr);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(col));
                // Row 0 is the bottom row, matching the order of y and v in the table.
                const TexturedVertex& vertex = grid[4 * r + col];
                EXPECT_TRUE(sameXY(vertex.position, {c.x[col], c.y[r]}));
                EXPECT_TRUE(sameUV(vertex.texCoord, {c.u[col] / 30.f, c.v[r] / 30.f}));
            }
    }
}

// Compares a sliced sprite with a plain one that has the same rect, rotation and flips. The outer
// corners of the grid must carry the quad's texture coordinates whatever the orientation, so the
// plain quad serves as the reference.
TEST_F(SpriteTest, SlicedOuterCornersMatchTheQuadInEveryOrientation) {
    Texture2D* sheet = plain(64, 64);
    const Rect rect(2, 4, 30, 20);
    for (int bits = 0; bits < 8; ++bits) {
        // Each of the three bits is one switch, so 0 to 7 covers every combination: 5 is rotated
        // and flipped in y.
        const bool rotated = bits & 1, flipX = bits & 2, flipY = bits & 4;
        SCOPED_TRACE(std::to_string(rotated) + std::to_string(flipX) + std::to_string(flipY));
        Sprite* quad = Sprite::createWithTexture(sheet, rect, rotated);
        Sprite* sliced = Sprite::createWithTexture(sheet, rect, rotated);
        for (Sprite* s : {quad, sliced}) {
            s->setFlippedX(flipX);
            s->setFlippedY(flipY);
        }
        sliced->setCenterRectNormalized(Rect(0.2f, 0.1f, 0.5f, 0.6f));
        const TexturedQuad q = quad->getQuad();
        const TexturedVertex* grid = sliced->getSliceVertices();
        ASSERT_NE(grid, nullptr);
        // The outer corners of the grid are vertices 0 and 3 in the bottom row and 12 and 15 in
        // the top row.
        EXPECT_TRUE(sameUV(grid[0].texCoord, {q.bottomLeft.texCoord.u, q.bottomLeft.texCoord.v}));
        EXPECT_TRUE(sameUV(grid[3].texCoord, {q.bottomRight.texCoord.u, q.bottomRight.texCoord.v}));
        EXPECT_TRUE(sameUV(grid[12].texCoord, {q.topLeft.texCoord.u, q.topLeft.texCoord.v}));
        EXPECT_TRUE(sameUV(grid[15].texCoord, {q.topRight.texCoord.u, q.topRight.texCoord.v}));
        // Rotation concerns only how the image lies in the sheet; on screen the sprite stays 30
        // wide and 20 high.
        EXPECT_TRUE(sameXY(grid[15].position, {30, 20}));
    }
    // Rotated: the bottom-left corner cell spans the bottom row's height in u
    // and the left column's width in v.
    Sprite* rotated = Sprite::createWithTexture(sheet, Rect(0, 0, 30, 30), true);
    rotated->setCenterRectNormalized(Rect(0.2f, 0.1f, 0.5f, 0.6f));
    // Vertex 5 is the inner corner of the bottom-left cell. The bottom border is 0.3 * 30 = 9
    // texels and the left one 0.2 * 30 = 6, and because the image is rotated they appear as u = 9
    // / 64 and v = 6 / 64.
    EXPECT_TRUE(sameUV(rotated->getSliceVertices()[5].texCoord, {9 / 64.f, 6 / 64.f}));
}

// --- polygon ---------------------------------------------------------------

TEST_F(SpriteTest, MeshFramesDrawTheirMeshAndFlipIt) {
    Texture2D* sheet = plain(32, 32);
    PolygonInfo mesh;
    mesh.triangles.verts = new TexturedVertex[3];
    mesh.triangles.indices = new unsigned short[3]{0, 1, 2};
    mesh.triangles.vertCount = 3;
    mesh.triangles.indexCount = 3;
    // An asymmetric triangle inside the 20 x 20 frame, so that mirroring in x or y moves each
    // vertex to a place no other vertex had.
    const XY corners[] = {{2, 1}, {18, 4}, {5, 19}};
    for (int i = 0; i < 3; ++i) mesh.triangles.verts[i].position = Vec3(corners[i].x, corners[i].y, 0);
    SpriteFrame* meshFrame = SpriteFrame::createWithTexture(sheet, Rect(0, 0, 20, 20), false, Vec2::ZERO, Size(20, 20));
    meshFrame->setPolygonInfo(mesh);

    Sprite* sprite = Sprite::createWithSpriteFrame(meshFrame);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    const PolygonInfo& drawn = sprite->getPolygonInfo();
    ASSERT_EQ(drawn.getVertCount(), 3);
    // Flipping changes the sprite's vertices. If they were shared with the frame, one flipped
    // sprite would mirror the mesh for others using that frame.
    EXPECT_NE(drawn.getTriangles().verts, meshFrame->getPolygonInfo().getTriangles().verts); // a copy
    // The mesh is mirrored within the 20-wide box, x becoming 20 - x: 2, 18 and 5 turn into 18, 2
    // and 15, and y stays.
    sprite->setFlippedX(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sameXY(drawn.getTriangles().verts[i].position, {20 - corners[i].x, corners[i].y}));
    // Turns y on, then both flips off. The original corners must come back, which shows that flips
    // undo each other in any order and leave nothing behind.
    sprite->setFlippedY(true);
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameXY(drawn.getTriangles().verts[i].position, corners[i]));

    // A flipped sprite given a mesh frame shows the mesh already mirrored.
    Sprite* flipped = Sprite::createWithTexture(sheet);
    flipped->setFlippedY(true);
    flipped->setSpriteFrame(meshFrame);
    // The first corner (2, 1) mirrored in the 20-high box lands at y = 20 - 1 = 19.
    EXPECT_TRUE(sameXY(flipped->getPolygonInfo().getTriangles().verts[0].position, {2, 19}));

    // A plain frame after a mesh frame draws a quad again.
    sprite->setSpriteFrame(SpriteFrame::createWithTexture(sheet, Rect(0, 0, 8, 8), false, Vec2::ZERO, Size(8, 8)));
    // The render mode, the polygon info and the quad must all leave the mesh behind; the quad now
    // spans the 8 x 8 frame.
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 4);
    expectQuadBox(sprite->getQuad(), {0, 0}, {8, 8});
}

// --- colour ----------------------------------------------------------------

TEST_F(SpriteTest, ColourAndOpacityReachEveryVertex) {
    struct Case {
        const char* name;
        bool premultiplied;
        bool sliced;
        // For premultiplied textures the colour is scaled by the opacity: 200 * 128 / 255 is about
        // 100.4, stored as 100, and likewise 100 gives 50 and 50 gives 25. Straight alpha leaves
        // the colour as set.
        Color4B expected;
    };
    const Case cases[] = {
        {"straight", false, false, Color4B(200, 100, 50, 128)},
        {"premultiplied", true, false, Color4B(100, 50, 25, 128)},
        {"slicedPremultiplied", true, true, Color4B(100, 50, 25, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own key because the premultiplied flag belongs to the texture; a
        // shared cache entry would carry one flag into the other cases.
        Texture2D* tex = texture(
            std::string("colour") + c.name, 8, 8, [](int, int) { return kWhite; }, c.premultiplied);
        Sprite* sprite = Sprite::createWithTexture(tex);
        if (c.sliced) sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
        sprite->setColor(Color3B(200, 100, 50));
        sprite->setOpacity(128);
        const PolygonInfo& mesh = sprite->getPolygonInfo();
        // Fixes the vertex count before the loop, so that a sliced sprite really has its 16 grid
        // vertices checked and not just four.
        ASSERT_EQ(mesh.getVertCount(), c.sliced ? 16 : 4);
        for (int i = 0; i < mesh.getVertCount(); ++i) {
            const Color4B& got = mesh.getTriangles().verts[i].color;
            // Widened to int so that a failure prints numbers; byte-sized values would be printed
            // as characters.
            EXPECT_EQ(std::vector<int>({got.r, got.g, got.b, got.a}),
                      std::vector<int>({c.expected.r, c.expected.g, c.expected.b, c.expected.a}))
                << "vertex " << i;
        }
    }
}

// --- batch mode ------------------------------------------------------------

TEST_F(SpriteTest, BatchedSpritesWriteTheirQuadsInBatchSpace) {
    // Follows a sprite and its child through a batch node: joining, moving, hiding, recolouring
    // and leaving. Quads in the atlas are in the batch node's space, so the child's corners
    // include its parent's position.
    Texture2D* sheet = plain(64, 64);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    Sprite* parent = Sprite::createWithTexture(sheet, Rect(0, 0, 10, 10));
    Sprite* child = Sprite::createWithTexture(sheet, Rect(10, 0, 4, 4));
    // With the anchor at zero a sprite's position is its bottom-left corner, which keeps the
    // expected boxes simple sums.
    parent->setAnchorPoint(Vec2::ZERO);
    child->setAnchorPoint(Vec2::ZERO);
    parent->setPosition(20, 30);
    child->setPosition(5, 6);
    batch->addChild(parent);
    parent->addChild(child);
    EXPECT_EQ(parent->getRenderMode(), Sprite::RenderMode::QUAD_BATCHNODE);
    EXPECT_EQ(child->getRenderMode(), Sprite::RenderMode::QUAD_BATCHNODE);
    EXPECT_EQ(parent->getBatchNode(), batch);
    // The child was added to the parent sprite and not to the batch node, yet it takes an atlas
    // quad of its own.
    ASSERT_EQ(batch->getTextureAtlas()->getTotalQuads(), 2);

    // Looks up the quad by the sprite's current index on each call and returns a copy, so no
    // pointer into the atlas is held across changes to it.
    auto atlasQuad = [&](Sprite* s) { return batch->getTextureAtlas()->getQuads()[s->getAtlasIndex()]; };
    // Transforms reach the atlas only through this call. The child then sits at (20, 30) + (5, 6)
    // = (25, 36) and ends 4 further on each axis.
    batch->updateTransform();
    expectQuadBox(atlasQuad(parent), {20, 30}, {30, 40});
    expectQuadBox(atlasQuad(child), {25, 36}, {29, 40});
    // The child's rect starts at (10, 0) and is 4 x 4, so u runs from 10 / 64 to 14 / 64 and the
    // bottom edge has v = 4 / 64.
    expectQuadUV(atlasQuad(child), {10 / 64.f, 4 / 64.f}, {14 / 64.f, 4 / 64.f}, {10 / 64.f, 0}, {14 / 64.f, 0});

    // Moving the parent dirties the child too.
    parent->setPosition(0, 0);
    // The child's own position did not change, but its place in the batch did, so it has to be
    // written again.
    EXPECT_TRUE(child->isDirty());
    batch->updateTransform();
    expectQuadBox(atlasQuad(child), {5, 6}, {9, 10});

    // A batched sprite keeps the batch node's texture.
    child->setTexture(plain(8, 8));
    // One atlas means one texture for the whole batch, so a different texture passed to a batched
    // sprite is ignored.
    EXPECT_EQ(child->getTexture(), sheet);

    // Hiding the parent zeroes both quads; showing it again restores them.
    parent->setVisible(false);
    batch->updateTransform();
    // A hidden sprite keeps its slot in the atlas; zeroing the corners makes the quad cover no
    // area. The child must follow although its own visible flag was not touched.
    expectQuadBox(atlasQuad(parent), {0, 0}, {0, 0});
    expectQuadBox(atlasQuad(child), {0, 0}, {0, 0});
    parent->setVisible(true);
    batch->updateTransform();
    expectQuadBox(atlasQuad(parent), {0, 0}, {10, 10});
    expectQuadBox(atlasQuad(child), {5, 6}, {9, 10});

    // Colour changes go straight to the atlas.
    child->setOpacity(64);
    // Checked without calling updateTransform first, unlike the position checks above.
    EXPECT_EQ(atlasQuad(child).topLeft.color.a, 64);

    // Leaving the batch node returns to a quad of its own.
    parent->removeChild(child, false);
    EXPECT_EQ(child->getRenderMode(), Sprite::RenderMode::QUAD);
    // An index of -1 marks a sprite without an atlas slot. The total below drops to 1 because the
    // child's quad has left the atlas.
    EXPECT_EQ(child->getAtlasIndex(), -1);
    EXPECT_EQ(child->getTextureAtlas(), nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 1);
    // The texture must still be reported correctly now that the sprite no longer has an atlas to
    // ask.
    EXPECT_NE(child->getDescription().find("TextureID = " + std::to_string(sheet->getName())), std::string::npos);
}

TEST_F(SpriteTest, ReorderingABatchedChildMarksTheAncestorsAndTheBatch) {
    Texture2D* sheet = plain(16, 16);
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    Sprite* root = Sprite::createWithTexture(sheet);
    Sprite* a = Sprite::createWithTexture(sheet);
    Sprite* b = Sprite::createWithTexture(sheet);
    batch->addChild(root);
    root->addChild(a, 1);
    root->addChild(b, 2);
    // Sorts once up front, so that the reorder below starts from a settled order.
    batch->sortAllChildren();
    // Moves b from 2 to -1, below a at 1. After the sort b must come first, although it was added
    // second.
    root->reorderChild(b, -1);
    root->sortAllChildren();
    EXPECT_EQ(root->getChildren().at(0), b);
    EXPECT_EQ(root->getChildren().at(1), a);
}

// --- pixels ----------------------------------------------------------------

TEST_F(SpriteTest, DrawsFlippedAndRotatedQuadsOnScreen) {
    struct Case {
        const char* name;
        bool rotated, flipX, flipY;
        Rgba topLeft, topRight, bottomLeft, bottomRight;
    };
    // In the rotated case the rect's top-left texel is the image's bottom-left corner: red goes to
    // the bottom left, blue to the bottom right, green to the top left and white to the top right.
    // This is the layout the coordinate table above checks in numbers.
    const Case cases[] = {
        {"plain", false, false, false, kRed, kGreen, kBlue, kWhite},
        {"flipX", false, true, false, kGreen, kRed, kWhite, kBlue},
        {"flipY", false, false, true, kBlue, kWhite, kRed, kGreen},
        {"rotated", true, false, false, kGreen, kWhite, kRed, kBlue},
    };
    Texture2D* tex = quadrants();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite* sprite = Sprite::createWithTexture(tex, Rect(0, 0, 4, 4), c.rotated);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        sprite->setPosition(32, 32);
        sprite->setScale(8); // 32 x 32 pixels, from 16 to 48
        ASSERT_NO_FATAL_FAILURE(drawFrame({sprite}));
        // Each quadrant covers 16 x 16 pixels, so 24 and 40 are near the quadrant centres, well
        // away from the edges. (8, 8) lies outside the sprite and shows the background.
        EXPECT_TRUE(near(pixel(24, 24), c.topLeft));
        EXPECT_TRUE(near(pixel(40, 24), c.topRight));
        EXPECT_TRUE(near(pixel(24, 40), c.bottomLeft));
        EXPECT_TRUE(near(pixel(40, 40), c.bottomRight));
        EXPECT_TRUE(near(pixel(8, 8), kBlack));
    }
}

TEST_F(SpriteTest, DrawsSlicedCornersUnscaled) {
    // 6 x 6: 2 x 2 blocks, red corners, green edges, blue centre.
    Texture2D* tex = texture("nine", 6, 6, [](int x, int y) {
        const bool edgeX = x < 2 || x > 3, edgeY = y < 2 || y > 3;
        if (edgeX && edgeY) return kRed;
        if (edgeX || edgeY) return kGreen;
        return kBlue;
    });
    Sprite* sprite = Sprite::createWithTexture(tex);
    sprite->setCenterRectNormalized(Rect(1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f));
    // With borders of 2 on each side, the centre grows from 2 x 2 to 10 x 6 while the corners stay
    // 2 x 2. The scale of 4 set below then enlarges the whole sprite evenly.
    sprite->setContentSize(Size(14, 10));
    sprite->setScale(4); // 56 x 40 pixels; corners 8 x 8
    sprite->setPosition(32, 32);
    ASSERT_NO_FATAL_FAILURE(drawFrame({sprite}));
    // Left edge at x = 4, top at y = 12.
    EXPECT_TRUE(near(pixel(6, 14), kRed));
    // This sample tells slicing from plain stretching: an evenly stretched image would have
    // corners 56 / 3, about 18.7 pixels wide, and would still be red here.
    EXPECT_TRUE(near(pixel(14, 14), kGreen)); // the corner ends 8 pixels in, at x = 12
    EXPECT_TRUE(near(pixel(32, 14), kGreen));
    EXPECT_TRUE(near(pixel(32, 32), kBlue));
    // The sprite ends at (60, 52), so its bottom-right corner block covers x from 52 to 60 and y
    // from 44 to 52. (57, 49) is inside it and (50, 49) just to its left.
    EXPECT_TRUE(near(pixel(57, 49), kRed));
    EXPECT_TRUE(near(pixel(50, 49), kGreen));
    EXPECT_TRUE(near(pixel(6, 32), kGreen));
}

TEST_F(SpriteTest, DrawsTintedAndBlendedAndCullsOffscreenSprites) {
    Sprite* tinted = Sprite::createWithTexture(plain(8, 8));
    tinted->setColor(Color3B(255, 0, 0));
    tinted->setOpacity(128);
    tinted->setPosition(16, 32);
    tinted->setScale(2);
    Sprite* offscreen = Sprite::createWithTexture(plain(8, 8));
    offscreen->setPosition(500, 500);
    ASSERT_NO_FATAL_FAILURE(drawFrame({tinted, offscreen}));
    // Straight alpha over opaque black.
    EXPECT_TRUE(near(pixel(16, 32), {128, 0, 0, 191}) || near(pixel(16, 32), {128, 0, 0, 255}));
    // Centred at (500, 500) and 8 x 8, this sprite lies entirely beyond the 64 x 64 canvas.
    EXPECT_TRUE(offscreen->isInsideBounds() == false);
    EXPECT_TRUE(tinted->isInsideBounds());
}

TEST_F(SpriteTest, SpritesSharingATextureDrawInOneBatch) {
    Texture2D* tex = quadrants();
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 3; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        // The centres are 10, 30 and 50 and each sprite is 16 pixels wide, so they cover 2 to 18,
        // 22 to 38 and 42 to 58 without touching.
        s->setPosition(10.f + 20 * i, 32);
        s->setScale(4);
        sprites.push_back(s);
    }
    ASSERT_NO_FATAL_FAILURE(drawFrame({sprites[0], sprites[1], sprites[2]}));
    // Three sprites with the same texture must be merged into one draw. The colour checks that
    // follow make sure the first and last still land in the right place.
    EXPECT_EQ(Director::getInstance()->getRenderer()->getDrawnBatches(), 1);
    EXPECT_TRUE(near(pixel(6, 28), kRed));
    EXPECT_TRUE(near(pixel(54, 36), kWhite));
}

TEST_F(SpriteTest, QueuedSpritesKeepTheirOrderAcrossDrawsAndAroundOtherCommands) {
    Texture2D* tex = plain(2, 2);
    // Builds a tinted sprite from the one shared white texture, so that neighbouring sprites in
    // the queue are candidates for merging.
    const auto sprite = [tex](float x, float y, float scale, Color3B colour) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition(x, y);
        s->setScale(scale);
        s->setColor(colour);
        return s;
    };
    // More quads than one draw reaches, all on one spot: the later ones must land on top.
    Node* stack = Node::create();
    // 16-bit indices reach 65536 vertices, which is 16384 quads of four. The first 16384 sprites
    // are red and the other 3616 green, so the colour changes exactly where a second draw must
    // begin.
    for (int i = 0; i < 20000; ++i) stack->addChild(sprite(8, 8, 1, i < 16384 ? Color3B::RED : Color3B::GREEN));
    // A draw node between two sprites: drawn after the first, under the second.
    Node* layered = Node::create();
    layered->addChild(sprite(40, 8, 4, Color3B::BLUE));
    DrawNode* middle = DrawNode::create();
    // The rectangle covers precisely the first sprite's 8 x 8 area, from (36, 4) to (44, 12), so
    // no blue may be left visible.
    middle->drawSolidRect(Vec2(36, 4), Vec2(44, 12), Color4F::WHITE);
    layered->addChild(middle);
    layered->addChild(sprite(42, 8, 1, Color3B::RED));
    ASSERT_NO_FATAL_FAILURE(drawFrame({stack, layered}));
    // Takes y from the bottom, as node positions do, by undoing the turn made in pixel.
    const auto at = [this](int x, int y) { return pixel(x, kCanvas - 1 - y); };
    EXPECT_TRUE(near(at(8, 8), kGreen));
    // Blue here would mean that the draw node was drawn before the first sprite. White at (42, 8)
    // below would mean that the last sprite was merged with the first and ended up under the
    // rectangle.
    EXPECT_TRUE(near(at(37, 5), kWhite));
    EXPECT_TRUE(near(at(42, 8), kRed));
}

TEST_F(SpriteTest, BatchNodeDrawsItsSpritesFromTheAtlas) {
    Texture2D* tex = quadrants();
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(tex);
    // Two sprites use different 2 x 2 quadrants of one texture, as the batch node requires a
    // common texture. Scaled by 8, they cover x from 8 to 24 and from 40 to 56.
    Sprite* left = Sprite::createWithTexture(tex, Rect(0, 0, 2, 2));  // red
    Sprite* right = Sprite::createWithTexture(tex, Rect(2, 2, 2, 2)); // white
    left->setPosition(16, 32);
    right->setPosition(48, 32);
    left->setScale(8);
    right->setScale(8);
    right->setFlippedX(true);
    batch->addChild(left);
    batch->addChild(right);
    ASSERT_NO_FATAL_FAILURE(drawFrame({batch}));
    EXPECT_TRUE(near(pixel(16, 32), kRed));
    EXPECT_TRUE(near(pixel(48, 32), kWhite));
    // The gap between the two sprites stays empty.
    EXPECT_TRUE(near(pixel(32, 32), kBlack));
}

// --- flip actions ----------------------------------------------------------

TEST_F(SpriteTest, FlipActionsSetTheFlipOnceAndReverseToTheOpposite) {
    // A manager of the test's own is stepped by hand, so the actions run without the director's
    // main loop. It comes from new and is released at the end.
    auto* manager = new ActionManager();
    Sprite* sprite = Sprite::createWithTexture(plain(4, 4));
    manager->addAction(FlipX::create(true), sprite, false);
    manager->addAction(FlipY::create(true), sprite, false);
    // Flip actions are instant: one update of any length applies them and finishes them, which is
    // why no running action is left.
    manager->update(0.016f);
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_TRUE(sprite->isFlippedY());
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(sprite), 0u);

    // Reversing inverts the flag, while clone keeps it.
    EXPECT_FALSE(FlipX::create(true)->reverse()->getFlip());
    EXPECT_TRUE(FlipX::create(true)->clone()->getFlip());
    EXPECT_FALSE(FlipY::create(true)->reverse()->getFlip());
    // The argument list is variadic and needs the closing nullptr. Both instant steps must run
    // within the single update that follows.
    manager->addAction(Sequence::create(FlipX::create(false), FlipY::create(false), nullptr), sprite, false);
    manager->update(0.016f);
    EXPECT_FALSE(sprite->isFlippedX());
    EXPECT_FALSE(sprite->isFlippedY());

    // A node that is not a sprite is left alone.
    Node* node = Node::create();
    manager->addAction(FlipX::create(true), node, false);
    manager->update(0.016f);
    // The action must cope with a target that cannot be flipped and still finish, so that it does
    // not stay in the manager.
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    manager->release();
}
