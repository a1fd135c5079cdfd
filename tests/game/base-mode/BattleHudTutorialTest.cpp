// The first base's talk box: eleven steps tapped through to the starting reward, and the typed
// text, which never shows half a character.
#include <gtest/gtest.h>

#include <string>

#include "HubFixture.h"
#include "ember/text-tilemap-particles/Label.h"

namespace {

// Plays the base tour by tapping the box's own nodes, then compares the hub's state, the settings
// store and the account held by the server. The fixture clears the done flag and starts the tour;
// the tests alternate taps with frames, because typing moves on ticks and the claim's answer
// arrives only after awaitAnswers. The typed text has its own judge, which walks the string from
// lead byte to lead byte, takes each character's length from the lead's top bits and wants the
// bytes after it to read 10xxxxxx.
bool wholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The shifts leave only the marker bits: 0xC3 >> 5 is 6, so two bytes; 0xEA >> 4 is 14, so
        // three; 0xF0 >> 3 is 30, so four. A continuation byte such as 0x80 matches none of them
        // and gets 0.
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        // A length of 0 has to leave here, or i would stop advancing and the loop would not end.
        // The second half keeps the inner loop inside the string: "\xEA\xB0" asks for 3 bytes and
        // has 2.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

class TutorialTest : public HubTest {
protected:
    void start() {
        store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false);
        hub->startBattleTutorial();
        // A fatal assertion only returns from this helper, so callers wrap start() in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_NE(hub->tutorialNode, nullptr);
    }
    ember::Label* label() {
        // Looked up anew on each call, since the hub drops the node when the tour ends; null then,
        // or when the child is no Label.
        return hub->tutorialNode ? dynamic_cast<ember::Label*>(hub->tutorialNode->getChildByName("lbl")) : nullptr;
    }
    // Needs the box to be up: tutorialNode is used without a check.
    testing::AssertionResult tapBox() { return tap(hub->tutorialNode->getChildByName("imgTutorialBox")); }
};

TEST(Utf8Prefix, CutsOnlyBetweenWholeCharacters) {
    // The characters end at bytes 1, 3, 6 and 10. A cut at 5 falls inside the hangul syllable and
    // goes back to 3; 99 lies past the end and gives the whole text.
    const std::string text = "a\xC3\xBC\xEA\xB0\x80\xF0\x9F\x98\x80"; // a, u-umlaut, a hangul syllable, an emoji
    const struct {
        size_t bytes;
        const char* shown;
    } cases[] = {{0, ""},
                 {1, "a"},
                 {2, "a"},
                 {3, "a\xC3\xBC"},
                 {5, "a\xC3\xBC"},
                 {6, "a\xC3\xBC\xEA\xB0\x80"},
                 {9, "a\xC3\xBC\xEA\xB0\x80"},
                 {10, "a\xC3\xBC\xEA\xB0\x80\xF0\x9F\x98\x80"},
                 {99, "a\xC3\xBC\xEA\xB0\x80\xF0\x9F\x98\x80"}};
    for (const auto& c : cases) EXPECT_EQ(BattleHud::utf8Prefix(text, c.bytes), c.shown) << c.bytes;
}

