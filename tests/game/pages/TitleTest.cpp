/*
 * Exercises the main menu and the start-up page on a running game screen: registration, stage
 * choice, world maps, rankings, load slots, languages and server moves. A test usually writes
 * stored settings first, opens a page in a new scene, calls its methods or taps its nodes, then
 * reads the result from named nodes, the page's fields and the settings store. Order matters,
 * because a page or popup takes its texts and locks from the settings as they stand when it is
 * built. Server replies are played by hand: a test fills in the reply fields and runs the page's
 * update itself. The store, the game object, the language table and the link table are shared
 * between tests, so set-up and tear-down put them into a known state.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/GLView.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ScrollView.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextField.h"
#include "ember/widgets/WidgetClasses.h"
#include "game/battle/BattleLinks.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/hud/HudLinks.h"
#include "game/pages/Intro.h"
#include "game/pages/PageLinks.h"
#include "game/pages/Title.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "tests/game/SettingsStore.h"

namespace {

// Handed straight to onKeyReleased, so the back-key test needs no key event from the view.
constexpr int kBackKey = 6;

using game_test::store;

// The main menu on the game's screen, with the bundle's layouts and texts.
class TitleTest : public BattleTest {
protected:
    void SetUp() override {
        // The base set-up has to succeed first, since view and game() are used right after it.
        // ASSERT_NO_FATAL_FAILURE leaves this function when the base reported a fatal failure,
        // which a plain call would not do.
        ASSERT_NO_FATAL_FAILURE(BattleTest::SetUp());
        // EXACT_FIT stretches each axis on its own, so the design size need not share the window's
        // proportions. tapAt therefore scales x and y separately.
        view->setDesignResolutionSize(2368.0f, 1334.0f, ember::ResolutionPolicy::EXACT_FIT);
        ember::ui::registerWidgetClasses();
        // Language 0 is stored before the texts are loaded, so a language picked by an earlier
        // test does not carry over. Tests that need another language write it again before they
        // open a page.
        store()->setIntegerForKey("SelectedLanguage", 0);
        // The function-local static runs the load once per process, in the first test that gets
        // here, and the comma operator turns the call into the value true. Later set-ups skip it,
        // so a test that replaces the texts must load the file again itself.
        static const bool textsLoaded = (LanguageManager::getInstance()->loadLanguageFile(), true);
        (void)textsLoaded;
        installHudLinks();
        installPageLinks();
        BuggyServerManager::getInstance();
        // One 16 by 8 unit layer, indexed row first and then column, is shared by the three maps
        // written below. They differ in file name alone, so stages 0, 1 and 12 have the same small
        // content whichever of them a test opens.
        auto unit = grid(16, 8);
        unit[2][4] = 9;
        unit[3][14] = 74;
        for (const char* name : {"stage0.tmx", "stage1.tmx", "stage12.tmx"})
            writeMap(name, 16, 8, {{"unit", unit}, {"stage", grid(16, 8, 1)}, {"soil", grid(16, 8, 1)}});
    }
    void TearDown() override {
        // The HUD is shut down while the game still points at it, and the pointer is cleared
        // afterwards. In the other order getHudLayer would no longer give the layer to shut down.
        if (HudLayer* hud = game()->getHudLayer()) hud->shutdownHud();
        game()->setHudLayer(nullptr);
        // Opening a world map leaves its stage number here, for example 12 after chapter 1's first
        // stage, so it goes back to -1 for the next test.
        game()->worldMapStage = -1;
        // Assigning a default-constructed table drops the HUD and page links that SetUp installed.
        // The battle links are then put back, so the tests that follow do not run with this
        // fixture's pages wired in.
        GameLinks::get() = GameLinks();
        installBattleLinks();
        BattleTest::TearDown();
    }
    // An account on this device, so the menu opens without asking for a name.
    static void withAccount() {
        // Call this before openTitle: the page looks for the account while it opens, and without
        // one it shows the name popup. Tests compare against these exact values, such as the ID 42
        // in the settings popup.
        store()->setStringForKey("KEY_Name", "Tester");
        store()->setStringForKey("KEY_SAVED_ID", "42");
    }
    // Puts a new menu into a scene of its own and runs one frame, so the page has been entered
    // when the caller gets it. A test may call it again to get a second page that sees settings
    // changed in the meantime. The check is an EXPECT because ASSERT macros return without a value
    // and do not compile in a function that returns a pointer.
    Title* openTitle() {
        Title* page = Title::create();
        EXPECT_NE(page, nullptr);
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(page);
        director->runWithScene(scene);
        frame();
        return page;
    }
    // Presses and releases one touch at a point given in design coordinates. The point is scaled
    // to window pixels and y is flipped, since design y grows upwards and touch y downwards: at a
    // design height of 1334, y 0 becomes the window's bottom edge, height(), and y 667 its middle.
    // The same id ties the release to the press, and the frame after each lets the page react
    // before the next step.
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
    // Taps the middle of a node, found by turning half its content size from the node's own space
    // into world space. The ASSERT on a missing node ends this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void tap(ember::Node* node) {
        ASSERT_NE(node, nullptr);
        tapAt(node->convertToWorldSpace(
            ember::Vec2(node->getContentSize().width / 2.0f, node->getContentSize().height / 2.0f)));
    }
    // Advances the game by count times dt seconds: frames(30) is 3 seconds at the default step of
    // 0.1.
    void frames(int count, float dt = 0.1f) {
        undrawnFrames(count, dt);
    }
    static std::string textOf(ember::Node* node) {
        if (auto* text = dynamic_cast<ember::ui::Text*>(node)) return text->getString();
        if (auto* label = dynamic_cast<PPLabel*>(node)) return label->getString();
        return "<none>";
    }
    // Gives the first PPLabel among the direct children, not deeper ones, or null if there is
    // none. The node itself must not be null.
    static PPLabel* labelOn(ember::Node* node) {
        for (ember::Node* child : node->getChildren())
            if (auto* label = dynamic_cast<PPLabel*>(child)) return label;
        return nullptr;
    }
    // The stage counts from 0 within the chapter whose list is open, not over the whole campaign:
    // button 3 of chapter 1 is "btn3", while its tag is 15. Gives null when the list or the button
    // is not there.
    static ember::Node* stageButton(Title* page, int stage) {
        ember::Node* list = Title::findNode(page->getChildByName("stageSelect"), "sv");
        return list ? list->getChildByName("btn" + std::to_string(stage)) : nullptr;
    }
    // Looks a text up in the language selected at the moment of the call, so expectations follow
    // the language table rather than fixed wording.
    static std::string text(const std::string& key) { return LanguageManager::getInstance()->getString(key); }
};

TEST_F(TitleTest, FirstLaunchAsksForANameAndAnAccountOpensTheMenu) {
    Title* page = openTitle();
    EXPECT_EQ(game()->titlePage, page);
    // State 5 is where the flow rests: it holds while the popup waits for input, and the
    // registration test sees it again once the popup has gone.
    EXPECT_EQ(page->registrationState, 5);
    ember::Node* popup = page->getChildByName("namePopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(Title::findNode(popup, "btnClose")->isVisible()) << "only a rename can be closed";
    EXPECT_EQ(textOf(Title::findNode(popup, "lblDescription")), text("input name"));
    // The default is true, so a key that was never written would fail this check; the page must
    // have stored false.
    EXPECT_FALSE(store()->getBoolForKey("KEY_FIRST_LAUNCH", true));

    withAccount();
    Title* second = openTitle();
    EXPECT_EQ(second->getChildByName("namePopup"), nullptr);
    EXPECT_EQ(BuggyServerManager::getInstance()->userId, "42");
    // The menu's three big entries carry their texts; the hidden ones stay hidden.
    ember::Node* root = second->getChildByName("titleLayer");
    for (const char* name : {"btnPlay", "btnBattle", "btnMultiplay"})
        EXPECT_NE(labelOn(Title::findNode(root, name)), nullptr) << name;
    EXPECT_EQ(labelOn(Title::findNode(root, "btnPlay"))->getString(), text("play"));
    EXPECT_FALSE(Title::findNode(root, "btnHero")->isVisible());
    EXPECT_FALSE(Title::findNode(root, "btnFacebook")->isVisible());
}

TEST_F(TitleTest, ASavedIdOf25IsDiscarded) {
    store()->setStringForKey("KEY_SAVED_ID", "25");
    store()->setStringForKey("KEY_Name", "Tester");
    // Stored as true first, so that the false read below can come only from the page resetting it
    // when it threw the ID away.
    store()->setBoolForKey("KEY_ID_EXIST_CHECK_DONE", true);
    Title* page = openTitle();
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID"), "-1");
    EXPECT_FALSE(store()->getBoolForKey("KEY_ID_EXIST_CHECK_DONE", true));
    EXPECT_TRUE(page->playIdCheckInFlight);
}

TEST_F(TitleTest, ChaptersAndStagesOpenByEachDifficultysOwnProgress) {
    withAccount();
    Title* page = openTitle();
    auto chapterOpen = [page](int chapter) {
        ember::Node* chapters = page->getChildByName("chapterSelect");
        auto* button =
            dynamic_cast<ember::ui::Widget*>(Title::findNode(chapters, "btnChapter" + std::to_string(chapter)));
        // A button that cannot be found counts as closed, the same as one that takes no touch.
        return button && button->isTouchEnabled();
    };
    page->showChapterSelect();
    for (int chapter = 0; chapter < 3; ++chapter) EXPECT_TRUE(chapterOpen(chapter)) << chapter;

    // A fresh account: in every chapter only the first stage is open.
    page->showStageSelect(1);
    EXPECT_TRUE(dynamic_cast<ember::ui::Widget*>(stageButton(page, 0))->isTouchEnabled());
    EXPECT_EQ(labelOn(stageButton(page, 0))->getString(), "1." + text("stage title 1_0"));
    for (int stage = 1; stage < 12; ++stage) {
        EXPECT_FALSE(dynamic_cast<ember::ui::Widget*>(stageButton(page, stage))->isTouchEnabled()) << stage;
        EXPECT_EQ(labelOn(stageButton(page, stage))->getString(), "???");
    }
    // The global index is chapter times 12 plus the place in the chapter, so place 3 of chapter 1
    // is 1 * 12 + 3 = 15.
    EXPECT_EQ(stageButton(page, 3)->getTag(), 15) << "a stage's tag is its global index";
    // Popups close from the top: the first call removes the stage list, the second the chapter
    // list under it.
    page->closePopup();
    page->closePopup();

    // Hell mode keeps its own progress: normal-mode clears open nothing there.
    store()->setIntegerForKey("LastClearStage", 30);
    // The mode is set before the list is shown, because the locks are worked out when the list is
    // built. Clearing normal stage 30 would reach into chapter 2, yet in this mode chapters 1 and
    // 2 must stay shut.
    page->difficulty = 1;
    page->showChapterSelect();
    EXPECT_TRUE(chapterOpen(0));
    EXPECT_FALSE(chapterOpen(1));
    EXPECT_FALSE(chapterOpen(2));
    page->closePopup();
    // Hard mode: stage 10 cleared keeps chapter 1 locked, 11 opens it.
    page->difficulty = 3;
    // Chapter 0 holds stages 0 to 11, so 10 leaves its last stage uncleared and 11 completes it.
    // The two values sit on either side of the lock.
    store()->setIntegerForKey("KEY_HAD_MODE_CLEAR_STAGE", 10);
    page->showChapterSelect();
    EXPECT_FALSE(chapterOpen(1));
    page->closePopup();
    store()->setIntegerForKey("KEY_HAD_MODE_CLEAR_STAGE", 11);
    page->showChapterSelect();
    EXPECT_TRUE(chapterOpen(1));
}

TEST_F(TitleTest, TheDifficultySwitchCyclesNormalHardHellEasy) {
    withAccount();
    Title* page = openTitle();
    page->showChapterSelect();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        page->cycleDifficulty();
        // The default -9 is no mode, so a switch that stored nothing would show up in the list. A
        // fresh account starts in mode 0, and four steps give 3, 1, 2 and 0 again.
        seen.push_back(store()->getIntegerForKey("KEY_DIFFICULTY_MODE", -9));
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 2, 0}));
    EXPECT_EQ(page->getPopupCount(), 1u) << "each switch rebuilds the one chapter list";
}

TEST_F(TitleTest, TheChestStageIsCorrectedWhenTheListOpens) {
    withAccount();
    Title* page = openTitle();
    // A chest place must lie within 0 to 11, and in chapter 0 it starts at 1, as that chapter's
    // first stage is the introduction battle. So 12 in chapter 1 becomes 0, while 0 and 15 in
    // chapter 0 both become 1. In chapter 2 the 7 is already valid and stays.
    const struct { int chapter, stored, shown; } cases[] = {{1, 12, 0}, {0, 0, 1}, {0, 15, 1}, {2, 7, 7}};
    for (const auto& c : cases) {
        const std::string key = "KEY_CAMPAIGN_CHEST_STAGE_INDEX_" + std::to_string(c.chapter);
        store()->setIntegerForKey(key.c_str(), c.stored);
        page->showStageSelect(c.chapter);
        EXPECT_EQ(store()->getIntegerForKey(key.c_str(), -1), c.shown) << c.chapter << " " << c.stored;
        // The remaining time hangs on the chest stage's own button, so finding it there shows that
        // the list used the corrected place and did not merely store it.
        EXPECT_NE(stageButton(page, c.shown)->getChildByName("lblTimeLeft"), nullptr);
        page->closePopup();
    }
}

TEST_F(TitleTest, TheFirstStageStartsAtOnceAndOthersOpenTheirWorldMap) {
    withAccount();
    Title* page = openTitle();
    // Normally onChapterButton records the chosen chapter. The test opens the list directly, so it
    // sets the field itself.
    page->selectedChapter = 1;
    page->showStageSelect(1);
    ASSERT_NO_FATAL_FAILURE(tap(stageButton(page, 0)));
    EXPECT_NE(page->getChildByName("worldMap"), nullptr) << "stage 12 opens its world map";
    EXPECT_EQ(game()->worldMapStage, 12);
    EXPECT_EQ(textOf(page->getChildByName("worldMap")->getChildByName("lblObjective0")),
              text("objective destroy them all"));
    page->closePopup();
    page->closePopup();

    page->showStageSelect(0);
    // Stage 0 of chapter 0 skips the world map: the mode is set and the menu gives up its place as
    // titlePage within this very call. The battle world is checked after 3 seconds of frames, when
    // the change of scene is done.
    page->onStageButton(stageButton(page, 0));
    EXPECT_EQ(game()->gameMode, 1) << "the first stage is its introduction battle";
    EXPECT_EQ(game()->titlePage, nullptr);
    frames(30);
    ASSERT_NE(game()->getWorld(), nullptr);
    EXPECT_EQ(game()->getWorld()->stageIndex, 0);
}

// The world map leads back to the stage list by its X or the back key, one layer a press: over the
// list it came from, whose stage answers a tap again; after a battle, to that chapter's list.
TEST_F(TitleTest, TheWorldMapGoesBackToItsStageList) {
    withAccount();
    Title* page = openTitle();
    page->selectedChapter = 1;
    page->showStageSelect(1);
    // Counted before the map opens, so the later comparison shows that closing the map took away
    // one layer and left the list beneath it.
    const size_t layers = page->getPopupCount();
    ASSERT_NO_FATAL_FAILURE(tap(stageButton(page, 0)));
    ember::Node* map = page->getChildByName("worldMap");
    ASSERT_NE(map, nullptr);
    auto* close = dynamic_cast<ember::ui::Button*>(map->getChildByName("btnCloseWorldMap"));
    ASSERT_NE(close, nullptr);
    ASSERT_NO_FATAL_FAILURE(tap(close));
    EXPECT_EQ(page->getChildByName("worldMap"), nullptr);
    EXPECT_EQ(page->getPopupCount(), layers) << "the X closes the map alone";
    EXPECT_TRUE(dynamic_cast<ember::ui::Button*>(stageButton(page, 0))->isEnabled()) << "the stage opens its map again";
    ASSERT_NO_FATAL_FAILURE(tap(stageButton(page, 0)));
    ASSERT_NE(page->getChildByName("worldMap"), nullptr);
    EXPECT_TRUE(page->closeTopLayer());
    EXPECT_EQ(page->getChildByName("worldMap"), nullptr) << "the back key closes the map";
    EXPECT_NE(page->getChildByName("stageSelect"), nullptr);

    Title* after = openTitle();
    // Opened with no list underneath, as after a battle. Closing it has to build the list from the
    // stage number: 14 / 12 gives chapter 1, which the list carries as its tag.
    after->showWorldMap(14);
    EXPECT_TRUE(after->closeTopLayer());
    ember::Node* list = after->getChildByName("stageSelect");
    ASSERT_NE(list, nullptr) << "after a battle the map leads to its chapter's list";
    EXPECT_EQ(list->getTag(), 1);
}

// Every chapter's list opens by the unlock rule alone, now that the bundle holds a map for each
// of the 36 stages: the first stage of every chapter, and each stage up to one past the last
// cleared; a stage of the last chapter opens its briefing, not a "coming soon".
TEST_F(TitleTest, EveryChaptersStagesOpenByTheUnlockRule) {
    withAccount();
    store()->setIntegerForKey("LastClearStage", 30);
    Title* page = openTitle();
    // With stage 30 cleared, the open range ends at 31. Chapter 2 place 7 is 2 * 12 + 7 = 31 and
    // is offered; place 8 is 32 and is not. The cases stand at both ends of chapters and on both
    // sides of that limit.
    const struct { int chapter, stage; bool offered; } cases[] = {
        {0, 11, true}, {1, 0, true}, {1, 11, true}, {2, 0, true}, {2, 7, true}, {2, 8, false}, {2, 11, false}};
    for (const auto& c : cases) {
        page->showStageSelect(c.chapter);
        auto* button = dynamic_cast<ember::ui::Widget*>(stageButton(page, c.stage));
        ASSERT_NE(button, nullptr) << c.chapter << " " << c.stage;
        EXPECT_EQ(button->isTouchEnabled(), c.offered) << c.chapter << " " << c.stage;
        EXPECT_EQ(labelOn(button)->getString() != "???", c.offered) << c.chapter << " " << c.stage;
        page->closePopup();
    }

    page->showStageSelect(2);
    page->onStageButton(stageButton(page, 7));
    EXPECT_NE(page->getChildByName("worldMap"), nullptr) << "stage 31 is briefed";
    EXPECT_EQ(page->getChildByName("lblInstanceMessage"), nullptr) << "no word refuses it";

    // A fourth chapter is still to come: its tag says so and opens no list.
    Title* fresh = openTitle();
    // onChapterButton reads the chapter from the sender's tag, so a bare node with tag 3 is enough
    // to act as the fourth chapter's button.
    ember::Node* fourth = ember::Node::create();
    fourth->setTag(3);
    fresh->onChapterButton(fourth);
    EXPECT_EQ(fresh->selectedChapter, 3);
    ember::Node* list = fresh->getChildByName("stageSelect");
    // Passes with no list at all or with a list of another chapter; what must not appear is a list
    // tagged 3.
    EXPECT_TRUE(list == nullptr || list->getTag() != 3);
    auto* toast = dynamic_cast<ember::Label*>(fresh->getChildByName("lblInstanceMessage"));
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->getString(), text("coming soon"));
}

// After a battle the new menu opens the next stage's world map before any chapter is picked:
// the story told is that stage's own, of its own chapter.
TEST_F(TitleTest, TheWorldMapTellsTheStorysOwnChapterOnAPageWithNoChapterPicked) {
    withAccount();
    Title* page = openTitle();
    ASSERT_EQ(page->selectedChapter, -1);
    // The story key is built from the stage: 14 is 1 * 12 + 2, hence "1_2", and 25 is 2 * 12 + 1,
    // hence "2_1". Both lie outside chapter 0, so a story taken from the page's own chapter would
    // not match.
    const struct { int stage; const char* story; } cases[] = {
        {14, "stage title story 1_2"}, {2, "stage title story 0_2"}, {25, "stage title story 2_1"}};
    for (const auto& c : cases) {
        page->showWorldMap(c.stage);
        EXPECT_EQ(textOf(Title::findNode(page->getChildByName("worldMap"), "lblStory")), text(c.story)) << c.stage;
        page->closePopup();
    }
    EXPECT_EQ(page->selectedChapter, 0) << "a page with no chapter picked keeps the first";
}

TEST_F(TitleTest, BackKeyClosesTheTopPopupThenAsksToLeave) {
    withAccount();
    Title* page = openTitle();
    page->showChapterSelect();
    page->showStageSelect(0);
    // Three presses are needed here: the first removes the stage list, the second the chapter
    // list, and the third finds nothing to close and asks about leaving.
    page->onKeyReleased(kBackKey, nullptr);
    EXPECT_EQ(page->getChildByName("stageSelect"), nullptr);
    EXPECT_NE(page->getChildByName("chapterSelect"), nullptr);
    page->onKeyReleased(kBackKey, nullptr);
    page->onKeyReleased(kBackKey, nullptr);
    ember::Node* exit = page->getChildByName("exitPopup");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(textOf(Title::findNode(exit, "lblAsk")), text("exit game"));
}

TEST_F(TitleTest, TheCollectionShowsEveryUnitAndHeroOnACard) {
    withAccount();
    Title* page = openTitle();
    page->showCollection();
    // This local hides the fixture's view of the same name for the rest of the test.
    auto* view =
        dynamic_cast<ember::ui::ScrollView*>(Title::findNode(page->getChildByName("collection"), "scrollView"));
    ASSERT_NE(view, nullptr);
    std::vector<ember::Node*> cards;
    for (ember::Node* child : view->getInnerContainer()->getChildren()) cards.push_back(child);
    ASSERT_EQ(cards.size(), 53u);
    // Positions are compared as exact floats, so cards of one column must get the very same x. 53
    // cards in 5 columns make ten full rows and three more, and card 52 stands at place 52 % 5 =
    // 2, under card 2.
    std::set<float> columns;
    for (ember::Node* card : cards) columns.insert(card->getPositionX());
    EXPECT_EQ(columns.size(), 5u);
    EXPECT_EQ(textOf(cards[0]->getChildByName("lbl")), text(GameManager::getUnitName(0)));
    EXPECT_EQ(cards[52]->getPositionX(), cards[2]->getPositionX()) << "the last row holds three cards";
}

// Entries without a name are logged and take no row: the valid ones close up as a clean list of their own.
TEST_F(TitleTest, AColosseumRankingEntryWithoutANameTakesNoRow) {
    withAccount();
    Title* page = openTitle();
    page->showColosseum();
    ember::Node* popup = page->getChildByName("colosseum");
    ASSERT_NE(popup, nullptr);
    // Entries are parted by commas, and an underscore ends the name. The second entry has no name
    // and the third is blank, so neither gets a row, nor does "tail", which has no underscore. The
    // rows keep the entries' original places, 1, 4 and 5, although they are drawn without gaps.
    page->rankListText = "Ann_65,_70,,Cid_90,Dan_95,tail";
    page->rankTotal = 5;
    page->ownRank = 3;
    // Setting this flag takes the place of a reply arriving, and the update call below turns the
    // text into rows. Text, total and own rank are filled in before it, as they would be with a
    // real reply.
    page->rankReceived = true;
    page->updateColosseum(0.0f);
    ASSERT_EQ(popup->getTag(), 1);
    auto* view = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(popup, "scView"));
    ASSERT_NE(view, nullptr);
    std::vector<ember::Node*> rows;
    // Hidden children of the container are passed over, so just the rows a player would see are
    // counted.
    for (ember::Node* child : view->getInnerContainer()->getChildren())
        if (child->isVisible()) rows.push_back(child);
    ASSERT_EQ(rows.size(), 3u);
    // The y values drop by an even 142 from row to row, which shows that the skipped entries leave
    // no empty space.
    const struct {
        const char* name;
        float y;
    } expected[] = {{"1. Ann", 610.0f}, {"4. Cid", 468.0f}, {"5. Dan", 326.0f}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(textOf(rows[i]->getChildByName("lblName")), expected[i].name);
        EXPECT_FLOAT_EQ(rows[i]->getPositionY(), expected[i].y) << expected[i].name;
    }
    EXPECT_FALSE(Title::findNode(popup, "lblRecommend")->isVisible());

    // Nothing but malformed entries: nobody is listed and the player is asked to play.
    page->closeColosseum();
    page->showColosseum();
    // The popup was closed and built anew, so the old pointer must not be used any more and the
    // node is looked up again.
    popup = page->getChildByName("colosseum");
    page->rankListText = "_1,,";
    page->rankReceived = true;
    page->updateColosseum(0.0f);
    EXPECT_TRUE(Title::findNode(popup, "lblRecommend")->isVisible());
}

TEST_F(TitleTest, RegistrationStepsThroughItsStates) {
    Title* page = openTitle();
    ember::Node* popup = page->getChildByName("namePopup");
    auto fill = [popup](const char* name, const std::string& value) {
        dynamic_cast<ember::ui::TextField*>(Title::findNode(popup, name))->setString(value);
    };
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // No server answers here: its failures would end each tick before the registration step.
    auto tick = [page, server] {
        server->networkError = false;
        page->onTick(0.1f);
    };
    // Refused on the device: a special character, a confirmation that differs.
    fill("tfName", "bad_name");
    page->onRegisterOk(nullptr);
    EXPECT_EQ(page->registrationState, 5);
    fill("tfName", "Hero");
    fill("tfPassword", "secret1");
    fill("tfConfirm", "secret2");
    page->onRegisterOk(nullptr);
    EXPECT_EQ(page->registrationState, 5);

    fill("tfConfirm", "secret1");
    page->onRegisterOk(nullptr);
    // State 2 follows an accepted form. The name waits in pendingName and is not written to the
    // store until the last reply has come.
    EXPECT_EQ(page->registrationState, 2);
    EXPECT_EQ(page->pendingName, "Hero");
    // The server says the save failed: the flow starts again.
    server->resultText = "database failure";
    // State 3 is set by hand to play the moment a reply is ready to be read from resultText. A
    // failure leads to 0, and the next tick goes from 0 back to 5, where the form waits again.
    page->registrationState = 3;
    tick();
    EXPECT_EQ(page->registrationState, 0);
    tick();
    EXPECT_EQ(page->registrationState, 5);
    // Accepted: the password goes next, and its reply finishes the registration.
    server->resultText = "77";
    page->registrationState = 3;
    tick();
    // The same path runs twice: the first good reply sends the flow back to 2 with
    // passwordStepPending set, and the second, with resultText still "77", ends it. That is why
    // state 3 is set again below.
    EXPECT_EQ(page->registrationState, 2);
    EXPECT_TRUE(page->passwordStepPending);
    store()->setStringForKey("KEY_SAVED_ID", "77");
    page->registrationState = 3;
    tick();
    EXPECT_EQ(page->registrationState, 5);
    EXPECT_EQ(store()->getStringForKey("KEY_Name"), "Hero");
    EXPECT_EQ(page->getChildByName("namePopup"), nullptr);
}

TEST_F(TitleTest, LanguagePopupChangesTheLanguageOnlyWhenOnePicked) {
    withAccount();
    store()->setIntegerForKey("SelectedLanguage", 3);
    Title* page = openTitle();
    page->showLanguagePopup();
    EXPECT_EQ(store()->getIntegerForKey("SelectedLanguage", -1), 3) << "labelling the buttons restores the setting";
    ember::Node* popup = page->getChildByName("languagePopup");
    // Searches in two steps, first the button and then its label, so that "lbl" is looked for
    // inside this one button.
    EXPECT_EQ(textOf(Title::findNode(Title::findNode(popup, "btnRussian"), "lbl")), "Русский");
    // With nothing picked, applying just closes the popup and the stored 3 stays.
    page->applyLanguage();
    EXPECT_EQ(page->getChildByName("languagePopup"), nullptr);
    EXPECT_EQ(store()->getIntegerForKey("SelectedLanguage", -1), 3);

    page->showLanguagePopup();
    page->selectLanguage(Title::findNode(page->getChildByName("languagePopup"), "btnPt"));
    page->applyLanguage();
    EXPECT_EQ(store()->getIntegerForKey("SelectedLanguage", -1), 11);
    EXPECT_EQ(game()->titlePage, nullptr) << "the menu restarts at the start-up page";
    // The change to the start-up page takes effect with the next frame, so the running scene is
    // looked at after it.
    frame();
    bool intro = false;
    for (ember::Node* child : director->getRunningScene()->getChildren())
        intro |= dynamic_cast<Intro*>(child) != nullptr;
    EXPECT_TRUE(intro);
}

TEST_F(TitleTest, LoadSlotsShowEachSlotsStageTimeAndMode) {
    withAccount();
    // The first field is the stage, so slot 2 holds stage 3 and its label must equal slotTitle(3).
    // The extra data starts with 2, which differs from the page's normal mode 0, hence the red
    // button.
    store()->setStringForKey("savedData2", "3,125,500");
    store()->setStringForKey("savedDataExtra2", "2,,");
    // Stage -1 marks a slot that reads "Empty" although its button stays enabled. Slot 0 has no
    // data at all, and there the button is disabled.
    store()->setStringForKey("savedData1", "-1,0,");
    Title* page = openTitle();
    page->showLoadSlots();
    ember::Node* slots = page->getChildByName("loadSlots");
    ASSERT_NE(slots, nullptr);
    auto* used = dynamic_cast<ember::ui::Button*>(slots->getChildByName("btnSlot2"));
    EXPECT_EQ(used->getPosition(), ember::Vec2(page->winSize.width / 2 - 300, page->winSize.height / 2 - 260));
    EXPECT_EQ(used->getColor(), ember::Color3B(215, 0, 0)) << "a battle of another difficulty is red";
    EXPECT_TRUE(dynamic_cast<ember::ui::Button*>(slots->getChildByName("btnSlot1"))->isEnabled());
    EXPECT_FALSE(dynamic_cast<ember::ui::Button*>(slots->getChildByName("btnSlot0"))->isEnabled());
    std::vector<std::string> texts;
    for (ember::Node* child : slots->getChildren())
        if (auto* label = dynamic_cast<PPLabel*>(child); label && label->getName() == "lblSlot")
            texts.push_back(label->getString());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], "Empty");
    EXPECT_EQ(texts[2], Title::slotTitle(3));

    const struct {
        std::string title, shown;
    } cut[] = {
        {"abc", "4. abc"}, {"abcdefghi", "4. abcdef..."}, {"ab\xe6\x97\xa5\xe6\x9c\xac", "4. ab\xe6\x97\xa5..."}};
    for (const auto& c : cut) {
        LanguageManager::getInstance()->loadLanguageText("key,english\r\nstage title 3," + c.title + "\r\n");
        EXPECT_EQ(Title::slotTitle(3), c.shown);
    }
    // SetUp loads the texts once per process, so without this reload the tests that follow would
    // run on the small table above.
    LanguageManager::getInstance()->loadLanguageFile();
}

// The settings' lines, the slots and the times read in the player's language, not in English.
TEST_F(TitleTest, TheSettingsLinesSlotsAndTimesSpeakThePlayersLanguage) {
    withAccount();
    const struct {
        int language;
        const char *version, *id, *name, *empty, *days, *oneDayBlinking;
    } cases[] = {
        {0, "Version: ", "Game ID: 42", "Name: Tester", "Empty", "2D 7H", "1D1H"},
        {4, "Version: ", "Spiel-ID: 42", "Name: Tester", "Leer", "2T 7h", "1T1h"},
        {8, "버전: ", "게임 ID: 42", "이름: Tester", "비어 있음", "2일 7시간", "1일1시간"},
    };
    for (const auto& c : cases) {
        store()->setIntegerForKey("SelectedLanguage", c.language);
        // A new page is opened for each language, after the setting is written, because the labels
        // get their texts when they are built.
        Title* page = openTitle();
        page->showSettingPopup();
        ember::Node* popup = page->getChildByName("settingPopup");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(textOf(Title::findNode(popup, "lblID")), c.id) << c.language;
        EXPECT_EQ(textOf(Title::findNode(popup, "lblName")), c.name) << c.language;
        // rfind with start position 0 matches at the very beginning or not at all, so this checks
        // the prefix and leaves the version number open.
        EXPECT_EQ(textOf(Title::findNode(popup, "lblVersion")).rfind(c.version, 0), 0u) << c.language;
        page->showLoadSlots();
        std::vector<std::string> texts;
        for (ember::Node* child : page->getChildByName("loadSlots")->getChildren())
            if (auto* label = dynamic_cast<PPLabel*>(child); label && label->getName() == "lblSlot")
                texts.push_back(label->getString());
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], c.empty) << c.language;
        // 200000 seconds are 2 days (172800) and 27200 seconds, which is 7 full hours with the
        // rest dropped. 90000 seconds are exactly 1 day and 1 hour.
        EXPECT_EQ(GameManager::formatTimeLeft(200000), c.days) << c.language;
        EXPECT_EQ(GameManager::formatTimeLeftBlinking(90000), c.oneDayBlinking) << c.language;
    }
    store()->setIntegerForKey("SelectedLanguage", 0);
}

TEST_F(TitleTest, MovingServerCostsAThousandGemsAndForgetsTheAccount) {
    withAccount();
    store()->setIntegerForKey("KEY_SERVER", 0);
    Title* page = openTitle();
    page->showServerSelect();
    ember::Node* popup = page->getChildByName("serverSelect");
    // Picking the full server leaves selectedServer as it was, so a move cannot be started from
    // it.
    page->onServerPicked(Title::findNode(popup, "btn0"));
    EXPECT_EQ(page->selectedServer, 0) << "server 0 is full";
    page->onServerPicked(Title::findNode(popup, "btn1"));
    EXPECT_TRUE(Title::findNode(popup, "btnMoveServer")->isVisible());
    // One gem short of the price: the move must change nothing. With exactly 1000 it goes through
    // and leaves 0, so the price itself is enough.
    game()->setGem(999);
    page->onMoveServer();
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER", -1), 0);
    game()->setGem(1000);
    page->onMoveServer();
    EXPECT_EQ(game()->getGem(), 0);
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER", -1), 1);
    EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID"), "-1");
    // The old ID is kept under a key of its own while the saved one becomes -1.
    EXPECT_EQ(store()->getStringForKey("KEY_PREVIOUS_ID"), "42");
    EXPECT_EQ(store()->getStringForKey("KEY_Name", "x"), "");
}

// A player on server 1 opens the popup with nothing picked: no move is offered, neither by
// the full server 0 nor by the player's own server, and the gems and the account stay.
TEST_F(TitleTest, OnServerOneNoMoveIsOfferedBeforeAnotherOpenServerIsPicked) {
    withAccount();
    // Runs once with server 1 stored and once with no key at all; both must behave the same, as a
    // missing key counts as server 1 here.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "server 1 saved" : "no server saved");
        if (saved)
            store()->setIntegerForKey("KEY_SERVER", 1);
        else
            store()->deleteValueForKey("KEY_SERVER");
        // Well above the price of 1000, so a refused move cannot be put down to a lack of gems.
        game()->setGem(5000);
        Title* page = openTitle();
        page->showServerSelect();
        ember::Node* popup = page->getChildByName("serverSelect");
        ASSERT_NE(popup, nullptr);
        auto* move = dynamic_cast<ember::ui::Widget*>(Title::findNode(popup, "btnMoveServer"));
        ASSERT_NE(move, nullptr);
        EXPECT_FALSE(move->isVisible());
        EXPECT_FALSE(move->isEnabled());
        // Called directly although the button is hidden and disabled, so onMoveServer itself has
        // to refuse and cannot lean on the button's state. The same is tried again after each
        // pick.
        page->onMoveServer();
        for (const char* pick : {"btn0", "btn1"}) {
            page->onServerPicked(Title::findNode(popup, pick));
            EXPECT_FALSE(move->isVisible()) << pick;
            EXPECT_FALSE(move->isEnabled()) << pick;
            page->onMoveServer();
        }
        EXPECT_EQ(game()->getGem(), 5000);
        EXPECT_EQ(store()->getStringForKey("KEY_SAVED_ID"), "42");
        EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER", 1), 1);
    }
}

TEST(TitleServices, LeagueNamesAndRandomNames) {
    EXPECT_EQ(Title::leagueName(0), "BEGINNER");
    EXPECT_EQ(Title::leagueName(8), "LEGENDARY");
    // Index 8 is the last with a league name; 9 and -1 lie just outside the range on either side
    // and get the fallback.
    EXPECT_EQ(Title::leagueName(9), "GUESS WHO");
    EXPECT_EQ(Title::leagueName(-1), "GUESS WHO");
    // The word is drawn at random, so one call would prove little; many draws make an empty entry
    // likely to show.
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(Title::randomNameWord().empty());
    const std::string name = Title::makeRandomName();
    EXPECT_EQ(std::count(name.begin(), name.end(), ' '), 3);
}

// The start-up page's decision: a device that never chose a server asks first.
class IntroTest : public TitleTest {};

TEST_F(IntroTest, ADeviceWithoutServerOrNameAsksWhoIsPlaying) {
    const struct {
        int server;
        const char* name;
        bool asks;
        int storedServer;
    } cases[] = {{-1, "", true, -1}, {-1, "Tester", false, 0}, {7, "", false, 7}};
    // Server -1 means the key stays deleted, and as the read default below it also shows that
    // nothing was written. A named player without a server is put on server 0, while a stored 7 is
    // kept. One of the two nodes, userSelect or logoFace, must be there, and not both.
    for (const auto& c : cases) {
        store()->deleteValueForKey("KEY_SERVER");
        if (c.server >= 0) store()->setIntegerForKey("KEY_SERVER", c.server);
        store()->setStringForKey("KEY_Name", c.name);
        Intro* intro = Intro::create();
        ASSERT_NE(intro, nullptr);
        ember::Scene* scene = ember::Scene::create();
        scene->addChild(intro);
        // The first pass may find no running scene and has to start one; the later passes replace
        // the scene left by the pass before.
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        // Two short frames let the scene enter and the page decide, yet stay far below the time
        // after which it would move on to the menu.
        frames(2, 1.0f / 60.0f);
        EXPECT_EQ(intro->getChildByName("userSelect") != nullptr, c.asks) << c.server << c.name;
        EXPECT_EQ(intro->getChildByName("logoFace") != nullptr, !c.asks);
        EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER", -1), c.storedServer);
    }
}

TEST_F(IntroTest, ANewPlayerGoesToTheSecondServerAndTheMenu) {
    // With no server and no account on the device, the page has to ask who is playing, which gives
    // the test its "btnNew" to tap.
    store()->deleteValueForKey("KEY_SERVER");
    Intro* intro = Intro::create();
    ember::Scene* scene = ember::Scene::create();
    scene->addChild(intro);
    director->runWithScene(scene);
    frame();
    ember::Node* popup = intro->getChildByName("userSelect");
    ASSERT_NE(popup, nullptr);
    auto* fresh = dynamic_cast<ember::ui::Button*>(Title::findNode(popup, "btnNew"));
    ASSERT_NO_FATAL_FAILURE(tap(fresh));
    EXPECT_FALSE(fresh->isEnabled()) << "disabled for a second against a double tap";
    // Servers count from 0, so 1 is the second one. It is stored by the tap itself, before the
    // menu opens.
    EXPECT_EQ(store()->getIntegerForKey("KEY_SERVER", -1), 1);
    // Two seconds of game time, enough for the start-up page to hand over to the menu.
    frames(20);
    EXPECT_NE(game()->titlePage, nullptr);
}

} // namespace
