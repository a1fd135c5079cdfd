// The hub's entries that open what this build does not have yet: each says so in the log
// (and, for a button, in a toast), so that no press goes unanswered.
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/scene/Node.h"
#include "game/base-mode/BattleHud.h"
#include "game/shell/LanguageManager.h"

namespace {

void notYet(BattleHud* hub, const char* what) {
    ember::log("BattleHud: %s is not part of this build", what);
    hub->showMessage(LanguageManager::getInstance()->getString("coming soon"));
}

} // namespace

// The once-a-second timers of popups that do not exist yet have nothing to count.
void BattleHud::showVideoStore() { notYet(this, "the video store"); }
void BattleHud::selectVideoStoreTab(ember::Ref*) { notYet(this, "the video store's tabs"); }
void BattleHud::onRandomVideoSlot(ember::Ref*) { notYet(this, "the video store's slots"); }
void BattleHud::updateVideoStore(int64_t, bool, float) {}
void BattleHud::showGemReward(const std::string&, int, int, int) { notYet(this, "the reward box"); }
void BattleHud::showGoldReward(int) { notYet(this, "the reward box"); }
void BattleHud::showLumberReward(int) { notYet(this, "the reward box"); }
void BattleHud::showDailyMission() { notYet(this, "the daily missions"); }
void BattleHud::onDailyMissionButton(ember::Ref*) { notYet(this, "the daily missions"); }
void BattleHud::updateDailyMission(bool, float) {}
void BattleHud::showAttendReward() { notYet(this, "the attendance rewards"); }
void BattleHud::onAttendRewardButton(ember::Ref*) { notYet(this, "the attendance rewards"); }
void BattleHud::startBattleTutorial() { ember::log("BattleHud: %s is not part of this build", "the battle tutorial"); }
void BattleHud::nextBattleTutorialStep() {
    ember::log("BattleHud: %s is not part of this build", "the battle tutorial");
}
void BattleHud::typeTutorialText(float) {
    ember::log("BattleHud: %s is not part of this build", "the battle tutorial");
}

void BattleHud::onBannedNoticeOk() { goToTitle(); }
