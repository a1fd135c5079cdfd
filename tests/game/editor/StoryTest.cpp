// Story play's operations on the editor scene, each driven as its presses drive it: the reset,
// typed talk text, the rope border and layout labels, the tutorial pictures, the bag and shop
// lists, item buying, material exchange, the hero tier, the shop keeper, the transport, the
// continue panel and the credits.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/scene/AnimationCache.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "support/BuildPaths.h"
#include "support/OffscreenStage.h"
#include "tests/game/SettingsStore.h"

namespace {

using game_test::store;

// Fixture that starts a test from an emptied settings store, zero coins and gems, and a freshly
// built editor scene. The tests then drive the HUD through the handlers that presses reach and
// read the result from its nodes, the store and the inventory. Timed effects move only when a test
// runs frames, so a check placed before seconds() sees the state before the effect.
class StoryTest : public testing_support::OffscreenStage {
protected:
    StoryTest() : OffscreenStage(2368, 1334) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenStage::SetUp());
        // Settings live both in process-wide objects and in a file on disk. Dropping only one of
        // them would let a tier, a bag or a level saved by an earlier test show up in this one.
        ember::UserDefault::destroyInstance();
        ember::host::UserDefaultsStore::resetStandard();
        std::filesystem::remove(ember::host::UserDefaultsStore::defaultPath());
        auto* files = ember::FileUtils::getInstance();
        files->addSearchPath(EMBER_BUNDLE_DIR);
        // With the subfolders on the search path, resources can be named without their folder, as
        // the two plists below are.
        for (const char* folder : {"res", "tilemap", "Language", "UI", "fonts"})
            files->addSearchPath(std::string(EMBER_BUNDLE_DIR) + "/" + folder);
        ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("SkirmoraNV.plist");
        ember::AnimationCache::getInstance()->addAnimationsWithFile("animations.plist");
        LanguageManager::getInstance()->loadLanguageFile();
        // GameManager outlives a single test, so its mode and balances are put back before the
        // scene is built; the transport test, for one, moves the mode to 2 on its way to the
        // credits.
        game()->gameMode = 0;
        game()->setGold(0);
        game()->setGem(0);
        director->runWithScene(EditorWorld::createScene(-5, false));
        frame();
        hud = game()->getEditorHud();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use hud and
        // world without checking them again.
        ASSERT_NE(hud, nullptr);
        world = hud->editorWorld;
        ASSERT_NE(world, nullptr);
    }
    static GameManager* game() { return GameManager::getInstance(); }
    static std::string text(const std::string& key) { return LanguageManager::getInstance()->getString(key); }
    // Frames of 1/20 s: the story's timers run by the clock, and the sanitized renderer is slow.
    void seconds(float s) {
        // The added half rounds to the nearest whole frame instead of cutting off: 1.2 s gives 24
        // frames and 0.7 s gives 14, even when the float product lands just under the whole
        // number.
        undrawnFrames(static_cast<int>(s * 20.0f + 0.5f), 0.05f);
    }
    // Reads the string of a layout text or of a label, since the HUD uses both. A missing node, or
    // one of another type, yields a marker with the name in it, so a comparison fails readably
    // instead of dereferencing null.
    static std::string shown(ember::Node* root, const std::string& name) {
        ember::Node* node = EditorHud::findNode(root, name);
        if (auto* t = dynamic_cast<ember::ui::Text*>(node)) return t->getString();
        if (auto* l = dynamic_cast<ember::Label*>(node)) return l->getString();
        return "<none " + name + ">";
    }
    // An entry of the open bag or goods list, chosen as a touch on it chooses it.
    ember::Node* bagRow(int tag) { return EditorHud::findNode(hud->inventoryPanel, "pnlEntries")->getChildByTag(tag); }
    // Goods are found by their item name, which is also their node's name. The goods list has to
    // be open, as showInventory(true) leaves it.
    ember::Node* good(const std::string& name) { return EditorHud::findNode(hud->shopList, name); }
    // Makes the entry the selection and presses A, which is one tap on it. The lists work in two
    // steps: the first press on an entry describes or frames it, and only a second press on the
    // same entry acts, so most tests call this twice.
    void pressOn(ember::Node* entry) {
        hud->listSelection = entry;
        hud->onPressA();
    }
    ember::Node* option(int i) { return EditorHud::findNode(hud->optionDialog, "btn" + std::to_string(i)); }
    // Moves the choice to option i, then confirms it with A. Highlighting alone has no effect on
    // the bag. Option 0 is cancel; the meaning of option 1 depends on whether the goods are open.
    // The option dialog must be up before this is called.
    void chooseOption(int i) {
        hud->applyItemOption(option(i));
        hud->onPressA();
    }

    // Both pointers belong to the scene built in SetUp. Once a test replaces that scene they are
    // out of date, and the current HUD has to be asked for again through getEditorHud() after
    // frames have run.
    EditorHud* hud = nullptr;
    EditorWorld* world = nullptr;
};

