// The defence record, the rank among the top players, the shield and resting timers, and
// the battle popup's search, on a hub in the headless engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "HubFixture.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Scale9Sprite.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"

namespace {

// Checks the raid side of the hub: how stored defence records and top-player ranks are worked out,
// and what the record and battle popups make of them. The parsing and the rank are static
// functions, tested on plain values without a hub. The other tests put their data into the
// settings store or the hub's fields first, then open the popup, because it is built from what it
// finds then. Nodes are looked up by name anywhere below the popup. The timers are handed a time
// by the test, so hours pass without waiting.
std::string textOf(ember::Node* root, const std::string& name) {
    auto* text = dynamic_cast<ember::ui::Text*>(findInTree(root, name));
    return text ? text->getString() : "";
}

// An image's greyness is a state of the sprite that draws it, not of the image widget. A node that
// is missing or is not an image counts as not grey.
bool grey(ember::Node* star) {
    auto* image = dynamic_cast<ember::ui::ImageView*>(star);
    auto* renderer = image ? dynamic_cast<ember::ui::Scale9Sprite*>(image->getVirtualRenderer()) : nullptr;
    return renderer && renderer->getState() == ember::ui::Scale9Sprite::State::GRAY;
}

TEST(DefenceRecords, OnlyWholeRecordsAreRead) {
    // A record has exactly six fields parted by '/', and '_' stands between records. Those with
    // five or seven fields are dropped, each on its own: after the broken "x" Bob's record is
    // still read. The last record needs no closing '_', and empty pieces give no row.
    struct Case {
        const char* stored;
        size_t rows;
    } cases[] = {
        {"", 0},
        {"_", 0},
        {"1001/Ann/2/-12/300/40_", 1},
        {"1001/Ann/2/-12/300/40_1002/Bob/3/-20/500/60_", 2},
        {"1001/Ann/2/-12/300_1002/Bob/3/-20/500/60/7_", 0},
        {"x_1002/Bob/3/-20/500/60", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(BattleHud::parseDefenceRecords(c.stored).size(), c.rows) << c.stored;
    // The id is the first field, the stars the third and the lumber the sixth, which is 60 here.
    const auto rows = BattleHud::parseDefenceRecords("1002/Bob/3/-20/500/60_");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].raiderId, "1002");
    EXPECT_EQ(rows[0].stars, 3);
    EXPECT_EQ(rows[0].lumber, 60);
}

// The list runs from most trophies to fewest, and the rank is how many entries stand strictly
// above the player: 3500 is below 5000 and 4000, so 2. A tie is not above, so 4000 gives 1, and 0
// means nobody is ahead.
TEST(DefenceRecords, TheRankIsTheLastTopPlayerAboveThePlayer) {
    const std::vector<int> top = {5000, 4000, 3000};
    struct Case {
        int own;
        int rank;
    } cases[] = {{3500, 2}, {2000, 3}, {6000, 0}, {4000, 1}};
    for (const Case& c : cases) EXPECT_EQ(BattleHud::topRankOf(top, c.own), c.rank) << c.own;
}

class HubRaidTest : public LobbyHubTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LobbyHubTest::SetUp());
        store()->setBoolForKey("KEY_DEFENCE_RECORD_TUTORIAL_DONE", true);
        loadBase("7/0/14/15_11/0/17/18_");
        // A known server time, from which the tests count the shield's and the rest's end.
        BuggyServerManager::getInstance()->setServerTimeFromText("2026-12-16 08:00:00");
        now = BuggyServerManager::getInstance()->getServerTime();
    }
    // Looked up anew at each call, since closing and reopening makes another popup.
    ember::Node* record() const { return hub->getChildByName("defenceRecordPopup"); }
    // The defence record's rows, top first.
    std::vector<ember::Node*> rows() const {
        std::vector<ember::Node*> found;
        auto* list = dynamic_cast<ember::ui::ScrollView*>(findInTree(record(), "svRecord"));
        if (!list) return found;
        // The list may hold other children, so only those with a name label count as rows.
        for (ember::Node* child : list->getChildren())
            if (findInTree(child, "lblName")) found.push_back(child);
        // The order of the children need not be the order on screen, so the rows are sorted by
        // height, a larger y being higher up.
        std::sort(found.begin(), found.end(),
                  [](ember::Node* a, ember::Node* b) { return a->getPositionY() > b->getPositionY(); });
        return found;
    }

    int64_t now = 0;
};

