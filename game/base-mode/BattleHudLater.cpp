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
void BattleHud::onFindMatch() { notYet(this, "raids"); }
void BattleHud::onCompleteResting() { notYet(this, "raids"); }
void BattleHud::onGoStage(ember::Ref*) { notYet(this, "single play"); }
void BattleHud::showDefenceRecord() { ember::log("BattleHud: %s is not part of this build", "the defence record"); }
void BattleHud::showDefenceRecordTutorial() {
    ember::log("BattleHud: %s is not part of this build", "the defence record");
}
void BattleHud::onRevenge(ember::Ref*) { notYet(this, "revenge"); }
void BattleHud::onVisit(ember::Ref*) { notYet(this, "visits"); }
void BattleHud::onBuyShieldWithGems() { notYet(this, "shields"); }
void BattleHud::onPlayVideoForShield() { notYet(this, "shields"); }
void BattleHud::updateShieldTimer(int64_t) {}
void BattleHud::updateRestingTimer(int64_t) {}
void BattleHud::onDrawButton(ember::Ref*) { notYet(this, "unit draws"); }
void BattleHud::onDrawAgain() { notYet(this, "unit draws"); }
void BattleHud::showDrawResult(const std::vector<int>&) {
    ember::log("BattleHud: %s is not part of this build", "unit draws");
}
void BattleHud::toggleDrawRates() { notYet(this, "unit draws"); }
void BattleHud::updateDrawTimers(int64_t) {}

void BattleHud::onBannedNoticeOk() { goToTitle(); }
