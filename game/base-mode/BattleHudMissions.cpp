// The daily missions (four wins a day, 5 gems each) and the sixteen-day attendance cycle, both
// counted in server days.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/base-mode/BaseNodes.h"
#include "game/base-mode/BattleHud.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/Shorthands.h"

using basenodes::child;
using basenodes::onClick;

namespace {

// Tracks which daily rewards were earned and taken, and pays them out. What was taken is kept both
// in the local store and in the account's claims, and either one is enough to refuse a second
// payment. A claim sends the new totals and the claim together through saveUser, and the callback
// changes the local gems, inventory and flags according to the answer. Missions and attendance
// share _claimOut, so one claim waits for the other, and retain and release hold the hub until the
// answer arrives. A new server day clears the mission flags, while attendance compares day numbers
// instead.
constexpr const char* kWonKeys[4] = {"KEY_DAILY_MISSION_ARENA", "KEY_DAILY_MISSION_CAMPAIGN",
                                     "KEY_DAILY_MISSION_NETWORK_BATTLE", "KEY_DAILY_MISSION_LOCAL_BATTLE"};

// Received flags are keyed by number, so mission 2 uses KEY_DAILY_MISSION_RECEIVED_2, while the
// won flags are keyed by their place in kWonKeys. Reordering kWonKeys would pair a win with
// another mission's received flag.
std::string receivedKey(int mission) {
    return ember::StringUtils::formatString("KEY_DAILY_MISSION_RECEIVED_%d", mission);
}

// The index is not checked here, so callers must pass 0 to 3.
bool won(int mission) { return store()->getBoolForKey(kWonKeys[mission], false); }
bool received(int mission) { return BattleHud::dailyMissionTaken(mission); }

// A day of the cycle that pays a unit instead of gems. The day counts from zero, so the entry with
// day 6 belongs to the cell labelled as day 7. The scale is for a world scale of 1 and is divided
// by the real one when the picture is made.
struct UnitDay {
    int day;
    int unitType;
    const char* frame;
    float scale;
};
constexpr UnitDay kUnitDays[3] = {
    {6, 27, "trollStand0.png", 0.5f}, {13, 31, "zombieHuman0.png", 0.7f}, {15, 26, "goblinBombStand0.png", 0.7f}};

// Null means the day pays gems. The pointer refers to the constant table, so it stays valid and
// must not be deleted.
const UnitDay* unitDay(int day) {
    for (const UnitDay& entry : kUnitDays)
        if (entry.day == day) return &entry;
    return nullptr;
}

// The part before the underscore is the count: "5_5" gives 5, and the default "0_0" gives 0.
// Without an underscore the whole string is parsed, and text that is no number counts as 0.
int attendedCount() {
    const std::string info = store()->getStringForKey("KEY_ATTEND_RCV_INFO_", "0_0");
    return std::atoi(info.substr(0, info.find('_')).c_str());
}

// Looks among the direct children before going deeper, so a match close to the root wins over one
// further down. A null root gives null, which lets callers pass the result of a lookup unchecked.
ember::Node* findNode(ember::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (ember::Node* direct = root->getChildByName(name)) return direct;
    for (ember::Node* node : root->getChildren())
        if (ember::Node* found = findNode(node, name)) return found;
    return nullptr;
}

const ember::Color3B kGrey(166, 166, 166);
const ember::Color3B kWhite(255, 255, 255);

} // namespace

// The local flag or the account's claim is enough. The claim counts only while its period is
// today, so yesterday's mask takes nothing away from the new day.
bool BattleHud::dailyMissionTaken(int mission) {
    const AccountClaims::Claim claim = AccountClaims::known(AccountClaims::kDailyMissions);
    return store()->getBoolForKey(receivedKey(mission).c_str(), false) ||
           (claim.period == AccountClaims::today() && claim.has(mission));
}

// Days are whole blocks of 86400 seconds: 172799 is still day 1 and 172800 is day 2. A negative
// time, meaning the server's clock is not known, gives day 0.
int BattleHud::serverDay(int64_t serverTime) { return serverTime < 0 ? 0 : static_cast<int>(serverTime / 86400); }