TEST_F(HubRaidTest, TheNewestRaidIsOnTopWithItsStarsAndItsRaidersRevengeButton) {
    // Records are stored oldest first, so Bob's raid, the later one, must come out on top.
    store()->setStringForKey("KEY_DEFENCE_RECORD", "1001/Ann/2/-12/300/40_1002/Bob/3/-20/500/60_");
    hub->showDefenceRecord();
    ASSERT_NE(record(), nullptr);
    const std::vector<ember::Node*> shown = rows();
    // Fatal, because both rows are read by index below.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(textOf(shown[0], "lblName"), "Bob");
    EXPECT_EQ(textOf(shown[1], "lblName"), "Ann");
    EXPECT_EQ(textOf(shown[1], "lblGold"), "300");
    EXPECT_NE(findInTree(shown[0], "1002"), nullptr) << "the revenge button is named with the raider's id";
    EXPECT_NE(findInTree(shown[1], "1001"), nullptr);
    // The revenge's price is on its button, within it.
    ember::Node* revenge = findInTree(shown[0], "1002");
    ember::Node* price = findInTree(revenge, "lblRevengePrice");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(textOf(revenge, "lblRevengePrice"), "10");
    EXPECT_TRUE(price->isVisible());
    // The price's box is measured from the button's corner, so it is inside when it lies between 0
    // and the button's width and height.
    const ember::Rect box = price->getBoundingBox();
    const ember::Size button = revenge->getContentSize();
    EXPECT_TRUE(box.getMinX() >= 0 && box.getMinY() >= 0 && box.getMaxX() <= button.width &&
                box.getMaxY() <= button.height)
        << "the price stands out of its button";
    // Stars are numbered from 0, so imgStar2 is the third: grey for Ann's two stars, bright for
    // Bob's three.
    EXPECT_TRUE(grey(findInTree(shown[1], "imgStar2"))) << "two stars: the third is grey";
    EXPECT_FALSE(grey(findInTree(shown[1], "imgStar1")));
    EXPECT_FALSE(grey(findInTree(shown[0], "imgStar2")));
    EXPECT_FALSE(findInTree(record(), "lblRecordNone")->isVisible());
}

TEST_F(HubRaidTest, AnEmptyOrBrokenRecordShowsOnlyTheNoneLine) {
    // The second text looks like two raids, but one has five fields and the other seven, so it
    // must show the same as no record at all.
    for (const char* stored : {"", "1001/Ann/2/-12/300_1002/Bob/3/-20/500/60/7_"}) {
        store()->setStringForKey("KEY_DEFENCE_RECORD", stored);
        hub->showDefenceRecord();
        ASSERT_NE(record(), nullptr);
        EXPECT_TRUE(rows().empty()) << stored;
        EXPECT_TRUE(findInTree(record(), "lblRecordNone")->isVisible()) << stored;
        // The next text is read only when the popup is opened again.
        hub->closePopup();
    }
}

TEST_F(HubRaidTest, TheTopRankListShowsEntriesAndThePlayersRank) {
    // The three lists go together by index: entry 1 is Bob, with id 1002 and 4000 trophies.
    hub->topPlayerIds = {"1001", "1002", "1003"};
    hub->topPlayerNames = {"Ann", "Bob", "Cid"};
    hub->topPlayerTrophies = {5000, 4000, 3000};
    store()->setStringForKey("KEY_Name", "Dee");
    store()->setIntegerForKey("KEY_TROPHY", 2000);
    hub->showDefenceRecord();
    EXPECT_EQ(hub->myTopRank, 3);
    // 2000 trophies are below all three entries, so the rank is 3, and the plus says the player
    // comes somewhere after that place.
    EXPECT_EQ(textOf(record(), "lblMyName"), "3+. Dee");
    EXPECT_NE(findInTree(findInTree(record(), "svTopRank"), "1002"), nullptr) << "each visit button names its player";
    bool second = false;
    // Rows are looked through without regard to order, and |= keeps a match once one is found.
    for (ember::Node* row : findInTree(record(), "svTopRank")->getChildren()) second |= textOf(row, "lblName") == "2. Bob";
    EXPECT_TRUE(second);
}

// A name as long as registration takes keeps to one line of its row, whole: two lines were cut
// by the list's edge.
TEST_F(HubRaidTest, ALongNameKeepsToOneLineOfItsRow) {
    // W is among the widest letters, so a name made of it needs about the most room a name of this
    // length can.
    const std::string name = "WWWWWWWWWWWWWWWWWWWW";
    store()->setStringForKey("KEY_DEFENCE_RECORD", "1001/" + name + "/2/-12/300/40_");
    hub->topPlayerIds = {"1001", "1002"};
    hub->topPlayerNames = {name, "Bob"};
    hub->topPlayerTrophies = {5000, 4000};
    store()->setStringForKey("KEY_Name", name);
    store()->setIntegerForKey("KEY_TROPHY", 100);
    // Drawn: a text wraps in its box at its first frame.
    world->getParent()->addChild(hub, 10);
    hub->showDefenceRecord();
    frame();
    ASSERT_EQ(rows().size(), 1u);
    ember::Node* firstRank = nullptr;
    for (ember::Node* row : findInTree(record(), "svTopRank")->getChildren())
        if (textOf(row, "lblName") == "1. " + name) firstRank = row;
    ASSERT_NE(firstRank, nullptr);
    // The three places a name appears: a raid's row, a ranking row and the player's own line. With
    // 100 trophies the player is below both entries, hence "2+. " before the name there.
    const struct {
        ember::Node* holder;
        const char* label;
        std::string text;
    } names[] = {
        {rows()[0], "lblName", name}, {firstRank, "lblName", "1. " + name}, {record(), "lblMyName", "2+. " + name}};
    for (const auto& shown : names) {
        auto* text = dynamic_cast<ember::ui::Text*>(findInTree(shown.holder, shown.label));
        ASSERT_NE(text, nullptr) << shown.text;
        // Line breaks are known only to the label that draws the text, so the count is taken from
        // it and not from the widget.
        auto* label = dynamic_cast<ember::Label*>(text->getVirtualRenderer());
        ASSERT_NE(label, nullptr);
        // The whole text must still be there: keeping to one line by cutting the name would not
        // do.
        EXPECT_EQ(text->getString(), shown.text);
        EXPECT_EQ(label->getStringNumLines(), 1) << shown.text;
    }
    // Undoes the addChild above, so the hub leaves the scene before the test ends.
    hub->removeFromParent();
}

