#include "BattleFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "game/battle/BattleLinks.h"
#include "game/battle/HelloWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/PathFinder.h"
#include "support/BuildPaths.h"
#include "support/TestPaths.h"

namespace {

const std::string& mapsDir() {
    static const std::string dir = testing_support::makeTempDir("BattleMaps");
    return dir;
}

// Before any test makes GameManager, which asks the links for its path finder once.
const bool linksInstalled = (installBattleLinks(), true);

// The sheets every test's animations load. Each test's director end purges the textures and the
// next test's GL context needs them again, but their pictures stay the same while the program
// runs: decoded once, each test only hands them to its context, where decoding them again was
// a fifth of what a short battle test cost.
void addDecodedSheets(ember::TextureCache* textures) {
    static struct Decoded : std::map<std::string, ember::Image*> {
        ~Decoded() {
            for (auto& sheet : *this)
                if (sheet.second) sheet.second->release();
        }
    } decoded;
    for (const char* sheet :
         {"SkirmoraNV.png", "SkirmoraNumber.png", "baseLevels.png", "battleWorld.png", "editor.png", "effect.png", "story.png"}) {
        const std::string path = ember::FileUtils::getInstance()->fullPathForFilename(sheet);
        if (path.empty()) continue;
        ember::Image*& image = decoded[path];
        if (!image) {
            image = new ember::Image();
            if (!image->initWithImageFile(path)) {
                image->release();
                image = nullptr;
                continue;
            }
        }
        textures->addImage(image, path);
    }
}

} // namespace

GameManager* BattleTest::game() {
    static GameManager* instance = nullptr;
    if (!instance) instance = GameManager::getInstance();
    return instance;
}

void BattleTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
    auto* files = ember::FileUtils::getInstance();
    // The director's end purged the search paths of the previous test.
    {
        files->addSearchPath(mapsDir(), true);
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/res");
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/tilemap");
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/skeletons");
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/Language");
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/UI");
        files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/fonts");
        std::filesystem::copy_file(std::string(EMBER_BUNDLE_DIR) + "/tilemap/battleTiles.png",
                                   mapsDir() + "/battleTiles.png", std::filesystem::copy_options::overwrite_existing);
    }
    addDecodedSheets(director->getTextureCache());
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("effect.plist");
    ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
    std::srand(7);
    GameManager* manager = game();
    manager->setWorld(nullptr);
    manager->setHudLayer(nullptr);
    manager->stageIndex = 1;
    manager->gameMode = 0;
    // A raid search an earlier test found would take the next HUD on to the raid.
    manager->matchState = 0;
    manager->isColosseum = false;
    manager->localBattleIndex = 0;
    // A downloaded map whose battle an earlier test built but never ran would be built into this
    // test's battle at its first update, and its result reported for that map.
    manager->customMapText.clear();
    manager->playedMapId.clear();
    for (auto& column : manager->walkGrid)
        for (auto& cell : column) cell = 0;
    manager->mapSize = ember::Size(100.0f, 100.0f);
    manager->pathFinder->setGridSize(100, 100);
}

void BattleTest::TearDown() {
    dropWorld();
    OffscreenStage::TearDown();
}

HelloWorld* BattleTest::makeWorld() {
    dropWorld();
    world = HelloWorld::create();
    world->retain();
    world->stageIndex = game()->stageIndex;
    return world;
}

void BattleTest::runWorldOnStage(int stage) {
    makeWorld();
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(world);
    director->runWithScene(scene);
    world->loadMap(stage);
}

void BattleTest::removeBirds() {
    auto* frames = ember::SpriteFrameCache::getInstance();
    std::vector<ember::Node*> birds;
    for (ember::Node* child : world->unitNode->getChildren())
        if (auto* sprite = dynamic_cast<ember::Sprite*>(child))
            if (sprite->isFrameDisplayed(frames->getSpriteFrameByName("bird0.png")) ||
                sprite->isFrameDisplayed(frames->getSpriteFrameByName("bird1.png")))
                birds.push_back(sprite);
    for (ember::Node* bird : birds) bird->removeFromParent();
}

void BattleTest::dropWorld() {
    if (!world) return;
    world->shutdownWorld();
    world->release();
    world = nullptr;
}

std::vector<std::vector<int>> BattleTest::grid(int width, int height, int fill) {
    return std::vector<std::vector<int>>(height, std::vector<int>(width, fill));
}

void BattleTest::writeMap(const std::string& name, int width, int height,
                          const std::map<std::string, std::vector<std::vector<int>>>& layers) {
    std::ostringstream tmx;
    tmx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<map version=\"1.0\" orientation=\"orthogonal\" width=\"" << width << "\" height=\"" << height
        << "\" tilewidth=\"50\" tileheight=\"50\">\n"
        << " <tileset firstgid=\"1\" name=\"battle\" tilewidth=\"50\" tileheight=\"50\">\n"
        << "  <image source=\"battleTiles.png\" width=\"500\" height=\"1000\"/>\n </tileset>\n";
    for (const auto& [layer, rows] : layers) {
        tmx << " <layer name=\"" << layer << "\" width=\"" << width << "\" height=\"" << height << "\">\n"
            << "  <data encoding=\"csv\">\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                tmx << rows[y][x];
                if (!(x == width - 1 && y == height - 1)) tmx << ",";
            }
        tmx << "\n  </data>\n </layer>\n";
    }
    tmx << "</map>\n";
    std::ofstream(mapsDir() + "/" + name, std::ios::binary) << tmx.str();
    ember::FileUtils::getInstance()->purgeCachedEntries();
}
