#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ember/core/Geometry.h"
#include "ember/core/Types.h"
#include "ember/core/Value.h"
#include "ember/scene/Node.h"
#include "game/shell/UnitRecord.h"

namespace ember {
class Label;
class PointArray;
class Sprite;
namespace ui {
class Text;
class Widget;
} // namespace ui
} // namespace ember
namespace skel {
class SkeletonAnimation;
}

class BattleHud;
class EditorHud;
class HelloWorld;
class HeroPage;
class HudLayer;
class Movable;
class PageBase;
class PathFinder;
class ServerClock;

// The game-wide state: the registry of the battle world, HUDs and pages, the next battle's
// description, the server's start-up announcements, the walk grid of the current map, and
// the operations on currencies, tables, sounds, times, records and effects that every game
// subsystem shares. A node only so that it owns the path finder; never in a scene.
class GameManager : public ember::Node {
public:
    static GameManager* getInstance();
    ~GameManager() override;

    // Registry (nothing retained; null clears).
    void setHudLayer(HudLayer* layer) { hudLayer = layer; }
    HudLayer* getHudLayer() const { return hudLayer; }
    void setEditorHud(EditorHud* hud) { editorHud = hud; }
    EditorHud* getEditorHud() const { return editorHud; }
    void setWorld(HelloWorld* layer) { world = layer; }
    HelloWorld* getWorld() const { return world; }

    // The game-server client's clock (it registers itself); null leaves the time unknown.
    void setServerClock(ServerClock* clock) { _serverClock = clock; }
    ServerClock* getServerClock() const { return _serverClock; }
    int64_t getServerTime() const;

    // Path and walk grid.
    ember::PointArray* findPath(const ember::Vec2& from, const ember::Vec2& to);
    void setGridCell(int column, int row, int value);
    void exitGame();
    void onHeroArenaMatchStarted() {}

    // Data tables.
    void loadDataTables();
    static ember::ValueVector splitString(const std::string& text, const std::string& separators);
    // Why the text of a table of the bundle (a header row of columns, then rows of as many
    // cells, lines ending in CR LF) cannot be what was written: "" when it can.
    static std::string tableFault(const std::string& text);
    // Reads a table file of the bundle; a missing or damaged one is named once in the log, by
    // `who`, and its readable rows are used as they stand.
    static std::string readTableFile(const std::string& file, const char* who);
    static std::string getUnitName(int type);
    int getUnitHp(int type, int level);
    int getUnitAttack(int type, int level);
    int getGoldStorage(int castleLevel);
    int getLumberStorage(int castleLevel);
    int getCurrentGoldStorage();
    int getCurrentLumberStorage();
    // The cell of a table (in the order of dataTables), empty when missing.
    std::string getTableCell(int table, const std::string& row, const std::string& column) const;

    // Sounds and music.
    void playSound(int id);
    // Battle sounds: an effect at a volume (1.0 near the screen, 0.1 farther off).
    void playSound(int id, float volume);
    float getMusicVolume();
    float getSoundVolume();
    void setMusicVolume(float volume);
    void setSoundVolume(float volume);
    void initSounds();
    void preloadSounds();

    // Currencies, keys and achievements.
    int getGold();
    void setGold(int value);
    void addGold(int amount);
    int getLumber();
    void setLumber(int value);
    void addLumber(int amount);
    int getGem();
    void setGem(int value);
    void addGem(int amount);
    int getWoodKeys();
    int getGoldKeys();
    void addWoodKeys(int amount);
    void addGoldKeys(int amount);
    void setAchievementGoal(int index, int target);
    void setAchievementGoals();
    void saveAchievements();
    static int getGemCostForSeconds(int seconds);
    static int getGemPriceBase() { return 60; }
    static int stepCounterToward(int current, int target);

    // Rewarded videos.
    void showVideo(int type);
    void onRewardedVideoCompleted();
    // The video was dismissed without its reward, or failed: the music plays again.
    void onRewardedVideoClosed();

