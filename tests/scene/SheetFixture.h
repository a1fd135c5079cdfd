/*
 * Builds property-list text from small string pieces and supplies the gtest fixture that puts such
 * sheets on disk for the sprite-frame tests. A suite shares one headless GL context, while each
 * test gets its own folder, which SetUp adds to the search paths so that sheets can be named
 * without a full path. The write helpers fill that folder, and TearDown drops caches, textures and
 * pooled objects so that the next test starts empty.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/SpriteFrameCache.h"
#include "support/FuzzSeeds.h"
#include "support/HeadlessGL.h"
#include "support/ImageFixtures.h"
#include "support/TestPaths.h"

namespace sheet_test {

// Property-list text built from pieces, so each test shows its sheet inline.
inline std::string key(const std::string& k) { return "<key>" + k + "</key>"; }
inline std::string str(const std::string& s) { return "<string>" + s + "</string>"; }
inline std::string integer(int i) { return "<integer>" + std::to_string(i) + "</integer>"; }
// Takes the number as text, so the sheet holds exactly the digits the test wrote, with no float
// formatting in between.
inline std::string real(const std::string& r) { return "<real>" + r + "</real>"; }
inline std::string boolean(bool b) { return b ? "<true/>" : "<false/>"; }
inline std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& part : parts) out += part;
    return out;
}
inline std::string dict(std::initializer_list<std::string> parts) { return "<dict>" + join(parts) + "</dict>"; }
inline std::string array(std::initializer_list<std::string> parts) { return "<array>" + join(parts) + "</array>"; }
// The pieces must alternate key and value, since they become the body of the root dict as they
// stand.
inline std::string plist(std::initializer_list<std::string> rootEntries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + dict(rootEntries) + "</plist>\n";
}

// A GL context for the texture cache, a fresh folder of sheets per test, and
// empty frame and animation caches around every test.
class SheetFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_gl = new testing_support::HeadlessGL(8, 8);
        // A context that isn't ready is not reported here; the assertion in SetUp fails for each
        // test instead.
        if (s_gl->isReady()) {
            // Texture uploads check sizes against the driver's limits.
            ember::Configuration::getInstance()->gatherGPUInfo();
        }
    }
    static void TearDownTestSuite() {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override {
        // A failure here leaves SetUp at once and gtest skips the test body, but TearDown still
        // runs.
        ASSERT_TRUE(s_gl && s_gl->isReady()) << "no headless GL context";
        s_gl->bind();
        ember::Director::getInstance();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = testing_support::makeTempDir(std::string("sheets_") + info->test_suite_name() + "_" + info->name());
        // Tests reuse names such as atlas.plist in different folders, so lookups cached by an
        // earlier test must go first.
        ember::FileUtils::getInstance()->purgeCachedEntries();
        ember::FileUtils::getInstance()->addSearchPath(dir, true);
    }

    void TearDown() override {
        ember::AnimationCache::destroyInstance();
        ember::SpriteFrameCache::destroyInstance();
        if (auto* textures = ember::Director::getInstance()->getTextureCache()) textures->removeAllTextures();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Makes the folders a name passes through.
    std::string pathOf(const std::string& name) const {
        // For "art/atlas.png" this creates dir/art and returns the full path of the file.
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }
    void write(const std::string& name, const std::string& text) const {
        if (testing_support::fuzzTargetForFile(name) == "PlistFuzz") {
            testing_support::recordFuzzSeed("SpriteSheetFuzz", text);
            testing_support::recordFuzzSeed("PlistFuzz", text);
        }
        // The temporary stream closes at the end of the statement, so the sheet is complete on
        // disk before a cache reads it.
        std::ofstream(pathOf(name), std::ios::binary) << text;
    }
    void writePng(const std::string& name, int width, int height) const {
        image_fixtures::Bytes pixels;
        for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {200, 100, 50, 255});
        const auto bytes = image_fixtures::png(width, height, 6, 8, pixels);
        std::ofstream(pathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string dir;

private:
    static inline testing_support::HeadlessGL* s_gl = nullptr;
};

} // namespace sheet_test
