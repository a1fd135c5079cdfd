/*
 * Swaps the two hooks of the static script loader for recorders that fill global lists, then loads
 * small scripts from a temporary folder and compares what was scanned and compiled. The loader is
 * shared by all systems, so the test saves it first and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TechniqueFixture.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {
std::vector<std::string> g_scannedFolders;
std::vector<std::string> g_compiledFiles;

void recordScan(const std::string& folder) { g_scannedFolders.push_back(folder); }
// Gives every readable script one technique named after nothing in particular.
bool recordCompile(PSParticleSystem3D* system, const std::string& fullPath) {
    // Logged before the open check, so an unreadable script is listed too; the count of two is
    // therefore checked before the absent script is loaded.
    g_compiledFiles.push_back(fullPath);
    if (!std::ifstream(fullPath)) return false;
    auto* technique = PSParticleSystem3D::create();
    technique->setName("loaded");
    system->addChild(technique);
    return true;
}
} // namespace

TEST(ScriptLoadingTest, MaterialFoldersAreScannedOncePerProcess) {
    Director::getInstance();
    // The script's own folder is swapped for a sibling: scripts/fx.pu gives materials, and a bare
    // file name gives materials as well.
    EXPECT_EQ(PSParticleSystem3D::materialFolderFor("/root/A/scripts/fx.pu"), "/root/A/materials");
    EXPECT_EQ(PSParticleSystem3D::materialFolderFor("fx.pu"), "materials");
    EXPECT_EQ(PSParticleSystem3D::materialFolderFor("scripts/fx.pu"), "materials");

    PSParticleSystem3D::ScriptLoader saved = PSParticleSystem3D::scriptLoader();
    PSParticleSystem3D::scriptLoader().loadMaterialsFromSearchPaths = &recordScan;
    PSParticleSystem3D::scriptLoader().compileAndTranslate = &recordCompile;
    std::string root = testing_support::makeTempDir("particles3d-scripts");
    std::string scripts = root + "/A/scripts";
    std::filesystem::create_directories(scripts);
    for (const char* name : {"/one.pu", "/two.pu"}) std::ofstream(scripts + name) << "system x {}\n";

    PSParticleSystem3D* first = PSParticleSystem3D::create();
    PSParticleSystem3D* second = PSParticleSystem3D::create();
    EXPECT_TRUE(first->initWithFilePath(scripts + "/one.pu"));
    EXPECT_TRUE(second->initWithFilePath(scripts + "/two.pu"));
    // Both scripts share one parent folder, so the second load must not add a scan.
    EXPECT_EQ(g_scannedFolders, (std::vector<std::string>{root + "/A/materials"}));
    ASSERT_EQ(g_compiledFiles.size(), 2u);
    EXPECT_EQ(first->getChildrenCount(), 1u);
    PSParticleSystem3D* missing = PSParticleSystem3D::create();
    EXPECT_FALSE(missing->initWithFilePath(scripts + "/absent.pu"));
    EXPECT_EQ(missing->getChildrenCount(), 0u);
    EXPECT_EQ(g_scannedFolders.size(), 1u);

    // With a default loader, even the existing one.pu must fail to load.
    PSParticleSystem3D::scriptLoader() = PSParticleSystem3D::ScriptLoader();
    EXPECT_FALSE(PSParticleSystem3D::create()->initWithFilePath(scripts + "/one.pu"));
    PSParticleSystem3D::scriptLoader() = saved;
    PoolManager::getInstance()->getCurrentPool()->clear();
}
