/*
 * Runs whole battle scenes at 2368 by 1334, saves pictures of them and checks that HUD pieces do
 * not overlap or crowd the screen's edges. Each test calls startStage first, which fills scene,
 * hud and sceneWorld; the helpers then aim the camera, let frames pass and write the picture. No
 * test compares the pictures' pixels: the checks read positions, boxes and label texts from the
 * nodes once the frames have run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/host/HostPixels.h"
#include "ember/scene/DrawNode.h"
#include "game/battle/Movable.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "support/TestPaths.h"

namespace {

// The battle screen at the game's design size on the bundle's own stage map, as a player sees
// it: the frames are written under the build tree for a person to look at.
class BattleHudScreenTest : public HudTest {
protected:
    BattleHudScreenTest() : HudTest(2368, 1334) {}

    // An ASSERT in here returns from this method alone, so tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with null pointers. The language file is
    // loaded before the scene is created.
    void startStage(int stage) {
        LanguageManager::getInstance()->loadLanguageFile();
        game()->gameMode = 0;
        scene = HelloWorld::createScene(stage, 0, 0);
        ASSERT_NE(scene, nullptr);
        // This extra reference keeps the scene alive apart from the one the director holds.
        scene->retain();
        hud = game()->getHudLayer();
        sceneWorld = game()->getWorld();
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(sceneWorld, nullptr);
        sceneWorld->stopAllActions(); // no support offer over the field
        sceneWorld->updateWorld(0.01f);
        director->runWithScene(scene);
    }
    // Gives the first own unit of type 0 in list order, or null when there is none, so the caller
    // has to check.
    Movable* ownWorker() {
        for (Movable* unit : sceneWorld->ownUnits)
            if (unit->unitType == 0) return unit;
        return nullptr;
    }
    // Finds the offset that puts a world point mid-screen, from screen = world * zoom + camera. At
    // zoom 1 the point (2000, 1000) gives (1184 - 2000, 667 - 1000) = (-816, -333).
    void lookAt(const ember::Vec2& worldPoint) {
        ember::Vec2 camera = ember::Vec2(width() / 2.0f, height() / 2.0f) - worldPoint * sceneWorld->zoom;
        sceneWorld->scrollTo(camera);
    }
    // Rounds up to whole steps of 1/30 s: 0.25 s takes 8 steps, as 7 reach only 0.233. An exact
    // multiple can take one step more when the float sum falls just short of it.
    void run(float seconds) {
        int count = 0;
        for (float t = 0.0f; t < seconds; t += 1.0f / 30) ++count;
        undrawnFrames(count, 1.0f / 30);
    }
    // The directory is static, so one run of the program collects its pictures in one place, made
    // at the first call. A picture that cannot be written is a fatal failure.
    void shoot(const std::string& name) {
        static const std::string dir = testing_support::makeTempDir("battle-screens");
        const std::string path = dir + "/" + name + ".png";
        ASSERT_TRUE(ember::host::writePNG(path, width(), height(), gl->readPixels()));
        std::printf("screenshot %s\n", path.c_str());
    }
    // The screen rectangles of a radial button's visible parts (face, title and price boxes).
    std::vector<ember::Rect> buttonParts(int index) {
        // An entry that is absent or hidden gives an empty list, so the overlap loops have nothing
        // to compare for it.
        ember::Node* button = sceneWorld->getChildByName("btnMenu" + std::to_string(index));
        std::vector<ember::Rect> parts;
        if (!button || !button->isVisible()) return parts;
        for (const char* part : {"btn", "imgTitleBack", "imgResourceBack"}) {
            ember::Node* node = button->getChildByName(part);
            if (!node || !node->isVisible()) continue;
            const ember::Rect box = node->getBoundingBox();
            // The box is in the button's own space. Converting two opposite corners, not the
            // origin alone, carries the scale of the button and its parents into the size as well.
            const ember::Vec2 a = button->convertToWorldSpace(box.origin);
            const ember::Vec2 b =
                button->convertToWorldSpace(box.origin + ember::Vec2(box.size.width, box.size.height));
            parts.emplace_back(a.x, a.y, b.x - a.x, b.y - a.y);
        }
        return parts;
    }
};

TEST_F(BattleHudScreenTest, BuildMenuOverTheFieldWithLiveCountersAndTheMinimap) {
    ASSERT_NO_FATAL_FAILURE(startStage(2));
    Movable* worker = ownWorker();
    ASSERT_NE(worker, nullptr);
    lookAt(worker->getPosition());
    // The counter is compared with the amount after this change, so a label left at its starting
    // value would fail.
    sceneWorld->addGold(-300);
    sceneWorld->selectUnit(worker);
    sceneWorld->showBuildMenu();
    // Twenty steps of 0.25 s make the 5 s that the battle clock must show. The 0.01 s from
    // startStage and the 0.5 s run below keep the total under 6 s.
    for (int i = 0; i < 4 * 5; ++i) sceneWorld->updateWorld(0.25f);
    hud->showCostMessage(LanguageManager::getInstance()->getString("not enough food"), 300, 0, 1);
    run(0.5f);
    ASSERT_NO_FATAL_FAILURE(shoot("stage2-build-menu"));

    EXPECT_EQ(hud->goldLabel->getString(), std::to_string(sceneWorld->gold));
    EXPECT_EQ(hud->battleTimeLabel->getString(), "00:05");
    // The world holds the pointers to both minimap layers, but they must hang under the HUD.
    for (ember::DrawNode* layer : {sceneWorld->minimapBackground, sceneWorld->minimapUnits})
        EXPECT_EQ(layer->getParent(), hud);
    // Neighbouring entries of the build list keep their titles and prices apart.
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) {
            // The inner index starts at i + 1, so a button is never compared with itself: its own
            // face and boxes may overlap.
            for (const ember::Rect& a : buttonParts(i))
                for (const ember::Rect& b : buttonParts(j)) EXPECT_FALSE(a.intersectsRect(b)) << i << " and " << j;
        }
}

TEST_F(BattleHudScreenTest, TheDifficultyStandsClearOfTheScreensCorner) {
    ASSERT_NO_FATAL_FAILURE(startStage(2));
    run(0.2f);
    ember::Node* label = hud->getChildByName("lblDifficulty");
    ASSERT_NE(label, nullptr);
    // The box is in the HUD's space with y growing upward, so the top edge may reach 1334 - 20 =
    // 1314 at most.
    const ember::Rect box = label->getBoundingBox();
    EXPECT_GE(box.getMinX(), 30.0f);
    EXPECT_LE(box.getMaxY(), static_cast<float>(height()) - 20.0f);
}

TEST_F(BattleHudScreenTest, MenuOptionsAndSaveSlots) {
    ASSERT_NO_FATAL_FAILURE(startStage(2));
    run(0.2f);
    hud->showMenu();
    run(0.3f);
    ASSERT_NO_FATAL_FAILURE(shoot("stage2-menu"));
    hud->showOptions();
    run(0.3f);
    ASSERT_NO_FATAL_FAILURE(shoot("stage2-options"));
    // back() needs a list with something in it, hence the fatal check first.
    ASSERT_FALSE(hud->popups.empty());
    EXPECT_NE(hud->popups.back()->getChildByName("btnClose"), nullptr);
    hud->closeTopPopup();
    hud->showSaveSlots();
    run(0.3f);
    ASSERT_NO_FATAL_FAILURE(shoot("stage2-save-slots"));
}

TEST_F(BattleHudScreenTest, FirstStageTutorial) {
    ASSERT_NO_FATAL_FAILURE(startStage(0));
    run(1.0f);
    ASSERT_NO_FATAL_FAILURE(shoot("stage0-tutorial"));

    // A message of the HUD (a tapped mine's gold) is read below the tutorial's panel along the
    // top, clear of the counters above it.
    PPLabel* message = hud->showMessage("Gold left: 50000");
    run(0.5f);
    ASSERT_NO_FATAL_FAILURE(shoot("stage0-tutorial-message"));
    ember::Node* panel = hud->tutorialPanel->getChildByName("imgPanel");
    ember::Node* counters = hud->getChildByName("imgResourceBack");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(counters, nullptr);
    // The message's letters, 60 points high, stand on its middle.
    EXPECT_LT(message->getPositionY() + 40.0f, panel->getBoundingBox().getMinY());
    // Half of the 60 points is 30, so adding 40 to the middle leaves a gap of 10 above the
    // letters.
    EXPECT_LT(message->getPositionY() + 40.0f, counters->getBoundingBox().getMinY());
}

// A long message, as the outline's hint, keeps clear of the columns of buttons at both sides.
TEST_F(BattleHudScreenTest, ALongMessageKeepsClearOfTheSideButtons) {
    ASSERT_NO_FATAL_FAILURE(startStage(1));
    // Without a campaign panel the pointer becomes null and the next check fails, instead of the
    // lookup crashing.
    ember::Node* column = hud->campaignPanel ? hud->campaignPanel->getChildByName("btnSelectScreen") : nullptr;
    ASSERT_NE(column, nullptr);
    const ember::Rect button = column->getBoundingBox();
    const float buttonLeft = hud->campaignPanel->convertToWorldSpace(button.origin).x;
    const std::string hint = LanguageManager::getInstance()->getString("drag the outline into place");
    // The doubled hint is the widest text. The single hint comes last because the picture after
    // the loop is taken of it.
    for (const std::string& text : {std::string("Short"), hint + " " + hint, hint}) {
        SCOPED_TRACE(text);
        PPLabel* message = hud->showMessage(text);
        run(0.5f);
        // Its letters stand centred on its place.
        const float half = message->getLabelSize().width * message->getScale() / 2.0f;
        // A label without width would pass both side checks below, so an empty one has to fail
        // here.
        EXPECT_GT(half, 0.0f);
        EXPECT_LT(message->getPositionX() + half, buttonLeft);
        // The left limit mirrors the right one: with a button edge at 2200 on a screen 2368 wide,
        // the text must stay right of 168.
        EXPECT_GT(message->getPositionX() - half, hud->winSize.width - buttonLeft);
        // A text that fits keeps its full size, so shrinking every message would not pass.
        if (text == "Short") EXPECT_FLOAT_EQ(message->getScale(), 1.0f);
    }
    ASSERT_NO_FATAL_FAILURE(shoot("stage1-outline-hint"));
}

} // namespace
