// The mission result panel of a story map played on the editor world: its title, the five
// statistic rows that appear one after another while their figures count up, and the OK button
// that closes it and hands the story back where it stands.
#include <cmath>
#include <cstdlib>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/PPLabel.h"

namespace {

const ember::Color3B kGrey(78, 78, 78);

// One figure of the result. The three node names tie the two halves of the panel together:
// showMissionResult gives them to the nodes it builds, and countUpMissionResult finds the nodes
// again by the same names, so each must stay unique within the panel.
struct Row {
    const char* title;
    const char* titleName;
    const char* icon;
    const char* iconName;
    const char* value;
    const char* valueName;
};

// Titles are keys of the language table, the words the map battles' result uses.
const Row kRows[5] = {
    {"time", "lblTimeTitle", "iconTime.png", "sptTime", "00:00:00", "lblTime"},
    {"gold text", "lblGoldTitle", "iconGold.png", "sptGold", "0/0", "lblGold"},
    {"lumber text", "lblLumberTitle", "iconLumber.png", "sptLumber", "0/0", "lblLumber"},
    {"produced unit", "lblProduceTitle", "iconPopulation.png", "sptPopulation", "0", "lblProduce"},
    {"killed unit", "lblKillTitle", "iconKilled.png", "sptKilled", "0", "lblKill"},
};

// Builds a grey label, names it and hangs it on the parent, which then owns it. Null comes back
// when the label could not be made, so callers test the result before touching it.
PPLabel* label(ember::Node* parent, const std::string& text, int size, int alignment, const ember::Vec2& at,
               const char* name) {
    PPLabel* label = PPLabel::createWithStyle(text, size, kGrey, false, false, alignment, false);
    if (!label) return nullptr;
    label->setName(name);
    label->setPosition(at);
    parent->addChild(label);
    return label;
}

} // namespace

