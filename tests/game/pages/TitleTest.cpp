#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "game/battle/BattleLinks.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudLinks.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

namespace {

constexpr int kBackKey = 6;

// The program's own links between the battle, its HUD and the pages, on the game's screen.
class TitleTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        installHudLinks();
        installPageLinks();
        // Stage 1: an open field with one swordman on each side.
        auto unit = grid(16, 8);
        unit[2][4] = 9;
        unit[3][14] = 74;
        writeMap("stage1.tmx", 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
    }
    void TearDown() override {
        if (HudLayer* hud = game()->getHudLayer()) hud->shutdownHud();
        game()->setHudLayer(nullptr);
        GameLinks::get() = GameLinks();
        installBattleLinks();
        BattleTest::TearDown();
    }
    void tapAt(const ember::Vec2& point) {
        const ember::Size design = view->getDesignResolutionSize();
        intptr_t id = 1;
        float x = point.x * static_cast<float>(width()) / design.width;
        float y = static_cast<float>(height()) - point.y * static_cast<float>(height()) / design.height;
        view->handleTouchesBegin(1, &id, &x, &y);
        frame(1.0f / 30.0f);
        view->handleTouchesEnd(1, &id, &x, &y);
        frame(1.0f / 30.0f);
    }
    void tap(ember::Node* node) {
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->isVisible()) << node->getName();
        tapAt(node->convertToWorldSpace(
            ember::Vec2(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f)));
    }
    void frames(int count, float dt = 0.1f) {
        for (int i = 0; i < count; ++i) frame(dt);
    }
    static HudLayer* hud() { return game()->getHudLayer(); }
    static ember::Node* popupChild(const std::string& name) { return hud()->popups.back()->getChildByName(name); }
    static Title* runningTitle() {
        ember::Scene* running = ember::Director::getInstance()->getRunningScene();
        if (!running) return nullptr;
        for (ember::Node* child : running->getChildren())
            if (auto* title = dynamic_cast<Title*>(child)) return title;
        return nullptr;
    }
    static Movable* ownOfType(int type) {
        HelloWorld* world = game()->getWorld();
        if (!world) return nullptr;
        for (Movable* unit : world->ownUnits)
            if (unit->unitType == type) return unit;
        return nullptr;
    }
    static ember::Vec2 onScreen(Movable* unit) { return unit->getParent()->convertToWorldSpace(unit->getPosition()); }
};

TEST_F(TitleTest, ThePageShowsItsBackgroundAndStartsTheSelectedStage) {
    game()->stageIndex = 1;
    Title* title = Title::create();
    ASSERT_NE(title, nullptr);
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(title);
    director->runWithScene(scene);
    frame();
    EXPECT_EQ(game()->titlePage, title);
    EXPECT_NE(dynamic_cast<ember::Sprite*>(title->getChildByName("sptBackground")), nullptr);
    // Drawn: the landscape fills the screen, grass at the bottom and sky at the top; the play
    // button is a pale blue box.
    const auto grass = pixelAt(2, 2), sky = pixelAt(width() - 3, height() - 3);
    EXPECT_TRUE(grass[1] > grass[0] + 40 && grass[1] > grass[2] + 40) << int(grass[0]) << "," << int(grass[1]);
    EXPECT_TRUE(sky[2] > sky[1] && sky[1] > sky[0] && sky[2] > 180) << int(sky[0]) << "," << int(sky[2]);
    const ember::Vec2 play = title->getChildByName("btnPlay")->getPosition() + ember::Vec2(-150.0f, 0.0f);
    EXPECT_TRUE(testing_support::rgbaNear(
        pixelAt(static_cast<int>(play.x * width() / 2368.0f), static_cast<int>(play.y * height() / 1334.0f)),
        {0xcf, 0xe3, 0xf2, 255}, 3));
    // The stage last played is the selected one; the world map shows it, counted from 1.
    EXPECT_EQ(title->selectedStage, 1);
    auto stageText = [title] {
        return dynamic_cast<PPLabel*>(title->getChildByName("imgWorldMap")->getChildByName("lblStage"))->getString();
    };
    EXPECT_EQ(stageText(), "2");
    title->showWorldMap(40);
    EXPECT_EQ(title->selectedStage, Title::kLastCampaignStage);
    EXPECT_EQ(stageText(), "12");
    title->showWorldMap(-3);
    EXPECT_EQ(title->selectedStage, 0);
    title->showWorldMap(1);
    title->showChapterSelect();
    EXPECT_EQ(title->selectedStage, 1);

    std::vector<int> started;
    GameLinks::get().createBattleScene = [&started](int stage, int battleType, bool multiplay) {
        started.push_back(stage);
        return HelloWorld::createScene(stage, battleType, multiplay ? 1 : 0);
    };
    game()->gameMode = 5;
    tap(title->getChildByName("btnPlay"));
    tap(title->getChildByName("btnPlay"));
    EXPECT_EQ(started, std::vector<int>{1}) << "a second tap during the fade starts nothing";
    EXPECT_EQ(game()->gameMode, 0);
    frames(15);
    ASSERT_NE(game()->getWorld(), nullptr);
    EXPECT_EQ(game()->getWorld()->getParent(), director->getRunningScene());
    EXPECT_EQ(game()->getWorld()->stageIndex, 1);
    EXPECT_EQ(game()->titlePage, nullptr) << "the page is gone with its scene";
}

