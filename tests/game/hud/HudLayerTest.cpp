/*
 * Builds whole battle scenes in several game modes and checks the HUD that comes out: its panels,
 * labels, popups, key handling, energy bars and shutdown. build() writes the maps, sets the mode
 * and creates the scene; the tests then read the node tree and public fields, or call update() and
 * the key handlers directly. MultiplayManager and UserDefault are shared instances that outlive a
 * scene, so tests set or clear the values they rely on. A test that builds more than once calls
 * drop() in between, because build() overwrites the scene pointer without releasing the old scene.
 */
#include <gtest/gtest.h>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Layer.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/server/MultiplayManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

// The story's hero tier is bought in story play; a battle only gives a device without one tier 0.
TEST_F(HudTest, ABattleKeepsTheStoryHerosPaidTier) {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    // Without the key the first build has to store tier 0 itself; a value left from earlier could
    // hide a build that stores nothing.
    store->deleteValueForKey("hero_tier_0");
    ASSERT_NO_FATAL_FAILURE(build(0));
    EXPECT_EQ(store->getStringForKey("hero_tier_0", ""), "0");
    drop();
    store->setStringForKey("hero_tier_0", "2");
    ASSERT_NO_FATAL_FAILURE(build(0));
    EXPECT_EQ(store->getStringForKey("hero_tier_0", ""), "2");
}

TEST_F(HudTest, CampaignSceneHoldsWorldAndHud) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    EXPECT_EQ(game()->getWorld(), sceneWorld);
    // The world holds the HUD by its WorldHud base, so the cast compares pointers of the same
    // type.
    EXPECT_EQ(sceneWorld->hud, static_cast<WorldHud*>(hud));
    EXPECT_EQ(hud->getParent(), scene);
    EXPECT_EQ(hud->getLocalZOrder(), 10);
    // World and HUD carry the same tag, so a search of the scene by tag alone can't tell them
    // apart; the fixture finds the world by its type.
    EXPECT_EQ(hud->getTag(), sceneWorld->getTag());
    EXPECT_NE(sceneWorld->tileMap, nullptr);
    EXPECT_NE(sceneWorld->touchListener, nullptr);
    auto* backdrop = dynamic_cast<ember::LayerColor*>(scene->getChildByName("grayLayer"));
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getColor(), ember::Color3B(0, 0, 0));

    // Campaign: resource bar, menu, battle time and the campaign panel; the battle panel hidden.
    for (const char* name : {"imgResourceBack", "iconGold", "iconLumber", "iconFood", "btnMenu", "imgTimeBack"})
        EXPECT_TRUE(shown(hud->getChildByName(name))) << name;
    EXPECT_TRUE(shown(hud->goldLabel));
    ASSERT_NE(hud->battleTimeLabel, nullptr);
    EXPECT_EQ(hud->battleTimeLabel->getString(), "00:00:00");
    EXPECT_TRUE(shown(hud->campaignPanel));
    EXPECT_FALSE(shown(hud->battlePanel));
    // The indicator hangs under the panel that the mode shows: the campaign panel here, the battle
    // panel in a raid.
    ASSERT_NE(hud->drawSelectIndicator, nullptr);
    EXPECT_EQ(hud->drawSelectIndicator->getParent(), hud->campaignPanel);
    EXPECT_FALSE(hud->drawSelectIndicator->isVisible());
    EXPECT_FALSE(shown(findNamed(hud->campaignPanel, "ndInfo")));
    EXPECT_FALSE(hud->costPanel->isVisible());
    EXPECT_EQ(hud->unitBar, nullptr);

    // The six radial buttons hang in the world, above the map.
    for (int i = 0; i < 6; ++i) {
        ember::Node* button = sceneWorld->getChildByName("btnMenu" + std::to_string(i));
        ASSERT_NE(button, nullptr) << i;
        // The tag repeats the number in the name, 0 to 5. The HUD's own btnMenu has no number and
        // is a different node.
        EXPECT_EQ(button->getTag(), i);
        EXPECT_EQ(button->getLocalZOrder(), 10000);
        EXPECT_NE(findNamed(button, "btn"), nullptr);
    }
    // The fallback "x" differs from "0", so this passes only if the build really stored the tier.
    EXPECT_EQ(ember::UserDefault::getInstance()->getStringForKey("hero_tier_0", "x"), "0");
}

