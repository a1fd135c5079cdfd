#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/network/HttpClient.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/Text.h"
#include "game/battle/EnemyBase.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "support/LocalServer.h"
#include "tests/game/LocalAccount.h"

namespace {

class BuildingButtonsTest : public HudTest {
protected:
    // If the base setup fails, the ASSERT returns before view is used. The fixed design size gives
    // the layout checks the same screen on each run.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
    }
    // The scene has to be running before its nodes receive taps or advance their actions, hence
    // the three frames. Callers wrap this in ASSERT_NO_FATAL_FAILURE, since a failure here ends
    // only this method.
    void play(int mode = 0, int multiplay = 0) {
        ASSERT_NO_FATAL_FAILURE(build(mode, 0, multiplay));
        director->runWithScene(scene);
        for (int i = 0; i < 3; ++i) frame(1.0f / 30.0f);
    }
    // The world update moves the new building from newUnits into its side's list; without it,
    // ownUnits and enemyUnits would not contain the building yet.
    EnemyBase* barracks(int side, const ember::Vec2& at) {
        EnemyBase* building =
            sceneWorld->createUnit(6, side, true, at, GameManager::getUnitName(6), 1, HelloWorld::getUnitFrameName(6));
        sceneWorld->updateWorld(1.0f / 30.0f);
        return building;
    }
    void tap(ember::Node* node) { tapCentreOf(node); }
    // Twelve frames of 1/30 s are 0.4 s, long enough for a bottom button to finish its slide.
    void slide() {
        for (int i = 0; i < 12; ++i) frame(1.0f / 30.0f);
    }
    // Counts direct children only. getChildByName() hands back a single node, so it could not
    // reveal a second button of the same name.
    int namedChildren(const std::string& name) const {
        int count = 0;
        for (ember::Node* child : hud->getChildren()) count += child->getName() == name;
        return count;
    }
    // Where a bottom button rests once it has slid up, and where it waits below the screen.
    ember::Vec2 raised(ember::Node* button, float x) const {
        // For a button anchored at its centre this leaves 20 units below it: a height of 100 gives
        // y = 70 and a lower edge at 20.
        return ember::Vec2(x, button->getContentSize().height / 2.0f + 20.0f);
    }
    // The x is the middle of the screen for each button, so ok and cancel also return there and
    // not below their raised places.
    ember::Vec2 lowered(ember::Node* button) const {
        return ember::Vec2(hud->winSize.width / 2.0f, -button->getContentSize().height);
    }
};

TEST_F(BuildingButtonsTest, DismantleRefundsAThirdOfTheOwnBuildingsPrice) {
    const struct {
        const char* building;
        int side;
        int multiplay;
        bool removed;
    } cases[] = {{"own", 0, 0, true}, {"enemy", 1, 0, false}, {"own, network battle", 0, 1, true}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(play(0, c.multiplay));
        EnemyBase* building = barracks(c.side, ember::Vec2(400.0f, 200.0f));
        // The id is what the network message must carry as its subject, here "77".
        building->unitId = 77;
        sceneWorld->selectedUnits.pushBack(building);
        sceneWorld->gold = 10;
        sceneWorld->lumber = 5;
        // The manager is shared, so messages queued while the battle was being built would
        // otherwise be counted as the dismantling's.
        MultiplayManager::getInstance()->outgoing.clear();
        hud->confirmDisassemble();
        // A barracks costs 800 gold and 400 lumber: a third back, truncated, is 266 and 133.
        const int gold = c.removed ? 10 + 266 : 10;
        const int lumber = c.removed ? 5 + 133 : 5;
        EXPECT_EQ(sceneWorld->gold, gold) << c.building;
        EXPECT_EQ(sceneWorld->lumber, lumber) << c.building;
        const auto& list = c.side == 0 ? sceneWorld->ownUnits : sceneWorld->enemyUnits;
        // The building may already be released here, so the pointer is only compared and nothing
        // is read through it.
        EXPECT_EQ(list.contains(building), !c.removed) << c.building;
        auto& sent = MultiplayManager::getInstance()->outgoing;
        if (c.multiplay) {
            ASSERT_EQ(sent.size(), 1u) << c.building;
            EXPECT_EQ(sent[0].code, "v");
            EXPECT_EQ(sent[0].subject, "77");
            EXPECT_EQ(sent[0].value1, -1);
        } else {
            EXPECT_TRUE(sent.empty()) << c.building;
        }
        sent.clear();
        drop();
    }

    // Nothing selected any more (the building fell meanwhile): the confirm does nothing.
    ASSERT_NO_FATAL_FAILURE(play());
    sceneWorld->gold = 10;
    hud->confirmDisassemble();
    EXPECT_EQ(sceneWorld->gold, 10);
}