// The window's path: a stage from the command line, played with taps, saved from the menu,
// left, started again from the title page, loaded from the menu and won.
TEST_F(TitleTest, SaveQuitStartAgainLoadAndFinish) {
    director->runWithScene(createCampaignScene(1));
    frames(3, 1.0f / 30.0f);
    ASSERT_NE(hud(), nullptr);
    Movable* swordman = ownOfType(1);
    ASSERT_NE(swordman, nullptr);

    // Select the swordman and send him to the right.
    const ember::Vec2 start = swordman->getPosition();
    tapAt(onScreen(swordman));
    ASSERT_EQ(game()->getWorld()->selectedUnits.size(), 1u);
    tapAt(onScreen(swordman) + ember::Vec2(400.0f, 0.0f));
    frames(20, 1.0f / 30.0f);
    EXPECT_GT(swordman->getPosition().x, start.x) << "he walks where the tap sent him";

    // Menu (the battle stops): save into slot 0, close the list, exit.
    tap(hud()->getChildByName("btnMenu"));
    const ember::Vec2 saved = swordman->getPosition();
    tap(popupChild("btnSave"));
    tap(popupChild("btnSlot0"));
    EXPECT_FALSE(ember::UserDefault::getInstance()->getStringForKey("savedData0").empty());
    hud()->onKeyReleased(kBackKey, nullptr);
    tap(popupChild("btnQuit"));
    frames(30);
    Title* title = runningTitle();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(game()->getWorld(), nullptr);
    EXPECT_FLOAT_EQ(director->getTimeScale(), 1.0f);

    // Again from the title page: a fresh battle of the same stage.
    EXPECT_EQ(title->selectedStage, 1);
    tap(title->getChildByName("btnPlay"));
    frames(15);
    ASSERT_NE(hud(), nullptr);
    swordman = ownOfType(1);
    ASSERT_NE(swordman, nullptr);
    EXPECT_NE(swordman->getPosition(), saved);

    // Load slot 0 from the menu: the swordman is back where he was saved.
    tap(hud()->getChildByName("btnMenu"));
    tap(popupChild("btnLoad"));
    tap(popupChild("btnSlot0"));
    tap(popupChild("btnOk"));
    frames(30);
    ASSERT_NE(hud(), nullptr);
    swordman = ownOfType(1);
    ASSERT_NE(swordman, nullptr);
    EXPECT_EQ(swordman->getPosition(), ember::Vec2(static_cast<int>(saved.x), static_cast<int>(saved.y)));

    // The enemy falls; the next mission check wins the stage.
    HelloWorld* world = game()->getWorld();
    std::vector<Movable*> enemies(world->enemyUnits.begin(), world->enemyUnits.end());
    ASSERT_FALSE(enemies.empty());
    for (Movable* enemy : enemies) world->onUnitDied(enemy);
    for (int i = 0; i < 200 && !world->battleEnded; ++i) frame(0.5f);
    EXPECT_TRUE(world->battleEnded);
    EXPECT_TRUE(world->wonFlag);
}

} // namespace