// Fills the store with values that differ from a story's start, resets, and checks three things in
// turn: how often the file was written, what a fresh read of that file gives, and that a new HUD
// with an empty bag has taken over.
TEST_F(StoryTest, TheResetWritesTheWholeStoryStartOnceAndBuildsTheEditorAgain) {
    EditorWorld::setHeroLevel(0, 7);
    EditorWorld::setHeroWeapon(0, "spear");
    EditorWorld::setHeroHelmet(0, "iron helmet");
    store()->setStringForKey("hero_tier_0", "2");
    store()->setBoolForKey("KEY_POT_BROKEN_FORMAT_9_4_4", true);
    store()->setIntegerForKey("KEY_POT_SOUL_COUNT", 8);
    hud->itemInventory->addItems("wood", 1, 9);
    // The preparation is written out before the watch begins; otherwise its own write could be
    // counted as one of the reset's.
    store()->flush();

    // Each write of the store is a new file renamed over the old one.
    const std::filesystem::path file = ember::host::UserDefaultsStore::defaultPath();
    // Non-blocking, so the read loop below ends when the queue is empty instead of waiting for
    // another event.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The directory is watched rather than the file, because a rename puts a new file in the old
    // one's place and a watch on the file would stay with the one replaced.
    ASSERT_GE(inotify_add_watch(watch, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    hud->resetStory();
    int writes = 0;
    // The buffer is read through inotify_event pointers, so it needs that type's alignment, which
    // a plain char array does not promise.
    alignas(inotify_event) char events[16384];
    for (ssize_t n; (n = read(watch, events, sizeof(events))) > 0;)
        for (char* at = events; at < events + n;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            // Only a rename onto the store's own name counts as a write. Closing a temporary file
            // also raises an event here, and counting it would make one save look like two.
            if ((event->mask & IN_MOVED_TO) && event->len && file.filename() == event->name) ++writes;
            // Records vary in length: a fixed header, then event->len bytes of padded name.
            // Stepping by the header alone would land inside the name.
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    EXPECT_EQ(writes, 1) << "the reset's 260 keys reach the disk in one write";

    // What a new process reads from the file.
    ember::UserDefault::destroyInstance();
    ember::host::UserDefaultsStore::resetStandard();
    EXPECT_EQ(EditorWorld::getHeroLevel(0), 0);
    EXPECT_EQ(EditorWorld::getHeroExp(0), 0);
    EXPECT_EQ(EditorWorld::getHeroWeapon(0), "sword");
    EXPECT_EQ(EditorWorld::getHeroHelmet(0), "");
    EXPECT_EQ(EditorWorld::getHeroShield(0), "");
    EXPECT_EQ(EditorWorld::getHeroShoes(0), "");
    EXPECT_EQ(store()->getStringForKey("hero_tier_0", ""), "0");
    // The fallback differs from the expected value, here "?" against an empty string, so a key the
    // reset failed to write is told apart from one it wrote as empty. The soul count's -1 and the
    // pots' true serve the same end.
    EXPECT_EQ(store()->getStringForKey("inventory_data", "?"), "");
    EXPECT_EQ(store()->getStringForKey("KEY_LAST_SAVE_POINT", ""), "0_4_2");
    EXPECT_EQ(store()->getIntegerForKey("KEY_LAST_SAVE_HEALTH", 0), 60);
    EXPECT_EQ(store()->getIntegerForKey("KEY_POT_SOUL_COUNT", -1), 0);
    int pots = 0;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                pots += !store()->getBoolForKey(
                    ember::StringUtils::formatString("KEY_POT_BROKEN_FORMAT_%d_%d_%d", i, j, k).c_str(), true);
    EXPECT_EQ(pots, 250);

    frame();
    EditorHud* fresh = game()->getEditorHud();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, hud);
    EXPECT_EQ(fresh->itemInventory->countItem("wood"), 0);
}

// The line mixes one-, two- and three-byte characters: 15 characters in 26 bytes. A cut made by
// bytes would sooner or later split one of them, which both typing paths are checked against after
// each step.
TEST_F(StoryTest, TypedTalkTextIsCutAtWholeCharacters) {
    const std::string line = "Räuber 안녕하세요 ok";
    ember::Node* speaker = world->storyLayer->getChildByName("merchant");
    world->startTalk(speaker, line);
    ASSERT_NE(world->talkLabel, nullptr);
    std::string previous;
    // Typing advances once per call and not by the elapsed time, hence the zero. Thirty calls are
    // more than the 15 characters need, so the surplus also checks that a finished line stays as
    // it is.
    for (int i = 0; i < 30; ++i) {
        world->typeTalkText(0.0f);
        const std::string now = world->talkLabel->getString();
        EXPECT_EQ(line.compare(0, now.size(), now), 0) << now;
        EXPECT_EQ(EditorWorld::utf8Prefix(line, EditorWorld::utf8Length(now)), now) << "a character was cut: " << now;
        EXPECT_GE(now.size(), previous.size());
        previous = now;
    }
    EXPECT_EQ(previous, line);
    EXPECT_NE(world->talkBox->getChildByName("TOUCH"), nullptr);

    // The tutorial's text types the same way.
    ember::Label* tutorial = ember::Label::createWithSystemFont("", "", 20.0f);
    hud->addChild(tutorial);
    hud->tutorialNode = tutorial;
    hud->tutorialText = line;
    hud->typedLength = 0;
    for (int i = 0; i < 20; ++i) {
        hud->typeTutorialText(0.0f);
        const std::string now = tutorial->getString();
        EXPECT_EQ(line.compare(0, now.size(), now), 0) << now;
        // A byte of the form 10xxxxxx continues a character, so the first byte left out must not
        // be one. Cutting the two-byte "ä" (C3 A4) in half would leave A4 next, and A4 & C0 is 80,
        // which fails here.
        EXPECT_TRUE(now.size() == line.size() || (static_cast<unsigned char>(line[now.size()]) & 0xC0) != 0x80)
            << "a character was cut: " << now;
    }
    EXPECT_EQ(tutorial->getString(), line);
    EXPECT_EQ(EditorWorld::utf8Length(line), 15);
    EXPECT_EQ(EditorWorld::utf8Prefix("안녕", 1), "안");
    // Asking for more characters than there are returns the whole text: 5 of a two-character
    // string gives both.
    EXPECT_EQ(EditorWorld::utf8Prefix("안녕", 5), "안녕");
}

TEST_F(StoryTest, TwoPressesOnATalkShowItWholeThenGoOn) {
    hud->startStoryEvent(100, world->storyLayer->getChildByName("signpost"));
    ASSERT_TRUE(world->talkActive);
    hud->onPressA();
    EXPECT_FALSE(hud->talkAdvance) << "the first press shows the whole line";
    // The prompt comes from the typing tick, not from the press. Without these ticks the second
    // press would find no prompt and could not move the talk on.
    world->typeTalkText(0.0f);
    world->typeTalkText(0.0f);
    hud->onPressA();
    EXPECT_TRUE(hud->talkAdvance) << "the second press, with the prompt shown, goes on";
    hud->onPressB();
    EXPECT_TRUE(world->talkActive) << "B does nothing in an event without options";
}

TEST_F(StoryTest, TheRopeBorderLinesEveryEdge) {
    ember::Node* box = ember::Node::create();
    box->setContentSize(ember::Size(200.0f, 100.0f));
    hud->addRopeBorder(box);
    int edges = 0, sides = 0;
    // Pieces tagged 7 are counted as the horizontal edges, the rest as the sides. The order of
    // creation matters to the last check, which expects the final piece on the right side at x
    // 200, four points below the box's height of 100.
    for (ember::Node* rope : box->getChildren()) (rope->getTag() == 7 ? edges : sides)++;
    EXPECT_EQ(edges, 22);
    EXPECT_EQ(sides, 14);
    EXPECT_EQ(box->getChildren().back()->getPosition(), ember::Vec2(200.0f, 96.0f));
}

// Layout texts are swapped for labels that keep name, position and visible size. Alignment is not
// copied one to one: right and top become left and centre, while centre and bottom stay as they
// are.
TEST_F(StoryTest, LayoutTextsBecomeLabelsWithTheirAlignmentMapped) {
    const struct {
        ember::TextHAlignment h;
        ember::TextVAlignment v;
        ember::TextHAlignment labelH;
        ember::TextVAlignment labelV;
    } cases[] = {{ember::TextHAlignment::RIGHT, ember::TextVAlignment::TOP, ember::TextHAlignment::LEFT,
                  ember::TextVAlignment::CENTER},
                 {ember::TextHAlignment::CENTER, ember::TextVAlignment::BOTTOM, ember::TextHAlignment::CENTER,
                  ember::TextVAlignment::BOTTOM}};
    for (const auto& c : cases) {
        ember::ui::Text* text = ember::ui::Text::create("Title", "", 20);
        text->setName("lblTitle");
        text->setTextHorizontalAlignment(c.h);
        text->setTextVerticalAlignment(c.v);
        text->setPosition(ember::Vec2(40.0f, 50.0f));
        hud->addChild(text);
        ember::Label* label = hud->replaceTextWithLabel(text, 550.0f);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(text->getParent(), nullptr);
        EXPECT_EQ(label->getName(), "lblTitle");
        EXPECT_EQ(label->getString(), "Title");
        EXPECT_EQ(label->getPosition(), ember::Vec2(40.0f, 50.0f));
        // The label is drawn at a larger font and scaled down by 0.3125, so a size of 20 is
        // rendered at 64 (64 x 0.3125 = 20). Its dimensions are set before scaling and must be
        // divided by the same factor: a width of 550 becomes 1760.
        EXPECT_FLOAT_EQ(label->getScale(), 0.3125f);
        EXPECT_FLOAT_EQ(label->getRenderingFontSize() * label->getScale(), 20.0f) << "as large as the layout's text";
        EXPECT_EQ(label->getHorizontalAlignment(), c.labelH);
        EXPECT_EQ(label->getVerticalAlignment(), c.labelV);
        EXPECT_FLOAT_EQ(label->getDimensions().width, 550.0f / 0.3125f);
        label->removeFromParent();
    }
    EXPECT_EQ(hud->replaceTextWithLabel(nullptr, 0.0f), nullptr);
}

TEST_F(StoryTest, TutorialPicturesPageByTheirCycles) {
    hud->tutorialText = "Touch a character.";
    // Five of the 18 characters count as typed, so the first call finds the text unfinished and
    // only completes it; the second call finds it complete and opens the picture box.
    hud->typedLength = 5;
    hud->tutorialNode = ember::Node::create();
    hud->addChild(hud->tutorialNode);
    hud->tutorialId = 10;
    hud->showTutorialPage();
    EXPECT_EQ(hud->typedLength, 18) << "the rest of the text at once, no picture yet";
    EXPECT_EQ(hud->tutorialBox, nullptr);
    hud->showTutorialPage();
    ASSERT_NE(hud->tutorialBox, nullptr);
    EXPECT_FALSE(hud->tutorialNode->isVisible());
    auto* content = dynamic_cast<ember::ui::ImageView*>(EditorHud::findNode(hud->tutorialBox, "imgContent"));
    ASSERT_NE(content, nullptr);
    // Paging is taken off the scheduler so that the pages move only by the direct calls below and
    // the tick count stays exact.
    hud->unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::nextTutorialPage));
    std::string pictures;
    for (int tick = 0; tick < 28; ++tick) {
        hud->nextTutorialPage(0.1f);
        // Ten characters of the file name are enough to tell the pictures apart: "tutorial1_",
        // "tutorial1." and "tutorial10". A bar closes each run of 14 ticks, so 28 ticks must read
        // as the same cycle twice: two opening pictures, then twelve ticks on the tutorial's own.
        pictures += content->getTextureFile().substr(0, 10) + (tick % 14 == 13 ? "|" : " ");
    }
    const std::string cycle =
        "tutorial1_ tutorial1. tutorial10 tutorial10 tutorial10 tutorial10 tutorial10 tutorial10 tutorial10 "
        "tutorial10 tutorial10 tutorial10 tutorial10 tutorial10|";
    EXPECT_EQ(pictures, cycle + cycle);

    hud->tutorialId = 1;
    hud->tutorialPage = -1;
    int firstPictures = 0;
    for (int tick = 0; tick < 40; ++tick) {
        // Another picture is put in before each tick, so a tick that loads nothing leaves it
        // there. The count therefore measures how often the first picture is loaded, not how long
        // it stays on show.
        content->loadTexture("tutorial0.png");
        hud->nextTutorialPage(0.1f);
        firstPictures += content->getTextureFile() == "tutorial1_1.png";
    }
    EXPECT_EQ(firstPictures, 1) << "tutorial 1 shows its first picture on its first tick only";

    hud->tutorialId = 11;
    hud->tutorialBox->setVisible(false);
    hud->tutorialNode->setVisible(true);
    hud->showTutorialPage();
    EXPECT_FALSE(hud->tutorialNode->isVisible());
    EXPECT_FALSE(hud->tutorialBox->isVisible()) << "no picture for tutorials past 10";
}