// Battle types 0 to 3 become the difficulty as they are, while 6 and 12 fall back to difficulty 0
// and turn on full sight. The battle type itself is kept, so 12 still reads 12 beside a difficulty
// of 0.
TEST_F(HudTest, DifficultyAndSightFollowTheBattleType) {
    const struct {
        int battleType;
        int difficulty;
        bool fullSight;
        const char* label;
    } cases[] = {{0, 0, false, "NORMAL"}, {1, 1, false, "HELL"},  {2, 2, false, "EASY"},
                 {3, 3, false, "HARD"},   {6, 0, true, "NORMAL"}, {12, 0, true, "NORMAL"}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(build(0, c.battleType));
        EXPECT_EQ(sceneWorld->difficulty, c.difficulty) << c.battleType;
        EXPECT_EQ(sceneWorld->fullSight, c.fullSight) << c.battleType;
        EXPECT_EQ(sceneWorld->battleType, c.battleType);
        bool found = false;
        // The label is found by its text among the HUD's direct children; one match is enough, and
        // labels that come after it don't undo it.
        for (ember::Node* child : hud->getChildren())
            if (auto* label = dynamic_cast<ember::Label*>(child)) found = found || label->getString() == c.label;
        EXPECT_TRUE(found) << c.label;
        drop();
    }
}

TEST_F(HudTest, MultiplaySceneStartsWithOnlyItsPingAndNamesTheOpponent) {
    auto* peer = MultiplayManager::getInstance();
    // Each queue gets one stale message. The outgoing queue has size 1 after the build too, so it
    // is the code "o" that shows the old message went and the ping took its place.
    peer->outgoing.push_back({});
    peer->incoming.push_back({});
    peer->enemyName = "Rival";
    peer->enemyId = "R-17";
    ASSERT_NO_FATAL_FAILURE(build(0, 0, 1));
    EXPECT_EQ(sceneWorld->networkBattle, 1);
    // The leftovers of an earlier battle are gone; the map setup's ping is on its way.
    ASSERT_EQ(peer->outgoing.size(), 1u);
    EXPECT_EQ(peer->outgoing[0].code, "o");
    EXPECT_TRUE(peer->incoming.empty());
    // The castle stands at the map's edge below: the clock and menu row is the top corner's, the
    // opponent above it.
    const float row = ember::Director::getInstance()->getWinSize().height - 200.0f;
    EXPECT_EQ(hud->getChildByName("btnMenu")->getPositionY(), row);
    EXPECT_EQ(hud->getChildByName("imgTimeBack")->getPositionY(), row);
    const struct {
        const char* name;
        const char* text;
        float y;
    } labels[] = {{"lblOpponentId", "R-17", row + 60.0f}, {"lblOpponentName", "Rival", row + 110.0f}};
    // The id stands 60 above the row and the name 110, so the name is 50 above the id. With the
    // anchor at the lower left corner the position is where the text begins, and a longer name
    // grows to the right.
    for (const auto& line : labels) {
        auto* label = dynamic_cast<ember::Label*>(hud->getChildByName(line.name));
        ASSERT_NE(label, nullptr) << line.name;
        EXPECT_EQ(label->getString(), line.text);
        EXPECT_EQ(label->getPosition(), ember::Vec2(120.0f, line.y));
        EXPECT_EQ(label->getAnchorPoint(), ember::Vec2::ZERO);
    }
    drop();
    // The manager outlives the dropped scene, so its queue and the opponent's names are reset by
    // hand before the next build.
    peer->outgoing.clear();
    peer->enemyName.clear();
    peer->enemyId.clear();

    // From the ready room's countdown on, the opponent's first messages are this battle's: its
    // world may be built before this one, and they arrive before this world exists.
    peer->incoming.push_back({});
    // With this flag up the build leaves the incoming queue alone, so its size stays 1 where the
    // first build emptied it. The build takes the flag down again, so the battle after it clears
    // old messages as usual.
    peer->battleMessagesKept = true;
    ASSERT_NO_FATAL_FAILURE(build(0, 0, 1));
    EXPECT_EQ(peer->incoming.size(), 1u);
    EXPECT_FALSE(peer->battleMessagesKept) << "kept for this battle only";
    drop();
    peer->incoming.clear();
    // Whatever the second battle sent has to go, or the emptiness check below could not show that
    // a battle without an opponent sends nothing.
    peer->outgoing.clear();

    // A battle without an opponent has neither label and sends nothing.
    ASSERT_NO_FATAL_FAILURE(build(0));
    EXPECT_EQ(hud->getChildByName("lblOpponentName"), nullptr);
    EXPECT_TRUE(peer->outgoing.empty());
}

