/*
 * Loads sprite sheets written by the fixture through the frame cache and checks the frames that
 * come out. The tests cover the sheet formats 0 to 3, how the texture is found, aliases, name
 * clashes, reloading, pixel formats, nine-patch images and malformed input. A typical test writes
 * the image and the sheet, has the cache load the sheet by name, then looks frames up by name or
 * alias. Two tests at the end need no fixture: one parses integer lists, the other checks how
 * meshes are copied and owned.
 */
#include <cmath>
#include <string>
#include <vector>

#include "SheetFixture.h"
#include "ember/core/Types.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/PolygonInfo.h"
#include "ember/scene/SpriteFrame.h"

using namespace ember;
using namespace sheet_test;

namespace {

// Offset {1,-2}, source size {12,14} and the rotated flag are the same for all frames built here,
// and the format 3 test expects those values. The extra text must be ready-made key and value
// pairs; when empty it adds nothing to the dict.
std::string format3Frame(const std::string& textureRect, const std::string& spriteSize,
                         std::initializer_list<std::string> aliases, const std::string& extra = "") {
    std::string aliasItems;
    for (const auto& alias : aliases) aliasItems += str(alias);
    return dict({key("spriteSize"), str(spriteSize), key("spriteOffset"), str("{1,-2}"), key("spriteSourceSize"),
                 str("{12,14}"), key("textureRect"), str(textureRect), key("textureRotated"), boolean(true),
                 key("aliases"), "<array>" + aliasItems + "</array>", extra});
}

// The frames text must be a complete dict. The metadata names art/atlas.png, so a test has to
// write that image before loading the sheet.
std::string format3Sheet(const std::string& frames) {
    return plist(
        {key("frames"), frames, key("metadata"),
         dict({key("format"), integer(3), key("size"), str("{64,32}"), key("textureFileName"), str("art/atlas.png")})});
}

} // namespace

class SpriteFrameCacheTest : public SheetFixture {
protected:
    // Fetched anew on each call, because the fixture destroys the instance after a test and a
    // stored pointer would dangle.
    SpriteFrameCache* cache() { return SpriteFrameCache::getInstance(); }
};

TEST_F(SpriteFrameCacheTest, FormatZeroWithoutMetadataTakesTextureNamedAfterSheet) {
    // The sheet has no metadata, so the cache turns hero.plist into hero.png and this image must
    // exist under that name.
    writePng("hero.png", 16, 16);
    // Numbers stored as strings are accepted; negative original sizes count by magnitude.
    write("hero.plist",
          plist({key("frames"), dict({key("walk"), dict({key("x"), real("1"), key("y"), str("2"), key("width"),
                                                         integer(3), key("height"), integer(4), key("offsetX"),
                                                         real("0.5"), key("offsetY"), real("-1"), key("originalWidth"),
                                                         integer(-100), key("originalHeight"), str("20")})})}));
    cache()->addSpriteFramesWithFile("hero.plist");

    SpriteFrame* frame = cache()->getSpriteFrameByName("walk");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->getRectInPixels().equals(Rect(1, 2, 3, 4)));
    // The same numbers in points and in pixels: no content scale is at work in this test.
    EXPECT_TRUE(frame->getRect().equals(Rect(1, 2, 3, 4)));
    EXPECT_FALSE(frame->isRotated());
    EXPECT_EQ(frame->getOffset(), Vec2(0.5f, -1.0f));
    EXPECT_TRUE(frame->getOriginalSizeInPixels().equals(Size(100, 20)));
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasPolygonInfo());
    ASSERT_NE(frame->getTexture(), nullptr);
    const std::string path = Director::getInstance()->getTextureCache()->getTextureFilePath(frame->getTexture());
    EXPECT_NE(path.find("hero.png"), std::string::npos) << path;
    EXPECT_EQ(frame->getTexture()->getPixelsWide(), 16);
}