// The list has nine rows to a page and its arrows carry tags 9 and 10. Iron fills slot 0 and 25
// spears, which do not stack, fill slots 1 to 25, so the row a test presses maps to slot page x 9
// + row.
TEST_F(StoryTest, TheBagPagesDescribesAndSellsWhileTheGoodsAreOpen) {
    ItemInventory& bag = *hud->itemInventory;
    bag.addItems("iron", 1, 7);
    for (int i = 0; i < 25; ++i) bag.addItem("spear", 0);
    hud->showInventory(true);
    ASSERT_NE(hud->shopList, nullptr);
    ember::Node* page = EditorHud::findNode(hud->inventoryPanel, "lblPage");
    ember::Node* previous = bagRow(9);
    ember::Node* next = bagRow(10);

    pressOn(previous);
    EXPECT_EQ(page->getTag(), 0) << "the first press only moves the frame";
    EXPECT_FLOAT_EQ(EditorHud::findNode(hud->firstPopup, "sptSelect")->getScale(), 4.2f);
    pressOn(previous);
    EXPECT_EQ(page->getTag(), 0) << "no page before the first";
    // Five presses make four page turns, because the first only moves the frame to this arrow.
    // From page 0 they would reach 4, but the list stops at 3.
    for (int i = 0; i < 5; ++i) pressOn(next);
    EXPECT_EQ(page->getTag(), 3) << "no page after the fourth";
    // The current page is kept in the page label's tag, and a press reads it from there, so
    // setting the tag jumps to a page without using the arrows. Row 4 is then 2 x 9 + 4 = 22 and
    // row 8 is slot 26, the first empty one.
    page->setTag(2);
    pressOn(bagRow(4));
    EXPECT_EQ(hud->listSelection, bagRow(4));
    EXPECT_NE(shown(hud->inventoryPanel, "lblDescription").find("[" + text("spear") + "]x1"), std::string::npos)
        << "row 4 of page 2 is slot 22, a spear";
    pressOn(bagRow(8));
    EXPECT_EQ(shown(hud->inventoryPanel, "lblDescription"), "") << "slot 26 is empty";
    pressOn(bagRow(8));
    EXPECT_EQ(hud->optionDialog, nullptr) << "and offers nothing";

    page->setTag(0);
    pressOn(bagRow(0));
    EXPECT_EQ(shown(hud->inventoryPanel, "lblDescription"), "[" + text("iron") + "]x7\n" + text("iron desc"));
    pressOn(bagRow(0));
    ASSERT_NE(hud->optionDialog, nullptr);
    // A sale takes the slot's whole stack, and the option states the sum beforehand: 7 iron at 9
    // each give 63. The balance after the choice must match that figure.
    EXPECT_EQ(shown(hud->optionDialog, "lblOption1"),
              ember::StringUtils::formatString("%s (9x7=63%s)", text("sell").c_str(), text("bug").c_str()));
    frame();
    for (const char* name : {"lblOption0", "lblOption1"}) {
        auto* option = dynamic_cast<ember::Label*>(EditorHud::findNode(hud->optionDialog, name));
        ASSERT_NE(option, nullptr) << name;
        EXPECT_GE(option->getRenderingFontSize() * option->getScale(), 20.0f) << name << " is read at its row's size";
    }
    EXPECT_EQ(EditorHud::findNode(hud->optionDialog, "lblOption2"), nullptr);
    chooseOption(1);
    EXPECT_EQ(game()->getGold(), 63);
    EXPECT_EQ(bag.countItem("iron"), 0);
    // The slot now holds a spear, which the player did not choose: the dialog is gone, and a
    // press on the row describes the spear before anything is offered for it.
    EXPECT_EQ(hud->optionDialog, nullptr);
    EXPECT_EQ(hud->listSelection, nullptr);
    EXPECT_EQ(shown(hud->inventoryPanel, "lblDescription"), "");
    // The sale cleared the selection, so A has nothing to act on. If the old row stayed selected,
    // this press would reach the spear that moved into it.
    hud->onPressA();
    EXPECT_EQ(bag.countItem("spear"), 25) << "a further press sells nothing";
    pressOn(bagRow(0));
    EXPECT_EQ(hud->optionDialog, nullptr);
    EXPECT_NE(shown(hud->inventoryPanel, "lblDescription").find("[" + text("spear") + "]x1"), std::string::npos);
    pressOn(bagRow(0));
    ASSERT_NE(hud->optionDialog, nullptr);
    EXPECT_EQ(shown(hud->optionDialog, "lblOption1"),
              ember::StringUtils::formatString("%s (30x1=30%s)", text("sell").c_str(), text("bug").c_str()));
    chooseOption(1);
    EXPECT_EQ(game()->getGold(), 93);
    EXPECT_EQ(bag.countItem("spear"), 24);

    // A good: described with its price, then the buy popup.
    pressOn(good("potion"));
    EXPECT_EQ(shown(hud->shopList, "lblPrice"), "150");
    EXPECT_EQ(shown(hud->inventoryPanel, "lblDescription"),
              "[" + text("potion") + "]\n" + ember::StringUtils::formatString(text("potion desc").c_str(), 50));
    pressOn(good("potion"));
    ASSERT_NE(hud->itemBuyPopup, nullptr);
    EXPECT_EQ(hud->itemBuyPopup->getName(), "potion");
}