// Lays out the whole panel at once but keeps the rows and the OK button hidden;
// countUpMissionResult then reveals them tick by tick. A panel still open from an earlier result
// is taken down first, so two cannot lie over each other.
void EditorHud::showMissionResult(bool won) {
    if (resultPanel) resultPanel->removeFromParent();
    resultRow = 0;
    resultPanel = ember::Node::create();
    addChild(resultPanel, 200);
    const float cx = winSize.width / 2.0f, cy = winSize.height / 2.0f;

    // The small box picture is scaled up twenty times into a half-clear black sheet. It takes
    // touches itself and sits at -1, behind the panel's other children.
    if (ember::ui::ImageView* backdrop = ember::ui::ImageView::create("uiBox.png")) {
        backdrop->setColor(ember::Color3B::BLACK);
        backdrop->setOpacity(100);
        backdrop->setScale(20.0f);
        backdrop->setTouchEnabled(true);
        backdrop->setPosition(ember::Vec2(cx, cy));
        resultPanel->addChild(backdrop, -1);
    }
    if (ember::ui::ImageView* box = ember::ui::ImageView::create("verticalScrollBackground.png")) {
        box->setScale9Enabled(true);
        box->setContentSize(ember::Size(1300.0f, 850.0f));
        box->setPosition(ember::Vec2(cx, cy + 100.0f));
        resultPanel->addChild(box);
    }
    LanguageManager* language = LanguageManager::getInstance();
    label(resultPanel, language->getString(won ? "mission cleared" : "mission failed"), 70, 1,
          ember::Vec2(cx, cy + 400.0f), "lblTitle");

    // A row's place in kRows carries meaning: 1 and 2 are the used/earned pairs here, and
    // countUpMissionResult picks the figure to count by the same index. Reordering the table means
    // changing both.
    for (int i = 0; i < 5; ++i) {
        const Row& row = kRows[i];
        // Rows lie 100 points apart on whole points. With cy at 540 the first is at 790 and the
        // fifth at 390.
        const float y = static_cast<float>(static_cast<int>(cy + 250.0f) - 100 * i);
        std::string text = language->getString(row.title);
        if (i == 1 || i == 2) text += " (" + language->getString("used") + "/" + language->getString("earned") + ")";
        if (PPLabel* title =
                label(resultPanel, text, 40, 0, ember::Vec2(static_cast<float>(static_cast<int>(cx - 350.0f)), y),
                      row.titleName)) {
            // A long pair title is drawn smaller rather than into its number.
            constexpr float kTitleRoom = 570.0f;
            const float width = title->getLabelSize().width;
            // A title 760 wide is drawn at 570 / 760 = 0.75 of its size; one of 570 or less keeps
            // its full size.
            if (width > kTitleRoom) title->setScale(kTitleRoom / width);
            title->setVisible(false);
        }
        if (ember::Sprite* icon = ember::Sprite::create(row.icon)) {
            icon->setName(row.iconName);
            icon->setPosition(ember::Vec2(static_cast<float>(static_cast<int>(cx - 450.0f)), y));
            icon->setVisible(false);
            resultPanel->addChild(icon);
        }
        if (PPLabel* value = label(resultPanel, row.value, 40, 2,
                                   ember::Vec2(static_cast<float>(static_cast<int>(cx + 500.0f)), y), row.valueName))
            value->setVisible(false);
    }

    if (ember::ui::Button* ok = ember::ui::Button::create("uiBoxSmall.png")) {
        ok->setName("btnOk");
        ok->setScale9Enabled(true);
        ok->setContentSize(ember::Size(300.0f, 200.0f));
        ok->setPosition(ember::Vec2(cx + 500.0f, cy - 450.0f));
        // Shown by countUpMissionResult once the last row is done, so the panel is not closed in
        // the middle of the count.
        ok->setVisible(false);
        // The button is disabled before the close, because closing removes the panel and this
        // button with it.
        ok->addClickEventListener([this](ember::Ref* sender) {
            disableButton(sender);
            closeMissionResult();
        });
        addButtonLabel("OK", ok, false, kGrey);
        resultPanel->addChild(ok);
    }

    if (ember::Sprite* flag = ember::Sprite::create("redFlag.png")) {
        flag->setName("sptFlag");
        // The anchor is also the point the flag turns about when it falls, so it lies low and to
        // the left in the picture rather than at its centre.
        flag->setAnchorPoint(ember::Vec2(0.18f, 0.1f));
        flag->setPosition(ember::Vec2(cx, cy + 535.0f - flag->getContentSize().height / 2.0f));
        resultPanel->addChild(flag);
        // A lost mission's flag falls over.
        if (!won)
            flag->runAction(ember::Sequence::create(ember::DelayTime::create(1.5f),
                                                    ember::EaseIn::create(ember::RotateBy::create(0.5f, -90.0f), 2.0f),
                                                    nullptr));
    }
    schedule(EMBER_SCHEDULE_SELECTOR(EditorHud::countUpMissionResult), 0.1f);
}

// Stops the count, drops the panel and clears the counters before the story resumes. The HUD's own
// state is reset even when there is no world to resume.
void EditorHud::closeMissionResult() {
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::countUpMissionResult));
    if (resultPanel) resultPanel->removeFromParent();
    resultPanel = nullptr;
    // A later mission's result counts up from zero again.
    resultRow = 0;
    shownTime = 0.0f;
    shownGoldUsed = shownGoldEarned = shownLumberUsed = shownLumberEarned = shownProduced = shownKilled = 0;
    if (!editorWorld) {
        ember::log("EditorHud: the mission result closed with no editor world to hand the story back to");
        return;
    }
    // Comes last, so that a result shown by the resumed story would not be wiped by the resets
    // above.
    editorWorld->resumeAfterMission();
}

