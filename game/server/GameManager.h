#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/server/ServerReplyFields.h"
#include "game/server/UnitRecord.h"

namespace skirmora {

// The game-state singleton: as much of it as the server client reads and
// writes (currencies, hero records, the raid and version fields, and the
// registry of the screens that replies are written into).
class GameManager {
public:
    static GameManager* getInstance();

    int getGem();
    int getGold();
    int getLumber();
    void addGem(int amount);
    void setGem(int value);
    void setGold(int value);
    void setLumber(int value);

    static std::vector<std::string> splitString(const std::string& text, const std::string& separator);
    // Null for a text with fewer than two "/" fields.
    static std::unique_ptr<UnitRecord> parseUnitRecord(const std::string& text);
    void saveHeroDeck(std::vector<UnitRecord>& records);
    void saveHeroInventory(std::vector<UnitRecord>& records);
    std::vector<UnitRecord> loadHeroDeck();
    std::vector<UnitRecord> loadHeroInventory();
    static int daysBetweenDates(int year1, int month1, int day1, int year2, int month2, int day2);

    TitleServerFields* titlePage = nullptr;
    HeroPageServerFields* heroPage = nullptr;
    BaseHubServerFields* baseHub = nullptr;
    BattleHudServerFields* getHudLayer() const { return _hudLayer; }
    void setHudLayer(BattleHudServerFields* hud) { _hudLayer = hud; }

    int versionCode = 308;
    std::string versionText = "4.20";
    int serverVersionCode = -1;
    int maintenanceValue = 0;
    int rewardCode = 0;
    int rewardCodeAmount = 0;
    int rewardedIndex = 0;
    std::string rewardMessage;
    std::string playerServiceId;
    std::string linkedGameId;

    std::string raidOpponentId;
    std::string raidOpponentName;
    std::string raidOpponentRecordId;
    std::string raidOpponentDeck;
    std::string raidOpponentHeroDeck;
    std::string raidOpponentHeroPositions;
    std::string raidOpponentBuildings;
    int raidOpponentTrophy = 0;
    int raidLootGold = 0;
    int raidLootLumber = 0;
    int raidMatchState = 0;
    bool revengeRaid = false;

private:
    GameManager() = default;
    void saveRecords(const char* countKey, const char* format, const std::vector<UnitRecord>& records);
    std::vector<UnitRecord> loadRecords(const char* countKey, const char* format);

    BattleHudServerFields* _hudLayer = nullptr;
    int _gem = -1;
};

} // namespace skirmora
