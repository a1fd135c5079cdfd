#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/Vector.h"
#include "game/battle/Movable.h"
#include "game/battle/WorldHud.h"
#include "game/server/ServerReplyFields.h"
#include "game/shell/PageBase.h"
#include "game/shell/UnitRecord.h"

namespace ember {
class Event;
class EventListenerKeyboard;
class Ref;
namespace ui {
class Button;
class Text;
class Widget;
} // namespace ui
} // namespace ember

class HelloWorld;
class PPLabel;

// One raid on this base as the defence record keeps it.
struct DefenceRecordEntry {
    std::string raiderId;
    std::string raiderName;
    int stars = 0;
    int trophies = 0;
    int gold = 0;
    int lumber = 0;
};

// The base hub: the page over the lobby world where the player's base stands. It owns the
// base's buildings, units and worker counts; every part of the base mode works on it.
class BattleHud : public PageBase, public WorldHud, public BaseHubServerFields {
public:
    static BattleHud* create();
    ~BattleHud() override;
    void update(float dt) override;
    bool init() override;
    void onKeyReleased(int keyCode, ember::Event* event) override;
    // The page's own indicator, not the world's view of it.
    using PageBase::hideLoading;
    using PageBase::showLoading;

    // Page frame, popups and the refresh tick.
    void setButtonLabel(ember::ui::Widget* button, const std::string& key);
    void attachTopBar(ember::Node* target);
    void closePopup();
    ember::Node* showMessage(const std::string& text) override;
    void showBattlePopup();
    void refreshUi(float dt);
    void showHeroPage();
    // Loads a hub popup layout, adds it at z 4 under a name, pushes and centres it.
    ember::Node* openPopup(const std::string& layout, const std::string& name);
    // A placed popup's backdrop drawn for the design screen grows to cover a screen of another shape.
    void coverScreen(ember::Node* popup);

    // Building kinds and tables.
    static int getBuildingKindType(int kind);
    static std::string getBuildingKindName(int kind);
    static std::string getBuildingKindFrame(int kind);
    // The picture of a building at its level; the buildings that never rise keep their one frame.
    static std::string getBuildingFrame(int unitType, int level);
    static int getBuildingKindOfType(int unitType);
    int countBuildingsOfKind(int kind) const;
    int getBuildingLimit(int kind) const;
    int getBuildingGoldPrice(int kind) const;
    int getBuildingLumberPrice(int kind) const;
    static int getGoldStorage(int castleLevel);
    static int getLumberStorage(int castleLevel);
    static int getMineProduction(int level);
    static int getMineCapacity(int level);
    static int getLumberMillProduction(int level);
    static int getLumberMillCapacity(int level);
    static int getUpgradeGoldPrice(int unitType, int level);
    static int getUpgradeLumberPrice(int unitType, int level);
    PPLabel* replaceTextWithPPLabel(ember::ui::Text* text);
    void saveBuildings() override;
    void baseBuildingMoved() override;
    // The "KEY_BUILDINGS" text of a list of buildings.
    static std::string buildingsRecordText(const ember::Vector<Movable*>& list);

    // Player record sync.
    void refreshData();
    void loadData();
    // A failed account fetch: fetch again, or leave for the title.
    void showAccountFetchFailed();
    void onRetryAccountFetch();
    static std::string userDataBody(const std::vector<int>& fields);
    // Sends the listed fields and then empties the caller's list; a list that yields no field is kept.
    void saveUserData(std::vector<int>& fields);
    void saveUserData(std::vector<int>&& fields) { saveUserData(fields); }
    void saveInventory();
    void saveDeck(bool force);
    void placeHeroes();
    void saveHeroPositions();
    Movable* createUnitFromRecordText(const std::string& text);
    Movable* createUnitFromRecord(UnitRecord* record);
    // Workers owned by the progress conditions, the granted flags and the purchase.
    static int countOwnedWorkers();

    // The server clock for a timer about to start; -1 (with a toast and a new sync asked for)
    // before the first sync, so that no end is counted from an unknown time.
    int64_t clockForTimer();

    // Update loop.
    static int drawRandomUnitType();
    static int getUnitOfTheDay(int counter);