    // Times.
    static std::string formatTimeLeft(int seconds);
    static std::string formatTimeLeftBlinking(int seconds);
    void saveTime(const std::string& baseKey, int64_t time);
    int64_t loadTime(const std::string& baseKey);
    static int daysBetweenDates(int year1, int month1, int day1, int year2, int month2, int day2);

    // Unit records, inventories and decks.
    void saveUnitRecord(const std::string& baseKey, UnitRecord* record);
    UnitRecord* loadUnitRecord(const std::string& baseKey);
    std::vector<UnitRecord*> loadHeroInventory();
    std::vector<UnitRecord*> loadHeroDeck();
    std::vector<UnitRecord*> loadUnitInventory();
    std::vector<UnitRecord*> loadUnitDeck();
    // Takes the records: they are freed and the list is left empty.
    void saveHeroInventory(std::vector<UnitRecord*>& list);
    void saveHeroDeck(const std::vector<UnitRecord*>& list);
    void saveUnitDeck(const std::vector<UnitRecord*>& list);
    static UnitRecord* parseUnitRecord(const std::string& element);
    Movable* createUnitFromRecord(UnitRecord* record);

    // Skeleton creatures and hero tables.
    static std::string getSkeletonFileName(int type);
    skel::SkeletonAnimation* createSkeletonForUnit(int type);
    static int getHeroAttackStyle(int type);
    static ember::Color3B getRarityColor(int rarity);
    static int getGradeStat(int type, int rank);

    // Monthly events, campaign chests and stage rotation.
    void addMonthlyEventProgress(int mission, int amount);
    void resetMonthlyEvent(int receiveCount);
    void resetMonthlyEventIfNewMonth();
    static int getMonthlyEventGoal(int mission);
    int getMonthlyEventHero();
    int getMidMonthEventHero();
    int getCampaignChestSecondsLeft(int chapter);
    int getNextStage();

    // Visual effects and node utilities.
    static double getAngle(const ember::Vec2& from, const ember::Vec2& to);
    static float getDistance(const ember::Vec2& a, const ember::Vec2& b);
    void runPulseAction(ember::Node* node);
    void runSquashStretchWithPeriod(ember::Node* node, float period);
    void runSquashStretch(ember::Node* node);
    void runPopInAction(ember::Node* node, float delay);
    void showPopupWithBackdrop(ember::Node* popup, ember::Node* layer);
    void showMessage(const std::string& text, ember::Node* layer);
    void burstSprites(ember::Node* parent, const std::string& frameName, const ember::Vec2& position, int count,
                      float distance, float duration);
    void playAnimation(ember::Sprite* sprite, const std::string& name, bool loop, bool removeWhenDone);
    void runNudgeAction(ember::Node* node);
    void runShakeAction(ember::Node* node, int count, float distance, float duration);
    void centerNodePair(ember::Node* a, ember::Node* b, float gap, float centerX, float offset);
    void replaceNode(ember::Node* oldNode, ember::Node* newNode);
    void slideInPopup(ember::Node* panel);
    void shrinkTextToFit(ember::ui::Text* text);
    void enableWidget(ember::ui::Widget* widget);
    void addSparkleSweep(ember::Node* layer);
    void addRisingSparkles(ember::Node* node);
    void addRotatingRings(ember::Node* node);

    // Unit and building rules.
    static bool isBuilding(int type);
    static ember::Size getBuildingSize(int type);
    static int getFoodCost(int type);
    static int getUnitBaseAttack(int type);
    static int getUnitBaseHp(int type);
    int getStageMissionType(int stage) const;

    static constexpr int kGridSide = 100;
    enum DataTable {
        BUILDING_COUNT,
        BUILDING_PRICE,
        BUILDING_UPGRADE_PRICE,
        BUILDING_ABILITY,
        CASTLE_STORAGE,
        UNIT_COMPLETE_TIME,
        UNIT_HP,
        UNIT_ATT,
        TABLE_COUNT
    };

