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
void BattleHud::onTrainButton() { notYet(this, "the training layer"); }
void BattleHud::showTrainLayer() { notYet(this, "the training layer"); }
void BattleHud::showTrainTab(int) { notYet(this, "the training layer"); }
void BattleHud::onUnitsTab() { notYet(this, "the training layer"); }
void BattleHud::onCloseTrainLayer() { notYet(this, "the training layer"); }
void BattleHud::onDeckUnitClicked(ember::Ref*) { notYet(this, "the training layer"); }
void BattleHud::onInventoryUnitClicked(ember::Ref*) { notYet(this, "the training layer"); }
void BattleHud::onHireSlotClicked(ember::Ref*) { notYet(this, "hiring"); }
void BattleHud::showHireSlots() { ember::log("BattleHud: %s is not part of this build", "hiring"); }
void BattleHud::refreshHirePool() { ember::log("BattleHud: %s is not part of this build", "hiring"); }
void BattleHud::onRefreshHirePool() { notYet(this, "hiring"); }
void BattleHud::updateTrainRedDots(int64_t, float) {}
void BattleHud::updateTrainLayerTimers(ember::Node*, int64_t, bool, bool) {}
void BattleHud::refreshUpgradePanel() { ember::log("BattleHud: %s is not part of this build", "unit upgrades"); }
void BattleHud::selectUpgradeSlot(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onPickUpgradeInput(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onClearUpgradeInput(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onStartUnitUpgrade() { notYet(this, "unit upgrades"); }
void BattleHud::onCompleteUnitUpgradeWithGems(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onCollectUpgradedUnit(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::updateUpgradeTimer(int64_t) {}
void BattleHud::showUnitDetail(int, int, int) {
    ember::log("BattleHud: %s is not part of this build", "the unit detail");
}
void BattleHud::onHireUnit() { notYet(this, "the unit detail"); }
void BattleHud::onMoveToDeck() { notYet(this, "the unit detail"); }
void BattleHud::onRemoveFromDeck() { notYet(this, "the unit detail"); }
void BattleHud::askFireUnit() { notYet(this, "the unit detail"); }
void BattleHud::onFireUnitConfirmed() { notYet(this, "the unit detail"); }
void BattleHud::onCompleteUnitWithGems() { notYet(this, "the unit detail"); }
void BattleHud::onUpgradeUnitInPlace() { notYet(this, "the unit detail"); }
void BattleHud::addToDeck(UnitRecord*) { ember::log("BattleHud: %s is not part of this build", "the deck"); }

void BattleHud::onBannedNoticeOk() { goToTitle(); }

ember::Color3B BattleHud::getTierColor(int level) {
    switch (level) {
        case 0:
            return ember::Color3B(255, 255, 255);
        case 1:
            return ember::Color3B(65, 154, 186);
        case 2:
            return ember::Color3B(111, 180, 40);
        case 3:
            return ember::Color3B(28, 192, 185);
        case 4:
            return ember::Color3B(215, 172, 79);
        case 5:
            return ember::Color3B(168, 83, 45);
        case 6:
            return ember::Color3B(236, 116, 10);
        default:
            return ember::Color3B(213, 0, 0);
    }
}

int BattleHud::getDeckFood() const { return 0; }
