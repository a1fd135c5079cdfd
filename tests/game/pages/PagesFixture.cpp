#include "PagesFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "support/TestPaths.h"

TitleStandIn* TitleStandIn::create() {
    auto* page = new (std::nothrow) TitleStandIn();
    if (page && page->init()) {
        page->autorelease();
        return page;
    }
    delete page;
    return nullptr;
}

void PagesTest::SetUp() {
    static const std::string base = testing_support::makeTempDir("Pages");
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    OffscreenStage::SetUp();
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
    for (const char* folder : {"UI", "res", "fonts", "skeletons", "Language"})
        ember::FileUtils::getInstance()->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
    ember::ui::registerWidgetClasses();
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", 0);
    static const bool textsLoaded = (LanguageManager::getInstance()->loadLanguageFile(), true);
    (void)textsLoaded;
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
    scene = ember::Scene::create();
    title = TitleStandIn::create();
    scene->addChild(title);
    director->runWithScene(scene);
    GameManager::getInstance()->titlePage = title;
    frame();
}

void PagesTest::TearDown() {
    GameLinks::get() = GameLinks();
    GameManager::getInstance()->titlePage = nullptr;
    OffscreenStage::TearDown();
}

bool PagesTest::framesUntil(const std::function<bool()>& done, double seconds, float dt) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        frame(dt);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void PagesTest::frames(int count, float dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}