TEST_F(TutorialTest, ElevenStepsTappedThroughGiveTheStartingGemsGoldAndLumberOnce) {
    const int gems = game()->getGem(), gold = game()->getGold(), lumber = game()->getLumber();
    ASSERT_NO_FATAL_FAILURE(start());
    for (int step = 0; step <= 10; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(hub->tutorialStep, step);
        EXPECT_EQ(hub->tutorialText,
                  LanguageManager::getInstance()->getString("battle tutorial " + std::to_string(step)));
        EXPECT_NE(hub->tutorialNode->getChildByName("sptIcon"), nullptr) << "the step's icon";
        // Long enough for typing to begin and too short for it to finish, so the next tap
        // completes the text instead of leaving the step.
        frames(7);
        ASSERT_NE(label(), nullptr);
        EXPECT_LT(label()->getString().size(), hub->tutorialText.size()) << "still typing";
        ASSERT_TRUE(tapBox());
        EXPECT_EQ(hub->tutorialStep, step) << "the first tap shows the whole text";
        frames(7);
        EXPECT_EQ(label()->getString(), hub->tutorialText);
        ASSERT_TRUE(tapBox());
    }
    // The reward comes once the server recorded its claim, with the account's record of the tour.
    awaitAnswers();
    EXPECT_EQ(game()->getGem(), gems + 100);
    EXPECT_EQ(integer(account("base_tour=1"), "base_tour"), 1);
    ember::Node* box = popup("gemRewardMessageBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(textOf(find(box, "lblGemCount")), "100");
    EXPECT_EQ(textOf(find(box, "lblGold")), "3000");
    EXPECT_EQ(textOf(find(box, "lblTree")), "3000");
    EXPECT_TRUE(store()->getBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false));
    frames(10);
    EXPECT_EQ(hub->tutorialNode, nullptr) << "the box leaves on the next typing tick";
    // Emptied before OK, so that saves() below sees only what the flying icons might send.
    server->clearLog();
    ASSERT_TRUE(tap(find(box, "btnOk")));
    frames(130);
    EXPECT_EQ(game()->getGem(), gems + 100);
    EXPECT_EQ(game()->getGold(), gold + 3000);
    EXPECT_EQ(game()->getLumber(), lumber + 3000);
    EXPECT_TRUE(saves().empty()) << "the icons only show what the claim paid";
    const rapidjson::Document held = account("gem=1&gold=1&tree=1");
    EXPECT_EQ(integer(held, "gem"), gems + 100);
    EXPECT_EQ(integer(held, "gold"), gold + 3000);
    EXPECT_EQ(integer(held, "tree"), lumber + 3000);

    hub->startBattleTutorial();
    EXPECT_EQ(hub->tutorialNode, nullptr) << "never again";

    // A fresh settings copy of the account that did not read it yet: its tour's claim is refused
    // and pays nothing; one that read the account runs no tour.
    store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false);
    store()->deleteValueForKey("KEY_ACCOUNT_CLAIM_base_tour");
    hub->startBattleTutorial();
    ASSERT_NE(hub->tutorialNode, nullptr);
    // Jumps to the last step and counts the whole text as shown, so a single tap ends the tour.
    hub->tutorialStep = 10;
    hub->tutorialShownLength = static_cast<int>(hub->tutorialText.size());
    ASSERT_TRUE(tapBox());
    awaitAnswers();
    EXPECT_EQ(toast(), "This reward was already taken on your account.");
    EXPECT_EQ(popup("gemRewardMessageBox"), nullptr);
    EXPECT_EQ(game()->getGem(), gems + 100);
    EXPECT_EQ(integer(account("gem=1"), "gem"), gems + 100);
    // Gives the old box its typing tick to leave, otherwise the null check at the end would meet
    // this box.
    frames(10);
    store()->setBoolForKey("KEY_BATTLE_TUTORIAL_DONE", false);
    client->requestUserData();
    awaitAnswers();
    hub->startBattleTutorial();
    EXPECT_EQ(hub->tutorialNode, nullptr) << "the account took the tour";
}

TEST_F(TutorialTest, TypedTextNeverShowsHalfACharacterAndAnEmptyTextMovesOnAtOnce) {
    ASSERT_NO_FATAL_FAILURE(start());
    // Characters of three, one and two bytes, 17 bytes in all. Twelve ticks must reach the end, so
    // typing has to average more than one byte a tick.
    hub->tutorialText = "\xEA\xB8\xB0\xEC\xA7\x80 base \xE3\x81\xB8\xC3\xBC";
    hub->tutorialShownLength = 0;
    std::string previous;
    for (int tick = 0; tick < 12; ++tick) {
        hub->typeTutorialText(0.1f);
        const std::string shown = label()->getString();
        EXPECT_TRUE(wholeUtf8(shown)) << tick;
        EXPECT_EQ(hub->tutorialText.compare(0, shown.size(), shown), 0) << "a start of the text";
        EXPECT_GE(shown.size(), previous.size());
        previous = shown;
    }
    EXPECT_EQ(previous, hub->tutorialText);

    // With no text, a shown length of 0 is already complete, so one call goes to the next step.
    hub->tutorialText.clear();
    hub->tutorialShownLength = 0;
    const int step = hub->tutorialStep;
    hub->nextBattleTutorialStep();
    EXPECT_EQ(hub->tutorialStep, step + 1);
}

} // namespace