// With the goods closed, option 1 throws away instead of selling, and option 2 equips or uses.
// Equipping swaps: the item leaves its slot and whatever was worn goes to the end of the bag.
TEST_F(StoryTest, ThrowingAwayAndEquippingChangeTheBagAndTheHero) {
    ItemInventory& bag = *hud->itemInventory;
    // A slot holds up to 50 of a stackable item, so 70 wood make stacks of 50 and 20, and the
    // helmet lands in slot 2.
    bag.addItems("wood", 1, 70);
    bag.addItem("iron helmet", 0);
    EditorWorld::setHeroHelmet(0, "leather cap");
    hud->showInventory(false);
    EXPECT_EQ(hud->shopList, nullptr);

    pressOn(bagRow(1));
    pressOn(bagRow(1));
    ASSERT_NE(hud->optionDialog, nullptr);
    EXPECT_EQ(shown(hud->optionDialog, "lblOption1"), text("throw away"));
    chooseOption(1);
    // Items are removed by name from the first stack on, not from the slot that was chosen.
    // Choosing the second stack decides the amount, 20, and the first goes from 50 to 30; the
    // total of 50 left is the same either way.
    EXPECT_EQ(bag.getSlotCount(0), 30) << "the second stack's 20 come off the first";
    EXPECT_EQ(bag.getSlotCount(1), 20);
    EXPECT_EQ(shown(hud->inventoryPanel, "lblDescription"), "");
    EXPECT_EQ(hud->optionDialog, nullptr) << "thrown away, the choice ends";

    pressOn(bagRow(2));
    pressOn(bagRow(2));
    EXPECT_EQ(shown(hud->optionDialog, "lblOption2"), text("equip"));
    chooseOption(2);
    EXPECT_EQ(EditorWorld::getHeroHelmet(0), "iron helmet");
    EXPECT_EQ(bag.countItem("iron helmet"), 0);
    EXPECT_EQ(bag.getSlotName(2), "leather cap") << "the old helmet comes back at the end";

    EXPECT_EQ(hud->optionDialog, nullptr) << "equipped, the choice ends";

    // With nothing worn nothing comes back; cancel closes the dialog.
    EditorWorld::setHeroShoes(0, "");
    bag.addItem("winged boots", 0);
    pressOn(bagRow(3));
    pressOn(bagRow(3));
    chooseOption(2);
    EXPECT_EQ(EditorWorld::getHeroShoes(0), "winged boots");
    EXPECT_EQ(bag.countItem("winged boots"), 0);
    EXPECT_EQ(bag.getSlotCount(3), 0);
    pressOn(bagRow(0));
    pressOn(bagRow(0));
    ASSERT_NE(hud->optionDialog, nullptr);
    // Highlighting the throw-away option and then moving to cancel shows that only the option
    // highlighted at the press of A is carried out.
    hud->applyItemOption(option(1));
    chooseOption(0);
    EXPECT_EQ(hud->optionDialog, nullptr);
    EXPECT_EQ(bag.getSlotCount(0), 30) << "cancel changes nothing";
}

TEST_F(StoryTest, UsingAnItemOnlyConfirmsAndAnAbilityOfZeroCancels) {
    hud->itemInventory->addItems("apple", 1, 3);
    hud->itemInventory->addItems("herb", 1, 2);
    hud->showInventory(false);
    pressOn(bagRow(0));
    pressOn(bagRow(0));
    EXPECT_EQ(shown(hud->optionDialog, "lblOption2"), text("use"));
    chooseOption(2);
    EXPECT_EQ(hud->itemInventory->countItem("apple"), 3);
    EXPECT_NE(hud->optionDialog, nullptr);
    // Confirming "use" left the dialog open over the bag, so B is needed to close it; the bag
    // below stays open for the next row.
    hud->onPressB();
    pressOn(bagRow(1));
    pressOn(bagRow(1));
    EXPECT_EQ(shown(hud->optionDialog, "lblOption2"), text("use")) << "an ability of 0 is still offered";
    chooseOption(2);
    EXPECT_EQ(hud->optionDialog, nullptr) << "and cancels";
}

