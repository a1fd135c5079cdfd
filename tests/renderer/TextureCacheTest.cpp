/*
 * Checks that TextureCache keeps one texture per file, loads it directly or through a background
 * loader, and stores nothing when a load fails. Each test writes its image files into a folder of
 * its own and can reach them by bare name through the search path. Asynchronous loads finish in a
 * callback run by the scheduler on the main thread, so a test has to pump the main loop before it
 * looks at results. Callbacks capture locals by reference, so a test must not return while one can
 * still run.
 */
#include <GLES2/gl2.h>

#include <fstream>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "support/ImageFixtures.h"
#include "support/MainThreadPump.h"
#include "support/TestPaths.h"

using namespace ember;
using image_fixtures::Bytes;

namespace {

// The stream is a temporary that is closed at the end of the statement, so the file is complete
// when the function returns.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes solidPng(int width, int height, std::array<uint8_t, 4> rgba) {
    Bytes pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return image_fixtures::png(width, height, 6, 8, pixels);
}

// An exposed pump: a cache whose asynchronous path can be watched.
class WatchedCache : public TextureCache {
public:
    // Asks the scheduler whether the cache's callback is registered for this very object. Naming
    // it through WatchedCache lets the derived class reach it even where the base keeps it
    // protected. The const_cast only adapts the pointer for the lookup.
    bool pumpScheduled() const {
        return Director::getInstance()->getScheduler()->isScheduled(
            EMBER_SCHEDULE_SELECTOR(WatchedCache::addImageAsyncCallBack), const_cast<WatchedCache*>(this));
    }
};

} // namespace

class TextureCacheTest : public RendererFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RendererFixture::SetUp());
        testing_support::startMainThread();
        // One folder per test: tests may run in parallel processes.
        dir = testing_support::makeTempDir(std::string("texture_cache_") +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Old lookups are dropped first, because a remembered path for red.png could still point
        // into the folder of an earlier test.
        FileUtils::getInstance()->purgeCachedEntries();
        FileUtils::getInstance()->addSearchPath(dir, true);
        writeFile(dir + "/red.png", solidPng(2, 2, {255, 0, 0, 255}));
        writeFile(dir + "/green.png", solidPng(2, 2, {0, 255, 0, 255}));
        writeFile(dir + "/blue.png", solidPng(4, 4, {0, 0, 255, 255}));
        writeFile(dir + "/broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
        cache = new WatchedCache();
    }
    void TearDown() override {
        cache->release();
        RendererFixture::TearDown();
    }

    std::string dir;
    WatchedCache* cache = nullptr;
};

TEST_F(TextureCacheTest, OneTexturePerFileWhetherNamedRelativelyOrInFull) {
    Texture2D* byName = cache->addImage("red.png");
    ASSERT_NE(byName, nullptr);
    // Both spellings lead to the full path, so the second call finds the stored texture and does
    // not load the file again.
    EXPECT_EQ(cache->addImage(dir + "/red.png"), byName);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    EXPECT_EQ(byName->getReferenceCount(), 1u) << "the cache holds the only reference";
    EXPECT_EQ(cache->getTextureForKey("red.png"), byName);
    EXPECT_EQ(cache->getTextureForKey(dir + "/red.png"), byName);
    EXPECT_EQ(cache->getTextureFilePath(byName), dir + "/red.png");
    EXPECT_EQ(byName->getPixelsWide(), 2);
    EXPECT_FALSE(byName->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, MissingAndUndecodableFilesGiveNullAndCacheNothing) {
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage("broken.png"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(cache->getTextureForKey("missing.png"), nullptr);
    auto* stray = new Texture2D();
    EXPECT_EQ(cache->getTextureFilePath(stray), "");
    stray->release();
}

TEST_F(TextureCacheTest, RemovalByKeyOrByFullPath) {
    Texture2D* red = cache->addImage("red.png");
    Texture2D* green = cache->addImage("green.png");
    ASSERT_TRUE(red && green);
    // Either form of the name must remove an entry: red goes by its bare name and green by its
    // full path. Removing a key that was never cached is simply ignored.
    cache->removeTextureForKey("red.png");
    EXPECT_EQ(cache->getTextureForKey("red.png"), nullptr);
    cache->removeTextureForKey(dir + "/green.png");
    EXPECT_EQ(cache->getTextureCount(), 0u);
    cache->removeTextureForKey("never-cached.png");

    cache->addImage("blue.png");
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 1>");
    const std::string info = cache->getCachedTextureInfo();
    EXPECT_NE(info.find("\"" + dir + "/blue.png\" rc=1"), std::string::npos) << info;
    // 4 * 4 pixels at 32 bits are 64 bytes, far below one kilobyte, so the whole number shown is 0
    // KB.
    EXPECT_NE(info.find("4 x 4 @ 32 bpp => 0 KB"), std::string::npos) << info;
    EXPECT_NE(info.find("TextureCache dumpDebugInfo: 1 textures, for 0 KB (0.00 MB)"), std::string::npos) << info;
    cache->removeAllTextures();
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, AnImageAlreadyDecodedIsCachedUnderItsKey) {
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageFile(dir + "/red.png"));
    Texture2D* texture = cache->addImage(image, "my-key");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->addImage(image, "my-key"), texture);
    EXPECT_EQ(cache->getTextureForKey("my-key"), texture);
    image->release();
}