TEST_F(HudTest, RaidsShowTheBattlePanelAndTheDeck) {
    // Two records joined by an underscore, each with four fields between slashes; the deck size
    // and the number of buttons below are 2 for that reason.
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_DECK", "1/1/-1/-1_2/1/-1/-1");
    ember::UserDefault::getInstance()->setStringForKey("KEY_UNITS_HERO_DECK", "");
    game()->isRevenge = false;
    // Set before the build, which writes the price of the next match from it: a count of 2 gives
    // 80 here, and a count of 0 gives 20 in the local raid below.
    game()->raidSearchCount = 2;
    ASSERT_NO_FATAL_FAILURE(build(-3));
    EXPECT_TRUE(hud->raidMode);
    // shown() is false for a missing node as well as for a hidden one, so these checks accept
    // either.
    EXPECT_FALSE(shown(hud->getChildByName("imgResourceBack")));
    EXPECT_FALSE(shown(hud->goldLabel));
    EXPECT_FALSE(shown(hud->getChildByName("btnMenu")));
    EXPECT_FALSE(shown(hud->campaignPanel));
    EXPECT_TRUE(shown(hud->battlePanel));
    EXPECT_EQ(hud->drawSelectIndicator->getParent(), hud->battlePanel);
    ember::Node* findMatch = findNamed(hud->battlePanel, "btnFindMatch");
    EXPECT_TRUE(shown(findMatch));
    // The search starts at the button and not at the panel, so that a label of the same name
    // elsewhere can't be taken for the price.
    auto* price = dynamic_cast<ember::ui::Text*>(findNamed(findMatch, "lblGold"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->getString(), "80");
    EXPECT_TRUE(shown(findNamed(hud->battlePanel, "btnSurrender")));
    EXPECT_FALSE(shown(findNamed(hud->battlePanel, "ndMission")));
    EXPECT_FALSE(shown(findNamed(hud->battlePanel, "btnSelectAll")));
    auto* backdrop = dynamic_cast<ember::LayerColor*>(scene->getChildByName("grayLayer"));
    EXPECT_EQ(backdrop->getColor(), ember::Color3B(206, 178, 138));

    ASSERT_NE(hud->unitBar, nullptr);
    EXPECT_EQ(hud->unitDeck.size(), 2u);
    auto* deck = dynamic_cast<ember::ui::ScrollView*>(findNamed(hud->unitBar, "svDeck"));
    ASSERT_NE(deck, nullptr);
    // One clone of the template per record, the template itself gone.
    std::vector<ember::Node*> buttons;
    for (ember::Node* child : deck->getInnerContainer()->getChildren())
        if (child->getName() == "btnTemp") buttons.push_back(child);
    // The clones keep the template's name, so a template left in the container would make this 3.
    ASSERT_EQ(buttons.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(buttons[n]->getTag(), n);
        // The first button stands at 137.05 and the second at 137.05 + 267.3 = 404.35. The tag is
        // the index of the record.
        EXPECT_FLOAT_EQ(buttons[n]->getPositionX(), 137.05f + 267.3f * n);
    }
}

TEST_F(HudTest, LocalRaidHasNoNextMatch) {
    game()->raidSearchCount = 0;
    ASSERT_NO_FATAL_FAILURE(build(-4));
    ember::Node* findMatch = findNamed(hud->battlePanel, "btnFindMatch");
    // The button must exist and be hidden. Its existence is asserted first, as the price label
    // inside it is read afterwards and is filled in even though the button can't be seen.
    ASSERT_NE(findMatch, nullptr);
    EXPECT_FALSE(findMatch->isVisible());
    auto* price = dynamic_cast<ember::ui::Text*>(findNamed(findMatch, "lblGold"));
    EXPECT_EQ(price->getString(), "20");
    EXPECT_TRUE(hud->unitDeck.empty());
}

TEST_F(HudTest, NetworkBattleWarnsOfCheatersAfterThreeSeconds) {
    LanguageManager::getInstance()->loadLanguageFile();
    ASSERT_NO_FATAL_FAILURE(build(0, 0, 1));
    director->runWithScene(scene);
    // Looks the message up afresh at each call, since the node with tag 77 doesn't exist until the
    // warning appears.
    auto message = [this] { return dynamic_cast<PPLabel*>(hud->getChildByTag(77)); };
    // 80 frames of 1/30 s come to about 2.67 s, still short of three seconds; the 20 after them
    // bring it to about 3.33 s. The margin on both sides keeps rounding in the frame steps from
    // deciding the result.
    for (int i = 0; i < 80; ++i) frame(1.0f / 30.0f);
    EXPECT_EQ(message(), nullptr);
    for (int i = 0; i < 20; ++i) frame(1.0f / 30.0f);
    ASSERT_NE(message(), nullptr);
    EXPECT_EQ(message()->getString(), LanguageManager::getInstance()->getString("hacker report"));
}

TEST_F(HudTest, AnOpponentFoundDuringABattleLeadsToTheRaid) {
    ASSERT_NO_FATAL_FAILURE(build(-3));
    // State 3 makes the next update() create the raid and move the state on to 4, which is why a
    // further update doesn't create another.
    game()->matchState = 3;
    hud->update(0.1f);
    EXPECT_EQ(game()->matchState, 4);
    EXPECT_EQ(game()->gameMode, -3);
    // The fixture's hud still points to the first battle's layer, which the retained scene keeps
    // alive, so the new one has to be fetched from the game manager.
    HudLayer* raid = game()->getHudLayer();
    ASSERT_NE(raid, nullptr);
    EXPECT_NE(raid, hud);
    EXPECT_TRUE(raid->raidMode);
    // The next update finds nothing more to do.
    raid->update(0.1f);
    EXPECT_EQ(game()->getHudLayer(), raid);
    // drop() knows only the first HUD, so the raid's own is shut down here.
    raid->shutdownHud();
    game()->matchState = 0;
}

TEST_F(HudTest, BackKeyClosesPopupsOneAtATimeAndResumes) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    for (int i = 0; i < 2; ++i) {
        ember::Node* popup = ember::Node::create();
        // The popups get z-orders 201 and 202 in the order they are pushed, so the last in the
        // list is also the topmost.
        hud->addChild(popup, 200 + i + 1);
        hud->popups.pushBack(popup);
    }
    sceneWorld->paused = true;
    // Key 5 leaves the popups alone; 6 is the back key and closes one popup for each release.
    hud->onKeyReleased(5, nullptr);
    EXPECT_EQ(hud->popups.size(), 2u);
    hud->onKeyReleased(6, nullptr);
    EXPECT_EQ(hud->popups.size(), 1u);
    // One popup is still open, so the world must stay paused; closing the last one resumes it.
    EXPECT_TRUE(sceneWorld->paused);
    // While input is blocked the back key does nothing, and the same key works again once the flag
    // is down.
    hud->inputBlocked = true;
    hud->onKeyReleased(6, nullptr);
    EXPECT_EQ(hud->popups.size(), 1u);
    hud->inputBlocked = false;
    hud->onKeyReleased(6, nullptr);
    EXPECT_TRUE(hud->popups.empty());
    EXPECT_FALSE(sceneWorld->paused);
}

