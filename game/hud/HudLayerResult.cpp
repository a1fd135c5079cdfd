/*
 * Builds the popup that ends a battle and animates its statistics. showBattleEndResult creates the
 * rows hidden and puts a repeating action on the popup that calls countUpResultStats every 0.1
 * seconds. The progress lives in resultPopup, resultRowsDone and the shown counters, so a tap on
 * the backdrop can run the remaining steps at once through finishResultCountUp. Two tags carry
 * answers on to the ok button's handler: the popup's own tag holds the outcome and the like
 * button's tag holds the player's vote.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/director/Director.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

// The three node names are how countUpResultStats finds a row's nodes again among the popup's
// children, so they must stay unique within the popup.
struct ResultRow {
    const char* title;
    const char* icon;
    const char* iconNode;
    // Start text, left on screen for one step before the counter writes its first number.
    const char* value;
    const char* valueNode;
    const char* titleNode;
};

// The order is fixed by index: countUpResultStats picks each row's counter by its position here,
// and rows 1 and 2 get the used/earned suffix in their titles.
const ResultRow kRows[5] = {
    {"time", "iconTime.png", "sptTime", "00:00:00", "lblTime", "lblTimeTitle"},
    {"gold text", "iconGold.png", "sptGold", "0/0", "lblGold", "lblGoldTitle"},
    {"lumber text", "iconLumber.png", "sptLumber", "0/0", "lblLumber", "lblLumberTitle"},
    {"produced unit", "iconPopulation.png", "sptPopulation", "0", "lblProduce", "lblProduceTitle"},
    {"killed unit", "iconKilled.png", "sptKilled", "0", "lblKill", "lblKillTitle"},
};

// The popup's action that pops its rows in.
constexpr int kResultCountUpTag = 0x5e5c;

// Spent comes before earned, as in 3000/4500, to match the order in the row's title.
std::string pair(int a, int b) { return std::to_string(a) + "/" + std::to_string(b); }

// The mission's lines stood beside the map, where the popup now covers all but their ends: they
// go into the popup's panel, side by side in the band below its rows (the last row's middle at
// h/2 - 150, the panel's bottom edge at h/2 - 325) from under the rows' icons to short of the panel's
// right edge, drawn smaller only when they would not fit.
void moveMissionIntoPopup(ember::Node* campaignPanel, ember::Node* popup, float w, float h) {
    ember::Node* mission = campaignPanel ? campaignPanel->getChildByName("ndMission") : nullptr;
    if (!mission || !mission->isVisible()) return;
    std::vector<ember::Node*> lines;
    // The number of lines found so far is also the next index to look up. The first missing or
    // hidden line ends the search, so lines after a gap are left out.
    while (ember::Node* line = mission->getChildByName("lblCondition" + std::to_string(lines.size()))) {
        if (!line->isVisible()) break;
        lines.push_back(line);
    }
    // Leaving here also protects the gap count below: size() - 1 is unsigned and would wrap to a
    // huge number for an empty list.
    if (lines.empty()) return;
    constexpr float kGap = 50.0f, kRoom = 1100.0f, kLeft = 480.0f, kBandMiddle = 250.0f;
    // Each line's width, its check mark's (drawn past its end) included.
    std::vector<float> widths;
    float total = kGap * static_cast<float>(lines.size() - 1);
    for (ember::Node* line : lines) {
        float width = line->getContentSize().width;
        if (ember::Node* check = line->getChildByName("check"))
            width = std::max(width, check->getPositionX() + check->getContentSize().width * check->getScaleX());
        widths.push_back(width);
        total += width;
    }
    // The extra reference keeps the node alive between leaving its old parent and joining the
    // popup.
    mission->retain();
    mission->removeFromParent();
    popup->addChild(mission);
    mission->release();
    // Three lines of 400 with two gaps of 50 make 1300, which gives a scale of 1100 / 1300, about
    // 0.85. The scale sits on the parent, so the offsets below stay in unscaled units.
    mission->setScale(std::min(1.0f, kRoom / total));
    mission->setPosition(ember::Vec2(std::trunc(w / 2.0f - kLeft), std::trunc(h / 2.0f - kBandMiddle)));
    float x = 0.0f;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Anchored at the left middle, a line's x is its left edge, so three lines of 400 start at
        // 0, 450 and 900.
        lines[i]->setAnchorPoint(ember::Vec2(0.0f, 0.5f));
        lines[i]->setPosition(ember::Vec2(x, 0.0f));
        x += widths[i] + kGap;
    }
}

} // namespace

// Records the outcome first, then either hands over to the arena result or builds the popup. The
// statistics are not read here: countUpResultStats takes them from the world at each step, so the
// world has to stay registered while the rows count.
void HudLayer::showBattleEndResult(bool won) {
    battleWon = won;
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // The hero arenas show their own result.
    if (world && HelloWorld::isHeroArena(world->battleType)) {
        showPvpResult(won);
        return;
    }
    // Hero arenas have already returned above, so they never reach this trophy record.
    if (world && world->networkBattle) recordMultiplayTrophies(won);

    const ember::Size size = ember::Director::getInstance()->getVisibleSize();
    const float w = size.width, h = size.height;
    LanguageManager* language = LanguageManager::getInstance();
    ember::Node* popup = ember::Node::create();
    popup->setName("winPopup");
    // onStageResultOk reads this tag back to decide whether the stage counts as won.
    popup->setTag(won ? 1 : 0);
    addChild(popup, 200);
    resultPopup = popup;

    auto* backdrop = ember::ui::ImageView::create("uiBox.png");
    backdrop->setColor(ember::Color3B::BLACK);
    backdrop->setOpacity(100);
    backdrop->setScale(20.0f);
    backdrop->setTouchEnabled(true);
    // A tap beside the controls skips the counting instead of closing the popup.
    backdrop->addClickEventListener([this](ember::Ref*) { finishResultCountUp(); });
    backdrop->setPosition(ember::Vec2(w / 2.0f, h / 2.0f));
    popup->addChild(backdrop, -1);
    auto* panel = ember::ui::ImageView::create("verticalScrollBackground.png");
    panel->setScale9Enabled(true);
    panel->setContentSize(ember::Size(1300.0f, 850.0f));
    panel->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 100.0f));
    popup->addChild(panel);
    if (PPLabel* title = PPLabel::createWithStyle(language->getString(won ? "mission cleared" : "mission failed"), 70,
                                                  kTextGrey, true, false, 1, false)) {
        title->setName("lblTitle");
        title->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 400.0f));
        popup->addChild(title);
    }

    for (int r = 0; r < 5; ++r) {
        const ResultRow& row = kRows[r];
        // Rows stand 100 apart from h/2 + 250 down to h/2 - 150; the moved mission lines rely on
        // that last position.
        const float y = std::trunc(h / 2.0f + 250.0f) - 100.0f * static_cast<float>(r);
        std::string text = language->getString(row.title);
        if (r == 1 || r == 2) text += " (" + language->getString("used") + "/" + language->getString("earned") + ")";
        if (PPLabel* title = PPLabel::createWithStyle(text, 40, kTextGrey, true, false, 0, false)) {
            title->setName(row.titleNode);
            // A long title (the used/earned pair in some languages) is drawn smaller rather than
            // into its number, which ends 850 points on and may take some 260 of them.
            constexpr float kTitleRoom = 570.0f;
            const float width = title->getLabelSize().width;
            // A title 760 wide is drawn at 570 / 760 = 0.75; shorter ones keep their full size.
            if (width > kTitleRoom) title->setScale(kTitleRoom / width);
            title->setPosition(ember::Vec2(std::trunc(w / 2.0f - 350.0f), y));
            // Title, icon and number all start hidden, because countUpResultStats uses their
            // visibility to tell which step a row has reached.
            title->setVisible(false);
            popup->addChild(title);
        }
        if (ember::Sprite* icon = ember::Sprite::create(row.icon)) {
            icon->setName(row.iconNode);
            icon->setPosition(ember::Vec2(std::trunc(w / 2.0f - 450.0f), y));
            icon->setVisible(false);
            popup->addChild(icon);
        }
        if (PPLabel* value = PPLabel::createWithStyle(row.value, 40, kTextGrey, true, false, 2, false)) {
            value->setName(row.valueNode);
            value->setPosition(ember::Vec2(std::trunc(w / 2.0f + 500.0f), y));
            value->setVisible(false);
            popup->addChild(value);
        }
    }

    auto* ok = ember::ui::Button::create("uiBoxSmall.png");
    ok->setName("btnOk");
    ok->setScale9Enabled(true);
    ok->setContentSize(ember::Size(300.0f, 200.0f));
    // Shown from the first frame: a player who has seen enough leaves with the first tap, while
    // the rows go on counting.
    ok->setPosition(ember::Vec2(w / 2.0f + 500.0f, h / 2.0f - 450.0f));
    addButtonTitle("ok", ok, false, kTextGrey, true);
    ok->addClickEventListener([this](ember::Ref* sender) { onStageResultOk(sender); });
    popup->addChild(ok);
    // A battle without a campaign panel passes null here, which the helper accepts by doing
    // nothing.
    moveMissionIntoPopup(campaignPanel, popup, w, h);

    const std::string& mapId = GameManager::getInstance()->playedMapId;
    ember::logDebug("playedMapID: %s", mapId.c_str());
    // Only a battle on a map with an id offers the like button; onStageResultOk reports the vote
    // under the same id.
    if (!mapId.empty()) {
        auto* like = ember::ui::Button::create("uiBoxSmall.png");
        like->setName("btnLike");
        like->setScale9Enabled(true);
        like->setContentSize(ember::Size(300.0f, 200.0f));
        // Tag 0 means not liked and 1 means liked.
        like->setTag(0);
        like->setPosition(ember::Vec2(w / 2.0f - 500.0f, h / 2.0f - 450.0f));
        like->addClickEventListener([this](ember::Ref* sender) { onLikeMapClicked(sender); });
        if (ember::Sprite* mark = ember::Sprite::create("eventItem4.png")) {
            mark->setPosition(ember::Vec2(150.0f, 100.0f));
            like->addChild(mark);
        }
        popup->addChild(like);
    }

    if (ember::Sprite* flag = ember::Sprite::create("redFlag.png")) {
        flag->setName("sptFlag");
        // The anchor is also the pivot of the fall, so the flag tips over around a point near its
        // lower left corner.
        flag->setAnchorPoint(ember::Vec2(0.18f, 0.1f));
        flag->setPosition(ember::Vec2(w / 2.0f, h / 2.0f + 535.0f - flag->getContentSize().height / 2.0f));
        popup->addChild(flag);
        // After a defeat the flag falls over.
        if (!won)
            flag->runAction(ember::Sequence::createWithTwoActions(
                ember::DelayTime::create(1.5f), ember::EaseIn::create(ember::RotateBy::create(0.5f, -90.0f), 2.0f)));
    }
    // The rows pop in by the popup's own action, so the popup counts as moving until the last is in.
    auto* countUp = ember::RepeatForever::create(ember::Sequence::createWithTwoActions(
        ember::DelayTime::create(0.1f), ember::CallFunc::create([this] { countUpResultStats(0.1f); })));
    // The tag is the sign that counting is still under way: finishResultCountUp loops while an
    // action with it exists, and countUpResultStats removes it after the last row.
    countUp->setTag(kResultCountUpTag);
    popup->runAction(countUp);
    checkCampaignChest(won);
}

// Runs the same steps as the timed action, so a skipped count passes through the same states as a
// watched one. After the count has ended the action is gone and a further tap does nothing.
void HudLayer::finishResultCountUp() {
    // Each call moves the count on by one step; a row's counter takes at most a few hundred.
    for (int step = 0; step < 10000 && resultPopup && resultPopup->getActionByTag(kResultCountUpTag); ++step)
        countUpResultStats(0.1f);
}

// Does one step of the animation and returns. A row takes one call to show its title and icon, one
// to show its number, and then one for each increase.
void HudLayer::countUpResultStats(float) {
    HelloWorld* world = GameManager::getInstance()->getWorld();
    // Without a world there is nothing to count towards, so the action is stopped and the rows
    // stay as they are.
    if (!resultPopup || !world) {
        if (resultPopup) resultPopup->stopActionByTag(kResultCountUpTag);
        return;
    }
    // Finished rows are skipped, so each call resumes at the row where the last one stopped.
    for (int r = resultRowsDone; r < 5; ++r) {
        const ResultRow& row = kRows[r];
        ember::Node* title = resultPopup->getChildByName(row.titleNode);
        ember::Node* icon = resultPopup->getChildByName(row.iconNode);
        auto* value = dynamic_cast<PPLabel*>(resultPopup->getChildByName(row.valueNode));
        if (!title || !value) return;
        if (!title->isVisible()) {
            title->setVisible(true);
            // The icon is optional: a row whose image could not be created still counts.
            if (icon) icon->setVisible(true);
            return;
        }
        if (!value->isVisible()) {
            value->setVisible(true);
            return;
        }
        // Each counter shows its step while it stays within its target; passing it ends the row.
        bool passed = false;
        switch (r) {
            case 0:
                shownSeconds += 30.0f;
                // With 95 seconds played the row shows 30, 60 and 90, then 120 passes the target
                // and is cut back to 95. With exactly 90 it takes one more step, because only
                // going past the target ends the row.
                passed = shownSeconds > world->elapsedTime;
                if (passed) shownSeconds = world->elapsedTime;
                value->setString(GameManager::formatTimeLeft(static_cast<int>(shownSeconds)));
                break;
            case 1:
                shownGoldSpent = std::min(shownGoldSpent + 1000, world->goldSpent);
                shownGoldEarned += 1000;
                passed = shownGoldEarned > world->goldEarned;
                if (passed) shownGoldEarned = world->goldEarned;
                value->setString(pair(shownGoldSpent, shownGoldEarned));
                break;
            case 2:
                shownLumberSpent = std::min(shownLumberSpent + 1000, world->lumberSpent);
                shownLumberEarned += 1000;
                passed = shownLumberEarned > world->lumberEarned;
                if (passed) shownLumberEarned = world->lumberEarned;
                value->setString(pair(shownLumberSpent, shownLumberEarned));
                break;
            case 3:
                shownUnitsTrained += 5;
                // For 12 units the row shows 5, 10 and 12; for none, the first step already passes
                // and shows 0.
                passed = shownUnitsTrained > world->unitsTrained;
                if (passed) shownUnitsTrained = world->unitsTrained;
                value->setString(std::to_string(shownUnitsTrained));
                break;
            default:
                shownEnemiesKilled += 5;
                passed = shownEnemiesKilled > world->enemiesKilled;
                if (passed) shownEnemiesKilled = world->enemiesKilled;
                value->setString(std::to_string(shownEnemiesKilled));
                break;
        }
        // A row still counting waits for the next call. A finished one lets the loop go on, so the
        // next row's title appears in the same step.
        if (!passed) return;
        resultRowsDone = r + 1;
    }
    resultPopup->stopActionByTag(kResultCountUpTag);
}

// Flips the vote on each tap and tints the button green while it is liked. Nothing is sent from
// here; the tag is read when the player leaves with ok.
void HudLayer::onLikeMapClicked(ember::Ref*) {
    ember::Node* popup = getChildByName("winPopup");
    ember::Node* like = popup ? popup->getChildByName("btnLike") : nullptr;
    if (!like) return;
    const bool liked = like->getTag() == 0;
    like->setTag(liked ? 1 : 0);
    like->setColor(liked ? ember::Color3B(0, 255, 0) : ember::Color3B::WHITE);
}