TEST_F(TextureCacheTest, NinePatchFilesGetTheirCapInsets) {
    // A 5 x 5 nine-patch: black marks on the top and left borders around the middle pixel.
    Bytes pixels(5 * 5 * 4, 0);
    auto set = [&](int x, int y) {
        uint8_t* p = &pixels[(y * 5 + x) * 4];
        // Sets only the alpha byte. The colour is already zero, so the pixel becomes opaque black
        // while the unmarked ones stay transparent.
        p[3] = 255;
    };
    set(2, 0);
    set(0, 2);
    writeFile(dir + "/button.9.png", image_fixtures::png(5, 5, 6, 8, pixels));
    Texture2D* texture = cache->addImage("button.9.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, AnEtcFileWithAnAlphaCompanionGetsAnAlphaTexture) {
    const Bytes block(8, 0);
    writeFile(dir + "/unit.pkm", image_fixtures::pkm(4, 4, block));
    // The companion is found by adding @alpha to the whole file name, extension included. A 4 x 4
    // ETC image is a single 8-byte block, hence the size of block.
    writeFile(dir + "/unit.pkm@alpha", image_fixtures::pkm(4, 4, block));
    writeFile(dir + "/lone.pkm", image_fixtures::pkm(4, 4, block));
    Texture2D* texture = cache->addImage("unit.pkm");
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->getAlphaTextureName(), 0u);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    Texture2D* lone = cache->addImage("lone.pkm");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->getAlphaTextureName(), 0u);
}

TEST_F(TextureCacheTest, AsyncLoadOfACachedFileCallsBackAtOnce) {
    Texture2D* red = cache->addImage("red.png");
    Texture2D* seen = nullptr;
    // For a cached file the callback runs inside the call itself, so seen is already set on
    // return. A missing file also answers at once, with null, and neither case schedules the pump.
    cache->addImageAsync("red.png", [&](Texture2D* t) { seen = t; });
    EXPECT_EQ(seen, red);

    bool called = false;
    cache->addImageAsync("missing.png", [&](Texture2D* t) {
        called = true;
        EXPECT_EQ(t, nullptr);
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(cache->pumpScheduled());
}

TEST_F(TextureCacheTest, AsyncLoadsFinishOnTheMainThreadInRequestOrder) {
    std::vector<std::string> order;
    const std::thread::id mainThread = std::this_thread::get_id();
    for (const char* name : {"red.png", "green.png", "blue.png"}) {
        // name is captured by value because the loop variable is gone by the time the callback
        // runs.
        cache->addImageAsync(name, [&, name](Texture2D* t) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_NE(t, nullptr);
            order.push_back(name);
        });
    }
    EXPECT_TRUE(order.empty()) << "nothing finishes before the main loop runs";
    EXPECT_TRUE(cache->pumpScheduled());
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"red.png", "green.png", "blue.png"}));
    EXPECT_FALSE(cache->pumpScheduled());
    EXPECT_EQ(cache->getTextureCount(), 3u);
    EXPECT_EQ(cache->getTextureForKey("blue.png")->getPixelsWide(), 4);
}