// A press on A starts a purchase that completes about a second later, and the price, the coins and
// the room in the bag decide whether it does. The cases change one condition at a time so that
// each refusal has a single cause.
TEST_F(StoryTest, AnItemIsBoughtOnceASecondAfterItsPress) {
    game()->setGold(700);
    ember::Node* source = ember::Node::create();
    source->setName("winged boots");
    hud->addChild(source);
    hud->showItemBuyPopup(source, "winged boots");
    ASSERT_NE(hud->itemBuyPopup, nullptr);
    EXPECT_EQ(shown(hud->itemBuyPopup, "lblCoin"), "700");
    // Only the stats the boots give are listed, from the first row's place down.
    ember::Node* hp = EditorHud::findNode(hud->itemBuyPopup, "lblStatHP");
    ember::Node* sp = EditorHud::findNode(hud->itemBuyPopup, "lblStatSP");
    ASSERT_TRUE(hp && sp);
    EXPECT_EQ(shown(hud->itemBuyPopup, "lblStatSP"), "SP +12");
    EXPECT_TRUE(sp->isVisible());
    EXPECT_FALSE(hp->isVisible());
    for (const char* stat : {"lblStatHP", "lblStatAP", "lblStatDP", "lblStatGP", "lblStatSP"})
        if (EditorHud::findNode(hud->itemBuyPopup, stat)->isVisible())
            EXPECT_NE(shown(hud->itemBuyPopup, stat).find('+'), std::string::npos) << stat;
    EXPECT_EQ(EditorHud::findNode(hud->itemBuyPopup, "lblStatDP")->getPosition(), hp->getPosition())
        << "the first stat the boots give takes the top row";
    // The price stands clear of every stat.
    const ember::Rect price = EditorHud::findNode(hud->itemBuyPopup, "lblCoin")->getBoundingBox();
    for (const char* stat : {"lblStatDP", "lblStatGP", "lblStatSP"})
        EXPECT_FALSE(price.intersectsRect(EditorHud::findNode(hud->itemBuyPopup, stat)->getBoundingBox())) << stat;
    ember::Node* icon = EditorHud::findNode(hud->itemBuyPopup, "btnIcon")->getChildByName("sprite");
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->getChildByName("sprite"), nullptr);

    hud->onPressA();
    // The second press falls within the first one's waiting time and must not start another
    // purchase. With 700 coins and a price of 700, the first purchase takes the whole balance.
    hud->onPressA();
    EXPECT_EQ(hud->itemInventory->countItem("winged boots"), 0) << "nothing before the second";
    seconds(1.2f);
    EXPECT_EQ(hud->itemInventory->countItem("winged boots"), 1) << "two presses, one item";
    EXPECT_EQ(game()->getGold(), 0) << "coins equal to the price are enough";
    EXPECT_EQ(hud->itemBuyPopup, nullptr);

    // Without coins, or without room, nothing is bought and the popup stays; the refusal is
    // read above it.
    hud->showItemBuyPopup(source, "winged boots");
    hud->onPressA();
    seconds(1.2f);
    EXPECT_NE(hud->itemBuyPopup, nullptr);
    ember::Node* refusal = hud->getChildByName("lblInstanceMessage");
    ASSERT_NE(refusal, nullptr);
    EXPECT_GT(refusal->getLocalZOrder(), hud->itemBuyPopup->getLocalZOrder());
    EXPECT_EQ(hud->itemInventory->countItem("winged boots"), 1);
    game()->setGold(10000);
    // The boots already bought take one slot and 35 swords the rest, 36 in all, which is four
    // pages of nine. The coins were raised first, so the lack of room is the only reason left to
    // refuse.
    hud->itemInventory->addItems("sword", 0, 35);
    hud->onPressA();
    seconds(1.2f);
    EXPECT_EQ(game()->getGold(), 10000) << "a full bag refuses a piece of equipment";

    // A B press within the second closes the popup and buys nothing.
    hud->itemInventory->removeItem("sword", 35);
    hud->onPressA();
    hud->onPressB();
    seconds(1.2f);
    EXPECT_EQ(game()->getGold(), 10000);
    EXPECT_EQ(hud->itemBuyPopup, nullptr);

    // An apple's description says how much it restores, as the bag's does.
    hud->onPressB();
    source->setName("apple");
    hud->showItemBuyPopup(source, "apple");
    EXPECT_EQ(shown(hud->itemBuyPopup, "lblDescription"), LanguageManager::fillIn(text("apple desc"), {"10"}));
    EXPECT_EQ(shown(hud->itemBuyPopup, "lblDescription").find('%'), std::string::npos);
    hud->onPressB();

    // An item the tables give no price is not for sale: not free.
    source->setName("unlisted charm");
    hud->showItemBuyPopup(source, "unlisted charm");
    // Coins and room are both plentiful here, so the missing price is what refuses the item.
    // Reading an unknown price as zero would hand it out for nothing.
    hud->onPressA();
    seconds(1.2f);
    EXPECT_EQ(hud->itemInventory->countItem("unlisted charm"), 0);
    EXPECT_NE(hud->itemBuyPopup, nullptr);
    EXPECT_EQ(game()->getGold(), 10000);
}