TEST_F(SpriteFrameCacheTest, FormatsOneAndTwoReadTextRecordsAndOnlyTwoRotates) {
    struct Case {
        int format;
        bool expectRotated;
    };
    // Both cases store the same record with the rotated flag set, so the format number alone
    // decides whether the flag counts.
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.format);
        // Each case has its own sheet name, so the second is not taken for a sheet that is already
        // loaded.
        const std::string sheet = "f" + std::to_string(c.format) + ".plist";
        writePng("shared.png", 32, 32);
        write(sheet,
              plist({key("frames"),
                     dict({key("run"), dict({key("frame"), str("{{4,6},{10,8}}"), key("offset"), str("{2,-3}"),
                                             key("sourceSize"), str("{16,12}"), key("rotated"), boolean(true)})}),
                     key("metadata"),
                     dict({key("format"), integer(c.format), key("textureFileName"), str("shared.png")})}));
        cache()->addSpriteFramesWithFile(sheet);
        SpriteFrame* frame = cache()->getSpriteFrameByName("run");
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->getRectInPixels().equals(Rect(4, 6, 10, 8)));
        EXPECT_EQ(frame->getOffsetInPixels(), Vec2(2, -3));
        EXPECT_TRUE(frame->getOriginalSize().equals(Size(16, 12)));
        EXPECT_EQ(frame->isRotated(), c.expectRotated);
        // Both sheets define "run" and the first frame under a name wins, so this one has to go
        // before the next case loads.
        cache()->removeSpriteFramesFromFile(sheet);
        EXPECT_EQ(cache()->getSpriteFrameByName("run"), nullptr);
    }
}

TEST_F(SpriteFrameCacheTest, FormatThreeUsesSpriteSizeAliasesMeshAndAnchor) {
    writePng("art/atlas.png", 64, 32);
    // Vertices are x y pairs, so six numbers make three points. The texture coordinates are in
    // pixels of the 64 x 32 atlas and are divided by its size when loaded.
    const std::string mesh = join({key("vertices"), str("0 0 10 0 10 10"), key("verticesUV"), str("32 0 64 16 0 32"),
                                   key("triangles"), str("0 1 2"), key("anchor"), str("{0.25,0.75}")});
    // The rect claims 99 x 99 while spriteSize says 8 x 9, so the check below can tell which one
    // is used. The rock frame has no mesh or anchor, which shows that both are optional.
    write("atlas.plist", format3Sheet(dict({key("tree"), format3Frame("{{5,7},{99,99}}", "{8,9}", {"oak", "elm"}, mesh),
                                            key("rock"), format3Frame("{{1,1},{2,2}}", "{2,2}", {})})));
    cache()->addSpriteFramesWithFile("atlas.plist");

    SpriteFrame* tree = cache()->getSpriteFrameByName("tree");
    ASSERT_NE(tree, nullptr);
    // The size part of textureRect is not used.
    EXPECT_TRUE(tree->getRectInPixels().equals(Rect(5, 7, 8, 9)));
    EXPECT_TRUE(tree->isRotated());
    EXPECT_EQ(tree->getOffsetInPixels(), Vec2(1, -2));
    EXPECT_TRUE(tree->getOriginalSizeInPixels().equals(Size(12, 14)));
    // An alias leads to the very same frame object, not to a copy, hence the pointer comparison.
    EXPECT_EQ(cache()->getSpriteFrameByName("oak"), tree);
    EXPECT_EQ(cache()->getSpriteFrameByName("elm"), tree);
    ASSERT_TRUE(tree->hasAnchorPoint());
    EXPECT_EQ(tree->getAnchorPoint(), Vec2(0.25f, 0.75f));

    ASSERT_TRUE(tree->hasPolygonInfo());
    const PolygonInfo& info = tree->getPolygonInfo();
    ASSERT_EQ(info.triangles.vertCount, 3);
    ASSERT_EQ(info.triangles.indexCount, 3);
    EXPECT_TRUE(info.isOwner());
    // y flipped against the untrimmed height so it grows upwards.
    const TexturedVertex* v = info.triangles.verts;
    // The source height is 14, so y 0 becomes 14 - 0 = 14 for the first two points and y 10
    // becomes 14 - 10 = 4 for the third.
    EXPECT_EQ(v[0].position, Vec3(0, 14, 0));
    EXPECT_EQ(v[1].position, Vec3(10, 14, 0));
    EXPECT_EQ(v[2].position, Vec3(10, 4, 0));
    // The second point is (64, 16) in the atlas: 64 / 64 = 1 and 16 / 32 = 0.5. The third has v =
    // 32 / 32 = 1.
    EXPECT_FLOAT_EQ(v[1].texCoord.u, 1.0f);
    EXPECT_FLOAT_EQ(v[1].texCoord.v, 0.5f);
    EXPECT_FLOAT_EQ(v[2].texCoord.v, 1.0f);
    EXPECT_EQ(v[0].color, Color4B::WHITE);
    EXPECT_EQ(std::vector<unsigned short>(info.triangles.indices, info.triangles.indices + 3),
              (std::vector<unsigned short>{0, 1, 2}));
    // The mesh reports the untrimmed 12 x 14 size, not the 8 x 9 area the sprite takes up in the
    // atlas.
    EXPECT_TRUE(info.getRect().equals(Rect(0, 0, 12, 14)));

    SpriteFrame* rock = cache()->getSpriteFrameByName("rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_FALSE(rock->hasPolygonInfo());
    EXPECT_FALSE(rock->hasAnchorPoint());
    EXPECT_EQ(rock->getTexture(), tree->getTexture());
}

TEST_F(SpriteFrameCacheTest, SheetLoadsOnceUntilRemovedAndAliasesOutliveTheirFrames) {
    writePng("art/atlas.png", 64, 32);
    write("atlas.plist", format3Sheet(dict({key("tree"), format3Frame("{{0,0},{4,4}}", "{4,4}", {"oak"})})));
    cache()->addSpriteFramesWithFile("atlas.plist");
    SpriteFrame* first = cache()->getSpriteFrameByName("tree");
    ASSERT_NE(first, nullptr);
    // Keeps the first frame alive after the cache drops it. Otherwise its memory could be reused
    // for the reloaded frame, and comparing the pointers would prove nothing.
    first->retain();
    EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded("atlas.plist"));

    // Loading the sheet a second time must neither replace the frame nor add one. The count of 1
    // also shows that the alias is not counted as a frame.
    cache()->addSpriteFramesWithFile("atlas.plist");
    EXPECT_EQ(cache()->getSpriteFrameByName("tree"), first);
    EXPECT_EQ(cache()->getSpriteFrameCount(), 1u);

    const unsigned int before = first->getReferenceCount();
    cache()->removeSpriteFramesFromFile("atlas.plist");
    // A drop of exactly one means the cache held a single reference to the frame and the alias
    // held none.
    EXPECT_EQ(first->getReferenceCount(), before - 1);
    EXPECT_EQ(cache()->getSpriteFrameByName("tree"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName("oak"), nullptr);
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("atlas.plist"));

    cache()->addSpriteFramesWithFile("atlas.plist");
    // Looking the frame up by its alias shows that loading again restores the alias along with the
    // frame.
    SpriteFrame* reloaded = cache()->getSpriteFrameByName("oak");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, first);
    first->release();
}