    // Production and collection.
    void addCollectButton(Movable* building);
    Movable* plantTree(int tileX, int tileY);
    void onCollectGold(ember::Ref* sender);
    void onCollectLumber(ember::Ref* sender);
    void refreshCollectButton(Movable* building, int64_t now);
    // Puts a collection's rising count by its button, clear of the top bar; the rise it has room for.
    float placeCollectedCount(ember::Node* count, ember::Node* button);
    static std::string collectButtonName(Movable* building);
    // What a building made since its last collection: a day at most, its capacity at most.
    static int producedAmount(int64_t elapsed, int production, int capacity);

    // Placement and construction.
    void onConfirmPlacement();
    void onCancelPlacement();
    void showPlacementButtons() override;
    void hidePlacementButtons() override;
    bool placementButtonsShown = false;
    Movable* placeBuilding(int type, float seconds);
    void showBuildingButtons(Movable* building) override;
    Movable* selectedBaseBuilding() override { return selectedBuilding; }
    void markUnitsMoved() override { unitsWalking = true; }
    void reopenArenaPages() override {
        showTrainLayer();
        showHeroPage();
    }
    void updateWorkerLabel();
    bool hasFreeWorker();
    void showNotEnoughWorker();
    void onFinishBuildingWithGems();
    void showNotEnoughBarracks();
    void onNotEnoughBarracksOk();
    void onCutTree();
    void onCompleteWithGems();
    static int getCompleteTime(int unitType, int level);
    void onInfoButton();
    void onUpgradeButton();
    void onPopulationButton();
    void goToTitle();
    void prepareToLeave();
    // The shop's start of a placement of a building kind.
    bool startPlacingKind(int kind);

    // Workers.
    void showWorkerPopup();
    void onBuyWorker(ember::Ref* sender);

    // Building information and upgrade.
    void showCastleInfo(bool upgradeMode);
    void onUpgradeBuilding();
    void showUpgradeArrows(Movable* building) override;

    // Video store and reward boxes.
    void showVideoStore();
    void selectVideoStoreTab(ember::Ref* tab);
    void onRandomVideoSlot(ember::Ref* sender);
    void updateVideoStore(int64_t now, bool newDay, float secondsToNextDay);
    // The shop on its building tab; the gold and lumber buttons open it on their section.
    void openShop();
    void onGoldButton();
    void onLumberButton();
    // The shop's building offers ask this hub from its opening until it is left.
    void linkShop();
    void unlinkShop();
    void showGemReward(const std::string& key, int gems, int gold, int lumber);
    void showGoldReward(int gold);
    void showLumberReward(int lumber);

    // Daily missions and attendance.
    void showDailyMission();
    void onDailyMissionButton(ember::Ref* sender);
    void updateDailyMission(bool newDay, float secondsToNextDay);
    void showAttendReward();
    void onAttendRewardButton(ember::Ref* sender);
    // The base tour's reward, paid once the account's server recorded the claim.
    void claimTutorialReward();
    // A won mission's gems, paid once the account's server recorded the claim.
    void claimDailyMission(int mission);
    void refreshDailyMissionPopup();
    // The attendance reward of a claim the server took: 10 gems, or the day's unit (unitType >= 0).
    void payAttendReward(int unitType);
    // The server day of the last attendance reward, this device's or the account's.
    static int attendedDay();
    // A won mission's gems were taken today, on this device or another of the account.
    static bool dailyMissionTaken(int mission);
    // A reward's claim is out: a second tap meanwhile claims nothing.
    bool _claimOut = false;

    // Battle tutorial.
    void startBattleTutorial();
    void nextBattleTutorialStep();
    void typeTutorialText(float dt);

    // Video store slots, reward boxes, missions and the tutorial's text.
    void onUnitVideoSlot(ember::Ref* sender);
    void onGemVideoSlot(ember::Ref* sender);
    void onGemRewardOk();
    // The reward of a finished video store video (types 9-11).
    void giveVideoStoreReward(int videoType, int64_t now);
    void showUnitReward(int unitType);
    // The server day: whole days since the epoch, so a month later is another day.
    static int serverDay(int64_t serverTime);
    // The longest start of a text within a byte count that ends on a whole UTF-8 character.
    static std::string utf8Prefix(const std::string& text, size_t bytes);
    // Icons of the gem box still flying; the totals go to the server when the last lands.
    int rewardIconsFlying = 0;