// An icon is cropped to at most 50 points a side. The spear's 80 x 30 frame loses width only, and
// the apple's 40 x 40 frame, smaller than the limit, is left whole.
TEST_F(StoryTest, ItemIconsShowAtMostTheBottomFiftyPointsOfTheirFrame) {
    ember::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("story.plist");
    ember::Node* spear = hud->createItemIcon("spear");
    ASSERT_NE(spear, nullptr);
    auto* picture = dynamic_cast<ember::Sprite*>(spear->getChildByName("sprite"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTextureRect().size.width, 50.0f) << "an 80 x 30 frame shows its middle 50";
    EXPECT_EQ(picture->getTextureRect().size.height, 30.0f);
    auto* apple = dynamic_cast<ember::Sprite*>(hud->createItemIcon("apple")->getChildByName("sprite"));
    EXPECT_EQ(apple->getTextureRect().size.width, 40.0f);
    EXPECT_EQ(apple->getTextureRect().size.height, 40.0f);
    EXPECT_EQ(spear->getName(), "icon");
}

// An exchange converts as many full sets of seven as the bag holds. With 20 wood that is 20 / 7 =
// 2 sets: 14 wood and 2 x 11 = 22 coins for 2 stones, leaving 6 wood and 78 coins.
TEST_F(StoryTest, MaterialsAreExchangedSevenToOneForTheirFee) {
    game()->setGold(100);
    hud->itemInventory->addItems("wood", 1, 20);
    hud->showExchangeShop();
    ASSERT_NE(hud->exchangePanel, nullptr);
    ember::Node* stone = EditorHud::findNode(hud->exchangePanel, "stone");
    hud->exchangeSelection = stone;
    hud->onPressA();
    EXPECT_EQ(shown(hud->exchangePanel, "lblIngredientCount"), "x14");
    EXPECT_EQ(shown(hud->exchangePanel, "lblResultCount"), "x2");
    EXPECT_EQ(shown(hud->exchangePanel, "lblFee"), "22");
    EXPECT_EQ(shown(hud->exchangePanel, "lblResultDescription"), text("press a to make exchange"));
    hud->onPressA();
    ASSERT_NE(hud->optionDialog, nullptr) << "the second press asks";
    EXPECT_EQ(hud->highlightedOption, option(0)) << "the cursor starts on the first option";
    chooseOption(1);
    EXPECT_EQ(game()->getGold(), 78);
    EXPECT_EQ(hud->itemInventory->countItem("wood"), 6);
    EXPECT_EQ(hud->itemInventory->countItem("stone"), 2);
    // The panel is worked out anew after the exchange: 6 wood no longer make a set. Unlike a sale
    // from the bag, the exchange leaves its question open, so cancel has to close it.
    EXPECT_EQ(shown(hud->exchangePanel, "lblResultDescription"), text("not enough ingredient"));
    EXPECT_NE(hud->optionDialog, nullptr);
    chooseOption(0);
    EXPECT_EQ(hud->optionDialog, nullptr);

    // Diamond: 7 crystal, and one coin short of its 3135.
    hud->itemInventory->addItems("crystal", 1, 7);
    // One coin under the fee, then exactly the fee: the boundary is inclusive, and the exchange
    // may bring the balance down to zero.
    game()->setGold(3134);
    hud->exchangeSelection = EditorHud::findNode(hud->exchangePanel, "diamond");
    hud->onPressA();
    EXPECT_EQ(shown(hud->exchangePanel, "lblResultDescription"), text("not enough money"));
    hud->onPressA();
    EXPECT_EQ(hud->optionDialog, nullptr) << "too few coins only blink";
    game()->setGold(3135);
    hud->onPressA();
    chooseOption(1);
    EXPECT_EQ(game()->getGold(), 0);
    EXPECT_EQ(hud->itemInventory->countItem("diamond"), 1);
}

TEST_F(StoryTest, TheTierRisesAfterSevenSecondsTakesItsPriceAndOutlivesTheScene) {
    // The purse and the bag are set to cover two upgrades: 50 and then 300 coins, with the four
    // stones and the apple used up between them. Level 5 satisfies tier 1's demand and falls short
    // of the next one.
    game()->setGold(400);
    EditorWorld::setHeroLevel(0, 5);
    hud->itemInventory->addItems("stone", 1, 4);
    hud->itemInventory->addItem("apple", 1);
    for (int round = 0; round < 2; ++round) {
        hud->showTierPanel();
        ASSERT_NE(hud->tierPanel, nullptr);
        const std::string needs =
            round == 0 ? "Tier 0: reach level 0 and pay 50 " : "Tier 1: reach level 5 and pay 300 ";
        EXPECT_EQ(shown(hud->tierPanel, "lblDescription").rfind(needs + text("bug"), 0), 0u)
            << shown(hud->tierPanel, "lblDescription");
        hud->onPressA();
        // Once the upgrade is accepted, tierPanel is cleared at once while the progress goes on in
        // the first popup. A refused upgrade leaves tierPanel set, and that is how the later check
        // tells the two apart.
        EXPECT_EQ(hud->tierPanel, nullptr);
        seconds(3.5f);
        // atoi reads the leading digits and stops at the percent sign. After 3.5 of the 7 seconds
        // about 50 is expected; the range of 40 to 60 leaves room for the clock. A missing label
        // would read as 0 and fail.
        const int percent = std::atoi(shown(hud->firstPopup, "lblDescription").c_str());
        EXPECT_GT(percent, 40);
        EXPECT_LT(percent, 60);
        seconds(3.7f);
        EXPECT_EQ(store()->getStringForKey("hero_tier_0", ""), std::to_string(round + 1));
        EXPECT_EQ(hud->firstPopup, nullptr);
    }
    EXPECT_EQ(game()->getGold(), 400 - 50 - 300) << "tier 0 took 50, tier 1 300";
    EXPECT_EQ(hud->itemInventory->countItem("stone"), 0);
    EXPECT_EQ(hud->itemInventory->countItem("apple"), 0);

    // Tier 2 asks for level 10: refused, nothing changes.
    hud->showTierPanel();
    hud->onPressA();
    EXPECT_NE(hud->tierPanel, nullptr);
    EXPECT_EQ(store()->getStringForKey("hero_tier_0", ""), "2");

    // The tier paid for and the bag outlive the scene: a new editor HUD keeps them.
    hud->itemInventory->addItems("wood", 1, 9);
    hud->itemInventory->addItem("spear", 0);
    hud->itemInventory->save();
    director->replaceScene(EditorWorld::createScene(0, false));
    frame();
    EditorHud* next = game()->getEditorHud();
    ASSERT_NE(next, hud);
    EXPECT_EQ(store()->getStringForKey("hero_tier_0", ""), "2");
    EXPECT_EQ(next->itemInventory->countItem("wood"), 9);
    EXPECT_EQ(next->itemInventory->countItem("spear"), 1);
}

TEST_F(StoryTest, ATierUpgradeWhosePanelBClosedEndsWithoutClosingTheNextPopup) {
    game()->setGold(100);
    hud->itemInventory->addItem("stone", 1);
    hud->showTierPanel();
    hud->onPressA();
    seconds(1.0f);
    hud->onPressB();
    EXPECT_EQ(hud->firstPopup, nullptr);
    hud->showInventory(false);
    ember::Node* bag = hud->inventoryPanel;
    ASSERT_NE(bag, nullptr);
    const std::string description = shown(bag, "lblDescription");
    // Together with the second before, 7.5 seconds have passed and the upgrade ends while another
    // popup is showing. Its end may close or write to the panel it opened, but not whatever stands
    // in the first popup's place, and it must not resume the world under an open bag.
    seconds(6.5f);
    EXPECT_EQ(store()->getStringForKey("hero_tier_0", ""), "1") << "the upgrade taken goes through";
    EXPECT_EQ(game()->getGold(), 50);
    EXPECT_EQ(hud->firstPopup, bag) << "the bag opened after B stays open";
    EXPECT_EQ(bag->getParent(), hud);
    EXPECT_EQ(shown(bag, "lblDescription"), description) << "the progress is not written into the bag";
    EXPECT_TRUE(world->worldPaused) << "the open bag keeps the world paused";
    hud->onPressB();
    EXPECT_EQ(hud->firstPopup, nullptr);
}

// The coins the tier asks for spent while its progress ran: the upgrade ends without the tier
// and takes nothing, rather than leaving the coins below zero.
TEST_F(StoryTest, ATierUpgradeWhosePriceWasSpentMeanwhileGivesNoTier) {
    game()->setGold(100);
    hud->itemInventory->addItem("stone", 1);
    hud->showTierPanel();
    hud->onPressA();
    ASSERT_EQ(hud->tierPanel, nullptr) << "the upgrade runs";
    seconds(1.0f);
    // The balance drops below the 50 coins after the upgrade was accepted, so the check made at
    // the press no longer holds. The price has to be tested again at the end, and coins and stone
    // are taken together or not at all.
    game()->setGold(20);
    seconds(6.5f);
    EXPECT_EQ(store()->getStringForKey("hero_tier_0", "0"), "0");
    EXPECT_EQ(game()->getGold(), 20);
    EXPECT_EQ(hud->itemInventory->countItem("stone"), 1);
    EXPECT_EQ(hud->firstPopup, nullptr) << "the panel closes all the same";
    EXPECT_FALSE(world->worldPaused);
}

TEST_F(StoryTest, PetersSecondPlanTakesFiveGemsEachTimeItIsConfirmed) {
    game()->setGem(10);
    hud->showPeterShop();
    ASSERT_NE(hud->shopPopup, nullptr);
    ember::Node* plan0 = EditorHud::findNode(hud->shopPopup, "lblOption0");
    ember::Node* plan2 = EditorHud::findNode(hud->shopPopup, "lblOption2");
    EXPECT_EQ(hud->shopHighlight, plan0);
    EXPECT_EQ(shown(hud->shopPopup, "lblOption2"),
              ember::StringUtils::formatString(text("insurance plan2").c_str(), "$9.99"));
    // A click on a plan only moves the highlight and the cursor; A confirms it. Plans are counted
    // from 0, so the "second plan" that costs gems is index 1, while index 2 leaves the balance
    // alone.
    hud->onShopOptionClick(plan2);
    EXPECT_EQ(hud->shopHighlight, plan2);
    EXPECT_EQ(EditorHud::findNode(hud->shopPopup, "sptCursor")->getPositionY(), plan2->getPositionY());
    hud->onPressA();
    seconds(0.6f);
    EXPECT_EQ(game()->getGem(), 10) << "plan 2 changes nothing";
    hud->selectShopOption(1);
    // Ten gems pay for exactly two confirmations at five each, and the third is refused. Every
    // press is given 0.6 seconds to take effect before the balance is read or the next press is
    // made.
    hud->onPressA();
    seconds(0.6f);
    hud->onPressA();
    seconds(0.6f);
    EXPECT_EQ(game()->getGem(), 0);
    hud->onPressA();
    seconds(0.6f);
    EXPECT_EQ(game()->getGem(), 0) << "no gems: the toast, nothing taken";
    hud->onPressB();
    EXPECT_EQ(hud->shopPopup, nullptr);
    EXPECT_EQ(hud->firstPopup, nullptr);
}

TEST_F(StoryTest, TheTransportCountsToAHundredAndLeadsToTheCredits) {
    hud->showMoveToNpc();
    ASSERT_NE(hud->movePopup, nullptr);
    EXPECT_EQ(shown(hud->movePopup, "lbl1"), "0%");
    hud->tickMoveToNpc(0.09f);
    EXPECT_EQ(shown(hud->movePopup, "lbl1"), "1%");
    // Each tick adds one percent whatever time it is given: one tick above and 99 here make 100.
    // Reaching it changes both texts and sets the game mode to 2, after which A leads to the
    // credits, where the mode is 0 again.
    for (int i = 0; i < 99; ++i) hud->tickMoveToNpc(0.09f);
    EXPECT_EQ(shown(hud->movePopup, "lbl1"), text("press a"));
    EXPECT_EQ(shown(hud->movePopup, "lbl0"), text("transported"));
    EXPECT_EQ(game()->gameMode, 2);
    hud->onPressA();
    seconds(0.7f);
    EditorHud* credits = game()->getEditorHud();
    ASSERT_NE(credits, nullptr);
    ASSERT_NE(credits, hud);
    EXPECT_EQ(credits->touchListener, nullptr) << "touches start nothing during the credits";
    EXPECT_EQ(game()->gameMode, 0);
    auto* second = dynamic_cast<ember::ui::Text*>(credits->getChildByName("credit1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getString(), text("credit1") + "\n" + text("credit1_1"));
    // The tools, which no touch reaches, are not shown under the lines.
    for (ember::ui::Button* tool : credits->toolButtons) EXPECT_FALSE(tool->isVisible());
    seconds(5.5f);
    EXPECT_EQ(second->getOpacity(), 255);
    // The credits end by their timers alone. Fifteen seconds after the first check the same HUD is
    // still in place, and a further 1.5 seconds bring the editor, so changing a fade or a delay in
    // the credits means adjusting these waits.
    seconds(9.5f);
    EXPECT_EQ(game()->getEditorHud(), credits) << "the last line is still fading";
    // Once it has gone the editor is back, after the title's half second.
    seconds(1.5f);
    EditorHud* editor = game()->getEditorHud();
    ASSERT_NE(editor, credits);
    EXPECT_NE(editor->touchListener, nullptr);
}

// Where a talk offers its two options, A and B stand beside its box as buttons; B's button
// picks the second option and the buttons go.
TEST_F(StoryTest, ATalksTwoOptionsStandAsAAndBButtonsBesideIt) {
    hud->currentTool = 2;
    hud->startStoryEvent(20, world->storyLayer->getChildByTag(40));
    ASSERT_TRUE(world->talkActive);
    EXPECT_EQ(hud->talkChoices, nullptr) << "not while the merchant greets";
    // The options follow the greeting, which has to be finished first: A completes the line, two
    // typing ticks bring its prompt, and a second A moves on to the choice.
    hud->onPressA();
    world->typeTalkText(0.0f);
    world->typeTalkText(0.0f);
    hud->onPressA();
    seconds(0.2f);
    ASSERT_EQ(hud->talkOptionState, 1);
    ASSERT_NE(hud->talkChoices, nullptr);
    const ember::Rect box = world->talkBox->getBoundingBox();
    // The talk box lies in the world's coordinates, which can be shifted against the screen, so
    // its right edge is converted before it is compared with the HUD's buttons.
    const float boxRight = world->convertToWorldSpace(ember::Vec2(box.getMaxX(), 0.0f)).x;
    for (const char* name : {"btnA", "btnB"}) {
        SCOPED_TRACE(name);
        ember::Node* button = hud->talkChoices->getChildByName(name);
        ASSERT_NE(button, nullptr);
        const ember::Rect where = button->getBoundingBox();
        EXPECT_GE(where.getMinX(), 0.0f);
        EXPECT_LE(where.getMaxX(), hud->winSize.width);
        EXPECT_GE(where.getMinY(), 0.0f);
        EXPECT_LE(where.getMaxY(), hud->winSize.height);
        // A button stands to the right of the box unless that would push it off the screen; then
        // it is held 10 points inside the edge. On a 2368-point-wide screen, a button 100 wide
        // starts no further right than 2258.
        EXPECT_GE(where.getMinX(), std::min(boxRight, hud->winSize.width - where.size.width - 10.0f));
    }
    tapCentreOf(hud->talkChoices->getChildByName("btnB"));
    EXPECT_EQ(hud->talkOptionState, 2);
    EXPECT_EQ(hud->talkOption, 1);
    EXPECT_EQ(hud->talkChoices, nullptr);
}

TEST_F(StoryTest, AContinuePriceThatIsNoNumberOffersNoContinue) {
    const struct {
        const char* price;
        int gems, gemsAfter;
        bool continued;
    } cases[] = {{"3", 5, 2, true}, {"3", 2, 2, false}, {"free", 5, 5, false}, {"", 5, 5, false}, {"4x", 9, 9, false}};
    // The price is read from the panel's label at the press. It must be a number as a whole: "4x"
    // is refused although 9 gems would cover a 4. A refusal leaves the gems, the panel and the
    // ended mission as they were.
    for (const auto& c : cases) {
        game()->setGem(c.gems);
        world->missionOver = true;
        hud->showContinuePanel(0);
        ASSERT_NE(hud->continuePanel, nullptr);
        dynamic_cast<ember::ui::Text*>(EditorHud::findNode(hud->continuePanel, "lblGemPrice"))->setString(c.price);
        hud->onPressA();
        EXPECT_EQ(game()->getGem(), c.gemsAfter) << c.price;
        EXPECT_EQ(hud->continuePanel == nullptr, c.continued) << c.price;
        EXPECT_EQ(world->missionOver, !c.continued) << c.price;
        if (hud->continuePanel) {
            ember::Node* close = EditorHud::findNode(hud->continuePanel, "btnClose");
            // Closing the panel may free its children, so an extra reference keeps the button
            // readable after B. The release below gives that reference back.
            close->retain();
            hud->onPressB();
            EXPECT_TRUE(close->isVisible()) << "B offers the video";
            close->release();
            EXPECT_EQ(hud->firstPopup, nullptr);
            EXPECT_EQ(hud->continuePanel, nullptr) << "the panel B closed is forgotten with it";
            frame();
            // Pressing A once more shows that B also cleared the panel's pointer; a stale one
            // would let the press charge for a panel that is gone.
            hud->onPressA();
            EXPECT_EQ(game()->getGem(), c.gemsAfter) << "nothing is left to continue";
        }
    }
}

TEST_F(StoryTest, TheBagIsKeptAcrossTheEditorSceneAndTheProgram) {
    hud->itemInventory->addItems("wood", 1, 12);
    hud->itemInventory->addItem("spear", 0);
    // The bag is stored as groups of three, in slot order: the number passed when adding, the name
    // and the count. Twelve wood and a spear give "1,wood,12" and "0,spear,1".
    EXPECT_EQ(store()->getStringForKey("inventory_data", ""), "1,wood,12,0,spear,1") << "written at each change";
    director->replaceScene(EditorWorld::createScene(-5, false));
    frame();
    EditorHud* again = game()->getEditorHud();
    ASSERT_NE(again, hud);
    EXPECT_EQ(again->itemInventory->countItem("wood"), 12);
    EXPECT_EQ(again->itemInventory->getSlotName(1), "spear");

    // A text that is no bag is logged, kept aside as it is, and the story goes on with an empty one.
    store()->setStringForKey("inventory_data", "1,wood");
    director->replaceScene(EditorWorld::createScene(-5, false));
    frame();
    EXPECT_EQ(game()->getEditorHud()->itemInventory->getSlotCount(0), 0);
    EXPECT_EQ(store()->getStringForKey("inventory_data", ""), "1,wood") << "not emptied by the reading";
    EXPECT_EQ(store()->getStringForKey("inventory_data_unread", ""), "1,wood");
    game()->getEditorHud()->itemInventory->addItem("spear", 0);
    EXPECT_EQ(store()->getStringForKey("inventory_data_unread", ""), "1,wood") << "a new bag leaves it be";
}

TEST_F(StoryTest, TheExperienceBarShowsHeroZerosLevelAndItsShare) {
    auto* bar = dynamic_cast<ember::ui::LoadingBar*>(EditorHud::findNode(hud, "pbExp"));
    ASSERT_NE(bar, nullptr);
    const struct {
        int level, exp;
        // A negative percent means the expected share is computed from the level's own
        // requirement. The last case has far more experience than a level asks for and checks that
        // the bar stops at 100.
        float percent;
    } cases[] = {{0, 0, 0.0f}, {3, 1, -1.0f}, {4, 100000, 100.0f}};
    for (const auto& c : cases) {
        EditorWorld::setHeroLevel(0, c.level);
        EditorWorld::setHeroExp(0, c.exp);
        // No popup is open, so B closes nothing here; the press serves to make the HUD take the
        // new level and experience into the bar.
        hud->onPressB();
        const float expected = c.percent >= 0.0f
                                   ? c.percent
                                   : static_cast<float>(c.exp) * 100.0f / EditorWorld::getExpForNextLevel(c.level);
        EXPECT_FLOAT_EQ(bar->getPercent(), expected) << c.level;
        EXPECT_EQ(shown(hud, "lblLevel"), std::to_string(c.level));
    }
}

// The option dialog opens as a second popup over the bag. B takes them away newest first, and the
// world resumes only when the last one has closed.
TEST_F(StoryTest, BWithTwoPopupsClosesOnlyTheNewest) {
    world->pauseWorld();
    hud->showInventory(false);
    hud->itemInventory->addItem("sword", 0);
    pressOn(bagRow(0));
    pressOn(bagRow(0));
    ASSERT_NE(hud->secondPopup, nullptr);
    hud->onPressB();
    EXPECT_EQ(hud->secondPopup, nullptr);
    EXPECT_NE(hud->firstPopup, nullptr);
    EXPECT_TRUE(world->worldPaused) << "the bag is still open";
    hud->onPressB();
    EXPECT_EQ(hud->firstPopup, nullptr);
    EXPECT_FALSE(world->worldPaused);

    hud->showDialog("t", "a", "b", 5);
    // A clears the dialog's pointer, but with a tag of 5 it leaves the popup itself standing, so
    // firstPopup and dialogNode are not always set and cleared together.
    hud->onPressA();
    EXPECT_EQ(hud->dialogNode, nullptr);
    EXPECT_NE(hud->firstPopup, nullptr) << "a dialog of another tag stays until B";
}

} // namespace