TEST_F(SpriteFrameCacheTest, FirstSheetWinsNameClashAndKeepsItsAliases) {
    writePng("art/atlas.png", 64, 32);
    write("a.plist", format3Sheet(dict({key("tree"), format3Frame("{{1,1},{4,4}}", "{4,4}", {"from_a"})})));
    write("b.plist", format3Sheet(dict({key("tree"), format3Frame("{{9,9},{4,4}}", "{4,4}", {"from_b"}), key("bush"),
                                        format3Frame("{{2,2},{3,3}}", "{3,3}", {"shrub"})})));
    // The order matters: a.plist claims "tree" first. The clashing frame in b.plist is then
    // skipped together with its alias, while the other frame of that sheet is still added with its
    // own.
    cache()->addSpriteFramesWithFile("a.plist");
    cache()->addSpriteFramesWithFile("b.plist");

    SpriteFrame* tree = cache()->getSpriteFrameByName("tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getRectInPixels().origin, Vec2(1, 1));
    EXPECT_EQ(cache()->getSpriteFrameByName("from_a"), tree);
    EXPECT_EQ(cache()->getSpriteFrameByName("from_b"), nullptr);
    EXPECT_NE(cache()->getSpriteFrameByName("shrub"), nullptr);
}

TEST_F(SpriteFrameCacheTest, PixelFormatNameChoosesTextureFormatAndRestoresDefault) {
    struct Case {
        const char* name;
        Texture2D::PixelFormat expected;
    };
    // Loading a sheet switches this global default for the length of the texture load. It is read
    // up front so each case can check that it has been put back.
    const Texture2D::PixelFormat defaultFormat = Texture2D::getDefaultAlphaPixelFormat();
    int n = 0;
    // Names are matched by case: "rgba4444" is not recognised, so that texture gets the default
    // format.
    for (const Case& c : {Case{"RGBA4444", Texture2D::PixelFormat::RGBA4444},
                          Case{"RGB565", Texture2D::PixelFormat::RGB565}, Case{"rgba4444", defaultFormat}}) {
        SCOPED_TRACE(c.name);
        // A texture file per case: the texture cache keys by path.
        const std::string base = "pf" + std::to_string(n++);
        writePng(base + ".png", 4, 4);
        // The metadata gives no texture name, so the image is found from the sheet's name:
        // pf0.plist leads to pf0.png.
        write(base + ".plist",
              plist({key("frames"),
                     dict({key(base), dict({key("x"), integer(0), key("y"), integer(0), key("width"), integer(4),
                                            key("height"), integer(4)})}),
                     key("metadata"), dict({key("format"), integer(0), key("pixelFormat"), str(c.name)})}));
        cache()->addSpriteFramesWithFile(base + ".plist");
        SpriteFrame* frame = cache()->getSpriteFrameByName(base);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->getTexture(), nullptr);
        EXPECT_EQ(frame->getTexture()->getPixelFormat(), c.expected);
        EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), defaultFormat);
    }
}

