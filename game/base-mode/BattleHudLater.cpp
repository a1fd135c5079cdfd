// The hub's entries that open what this build does not have yet: each says so in the log
// (and, for a button, in a toast), so that no press goes unanswered.
#include <string>
#include <vector>

#include "ember/core/Log.h"
#include "ember/scene/Node.h"
#include "game/base-mode/BattleHud.h"
#include "game/shell/LanguageManager.h"

namespace {

// The common answer to a press: the log names the feature, while the player sees the same short
// message for all of them. It changes no state of the hub, so a caller may go on as before.
void notYet(BattleHud* hub, const char* what) {
    ember::log("BattleHud: %s is not part of this build", what);
    hub->showMessage(LanguageManager::getInstance()->getString("coming soon"));
}

} // namespace

// The once-a-second timers of popups that do not exist yet have nothing to count.
void BattleHud::onFindMatch() { notYet(this, "raids"); }
void BattleHud::onCompleteResting() { notYet(this, "raids"); }
void BattleHud::onGoStage(ember::Ref*) { notYet(this, "single play"); }
// Methods that only log, like this one, give the player no message; those that go through notYet
// do both.
void BattleHud::showDefenceRecord() { ember::log("BattleHud: %s is not part of this build", "the defence record"); }
void BattleHud::showDefenceRecordTutorial() {
    ember::log("BattleHud: %s is not part of this build", "the defence record");
}
void BattleHud::onRevenge(ember::Ref*) { notYet(this, "revenge"); }
void BattleHud::onVisit(ember::Ref*) { notYet(this, "visits"); }
void BattleHud::onBuyShieldWithGems() { notYet(this, "shields"); }
void BattleHud::onPlayVideoForShield() { notYet(this, "shields"); }
// Empty on purpose, without even a log line: a timer method would repeat it with every tick and
// drown the rest of the log.
void BattleHud::updateShieldTimer(int64_t) {}
void BattleHud::updateRestingTimer(int64_t) {}
void BattleHud::onTrainButton() { notYet(this, "the training layer"); }
void BattleHud::showTrainLayer() { notYet(this, "the training layer"); }
// The tab number is ignored, so each tab gives the same answer.
void BattleHud::showTrainTab(int) { notYet(this, "the training layer"); }
void BattleHud::onUnitsTab() { notYet(this, "the training layer"); }
void BattleHud::onCloseTrainLayer() { notYet(this, "the training layer"); }
void BattleHud::onDeckUnitClicked(ember::Ref*) { notYet(this, "the training layer"); }
void BattleHud::onInventoryUnitClicked(ember::Ref*) { notYet(this, "the training layer"); }
void BattleHud::onHireSlotClicked(ember::Ref*) { notYet(this, "hiring"); }
void BattleHud::showHireSlots() { ember::log("BattleHud: %s is not part of this build", "hiring"); }
// Leaves the hire pool as it is and only logs, while onRefreshHirePool, its counterpart for the
// button, also shows the message.
void BattleHud::refreshHirePool() { ember::log("BattleHud: %s is not part of this build", "hiring"); }
void BattleHud::onRefreshHirePool() { notYet(this, "hiring"); }
void BattleHud::updateTrainRedDots(int64_t, float) {}
// Leaves the layer it is given untouched, and like the other timer methods it stays silent.
void BattleHud::updateTrainLayerTimers(ember::Node*, int64_t, bool, bool) {}
void BattleHud::onDefenceRecordButton() { notYet(this, "the defence record"); }
void BattleHud::refreshUpgradePanel() { ember::log("BattleHud: %s is not part of this build", "unit upgrades"); }
void BattleHud::selectUpgradeSlot(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onPickUpgradeInput(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onClearUpgradeInput(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onStartUnitUpgrade() { notYet(this, "unit upgrades"); }
void BattleHud::onCompleteUnitUpgradeWithGems(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::onCollectUpgradedUnit(ember::Ref*) { notYet(this, "unit upgrades"); }
void BattleHud::updateUpgradeTimer(int64_t) {}
void BattleHud::onDrawButton(ember::Ref*) { notYet(this, "unit draws"); }
void BattleHud::onDrawAgain() { notYet(this, "unit draws"); }
void BattleHud::showDrawResult(const std::vector<int>&) {
    ember::log("BattleHud: %s is not part of this build", "unit draws");
}
void BattleHud::toggleDrawRates() { notYet(this, "unit draws"); }
void BattleHud::updateDrawTimers(int64_t) {}
// The three numbers are not looked at, so any values may be passed.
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
// The record is neither stored nor deleted, so it still belongs to whoever passed it in.
void BattleHud::addToDeck(UnitRecord*) { ember::log("BattleHud: %s is not part of this build", "the deck"); }

// Confirming the notice leaves the hub for the title; nothing is saved on the way here.
void BattleHud::onBannedNoticeOk() { goToTitle(); }

// Gives levels 0 to 6 a colour of their own, starting with white. It depends on nothing but the
// number, so it can be called at any time.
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
        // Level 7 and everything above share this red, and so would a negative level, so no input
        // is left without a colour.
        default:
            return ember::Color3B(213, 0, 0);
    }
}

// The same 0 for every deck, whatever it holds: a sum or a limit built on it sees no food in use.
int BattleHud::getDeckFood() const { return 0; }