// Ranks count from 1, and the player's own row offers no attack.
TEST_F(HubRaidTest, TheRankingStartsAtOneAndOffersNoAttackOnThePlayer) {
    hub->topPlayerIds = {"1001", "1002"};
    hub->topPlayerNames = {"Alpha", "Bob"};
    hub->topPlayerTrophies = {5000, 4000};
    // The saved id matches the first entry, and so that row is known to be the player's own.
    store()->setStringForKey("KEY_SAVED_ID", "1001");
    store()->setStringForKey("KEY_Name", "Alpha");
    store()->setIntegerForKey("KEY_TROPHY", 5000);
    hub->showDefenceRecord();
    // Nobody has more than 5000, so counting the entries above would give 0; the label shows the
    // place in the list, 1, without a plus.
    EXPECT_EQ(textOf(record(), "lblMyName"), "1. Alpha");
    ember::Node* own = findInTree(findInTree(record(), "svTopRank"), "1001");
    ember::Node* other = findInTree(findInTree(record(), "svTopRank"), "1002");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    // The button exists but is hidden, which is why it is first checked not to be null.
    EXPECT_FALSE(own->isVisible()) << "no attack on the player's own base";
    EXPECT_TRUE(other->isVisible());
    hub->closePopup();
    // The device's own count, behind the server's, does not move the player from the list's rank.
    store()->setIntegerForKey("KEY_TROPHY", 4500);
    hub->showDefenceRecord();
    // Going by trophies, 4500 would stand below the player's own entry of 5000. The label keeps
    // the place of that entry.
    EXPECT_EQ(textOf(record(), "lblMyName"), "1. Alpha");
}

TEST_F(HubRaidTest, TheVideoShieldWaitsUntilLessThanAnHourIsLeft) {
    // Seconds left on the shield: one that ended 10 seconds ago and one with 3599 left may be
    // extended by a video, one with two hours left may not.
    struct Case {
        int64_t left;
        bool enabled;
    } cases[] = {{-10, true}, {7200, false}, {3599, true}};
    store()->setStringForKey("KEY_DEFENCE_RECORD", "");
    hub->showDefenceRecord();
    auto* video = dynamic_cast<ember::ui::Widget*>(findInTree(record(), "btnPlayForShield"));
    ASSERT_NE(video, nullptr);
    for (const Case& c : cases) {
        // The hub keeps the shield's end as a point in server time, so the seconds left are added
        // to now.
        hub->shieldEndTime = now + c.left;
        hub->updateShieldTimer(now);
        EXPECT_EQ(video->isEnabled(), c.enabled) << c.left;
    }
}

TEST_F(HubRaidTest, AFindMatchIsRefusedWithoutGoldOrSoldiersAndTheRestOffersItsPrice) {
    hub->showBattlePopup();
    ember::Node* popup = hub->getChildByName("battlePopup");
    ASSERT_NE(popup, nullptr);
    auto* search = dynamic_cast<ember::ui::Widget*>(findInTree(popup, "btnFindMatch"));
    ASSERT_NE(search, nullptr);
    game()->setGold(0);
    hub->onFindMatch(search);
    EXPECT_NE(hub->getChildByName("battlePopup"), nullptr) << "no gold: the hub stays";
    game()->setGold(1000);
    // Makes sure that soldiers are what is missing: with 1000 gold, the gold check no longer stops
    // the search.
    ASSERT_TRUE(hub->unitDeck.empty());
    hub->onFindMatch(search);
    EXPECT_EQ(game()->getGold(), 1000) << "no soldiers: nothing is paid";

    // Resting after a search: the gem price falls as the rest runs out, then the search is back.
    game()->matchCooldownEnd = now + 600;
    hub->updateRestingTimer(now);
    EXPECT_FALSE(search->isVisible());
    EXPECT_TRUE(findInTree(popup, "btnCompleteResting")->isVisible());
    const int early = std::atoi(textOf(popup, "lblGem").c_str());
    // 100 seconds are left here against 600 at the first reading, so the price must be lower.
    hub->updateRestingTimer(now + 500);
    EXPECT_LT(std::atoi(textOf(popup, "lblGem").c_str()), early);
    // One second past the end, the two buttons change places again.
    hub->updateRestingTimer(now + 601);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(findInTree(popup, "btnCompleteResting")->isVisible());
    // The end of the rest is kept by the game object and not by the hub, so it is put back to keep
    // this rest out of other tests.
    game()->matchCooldownEnd = 0;
}

} // namespace