TEST_F(SpriteFrameCacheTest, BadSheetsAddNothing) {
    writePng("ok.png", 4, 4);
    // This frame is valid by itself, so where a sheet below uses it and still adds nothing, the
    // cause lies elsewhere in that sheet.
    const std::string oneFrame =
        dict({key("f"),
              dict({key("x"), integer(0), key("y"), integer(0), key("width"), integer(2), key("height"), integer(2)})});
    write("notexture.plist",
          plist({key("frames"), oneFrame, key("metadata"), dict({key("textureFileName"), str("missing.png")})}));
    // Here the frames entry is a string instead of a dict; in notdict.plist further down it is the
    // single frame that is a string.
    write("noframes.plist",
          plist({key("frames"), str("nope"), key("metadata"), dict({key("textureFileName"), str("ok.png")})}));
    // The frame and the texture are fine, but 7 is not a supported format.
    write("badformat.plist", plist({key("frames"), oneFrame, key("metadata"),
                                    dict({key("format"), integer(7), key("textureFileName"), str("ok.png")})}));
    write("notdict.plist", plist({key("frames"), dict({key("f"), str("x")}), key("metadata"),
                                  dict({key("textureFileName"), str("ok.png")})}));
    // Ninety characters end just inside the opened frames dict, at the "<" of the next tag, so the
    // XML is never closed.
    write("truncated.plist", plist({key("frames"), oneFrame}).substr(0, 90));

    // A sheet that does not exist is not marked as loaded, unlike the broken ones in the loop.
    cache()->addSpriteFramesWithFile("absent.plist");
    EXPECT_FALSE(cache()->isSpriteFramesWithFileLoaded("absent.plist"));
    for (const char* sheet :
         {"notexture.plist", "noframes.plist", "badformat.plist", "notdict.plist", "truncated.plist"}) {
        SCOPED_TRACE(sheet);
        cache()->addSpriteFramesWithFile(sheet);
        // The sheets share one cache, so the count must still be zero after each of them.
        EXPECT_EQ(cache()->getSpriteFrameCount(), 0u);
        // The sheet was found, so it counts as loaded even without frames.
        EXPECT_TRUE(cache()->isSpriteFramesWithFileLoaded(sheet));
    }
    EXPECT_EQ(cache()->getSpriteFrameByName("f"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName(""), nullptr);
}

TEST_F(SpriteFrameCacheTest, NinePatchFramesRecordCapInsetsOnTheTexture) {
    // A 5x5 image whose border marks the centre pixel as stretchable.
    image_fixtures::Bytes pixels(5 * 5 * 4, 255);
    // Writes one grey value to the three colour bytes, then the alpha. Pixel (2, 0) starts at byte
    // 8 and pixel (0, 2) at byte (2 * 5 + 0) * 4 = 40.
    auto set = [&](int x, int y, uint8_t value, uint8_t alpha) {
        uint8_t* p = &pixels[(y * 5 + x) * 4];
        p[0] = p[1] = p[2] = value;
        p[3] = alpha;
    };
    // Clears the top row and the left column to transparent. The two opaque black marks at their
    // middles must be set after this loop, or it would wipe them.
    for (int i = 0; i < 5; ++i) {
        set(i, 0, 0, 0);
        set(0, i, 0, 0);
    }
    set(2, 0, 0, 255);
    set(0, 2, 0, 255);
    const auto png = image_fixtures::png(5, 5, 6, 8, pixels);
    // Written by hand because writePng fills the whole image with one colour and could not hold
    // the border marks.
    std::ofstream(dir + "/nine.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The frame's name ends in .9.png while the image is plain nine.png, so it is the frame name
    // that marks it as a nine-patch.
    write("nine.plist", plist({key("frames"),
                               dict({key("button.9.png"), dict({key("frame"), str("{{0,0},{5,5}}"), key("offset"),
                                                                str("{0,0}"), key("sourceSize"), str("{5,5}")})}),
                               key("metadata"), dict({key("format"), integer(1)})}));
    cache()->addSpriteFramesWithFile("nine.plist");
    SpriteFrame* frame = cache()->getSpriteFrameByName("button.9.png");
    ASSERT_NE(frame, nullptr);
    const Rect insets = frame->getTexture()->getSpriteFrameCapInset(frame);
    EXPECT_GT(insets.size.width, 0.0f);
    EXPECT_GT(insets.size.height, 0.0f);
}

TEST(SpriteFrameCacheParse, IntegerListsSplitAtSingleSpaces) {
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    // A doubled space leaves an empty piece, which reads as 0: "1 2  3" gives 1, 2, 0, 3. A space
    // at the end does the same, so "-5 7 " gives -5, 7, 0.
    for (const Case& c : {Case{"1 2  3", {1, 2, 0, 3}}, Case{"42", {42}}, Case{"", {0}}, Case{"-5 7 ", {-5, 7, 0}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SpriteFrameCache::parseIntegerList(c.text), c.expected);
    }
}

TEST(SpriteFrameMesh, CloneDropsAnchorAndCopiesMeshDeeply) {
    // There is no fixture here, so the test brings up the Director itself before it builds frames.
    Director::getInstance();
    PolygonInfo info;
    SpriteFrameCache::initializePolygonInfo(Size(10, 10), Size(4, 4), {0, 0, 4, 0, 4, 4, 9}, {0, 0, 10, 0, 10, 10},
                                            {0, 1, 2}, info);
    EXPECT_EQ(info.triangles.vertCount, 3); // the trailing odd element is ignored

    // A null texture is enough, since the test looks at rects, anchor and mesh and draws nothing.
    SpriteFrame* frame = SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 4, 4), false, Vec2(), Size(4, 4));
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    frame->setPolygonInfo(info);
    // Setting the mesh on the frame copies its arrays, so the frame does not depend on the local
    // info, which is changed further down.
    ASSERT_NE(frame->getPolygonInfo().triangles.verts, info.triangles.verts);

    SpriteFrame* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_TRUE(copy->getRectInPixels().equals(frame->getRectInPixels()));
    const auto& a = frame->getPolygonInfo().triangles;
    const auto& b = copy->getPolygonInfo().triangles;
    ASSERT_EQ(b.vertCount, 3);
    EXPECT_NE(a.verts, b.verts);
    EXPECT_NE(a.indices, b.indices);
    EXPECT_EQ(b.verts[2].position, a.verts[2].position);
    // Writing through one frame's vertices must leave the other's untouched, which proves that the
    // arrays are separate and not merely reached by different pointers.
    a.verts[2].position = Vec3(99, 99, 99);
    EXPECT_NE(b.verts[2].position, a.verts[2].position);

    PolygonInfo& self = info;
    // Assigning the info to itself must keep the mesh; an assignment that freed its arrays before
    // copying would lose it.
    info = self;
    EXPECT_EQ(info.triangles.vertCount, 3);

    TexturedQuad quad;
    quad.bottomRight.position = Vec3(7, 8, 0);
    // From here the info borrows the quad's vertices instead of owning arrays, so the quad must
    // outlive any use of them. The bottom right corner is vertex 3, and the indices form two
    // triangles that share the edge between vertices 1 and 2.
    info.setQuad(&quad);
    EXPECT_FALSE(info.isOwner());
    EXPECT_EQ(info.triangles.verts[3].position, Vec3(7, 8, 0));
    EXPECT_EQ(std::vector<unsigned short>(info.triangles.indices, info.triangles.indices + 6),
              (std::vector<unsigned short>{0, 1, 2, 3, 2, 1}));
    // With no fixture TearDown to do it, the test empties the pool of its autoreleased frames
    // itself.
    PoolManager::getInstance()->getCurrentPool()->clear();
}