TEST_F(HudTest, BackKeyWithoutPopupsOpensTheMenuOutsideArenasAndLeavesRaids) {
    // The same key has three outcomes: a plain campaign battle opens the menu as a popup, battle
    // types 6 and 12 do nothing, and a raid in mode -4 is left at once without a popup.
    const struct {
        int mode, battleType;
        bool menu, left;
    } cases[] = {{0, 0, true, false}, {0, 6, false, false}, {0, 12, false, false}, {-4, 0, false, true}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(build(c.mode, c.battleType));
        hud->onKeyReleased(6, nullptr);
        // hud can still be read after the raid is left, because the fixture holds its own
        // reference to the scene until drop().
        EXPECT_EQ(!hud->popups.empty(), c.menu) << c.mode << " " << c.battleType;
        EXPECT_EQ(game()->getHudLayer() == nullptr, c.left) << c.mode << " " << c.battleType;
        drop();
    }
}

TEST_F(HudTest, HeldKeyFlagsFollowKeyDownAndUp) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    // The place in this list is the index in keyHeld: 123 belongs to keyHeld[0] and 6 to
    // keyHeld[6]. Reordering either side breaks the match.
    const int codes[] = {123, 124, 125, 126, 7, 8, 6};
    for (int i = 0; i < 7; ++i) {
        hud->onKeyDown(codes[i]);
        EXPECT_TRUE(game()->keyHeld[i]) << codes[i];
        hud->onKeyUp(codes[i]);
        EXPECT_FALSE(game()->keyHeld[i]) << codes[i];
    }
    // Code 42 has no slot, so the whole array is read to show that it raised no flag.
    hud->onKeyDown(42);
    for (bool held : game()->keyHeld) EXPECT_FALSE(held);
}

