/*
 * Drives the popup that offers extra troops, from its opening at the start of a battle to the
 * order it leaves in the world's pendingSupport, where -1 means none. An open popup pauses the
 * world, and buying or closing takes it away and resumes the battle. A golden ticket buys at once,
 * while a video first raises supportRewardEarned on the HUD and the next HUD update turns that
 * into the order. The tests call the HUD's handlers directly and step the host's ad service by
 * hand, so a video ends at a known point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "HudFixture.h"
#include "ember/director/Director.h"
#include "ember/platform/UserDefault.h"
#include "ember/platform/host/HostRewardedAds.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/hud/HudLinks.h"
#include "game/shell/GameLinks.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"
#include "game/shell/ios/RootViewController.h"

namespace {

using ember::host::HostRewardedAds;

class SupportTest : public HudTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
        installHudLinks();
    }
    void TearDown() override {
        // The links outlive the test, while the HUD that takes the reward does not.
        GameLinks::get().markSupportReward = nullptr;
        game()->isColosseum = false;
        // The ad service is a shared instance, and the tests leave it with other settings.
        HostRewardedAds::getInstance()->configure(30, HostRewardedAds::Outcome::EARN);
        HudTest::TearDown();
    }

    // Looked up afresh on each call, so it turns null once the popup has closed and no stale
    // pointer is kept.
    ember::Node* popup() const { return hud->getChildByName("supportSelect"); }
    // Gives null both for an unknown name and for a node that is no widget; the tests use that to
    // check that a button is absent.
    ember::ui::Widget* widget(const std::string& name) const {
        return dynamic_cast<ember::ui::Widget*>(findNamed(popup(), name));
    }
    // A key never written reads as one ticket, so a test that counts tickets stores its own number
    // first.
    static int tickets() { return ember::UserDefault::getInstance()->getIntegerForKey("KEY_GOLDEN_TICKET", 1); }
    // A rewarded video loaded by the advertising service, ending as given once shown.
    static void loadVideo(HostRewardedAds::Outcome outcome) {
        // The outcome has to be set before the video is requested. Loading takes steps of the
        // service, and the assert at the end makes sure that three were enough.
        HostRewardedAds::getInstance()->configure(1, outcome);
        RootViewController::getInstance()->createAndLoadRewardedAd();
        for (int i = 0; i < 3; ++i) HostRewardedAds::getInstance()->step();
        ASSERT_TRUE(HostRewardedAds::getInstance()->isReady());
    }
};

TEST_F(SupportTest, CampaignBattlesOfferSupportAtTheirStartAndRaidsDoNot) {
    // Has to be set before build(). The other tests leave it alone and open the popup by hand.
    keepBattleStart = true;
    ASSERT_NO_FATAL_FAILURE(build(0));
    director->runWithScene(scene);
    // Waits at most 20 frames of 0.1 s, two seconds of battle, and stops as soon as the popup is
    // there.
    for (int i = 0; i < 20 && !popup(); ++i) frame(0.1f);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(hud->popups.back(), popup());
    EXPECT_EQ(popup()->getLocalZOrder(), 200);
    EXPECT_TRUE(sceneWorld->paused);
    EXPECT_FALSE(game()->continueSavedBattle);

    // Its close is a button a finger finds, with its X on it; it skips the support and resumes
    // the battle.
    ember::ui::Widget* close = widget("btnClose");
    ASSERT_NE(close, nullptr);
    const ember::Rect box = close->getBoundingBox();
    // Measures the shorter side, so a wide but flat button would not pass.
    EXPECT_GE(std::min(box.size.width, box.size.height), 100.0f);
    auto* x = dynamic_cast<ember::ui::Text*>(close->getChildByName("lblX"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getString(), "X");
    hud->closePopupAndResume();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(sceneWorld->paused);
    EXPECT_EQ(sceneWorld->pendingSupport, -1);

    drop();
    ASSERT_NO_FATAL_FAILURE(build(-4));
    director->replaceScene(scene);
    // Runs 2.5 s, longer than the campaign battle above was given, so a popup that is merely late
    // would still be caught.
    for (int i = 0; i < 25; ++i) frame(0.1f);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(sceneWorld->paused);
}

TEST_F(SupportTest, CardsShowTheTroopsOfTheStage) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    struct Case {
        int stage;
        int card;
        int type;
        int count;
    };
    // Stages 24 and 25 mark a border: card 2 shows type 40 up to the first and type 4 from the
    // second. Card 1 holds two types, three of each, and so takes two rows per stage.
    const Case cases[] = {{1, 0, 0, 4},   {12, 0, 45, 4}, {30, 0, 0, 4}, {1, 1, 1, 3}, {1, 1, 2, 3},
                          {12, 1, 25, 3}, {12, 1, 26, 3}, {30, 1, 1, 3}, {1, 2, 4, 1}, {1, 2, 3, 1},
                          {12, 2, 40, 1}, {24, 2, 40, 1}, {25, 2, 4, 1}, {25, 0, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + " card " + std::to_string(c.card));
        // The stage must be set before the popup is built, as the cards are filled for the stage
        // at that moment.
        game()->stageIndex = c.stage;
        hud->showSupportSelect();
        ember::Node* card = findNamed(popup(), "card" + std::to_string(c.card));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->getTag(), c.card);
        int count = 0;
        // Adds 1 for each child whose whole name matches, so "unit40" is not counted as "unit4".
        for (ember::Node* child : card->getChildren()) count += child->getName() == "unit" + std::to_string(c.type);
        EXPECT_EQ(count, c.count);
        // Closed before the next case, so that findNamed cannot come upon an older card.
        hud->closePopupAndResume();
    }
}

TEST_F(SupportTest, GoldenTicketsBuySupportUntilNoneIsLeft) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    // The ticket buttons exist only in the arena; the end of this test checks the popup without
    // them.
    game()->isColosseum = true;
    ember::UserDefault::getInstance()->setIntegerForKey("KEY_GOLDEN_TICKET", 3);
    hud->showSupportSelect();
    EXPECT_TRUE(sceneWorld->paused);
    ASSERT_NE(widget("btnTicket2"), nullptr);
    ASSERT_NE(widget("btnVideo2"), nullptr);
    hud->onSupportTicket(widget("btnTicket2"));
    EXPECT_EQ(tickets(), 2);
    // Card 2 orders support 6, as card 1 orders 5 in the video test: the card's index plus 4.
    EXPECT_EQ(sceneWorld->pendingSupport, 6);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_FALSE(sceneWorld->paused);

    // With none left the button is refused and stays disabled; the count and the battle stay as they are.
    sceneWorld->pendingSupport = -1;
    // Stored before the popup opens again; the refusal must neither push the count below zero nor
    // place an order.
    ember::UserDefault::getInstance()->setIntegerForKey("KEY_GOLDEN_TICKET", 0);
    hud->showSupportSelect();
    ember::ui::Widget* ticket = widget("btnTicket0");
    hud->onSupportTicket(ticket);
    EXPECT_EQ(tickets(), 0);
    EXPECT_FALSE(ticket->isEnabled());
    EXPECT_EQ(sceneWorld->pendingSupport, -1);
    EXPECT_NE(popup(), nullptr);
    EXPECT_TRUE(sceneWorld->paused);

    // Each card's word stands left of its video button, not under it, in every language.
    LanguageManager::getInstance()->loadLanguageFile();
    for (int language : {0, 1, 2, 5, 8}) {
        SCOPED_TRACE(language);
        // The popup is closed and built again after this, so that its words are laid out in the
        // new language.
        ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", language);
        hud->closePopupAndResume();
        hud->showSupportSelect();
        // The cards' words, below the cards beside their buttons (the title stands above them).
        std::vector<ember::Node*> words;
        for (ember::Node* child : popup()->getChildren())
            if (dynamic_cast<PPLabel*>(child) && child->getName() != "lblTickets" &&
                child->getPositionY() < widget("card0")->getBoundingBox().getMinY())
                words.push_back(child);
        // One word per card; with an empty list the overlap loops below would pass without
        // checking anything.
        ASSERT_EQ(words.size(), 3u);
        for (int i = 0; i < 3; ++i)
            for (ember::Node* word : words)
                EXPECT_FALSE(word->getBoundingBox().intersectsRect(widget("btnVideo" + std::to_string(i))->getBoundingBox()))
                    << i;
    }
    // The setting is stored outside the fixture and would carry the last language into later
    // tests.
    ember::UserDefault::getInstance()->setIntegerForKey("SelectedLanguage", -1);

    // Outside the arena there is no ticket button.
    hud->closePopupAndResume();
    game()->isColosseum = false;
    hud->showSupportSelect();
    EXPECT_EQ(widget("btnTicket0"), nullptr);
    EXPECT_NE(widget("btnVideo0"), nullptr);
}

TEST_F(SupportTest, AWatchedVideoBuysSupportOnTheNextUpdateAndTheBattleGoesOn) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    hud->showSupportSelect();
    ASSERT_NO_FATAL_FAILURE(loadVideo(HostRewardedAds::Outcome::EARN));
    ember::ui::Widget* video = widget("btnVideo1");
    hud->onSupportVideo(video);
    // Lets the shown video run to its end, which raises the flag but does not buy yet.
    for (int i = 0; i < 3; ++i) HostRewardedAds::getInstance()->step();
    EXPECT_EQ(game()->videoType, 5);
    EXPECT_FALSE(video->isEnabled());
    EXPECT_TRUE(hud->supportRewardEarned);
    EXPECT_EQ(sceneWorld->pendingSupport, -1) << "bought only by the HUD's next update";
    // The update uses up the flag, so one video places one order.
    hud->update(0.1f);
    EXPECT_FALSE(hud->supportRewardEarned);
    EXPECT_EQ(sceneWorld->pendingSupport, 5);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_TRUE(hud->popups.empty()) << "no battle menu to find Resume in";
    EXPECT_FALSE(sceneWorld->paused);

    // A video of another kind rewards something else.
    game()->videoType = 8;
    // The mark counts only while videoType is 5, the kind that onSupportVideo set above.
    hud->markSupportReward();
    EXPECT_FALSE(hud->supportRewardEarned);
}

TEST_F(SupportTest, AVideoWithoutRewardOrWithoutAVideoBuysNothing) {
    ASSERT_NO_FATAL_FAILURE(build(0));
    hud->showSupportSelect();
    ASSERT_NO_FATAL_FAILURE(loadVideo(HostRewardedAds::Outcome::DISMISS));
    // Passes the card itself instead of its video button; the card carries its index as its tag.
    ember::ui::Widget* card = widget("card0");
    hud->onSupportVideo(card);
    for (int i = 0; i < 3; ++i) HostRewardedAds::getInstance()->step();
    hud->update(0.1f);
    // The sender stays disabled although the dismissed video brought nothing, and the popup waits
    // with the battle unbought.
    EXPECT_FALSE(card->isEnabled());
    EXPECT_NE(popup(), nullptr);
    EXPECT_EQ(sceneWorld->pendingSupport, -1);
    EXPECT_EQ(hud->popups.size(), 1u);

    // No video ready: none is asked for.
    HostRewardedAds::getInstance()->configure(-1, HostRewardedAds::Outcome::EARN);
    RootViewController::getInstance()->createAndLoadRewardedAd();
    // Set to 0 first, so that an unchanged value shows that no support video was asked for.
    game()->videoType = 0;
    ember::ui::Widget* other = widget("btnVideo2");
    hud->onSupportVideo(other);
    EXPECT_FALSE(other->isEnabled());
    EXPECT_EQ(game()->videoType, 0);
    EXPECT_NE(popup(), nullptr);
}

} // namespace