TEST_F(TextureCacheTest, UnboundRequestsStillLoadAndCache) {
    int calls = 0;
    cache->addImageAsync(
        "red.png", [&](Texture2D*) { ++calls; }, "page");
    cache->addImageAsync(
        "green.png", [&](Texture2D*) { ++calls; }, "page");
    bool otherDone = false;
    cache->addImageAsync(
        "blue.png", [&](Texture2D*) { otherDone = true; }, "other");
    cache->unbindImageAsync("page");
    // Requests finish in the order they were made, so once blue.png has called back, the two
    // unbound ones are done as well. The extra pump gives a wrongly kept callback one more chance
    // to show up.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return otherDone; }));
    testing_support::pumpMainThread();
    EXPECT_EQ(calls, 0);
    EXPECT_NE(cache->getTextureForKey("red.png"), nullptr);
    EXPECT_NE(cache->getTextureForKey("green.png"), nullptr);
}

TEST_F(TextureCacheTest, AnUndecodableAsyncFileCallsBackWithNullAndIsNotCached) {
    bool done = false;
    // Starts as a non-null value that is never dereferenced, so the null seen later must have come
    // from the callback.
    Texture2D* result = reinterpret_cast<Texture2D*>(this);
    cache->addImageAsync("broken.png", [&](Texture2D* t) {
        result = t;
        done = true;
    });
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return done; }));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, StoppingTheLoaderWithRequestsInFlightIsSafe) {
    cache->addImageAsync("red.png", nullptr);
    cache->addImageAsync("green.png", nullptr);
    // Stops the loader before the main loop has run. Textures are made on the main thread, so both
    // requests still need the pump afterwards.
    cache->waitForQuit();
    cache->unbindAllImageAsync();
    // The loader drained its queue before stopping; the pump finishes the requests.
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return cache->getTextureCount() == 2; }));
    EXPECT_FALSE(cache->pumpScheduled());
}

TEST_F(TextureCacheTest, CompressedFilesTheDeviceCannotSampleAreDecodedAndFailedUploadsAreNotCached) {
    // One 8 x 8 PVRTC 4-bpp RGBA level: 32 bytes.
    writeFile(dir + "/tiles.pvr", image_fixtures::pvrV3(8, 8, 3, 1, 0, Bytes(32, 0x55)));

    Texture2D* decoded = cache->addImage("tiles.pvr");
    ASSERT_NE(decoded, nullptr) << "Mesa has no PVRTC: the software decoder serves";
    EXPECT_EQ(decoded->getPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    // Without this the next addImage would return the decoded texture and never try the compressed
    // upload.
    cache->removeAllTextures();

    // A device that claims PVRTC gets the compressed data, and this GL refuses it.
    Configuration* conf = Configuration::getInstance();
    conf->gatherGPUInfo("test", "test", "OpenGL ES 2.0", "GL_IMG_texture_compression_pvrtc", 4096, 8, 0);
    EXPECT_EQ(cache->addImage("tiles.pvr"), nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);

    bool done = false;
    Texture2D* result = reinterpret_cast<Texture2D*>(this);
    // Unlike broken.png, this file can be read, and the failure comes at the upload. It must still
    // end the same way, with a null callback argument and no cache entry.
    cache->addImageAsync("tiles.pvr", [&](Texture2D* t) {
        result = t;
        done = true;
    });
    ASSERT_TRUE(testing_support::pumpMainThreadUntil([&] { return done; }));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(cache->getTextureCount(), 0u);
    // The PVRTC claim must hold until the asynchronous load is done, so it is replaced only here.
    conf->gatherGPUInfo();
}

TEST_F(TextureCacheTest, ACacheReleasedWithRequestsPendingLeavesNoPumpBehind) {
    auto* doomed = new WatchedCache();
    bool called = false;
    doomed->addImageAsync("red.png", [&](Texture2D*) { called = true; });
    EXPECT_TRUE(doomed->pumpScheduled());
    // Releasing must take the pump off the scheduler, otherwise the next pump would call into a
    // deleted cache. The pending request is dropped without its callback.
    doomed->release();
    testing_support::pumpMainThread();
    EXPECT_FALSE(called);
}