TEST_F(BuildingButtonsTest, SelectingBuildingsSlidesOneDismantleButtonInAndOut) {
    ASSERT_NO_FATAL_FAILURE(play());
    EnemyBase* first = barracks(0, ember::Vec2(300.0f, 200.0f));
    EnemyBase* second = barracks(0, ember::Vec2(600.0f, 200.0f));
    sceneWorld->onMapTap(first->getPosition());
    ember::Node* button = hud->getChildByName("btnDisassemble");
    ASSERT_NE(button, nullptr);
    // Checked before any frame runs: the button starts below the screen and slides up from there.
    EXPECT_EQ(button->getPosition(), lowered(button));
    slide();
    EXPECT_EQ(button->getPosition(), raised(button, hud->winSize.width / 2.0f));

    // Another building: the same button goes down and comes up again.
    sceneWorld->onMapTap(second->getPosition());
    EXPECT_EQ(namedChildren("btnDisassemble"), 1);
    // Again no frame has run since the tap, so the button must drop at once and only its rise is
    // animated.
    EXPECT_EQ(button->getPosition(), lowered(button));
    slide();
    EXPECT_EQ(button->getPosition(), raised(button, hud->winSize.width / 2.0f));

    // Its tap swaps it for ok and cancel; cancel sends both away and keeps the building.
    ASSERT_NO_FATAL_FAILURE(tap(button));
    ember::Node* confirm = hud->getChildByName("btnDisassembleConfirm");
    ember::Node* cancel = hud->getChildByName("btnDisassembleCancel");
    ASSERT_NE(confirm, nullptr);
    ASSERT_NE(cancel, nullptr);
    slide();
    const float half = hud->winSize.width / 2.0f;
    EXPECT_EQ(button->getPosition(), lowered(button));
    // The inner edges of the two buttons stay 40 apart around the middle. With a half width of
    // 1184 and buttons 200 wide, ok is centred at 1064 and cancel at 1304.
    EXPECT_EQ(confirm->getPosition(), raised(confirm, half - confirm->getContentSize().width / 2.0f - 20.0f));
    EXPECT_EQ(cancel->getPosition(), raised(cancel, half + cancel->getContentSize().width / 2.0f + 20.0f));
    ASSERT_NO_FATAL_FAILURE(tap(cancel));
    slide();
    EXPECT_EQ(confirm->getPosition(), lowered(confirm));
    EXPECT_EQ(cancel->getPosition(), lowered(cancel));
    EXPECT_TRUE(sceneWorld->ownUnits.contains(second));

    // Cleared selection: the button goes below the screen.
    sceneWorld->onMapTap(first->getPosition());
    // The button has to be up before the selection is cleared, or the last check would pass
    // without any movement.
    slide();
    sceneWorld->clearSelection();
    slide();
    EXPECT_EQ(button->getPosition(), lowered(button));
}

