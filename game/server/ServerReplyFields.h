#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fields of the screens that game-server replies are written into. Each
// screen derives from its record and registers it in ServerPages (as it
// registers itself with GameManager); the server client writes only into a
// record that is registered at that moment.

struct TitleServerFields {
    virtual ~TitleServerFields() = default;
    bool hideLoadingRequested = false;
    int registrationState = 0;
    int renameState = 0;
    bool registering = false;
    bool openHeroPageAfterSync = false;
    bool heroDataReady = false;
    bool playIdCheckInFlight = false;
    bool playIdCheckDone = false;
    // 2 while a restore by password is out, 3 once its reply is in; `restoreAccepted` says how it went.
    int restoreState = 0;
    bool restoreAccepted = false;
    std::string restoredName;
    int rankTotal = 0;
    int ownRank = 0;
    std::string rankListText;
    bool rankReceived = false;
    std::string arenaRewardText;
    bool arenaRewardReceived = false;
};

struct HeroPageServerFields {
    virtual ~HeroPageServerFields() = default;
    // Called by the time reply while `waitingForServerTime` is set.
    virtual void onServerTimeReceived() {}
    bool waitingForServerTime = false;
    int arenaRequestState = 0;
    std::vector<std::string> pvp6RankNames;
    std::vector<int> pvp6RankTrophies;
    std::vector<std::string> pvp6RankTeams;
    int pvp6MyRank = 0;
    int pvp6RankTotal = 0;
    std::vector<std::string> pvp12RankNames;
    std::vector<int> pvp12RankTrophies;
    std::vector<std::string> pvp12RankTeams;
    int pvp12MyRank = 0;
    int pvp12RankTotal = 0;
    std::string pvp6RewardText;
    std::string pvp12RewardText;
};

struct BaseHubServerFields {
    virtual ~BaseHubServerFields() = default;
    int serverReplyState = 0;
    std::vector<std::string> topPlayerIds;
    std::vector<std::string> topPlayerNames;
    std::vector<int> topPlayerTrophies;
    int64_t shieldEndTime = 0;
    // The last base read by id may be raided now.
    bool opponentMayBeRaided = true;
    // A shield refused as paid from an older copy's gems: the device holds the server's figure,
    // so nothing of the price comes back.
    bool shieldGemsFromServer = false;
};

struct BattleHudServerFields {
    virtual ~BattleHudServerFields() = default;
    bool saveDone = false;
    // The server refused the report of the raid just fought: nothing of it was won.
    bool raidRefused = false;
    // The server took it and says what it credited: the raider's trophy change and the loot.
    bool raidCredited = false;
    int creditedTrophies = 0;
    int creditedGold = 0;
    int creditedLumber = 0;
    // A hero arena's result was answered, with the count the server keeps and its change, or none.
    bool arenaResultAnswered = false;
    bool arenaCredited = false;
    int arenaCreditedTrophies = 0;
    int arenaCreditedChange = 0;
};

// The records of the screens that exist now. A screen registers its record here when it
// registers itself with GameManager and clears it when it leaves; null means no screen.
struct ServerPages {
    TitleServerFields* title = nullptr;
    HeroPageServerFields* heroPage = nullptr;
    BaseHubServerFields* baseHub = nullptr;
    BattleHudServerFields* hud = nullptr;

    static ServerPages& get();
};