// The time label is refreshed on each call while the popup is open; the resets below run just when
// the caller reports a new day. Negative time left is shown as zero.
void BattleHud::updateDailyMission(bool newDay, float secondsLeft) {
    ember::Node* popup = getChildByName("dailyMission");
    if (popup)
        basenodes::setText(popup, "lblTimeLeft",
                           "(" + GameManager::formatTimeLeft(static_cast<int>(std::max(0.0f, secondsLeft))) + ")");
    if (!newDay) return;
    // Both flags must go together: a won flag left over would offer yesterday's reward again. The
    // account's claim needs no reset, because its period no longer matches.
    for (int i = 0; i < 4; ++i) {
        store()->setBoolForKey(kWonKeys[i], false);
        store()->setBoolForKey(receivedKey(i).c_str(), false);
    }
    for (const char* key : {"KEY_VIDEO_STORE_RANDOM_INDEX", "KEY_VIDEO_STORE_UNIT_INDEX", "KEY_VIDEO_STORE_GEM_INDEX"})
        store()->setIntegerForKey(key, 0);
    // Only the popup on top is rebuilt: closing the top one would close what lies over it.
    if (popup && !_popups.empty() && _popups.back() == popup) {
        // Reopening builds the buttons from the cleared flags, so a "receive" left from yesterday
        // turns back into "challenge".
        closePopup();
        showDailyMission();
    }
}

void BattleHud::showDailyMission() {
    basenodes::show(child(rootNode, "btnMission"), "imgRedDot", false);
    // updateDailyMission and refreshDailyMissionPopup find the popup by this name, so the three
    // must agree.
    ember::Node* popup = openPopup("DailyMission.lyb", "dailyMission");
    if (!popup) return;
    LanguageManager* language = LanguageManager::getInstance();
    if (ember::ui::Text* title = basenodes::text(popup, "lblTitle")) {
        language->setTextByKey(title, "daily mission");
        GameManager::getInstance()->shrinkTextToFit(title);
    }
    // Stands in the label until the next updateDailyMission call writes the time left over it.
    basenodes::setText(popup, "lblTimeLeft", "Awesome Skirmora!");
    for (int i = 0; i < 4; ++i) {
        const std::string name = ember::StringUtils::formatString("btn%d", i);
        ember::Node* button = child(popup, name);
        // The handler learns the mission from the button's tag, not from i, so the tags have to
        // match the numbers in the button names.
        onClick(popup, name, [this](ember::Ref* sender) { onDailyMissionButton(sender); });
        basenodes::setText(popup, ember::StringUtils::formatString("lblMission%d", i),
                           tr(ember::StringUtils::formatString("daily mission %d", i)));
        if (!button) continue;
        // Three cases: won and taken hides the button, won and not taken offers the reward, and
        // not won offers the way to the battle.
        if (won(i)) {
            button->setVisible(!received(i));
            setButtonLabel(dynamic_cast<ember::ui::Widget*>(button), "receive");
        } else {
            setButtonLabel(dynamic_cast<ember::ui::Widget*>(button), "challenge");
        }
    }
}

// A won mission is claimed. One not yet won leads to where it can be won: 0 to the colosseum, 1 to
// the next campaign stage, 2 and 3 to the hub's own battle popup.
void BattleHud::onDailyMissionButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    const int i = button->getTag();
    if (i < 0 || i > 3) {
        ember::log("BattleHud: no daily mission %d", i);
        return;
    }
    // Keeps a second tap from starting the same thing twice. After a claim is answered,
    // refreshDailyMissionPopup enables the button again.
    button->setEnabled(false);
    GameManager* game = GameManager::getInstance();
    if (won(i)) {
        if (!received(i)) claimDailyMission(i);
        return;
    }
    if (i == 2 || i == 3) {
        closePopup();
        showBattlePopup();
        return;
    }
    // Kept on the GameManager because the hub is taken down by the next call.
    if (i == 1) game->dailyMissionBattle = true;
    // This removes the hub's children, the tapped button among them, so the code below works from
    // i and game and must not touch the button or the popup.
    goToTitle();
    auto* title = dynamic_cast<Title*>(game->titlePage);
    if (!title) {
        ember::log("BattleHud: no title page to play the mission on");
        return;
    }
    if (i == 0) {
        title->tryOpenColosseum();
        return;
    }
    const int stage = game->getNextStage();
    title->showChapterSelect();
    // Chapters hold twelve stages: stage 30 opens chapter 2, as 30 / 12 is 2.
    title->showStageSelect(stage / 12);
    game->gameMode = 0;
    ember::Node* list = findNode(title->getChildByName("stageSelect"), "sv");
    ember::Node* entry = nullptr;
    // The stage's node is known by its tag. Without a list, or without a matching tag, entry stays
    // null and the player is left on the stage selection.
    if (list)
        for (ember::Node* node : list->getChildren())
            if (node->getTag() == stage) entry = node;
    if (!entry) {
        ember::log("BattleHud: the stage selection has no stage %d", stage);
        return;
    }
    title->onStageButton(entry);
}