TEST_F(BuildingButtonsTest, CancelBuildingDropsThePlacement) {
    ASSERT_NO_FATAL_FAILURE(play());
    // Ample stock, so that neither placement is refused for its price.
    sceneWorld->gold = sceneWorld->lumber = 10000;
    // The player changes his mind once: still one button, one tap cancels.
    ASSERT_TRUE(sceneWorld->startBuilding(9));
    ASSERT_TRUE(sceneWorld->startBuilding(6));
    EXPECT_EQ(namedChildren("btnCancelBuilding"), 1);
    ASSERT_NE(sceneWorld->placementGhost, nullptr);
    // Retained because cancelling takes the outline out of the world, and its parent is still read
    // after that. The release at the end pairs with it.
    ember::Node* ghost = sceneWorld->placementGhost;
    ghost->retain();
    ember::Node* button = hud->getChildByName("btnCancelBuilding");
    ASSERT_NE(button, nullptr);
    // It stands beside the outline, on the screen, and goes along when the outline is dragged
    // or the view scrolls under it.
    auto outline = [&]() {
        // The ghost's position is the outline's lower left corner and the footprint is counted in
        // tiles. Converting both corners to world space includes the scroll, so the result can be
        // compared with the button's box.
        const ember::Vec2 from = sceneWorld->convertToWorldSpace(ghost->getPosition());
        const ember::Vec2 to =
            sceneWorld->convertToWorldSpace(ghost->getPosition() + ember::Vec2(sceneWorld->placementFootprint.width,
                                                                               sceneWorld->placementFootprint.height) *
                                                                       HelloWorld::kTileSide);
        return ember::Rect(from, ember::Size(to.x - from.x, to.y - from.y));
    };
    // The button may stand on either side, so the smaller of the two gaps counts. For an outline
    // from 500 to 700 and a button from 720 to 820 the gaps are 20 and 320, and 20 passes.
    auto expectBeside = [&](const char* when) {
        const ember::Rect box = button->getBoundingBox();
        const ember::Rect around = outline();
        EXPECT_FALSE(box.intersectsRect(around)) << when;
        EXPECT_LT(std::min(std::fabs(box.getMinX() - around.getMaxX()), std::fabs(around.getMinX() - box.getMaxX())),
                  40.0f)
            << when;
        EXPECT_LE(std::fabs(box.getMaxY() - around.getMaxY()), 1.0f) << when << ": level with the outline's top";
        EXPECT_GE(box.getMinX(), 0.0f) << when;
        EXPECT_LE(box.getMaxX(), hud->winSize.width) << when;
    };
    expectBeside("opened");
    ghost->setPosition(ghost->getPosition() + ember::Vec2(100.0f, 50.0f));
    // Moving the node alone tells the HUD nothing; this call passes the new place on. The
    // scrollTo() below has to do so by itself.
    sceneWorld->updatePlacementGhost();
    expectBeside("dragged");
    ember::Vec2 camera = sceneWorld->getPosition() - ember::Vec2(150.0f, 0.0f);
    sceneWorld->scrollTo(camera);
    expectBeside("scrolled");
    // An outline reaching under the resource bar: the button stays below the bar, clear of
    // the counters.
    ember::Node* bar = hud->getChildByName("imgResourceBack");
    ASSERT_NE(bar, nullptr);
    const ember::Rect counters = bar->getBoundingBox();
    // The outlines start left of the bar, at its middle and near its right end. Each is 150 high
    // and begins 60 below the bar, so its top 90 would draw a level button into the counters.
    for (const float left : {counters.getMinX() - 300.0f, (counters.getMinX() + counters.getMaxX()) / 2.0f, counters.getMaxX() - 120.0f}) {
        hud->followPlacementOutline(ember::Rect(left, counters.getMinY() - 60.0f, 200.0f, 150.0f));
        EXPECT_FALSE(button->getBoundingBox().intersectsRect(counters)) << left;
    }
    // An outline whose side the HUD's other controls stand by (the panel's buttons, the speed
    // buttons): the button keeps off every one of them.
    button->setVisible(false);
    // The button is hidden while the list is taken, so that it is not tested against its own
    // rectangle.
    const std::vector<ember::Rect> controls = hud->controlRects();
    button->setVisible(true);
    ASSERT_GT(controls.size(), 3u);
    const ember::Size size = button->getBoundingBox().size;
    for (const ember::Rect& control : controls) {
        for (const bool rightOfIt : {false, true}) {
            // Puts the control where the button would like to stand. Left of a control at 1000,
            // with a button 100 wide, the outline runs from 730 to 930: the remaining 70 cannot
            // hold the button.
            const float x = rightOfIt ? control.getMaxX() + 20.0f : control.getMinX() - 220.0f - size.width / 2.0f;
            // The outline's top is level with the control's, so a button placed level with the
            // outline would meet the control.
            hud->followPlacementOutline(ember::Rect(x, control.getMaxY() - 150.0f, 200.0f, 150.0f));
            const ember::Rect box = button->getBoundingBox();
            for (const ember::Rect& other : controls)
                EXPECT_FALSE(box.intersectsRect(other))
                    << "[" << box.getMinX() << " " << box.getMinY() << " " << box.getMaxX() << " " << box.getMaxY()
                    << "] over [" << other.getMinX() << " " << other.getMinY() << " " << other.getMaxX() << " "
                    << other.getMaxY() << "]";
            EXPECT_GE(box.getMinX(), 0.0f);
            EXPECT_LE(box.getMaxX(), hud->winSize.width);
        }
    }
    // Any mode other than -1 will do; it lets the check below show that cancelling resets it.
    sceneWorld->commandMode = 4;
    ASSERT_NO_FATAL_FAILURE(tap(button));
    EXPECT_EQ(namedChildren("btnCancelBuilding"), 0);
    EXPECT_EQ(sceneWorld->placementGhost, nullptr);
    EXPECT_EQ(ghost->getParent(), nullptr);
    EXPECT_EQ(sceneWorld->commandMode, -1);
    ghost->release();
}