// Each tick makes one visible step: a row's title and icon, then its value, then one step of its
// count. A row that finishes passes control on within the same tick, so the next title appears
// together with the final figure. After the fifth row the OK button is shown and the schedule
// ends.
void EditorHud::countUpMissionResult(float) {
    if (!resultPanel) {
        unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::countUpMissionResult));
        return;
    }
    // With no world every target is zero; each row then finishes on its first counting step and
    // the button still appears.
    const float playClock = editorWorld ? editorWorld->playClock : 0.0f;
    const int* stats = editorWorld ? editorWorld->missionStats : nullptr;
    // The order of missionStats is gold used, gold earned, lumber used, lumber earned, produced,
    // killed.
    const int goldUsed = stats ? stats[0] : 0, goldEarned = stats ? stats[1] : 0;
    const int lumberUsed = stats ? stats[2] : 0, lumberEarned = stats ? stats[3] : 0;
    const int produced = stats ? stats[4] : 0, killed = stats ? stats[5] : 0;

    while (resultRow < 5) {
        const Row& row = kRows[resultRow];
        ember::Node* title = resultPanel->getChildByName(row.titleName);
        auto* value = dynamic_cast<PPLabel*>(resultPanel->getChildByName(row.valueName));
        // A row whose title or value could not be built is skipped; waiting for it would keep the
        // OK button hidden for good.
        if (!title || !value) {
            ++resultRow;
            continue;
        }
        if (!title->isVisible()) {
            title->setVisible(true);
            if (ember::Node* icon = resultPanel->getChildByName(row.iconName)) icon->setVisible(true);
            return;
        }
        if (!value->isVisible()) {
            value->setVisible(true);
            return;
        }
        // One step of a row's count; true while the row goes on counting.
        auto pair = [&](int& used, int& earned, int usedTarget, int earnedTarget) {
            // The used figure is clamped at each step, while the earned one may overshoot, since
            // passing its target is what marks it as done. For targets 2500 and 1500 the steps
            // show 1000/1000, 2000/1500 and 2500/1500, and the third ends the row.
            used = std::min(used + 1000, usedTarget);
            earned += 1000;
            if (earned <= earnedTarget || used < usedTarget) {
                value->setString(ember::StringUtils::formatString("%d/%d", used, std::min(earned, earnedTarget)));
                return true;
            }
            earned = earnedTarget;
            value->setString(ember::StringUtils::formatString("%d/%d", used, earned));
            return false;
        };
        auto single = [&](int& shown, int target) {
            // For a target of 12 the steps show 5, 10 and 12: the third reaches 15, is over, and
            // is set back to the target. A target of 0 ends on the first step.
            shown += 5;
            const bool counting = shown <= target;
            if (!counting) shown = target;
            value->setString(std::to_string(shown));
            return counting;
        };
        bool counting = false;
        switch (resultRow) {
            case 0:
                // Half a minute is added per tick: a clock of 75 seconds shows 30, 60, then 75.
                shownTime += 30.0f;
                counting = shownTime <= playClock;
                if (!counting) shownTime = playClock;
                value->setString(GameManager::formatTimeLeft(static_cast<int>(shownTime)));
                break;
            case 1:
                counting = pair(shownGoldUsed, shownGoldEarned, goldUsed, goldEarned);
                break;
            case 2:
                counting = pair(shownLumberUsed, shownLumberEarned, lumberUsed, lumberEarned);
                break;
            case 3:
                counting = single(shownProduced, produced);
                break;
            default:
                counting = single(shownKilled, killed);
                break;
        }
        if (counting) return;
        ++resultRow;
    }
    if (ember::Node* ok = resultPanel->getChildByName("btnOk")) ok->setVisible(true);
    unschedule(EMBER_SCHEDULE_SELECTOR(EditorHud::countUpMissionResult));
}

// Reads the gem price from the label on the panel, whichever of the three label classes it is. The
// price is written only on success; a missing node leaves the text empty and gives false.
bool EditorHud::continuePriceOf(ember::Node* panel, int& price) {
    ember::Node* node = findNode(panel, "lblGemPrice");
    std::string text;
    if (auto* plain = dynamic_cast<ember::ui::Text*>(node))
        text = plain->getString();
    else if (auto* pixel = dynamic_cast<PPLabel*>(node))
        text = pixel->getString();
    else if (auto* font = dynamic_cast<ember::Label*>(node))
        text = font->getString();
    char* end = nullptr;
    // The end pointer must stand at the closing zero, so "50" passes and "50x" does not. The upper
    // bound keeps the value inside an int and also refuses the huge result strtol gives on
    // overflow.
    const long value = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
    // A price that cannot be read must not make the continue free.
    if (text.empty() || !end || *end != '\0' || value < 0 || value > 1000000000L) {
        ember::log("EditorHud: the continue price \"%s\" is not a number; no continue", ember::quoted(text).c_str());
        return false;
    }
    price = static_cast<int>(value);
    return true;
}