// Does nothing while the server day is unknown or another claim is waiting. The caller has already
// checked that the mission is won and not yet taken.
void BattleHud::claimDailyMission(int mission) {
    const int64_t today = AccountClaims::today();
    if (today < 0 || _claimOut) return;
    const AccountClaims::Claim known = AccountClaims::known(AccountClaims::kDailyMissions);
    // Each mission is one bit. With missions 0 and 2 taken today the mask is 5, and adding mission
    // 1 makes it 7. A claim from another day starts again from 0, or its old bits would mark
    // today's missions as taken.
    const AccountClaims::Claim claim{today, (known.period == today ? known.mask : 0) | (1 << mission)};
    _claimOut = true;
    GameManager* game = GameManager::getInstance();
    // The gems go with the account's record of the mission, and are paid once the server took both.
    retain();
    BuggyServerManager::getInstance()->saveUser(
        AccountClaims::formField(AccountClaims::kDailyMissions, claim) +
            ember::StringUtils::formatString("&gem=%d", game->getGem() + 5),
        [this, mission, claim](bool recorded) {
            _claimOut = false;
            BuggyServerManager* server = BuggyServerManager::getInstance();
            // Gems are added just for a recorded save. If the account already held the claim, the
            // local flag catches up without payment; after other failures nothing is stored, so
            // the player can try again.
            if (recorded) {
                AccountClaims::keep(AccountClaims::kDailyMissions, claim);
                store()->setBoolForKey(receivedKey(mission).c_str(), true);
                GameManager::getInstance()->addGem(5);
            } else if (server->saveFoundClaimed()) {
                store()->setBoolForKey(receivedKey(mission).c_str(), true);
                showMessage(tr("reward already taken"));
            } else {
                showMessage(tr("network retry"));
            }
            refreshDailyMissionPopup();
            // Must stay last, as it may free the hub whose members the lines above use.
            release();
        });
}

void BattleHud::refreshDailyMissionPopup() {
    ember::Node* popup = getChildByName("dailyMission");
    // The answer can arrive after the popup was closed or the hub left the scene; then there is
    // nothing to update.
    if (!popup || getParent() == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        auto* button = dynamic_cast<ember::ui::Widget*>(child(popup, ember::StringUtils::formatString("btn%d", i)));
        // Missions not yet won keep their "challenge" button as it is. For the others, enabling
        // again is what allows a retry after a failed claim.
        if (!button || !won(i)) continue;
        button->setVisible(!received(i));
        button->setEnabled(true);
    }
}

