/*
 * Extends the offscreen stage with a 64 by 64 target, a folder of model files for each test and a
 * scene that has already run one frame. Tests write their files through it, add nodes to the
 * scene, call frame and read pixels back. Search paths and textures are shared by the whole
 * process, so both are put back in order afterwards.
 */
#pragma once

// A running scene on a headless GL context for drawing 3D sprites, with our model files in
// a private folder on the search path.

#include <array>
#include <fstream>
#include <string>

#include "ModelFiles.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Scene.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"

namespace models3dtest {

class Sprite3DStage : public testing_support::OffscreenStage {
protected:
    Sprite3DStage() : OffscreenStage(64, 64) {}

    void SetUp() override {
        // A fatal failure in the base only leaves the base's own function; this wrapper stops here
        // too, before director is used.
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after the running test, which keeps equal file names in different
        // tests apart.
        files = std::make_unique<ModelFiles>(std::string("sprite3d_") + info->name());
        // Saved before the folder is added, so that TearDown can restore exactly these paths.
        _searchPaths = ember::FileUtils::getInstance()->getSearchPaths();
        ember::FileUtils::getInstance()->addSearchPath(files->dir(), true);
        scene = ember::Scene::create();
        director->runWithScene(scene);
        frame();
    }

    void TearDown() override {
        // A derived fixture that overrides TearDown has to call this one, or its folder stays on
        // the search path.
        ember::FileUtils::getInstance()->setSearchPaths(_searchPaths);
        if (auto* textures = director->getTextureCache()) textures->removeAllTextures();
        OffscreenStage::TearDown();
    }

    // A solid RGBA texture.
    std::string writeTexture(const std::string& name, std::array<uint8_t, 4> colour, int size = 4) const {
        image_fixtures::Bytes pixels;
        for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
        const auto bytes = image_fixtures::png(size, size, 6, 8, pixels);
        return files->write(name, std::string(bytes.begin(), bytes.end()));
    }

    std::unique_ptr<ModelFiles> files;
    ember::Scene* scene = nullptr;

private:
    std::vector<std::string> _searchPaths;
};

// Alpha is ignored. The limits leave room for rounding, and a half-blended red of 128 counts
// neither as background nor as red.
inline bool isBackground(const std::array<uint8_t, 4>& pixel) {
    return pixel[0] < 10 && pixel[1] < 10 && pixel[2] < 10;
}
inline bool isRed(const std::array<uint8_t, 4>& pixel) { return pixel[0] > 200 && pixel[1] < 40 && pixel[2] < 40; }

} // namespace models3dtest