    // Raids, defence record and shields.
    void onFindMatch(ember::Ref* sender);
    void onCompleteResting(ember::Ref* sender);
    void onGoStage(ember::Ref* sender);
    void showDefenceRecord();
    void showDefenceRecordTutorial(const std::string& text);
    void onRevenge(ember::Ref* sender);
    void onVisit(ember::Ref* sender);
    void onBuyShieldWithGems(ember::Ref* sender);
    void onPlayVideoForShield(ember::Ref* sender);
    void updateShieldTimer(int64_t now);
    void updateRestingTimer(int64_t now);
    // The records of "KEY_DEFENCE_RECORD" that read whole, oldest first.
    static std::vector<DefenceRecordEntry> parseDefenceRecords(const std::string& text);
    // The last place of the top-rank list whose trophies pass the player's; 0 when none does.
    static int topRankOf(const std::vector<int>& trophies, int own);
    // Asks for the base of the player a button names; its price is taken once the base arrives.
    void requestOpponentBase(ember::Ref* sender, int price, bool revenge);
    void chargeOpponentPrice();
    void requestShield(int hours);
    // The shield and draw rewards of a watched video; false for the other video types.
    bool grantRaidOrDrawVideo(int videoType, int64_t now);
    int opponentPrice = 0;
    // The gems a shield request took, given back when it fails.
    int shieldGemPrice = 0;

    // Training layer.
    void onTrainButton();
    void showTrainLayer();
    void showTrainTab(int tab);
    void onUnitsTab();
    void onCloseTrainLayer();
    // Stores and sends the deck and the inventory after a unit moved between them.
    void saveDeckChange();
    static ember::Color3B getTierColor(int level);
    int getDeckFood() const;
    void onDeckUnitClicked(ember::Ref* sender);
    void onInventoryUnitClicked(ember::Ref* sender);
    void onHireSlotClicked(ember::Ref* sender);
    void showHireSlots();
    void refreshHirePool();
    void onRefreshHirePool();
    void updateTrainRedDots(int64_t now, float secondsToNextDay);
    void updateTrainLayerTimers(ember::Node* layer, int64_t now, bool drawDue, bool chestDue);
    void onDefenceRecordButton();
    void onBannedNoticeOk();

    // Unit upgrades.
    void refreshUpgradePanel();
    void selectUpgradeSlot(ember::Ref* sender);
    void onPickUpgradeInput(ember::Ref* sender);
    void onClearUpgradeInput(ember::Ref* sender);
    void onStartUnitUpgrade();
    void onCompleteUnitUpgradeWithGems(ember::Ref* sender);
    void onCollectUpgradedUnit(ember::Ref* sender);
    void updateUpgradeTimer(int64_t now);

    // Unit draws.
    void setupDrawPanel(ember::Node* layer);
    void onDrawButton(ember::Ref* sender);
    void onDrawAgain(ember::Ref* sender);
    void showDrawResult(const std::vector<int>& unitTypes);
    void layOutDrawCards(ember::Node* front, ember::Node* card, ember::Node* flash, const std::vector<int>& unitTypes);
    void toggleDrawRates();
    void updateDrawTimers(ember::Node* layer, int64_t now);
    // Whether the inventory has room for this many more units now.
    bool inventoryHasRoom(size_t count) const;
    // Free while the stored next-free time is empty or past.
    bool isSingleDrawFree(int64_t now) const;

    // Unit detail popup.
    void showUnitDetail(int mode, int unitType, int level);
    void onHireUnit(ember::Ref* sender);
    void onMoveToDeck();
    void onRemoveFromDeck();
    void askFireUnit();
    void onFireUnitConfirmed();
    void onCompleteUnitWithGems(ember::Ref* sender);
    void onUpgradeUnitInPlace();
    void addToDeck(UnitRecord* record);

    // Training layer, unit upgrades and the unit detail: what their parts share.
    int countBarracks() const;
    // Food of the castles and farms that stand finished (idle or upgrading).
    int getFoodCapacity() const;
    ember::Node* trainLayer() const;
    // Inventory indices of the mergeable pairs, the earlier of each pair first.
    std::vector<int> upgradePairs() const;
    // The record a hire slot offers; the hub owns it until it is hired into the inventory.
    UnitRecord* pendingHire = nullptr;
    // Set while a tab is being filled: the daily refresh, which rebuilds the layer, waits a second.
    bool trainTabFilling = false;