void BattleHud::showAttendReward() {
    ember::Node* popup = ember::SceneLoader::getInstance()->createNode("AttendReward.lyb");
    if (!popup) {
        ember::log("BattleHud: AttendReward.lyb cannot be read");
        return;
    }
    addChild(popup, 4);
    popup->setName("dailyReward");
    pushPopup(popup);
    const ember::Size own = popup->getContentSize();
    // Half the window less half the popup: 960 wide with a popup of 600 gives x = 180.
    popup->setPosition(ember::Vec2(winSize.width / 2 - own.width / 2, winSize.height / 2 - own.height / 2));
    coverScreen(popup);
    GameManager* game = GameManager::getInstance();
    game->runPopInAction(popup, 0.0f);
    onClick(popup, "btnClose", [this](ember::Ref*) { closePopup(); });
    onClick(popup, "btnBlock", [this](ember::Ref*) { closePopup(); });
    // A title a language names at length shrinks to its one line rather than losing its end.
    if (ember::ui::Text* title = basenodes::text(popup, "lblTitle")) {
        LanguageManager::getInstance()->setTextByKey(title, "daily reward");
        GameManager::getInstance()->shrinkTextToFit(title);
    }
    // Index of the cell to claim next: cells below it are already taken, and a count of 16 starts
    // again at 0.
    const int n = attendedCount() % 16;
    const int last = attendedDay();
    const int today = serverDay(BuggyServerManager::getInstance()->getServerTime());
    HelloWorld* w = world();
    // Falls back to 1 without a world or a usable scale, so the division below cannot be by zero.
    // With a unitScale of 2, a table scale of 0.5 becomes 0.25.
    const float displayScale = w && w->unitScale > 0.0f ? w->unitScale : 1.0f;
    float delay = 0.3f;
    for (int i = 0; i < 16; ++i) {
        const std::string name = ember::StringUtils::formatString("btn_%d", i);
        auto* button = dynamic_cast<ember::ui::Widget*>(child(popup, name));
        if (!button) continue;
        onClick(popup, name, [this](ember::Ref* sender) { onAttendRewardButton(sender); });
        // onAttendRewardButton reads the day from this tag.
        button->setTag(i);
        ember::ui::Text* label = basenodes::text(button, "lbl");
        if (label) label->setLocalZOrder(1);
        // One cell at most is open. Once today's reward is taken no cell is, and cell n shows its
        // day number until tomorrow.
        const bool enabled = today != last && i == n;
        button->setEnabled(enabled);
        ember::Node* picture = child(button, "img");
        if (const UnitDay* unit = unitDay(i))
            if (picture)
                if (ember::Sprite* sprite = ember::Sprite::createWithSpriteFrameName(unit->frame)) {
                    sprite->setScale(unit->scale / displayScale);
                    // The sprite takes over the name and the variable of the picture it replaces,
                    // so that later lookups and the colouring below reach the sprite and not the
                    // replaced node.
                    sprite->setName("img");
                    game->replaceNode(picture, sprite);
                    picture = sprite;
                }
        if (i < n && label) {
            if (ember::Sprite* check = ember::Sprite::create("check.png")) {
                game->replaceNode(label, check);
                // The label has just been replaced, so it is cleared to keep the colouring below
                // from touching it.
                label = nullptr;
                check->setScale(0.0f);
                check->runAction(
                    ember::Sequence::create(ember::DelayTime::create(delay), ember::ScaleTo::create(0.1f, 0.5f),
                                            ember::EaseBackOut::create(ember::ScaleTo::create(0.3f, 1.0f)), nullptr));
                // The ticks appear one after another. With four taken days they start at 0.3,
                // 0.45, 0.6 and 0.75 seconds, and the open cell pops in at 0.9.
                delay += 0.15f;
            }
        } else if (label && enabled) {
            label->setString(tr("receive"));
        } else if (label) {
            std::string text = tr("day 1");
            // The translated "day 1" serves as the pattern: its first 1 becomes i + 1, so cell 6
            // reads "day 7". A translation without that digit is shown unchanged.
            const size_t one = text.find('1');
            if (one != std::string::npos) text.replace(one, 1, std::to_string(i + 1));
            label->setString(text);
        }
        const ember::Color3B colour = enabled ? kWhite : kGrey;
        if (label) label->setTextColor(ember::Color4B(colour.r, colour.g, colour.b, 255));
        if (ember::ui::Text* count = basenodes::text(button, "lblCount"))
            count->setTextColor(ember::Color4B(colour.r, colour.g, colour.b, 255));
        if (picture) picture->setColor(colour);
        if (enabled) {
            game->runPopInAction(button, delay);
            button->runAction(ember::Sequence::create(ember::DelayTime::create(delay),
                                                      ember::EaseBackOut::create(ember::RotateBy::create(0.5f, 360.0f)),
                                                      nullptr));
        }
    }
}