TEST_F(HudTest, LoadingIndicatorShowsAndHides) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    hud->hideLoading(); // nothing shown: nothing happens
    hud->showLoading();
    EXPECT_NE(hud->getChildByName("btnIndicator"), nullptr);
    EXPECT_NE(hud->getChildByName("lblIndicator"), nullptr);
    // The request takes effect in the next update(), which removes both nodes and lowers the flag
    // again.
    hud->hideLoadingRequested = true;
    hud->update(0.1f);
    EXPECT_FALSE(hud->hideLoadingRequested);
    EXPECT_EQ(hud->getChildByName("btnIndicator"), nullptr);
    EXPECT_EQ(hud->getChildByName("lblIndicator"), nullptr);
}

TEST_F(HudTest, PvpEnergyBarsTurnRedAndStayRed) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    ember::Node* mine = ember::Node::create();
    ember::Node* theirs = ember::Node::create();
    hud->addChild(mine);
    hud->addChild(theirs);
    mine->setColor(ember::Color3B::WHITE);
    theirs->setColor(ember::Color3B::WHITE);
    hud->pvpEnergyBar = mine;
    hud->pvpEnemyEnergyBar = theirs;
    hud->pvpEnergyTotal = 100.0f;
    // With a total of 0 the share 5 / 0 can't give a width, so this bar has to be passed over.
    hud->pvpEnemyEnergyTotal = 0.0f; // an empty deck
    // The width is the share of the total times 1000: 29 of 100 gives 290, and 50 of 100 gives
    // 500. At 29 the bar is low enough to turn red.
    hud->updatePvpEnergy(29, 5);
    EXPECT_FLOAT_EQ(mine->getContentSize().width, 290.0f);
    EXPECT_FLOAT_EQ(mine->getContentSize().height, 115.82f);
    EXPECT_EQ(mine->getColor(), ember::Color3B(248, 59, 7));
    hud->updatePvpEnergy(50, 5);
    EXPECT_FLOAT_EQ(mine->getContentSize().width, 500.0f);
    // The energy is back at half, yet the colour stays: a rise widens the bar but doesn't undo the
    // red.
    EXPECT_EQ(mine->getColor(), ember::Color3B(248, 59, 7));
    // No total: the enemy bar is left as it was, neither resized nor coloured.
    EXPECT_FLOAT_EQ(theirs->getContentSize().width, 0.0f);
    EXPECT_EQ(theirs->getColor(), ember::Color3B::WHITE);
}

TEST_F(HudTest, ArenaCountdownEndsInFavourOfTheWiderBar) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    auto* text = ember::ui::Text::create("", "", 40);
    hud->addChild(text);
    hud->arenaCountdownText = text;
    ember::Node* mine = ember::Node::create();
    ember::Node* theirs = ember::Node::create();
    hud->addChild(mine);
    hud->addChild(theirs);
    hud->pvpEnergyBar = mine;
    hud->pvpEnemyEnergyBar = theirs;
    // The text shows what is left of 60 seconds, rounded down: 60 - 0.5 = 59.5 reads 59, and 60 -
    // 59.5 = 0.5 reads 0.
    sceneWorld->elapsedTime = 0.5f;
    hud->update(0.1f);
    EXPECT_EQ(text->getString(), "59");
    sceneWorld->elapsedTime = 59.5f;
    hud->update(0.1f);
    EXPECT_EQ(text->getString(), "0");
    // Half a second is left although the text already reads 0, so the battle must still be
    // running.
    EXPECT_FALSE(sceneWorld->battleEnded);
    // The widths decide the outcome once the time is up, so they are set before the update at 61
    // seconds. 300 against 300 is the tie.
    mine->setContentSize(ember::Size(300.0f, 10.0f));
    theirs->setContentSize(ember::Size(300.0f, 10.0f));
    sceneWorld->elapsedTime = 61.0f;
    hud->update(0.1f);
    EXPECT_TRUE(sceneWorld->battleEnded);
    EXPECT_FALSE(sceneWorld->combatFrozen); // won: equal bars favour the player
}

TEST_F(HudTest, ShutdownRemovesListenersAndEmptiesLists) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    hud->popups.pushBack(ember::Node::create());
    hud->slideNodes.pushBack(ember::Node::create());
    // The fixture's teardown calls shutdownHud() on this HUD once more, so the method has to cope
    // with listeners already null and lists already empty. It also reaches into the world and
    // empties its list of own units.
    hud->shutdownHud();
    EXPECT_EQ(hud->keyboardListener, nullptr);
    EXPECT_EQ(hud->controllerListener, nullptr);
    EXPECT_TRUE(hud->popups.empty());
    EXPECT_TRUE(hud->slideNodes.empty());
    EXPECT_TRUE(sceneWorld->ownUnits.empty());
}

} // namespace