    // Fields, in the order the page's parts name them.
    ember::Size winSize;
    ember::Node* rootNode = nullptr;
    ember::ui::Button* btnComplete = nullptr;
    UnitRef selectedBuilding;
    int workerCount = 1;
    int freeWorkerCount = 1;
    int placementState = 0;
    int placementKind = -1;
    bool unitsWalking = false;
    ember::Vector<Movable*> buildings;
    ember::Vector<Movable*> deckUnits;
    ember::Vector<Movable*> heroUnits;
    std::vector<UnitRecord*> heroRecords;
    std::vector<UnitRecord*> unitDeck;
    std::vector<UnitRecord*> unitInventory;
    std::vector<void*> spareRecords;
    UnitRecord* selectedUnitRecord = nullptr;
    ember::Node* topBar = nullptr;
    ember::ui::Text* lblGem = nullptr;
    int shownGem = 0;
    ember::ui::Text* lblGold = nullptr;
    int shownGold = 0;
    ember::ui::Text* lblLumber = nullptr;
    int shownLumber = 0;
    float secondTimer = 0.0f;
    float timerRefreshCountdown = 0.0f;
    bool waitingForUserData = false;
    bool defenceRecordRequested = false;
    bool reopenUnitDetail = false;
    int selectedSearchSlot = 0;
    ember::Size mapSize;
    int myTopRank = 999;
    bool revengeRequested = false;
    float secondsToNextDay = 90000.0f;
    bool shieldRequested = false;
    ember::EventListenerKeyboard* keyboardListener = nullptr;
    bool dataLoaded = false;
    int tutorialStep = -1;
    bool tutorialFinished = false;
    int tutorialShownLength = 0;
    ember::Node* tutorialNode = nullptr;
    std::string tutorialText;
    int rewardGem = 0, rewardGold = 0, rewardLumber = 0;
    // The reward box shows what a recorded claim already paid.
    bool rewardPaid = false;
    float upgradeListScrollX = 0.0f;
    int videoStoreCooldown = 300;
    int gachaVideoCooldown = 21600;
    int unitCapacity = 50;
    ember::Vec2 castlePosition;

private:
    BattleHud() = default;
    HelloWorld* world() const;
    // The one-line reward box of the video store, open with its count; null when it cannot be read.
    ember::Node* openRewardBox(const char* name, const std::string& count);
    bool showResourceReward(const char* icon, int amount);
    void playSlotVideo(int tab);
    // True when the player holds the price in gems; otherwise says so.
    bool hasGems(int price);
    // Rebuilds the buildings from "KEY_BUILDINGS"; false when the hub cannot show the base.
    bool rebuildBase();
    // Stands one record of the stored layout on the base; null when it is no building of it.
    Movable* standBuilding(const std::string& piece, int64_t now);
    void buildFirstBase();
    void centreOnCastle();
    // The screen height, in design points, under which the top bar's counters end.
    float topBarBottom() const;
    // Design points a count over the base keeps below the top bar.
    static constexpr float kCountMargin = 12.0f;
    void completeBuilding(Movable* building);
    // The hit points the info popup shows for the building's level, so the world agrees with it.
    static void setTableHp(Movable* building);
    void applyRaidResult();
    void handleServerReply();
    // The chosen player's base arrived: the hub gives way to the raid on it.
    void leaveForRaid();
    void storeWalkedTiles();
    void addProgressLabel(Movable* building, const std::string& text, int outline);
    bool beginPlacing(int kind, int type);
    void showShopSection(int section);
    Movable* soonestBusyBuilding() const;
    ember::ui::Widget* makeUnitButton(ember::Node* layer, int unitType, int level);
    void fillUnitsTab(ember::Node* layer);
    // A list's word of why it is empty, shown only while it is.
    void sayIfEmpty(ember::Node* panel, const std::string& label, const std::string& key, bool empty);
    void setUpUpgradePanel(ember::Node* layer);
    void runDailyChecks(int64_t now);
    // The open training layer's inventory shows the levels its records now have.
    void refreshInventoryLevels();
};