class NextMatchTest : public BuildingButtonsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(BuildingButtonsTest::SetUp());
        server = std::make_unique<testing_support::LocalServer>();
        ASSERT_TRUE(server->isRunning());
        game_test::useLocalServer(server->port());
        // A bare named node replaces the search page, enough to tell that the scene has changed.
        GameLinks::get().createFindMatch = []() {
            ember::Node* search = ember::Node::create();
            search->setName("findMatch");
            return search;
        };
        ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_DECK", "");
        ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_HERO_DECK", "");
        game()->isRevenge = false;
    }
    void TearDown() override {
        GameLinks::get().createFindMatch = nullptr;
        // The answers of the uploads reach this test's loop, not the next one's.
        server.reset();
        // Thirty rounds of 10 ms give late answers about 0.3 s to reach the main loop, while
        // frame(0.0f) moves no game time.
        for (int i = 0; i < 30; ++i) {
            frame(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        game()->raidSearchCount = 0;
        BuildingButtonsTest::TearDown();
    }
    // Gives null when the panel has no such button, so callers assert on it before tapping.
    ember::ui::Button* nextMatch() {
        return dynamic_cast<ember::ui::Button*>(findNamed(hud->battlePanel, "btnFindMatch"));
    }
    // The gold totals the game server was sent, in order.
    std::vector<std::string> uploads(size_t expected) {
        // Waits at least 3 s in all, then returns whatever has arrived; a missing upload shows in
        // the caller's comparison.
        for (int i = 0; i < 300 && savedGold().size() < expected; ++i) {
            frame(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return savedGold();
    }
    std::vector<std::string> savedGold() const {
        std::vector<std::string> totals;
        for (const auto& request : server->requests()) {
            if (request.path.find("/saveuser/") == std::string::npos) continue;
            // In "a=1&gold=960&gem=5" the key is at 4 and the next '&' at 12, so 12 - 4 - 5 = 3
            // characters, "960", are taken. When gold is the last field, find() gives npos and
            // substr() stops at the end of the body.
            const size_t at = request.body.find("gold=");
            if (at != std::string::npos)
                totals.push_back(request.body.substr(at + 5, request.body.find('&', at) - at - 5));
        }
        return totals;
    }

    std::unique_ptr<testing_support::LocalServer> server;
};

TEST_F(NextMatchTest, WithoutEnoughGoldNothingIsPaidAndTheButtonReturnsAfterASecond) {
    // One earlier search makes the price 40, so 30 gold falls short. Both values are set before
    // play(), as the button shows its price once the battle is built.
    game()->raidSearchCount = 1;
    game()->setGold(30);
    ASSERT_NO_FATAL_FAILURE(play(-3));
    ember::ui::Button* button = nextMatch();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(dynamic_cast<ember::ui::Text*>(findNamed(button, "lblGold"))->getString(), "40");
    ASSERT_NO_FATAL_FAILURE(tap(button));
    EXPECT_EQ(game()->getGold(), 30);
    EXPECT_EQ(game()->getHudLayer(), hud);
    EXPECT_EQ(game()->raidSearchCount, 1);
    EXPECT_FALSE(button->isEnabled());
    // 25 frames are 0.83 s, still within the second; ten more make 1.17 s, after it.
    for (int i = 0; i < 25; ++i) frame(1.0f / 30.0f);
    EXPECT_FALSE(button->isEnabled());
    for (int i = 0; i < 10; ++i) frame(1.0f / 30.0f);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(NextMatchTest, EachPurchaseDoublesThePriceOfTheNext) {
    game()->raidSearchCount = 0;
    game()->setGold(1000);
    const int prices[] = {20, 40, 80};
    int gold = 1000;
    std::vector<std::string> sent;
    for (int price : prices) {
        // Each purchase leaves its battle, so the next one needs a new stage. The search count
        // carries over, giving 20, 40 and 80 and leaving 980, 940 and 860 gold.
        ASSERT_NO_FATAL_FAILURE(play(-3));
        ember::ui::Button* button = nextMatch();
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(dynamic_cast<ember::ui::Text*>(findNamed(button, "lblGold"))->getString(), std::to_string(price));
        ASSERT_NO_FATAL_FAILURE(tap(button));
        gold -= price;
        EXPECT_EQ(game()->getGold(), gold) << price;
        EXPECT_EQ(game()->getHudLayer(), nullptr) << price;
        EXPECT_EQ(game()->gameMode, -3);
        sent.push_back(std::to_string(gold));
        // 1.2 s of frames carry the change of scene through before the search page is looked up.
        for (int i = 0; i < 12; ++i) frame(0.1f);
        ASSERT_NE(director->getRunningScene()->getChildByName("findMatch"), nullptr) << price;
        drop();
    }
    EXPECT_EQ(game()->raidSearchCount, 3);
    // The order counts as well: each purchase must have sent its own remaining total, not just the
    // last one.
    EXPECT_EQ(uploads(3), sent);
}

} // namespace