    HudLayer* hudLayer = nullptr;
    EditorHud* editorHud = nullptr;
    HelloWorld* world = nullptr;
    bool achievementFlags[19] = {};
    int currentMusicId = -1;
    BattleHud* battleHud = nullptr;
    PageBase* titlePage = nullptr;
    HeroPage* heroPage = nullptr;
    int chapterCount = 7;
    int lastStageNumber = 0;
    bool loadSlotPending = false;
    int loadSlotIndex = -1;
    // The battle being built continues the save in savedBattleSlot; the map setup clears it.
    bool continueSavedBattle = false;
    int savedBattleSlot = 0;
    // The story-map flags of the map editor's play mode; the map setup of every battle clears them.
    bool storyMapFlags[3] = {};
    // Server id of the downloaded custom map being played; empty otherwise.
    std::string playedMapId;
    const char* versionText = nullptr;
    int versionCode = 0;
    int latestVersionCode = -1;
    int serverMaintenance = 0;
    int rewardCode = 0;
    int rewardedCode = 0;
    int rewardGems = 0;
    std::string rewardMessage;
    ember::Size winSize;
    ember::Size screenSize;
    int stageIndex = -1;
    bool keyHeld[7] = {};
    // Story play on the editor world: kills, score and broken objects.
    int killCounter = 0;
    int scoreCounter = 0;
    int destroyedObjectCounter = 0;
    // A countdown in seconds that the editor world's tick lowers while it is positive.
    float editorTimer = 0.0f;
    int buildVariant = 1;
    int themeIndex = 0;
    int videoType = 0;
    bool videoRewarded = false;
    int gameMode = 0;
    ember::Size mapSize;
    int8_t walkGrid[kGridSide][kGridSide] = {};
    std::string customMapText;
    std::string playingMapId;
    bool isColosseum = false;
    PathFinder* pathFinder = nullptr;
    int localBattleIndex = 0;
    std::string enemyId = "enemyID";
    std::string enemyRecordId;
    std::string enemyName = "enemyName";
    int enemyTrophy = 0;
    int enemyLootGold = 0;
    int enemyLootLumber = 0;
    std::string enemyBuildings = "enemyBuildings";
    std::string enemyDeck = "enemyDeck";
    std::string enemyHeroDeck = "enemyDeck";
    std::string enemyHeroPositions;
    int matchState = 0;
    ember::ValueMap dataTables[TABLE_COUNT];
    bool isRevenge = false;
    int pendingGold = 0;
    int pendingLumber = 0;
    int pendingTrophy = 0;
    int64_t matchCooldownEnd = 0;
    // The running raid search: the gold paid for it and the rest it began (the rest's end before
    // it), given back when the search finds no one.
    int searchPaid = 0;
    int64_t cooldownBeforeSearch = 0;
    std::string playerId;
    std::string savedPlayId;
    // The player answered the start-up page's question with "I have an account": the main menu
    // asks for that account's id and password before it offers a new name.
    bool accountRestoreAsked = false;
    int pendingStageSelect = -1;
    // The global stage whose world map was last opened; the next title page reopens its chapter.
    int worldMapStage = -1;
    bool battleDataLoaded = false;
    int raidSearchCount = 0;
    int dailyCampaignArmed = 0;
    bool returnToBaseAfterBattle = false;
    int heroArenaDay = 0;
    // Battle menu: the battle counts for the daily campaign mission; cleared when a battle is left.
    bool dailyMissionBattle = false;
    // Hero arenas: the server day the battle started on, and whether it started from the base.
    int pvpStartDay = 0;
    bool pvpFromBase = false;

private:
    GameManager();
    void loadTable(ember::ValueMap& table, const std::string& file);
    std::vector<UnitRecord*> loadRecordList(const char* countKey, const char* elementFormat);
    void saveRecordList(const char* countKey, const char* elementFormat, const std::vector<UnitRecord*>& list);

    ServerClock* _serverClock = nullptr;
    // The flags as last written, so a save rewrites only those that changed.
    bool _savedFlags[19] = {};
    bool _flagsSaved = false;
};