void BattleHud::onAttendRewardButton(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    const int d = button->getTag();
    if (d < 0 || d > 15) {
        ember::log("BattleHud: no attendance day %d", d);
        return;
    }
    button->setEnabled(false);
    // Limits the button to one tap a second. A refused tap, for instance with a full inventory,
    // can therefore be repeated.
    button->runAction(ember::Sequence::create(
        ember::DelayTime::create(1.0f), ember::CallFunc::create([button]() { button->setEnabled(true); }), nullptr));
    const int today = serverDay(BuggyServerManager::getInstance()->getServerTime());
    // Checked again at the tap, because the popup may have stood open while the day changed or a
    // claim went out.
    if (_claimOut || today == attendedDay() || d != attendedCount() % 16) return;
    const UnitDay* unit = unitDay(d);
    // Only unit days need room, and the check comes before the save so that no unit is recorded
    // that the inventory cannot hold.
    if (unit && static_cast<int>(unitInventory.size()) >= unitCapacity) {
        showMessage(tr("inventory full"));
        return;
    }
    GameManager* game = GameManager::getInstance();
    // The cycle wraps here: after day index 15 the next is 0.
    const int next = (attendedCount() + 1) % 16;
    // The day's reward, the account's record of the day and its place in the cycle go in one
    // save, and the reward is paid once the server took it.
    std::string fields = AccountClaims::formField(AccountClaims::kAttendance, {today, 1}) +
                         ember::StringUtils::formatString("&attend=%d", next);
    if (unit)
        fields += "&" + BuggyServerManager::formField(
                            "inventory", store()->getStringForKey("KEY_UNITS_INVENTORY", "_") +
                                             ember::StringUtils::formatString("%d/0/-1/-1/0/0_", unit->unitType));
    else
        fields += ember::StringUtils::formatString("&gem=%d", game->getGem() + 10);
    _claimOut = true;
    // Minus one stands for a gem day, which is how payAttendReward tells the two apart.
    const int unitType = unit ? unit->unitType : -1;
    retain();
    BuggyServerManager::getInstance()->saveUser(fields, [this, today, next, unitType](bool recorded) {
        _claimOut = false;
        BuggyServerManager* server = BuggyServerManager::getInstance();
        if (recorded) {
            AccountClaims::keep(AccountClaims::kAttendance, {today, 1});
            payAttendReward(unitType);
            // Both halves get the same number, but attendedCount reads just the first.
            store()->setStringForKey("KEY_ATTEND_RCV_INFO_", ember::StringUtils::formatString("%d_%d", next, next));
        } else if (server->saveFoundClaimed()) {
            showMessage(tr("reward already taken"));
        } else {
            showMessage(tr("network retry"));
        }
        // Also stored when the account already had the claim, so the day is closed here too. After
        // a failed save it stays open for another try.
        if (recorded || server->saveFoundClaimed()) store()->setIntegerForKey("KEY_DAILY_REWARD_RECEIVED_DAY_INT", today);
        // The popup shows the cycle as the account now has it.
        if (getParent() && !_popups.empty() && _popups.back()->getName() == "dailyReward") {
            closePopup();
            showAttendReward();
        }
        release();
    });
}

// Gives locally what the save has already recorded: 10 gems for a negative type, otherwise a unit
// at -1, -1. The new record belongs to unitInventory, and prepareToLeave deletes it.
void BattleHud::payAttendReward(int unitType) {
    if (unitType < 0) {
        GameManager::getInstance()->addGem(10);
        return;
    }
    auto* record = new UnitRecord();
    record->unitType = unitType;
    record->x = -1;
    record->y = -1;
    unitInventory.push_back(record);
    saveInventory();
}

// The later of the two records wins, so a reward claimed on the account blocks the day even if the
// local store knows nothing of it.
int BattleHud::attendedDay() {
    const AccountClaims::Claim claim = AccountClaims::known(AccountClaims::kAttendance);
    return std::max(store()->getIntegerForKey("KEY_DAILY_REWARD_RECEIVED_DAY_INT", 0), static_cast<int>(claim.period));
}
