#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "ember/scene/Layer.h"
#include "game/server/RetryBackoff.h"
#include "game/server/ServerReplyFields.h"
#include "game/shell/ServerClock.h"

namespace ember {
namespace network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace network
} // namespace ember

// Where the game server is: scheme and host, and the ports of server 0 and 1.
struct ServerSettings {
    std::string scheme = "http";
    std::string host = "127.0.0.1";
    int port0 = 8103;
    int port1 = 8109;
    // A DER certificate to trust as the only anchor for https; empty for the system roots.
    std::string anchorCertificate;

    // From the environment: SKIRMORA_SERVER ("scheme://host"), SKIRMORA_SERVER_PORTS
    // ("port0,port1") and SKIRMORA_SERVER_CA (a DER file); defaults where unset.
    static ServerSettings fromEnvironment();
};

// The game's client of its game server, and the shell's server clock: one
// form-encoded POST per command, two plain GET resources, JSON replies applied
// to the key-value store, to GameManager, to the registered screens and to its
// own state fields, which the screens poll. Main thread only.
class BuggyServerManager : public ember::Layer, public ServerClock {
public:
    using Completion = void (BuggyServerManager::*)(ember::network::HttpClient*, ember::network::HttpResponse*);
    using Document = std::unique_ptr<rapidjson::Document>;

    // The singleton registers itself as GameManager's server clock when it is made.
    static BuggyServerManager* getInstance();
    static BuggyServerManager* create();
    bool init() override;
    ~BuggyServerManager() override;

    static void setServerSettings(const ServerSettings& settings);
    static const ServerSettings& getServerSettings();
    // The local clock the server clock runs on (seconds since 1970); `time` unless a test sets one.
    static void setLocalClock(std::function<int64_t()> clock);
    static int64_t getLocalTime();

    // ALWAYS: what the player did (a save, a purchase) goes out whatever came before. BACKS_OFF:
    // what a page asks again at each visit or on a timer waits out the pause after a failure to
    // reach the server, and fails at once, as a request the server did not answer, meanwhile.
    enum class Pace { ALWAYS, BACKS_OFF };

    void selectServerUrl();
    void sendPost(const std::string& command, const std::string& body, Completion completion, Pace pace = Pace::ALWAYS,
                  const std::string& tag = "");
    Document parseResponse(ember::network::HttpResponse* response);
    // The store key of the account's secret: the server issues it at registration and the client
    // sends it as a bearer token with every command; it is never logged or shown.
    static constexpr const char* kSecretKey = "KEY_SERVER_SECRET";
    // The hero page's tour: taken on this device, and its gems paid to the account (as the
    // account's "hero_tour" field records them, for every device of the account).
    static constexpr const char* kHeroTourDoneKey = "KEY_HERO_PAGE_TUTORIAL_DONE";
    static constexpr const char* kHeroTourPaidKey = "KEY_HERO_TOUR_REWARD_PAID";

    // A form field whose value is percent-encoded, for the field texts callers hand to saveUser.
    static std::string formField(const std::string& name, const std::string& value);
    static std::string encodeFormValue(const std::string& value);

    // Server clock.
    // At most one out at a time, and none in the pause after a failure to reach the server.
    void requestServerTime() override;
    // The steady clock, in seconds, that times the pauses between tries; null restores the real one.
    static void setRetryClock(std::function<double()> clock);
    // Failed tries in a row at a server that could not be reached.
    int unreachableStreak() const { return reachability.failures(); }
    // False in the pause after a failure to reach the server: a request asked again and again waits.
    bool mayAskNow() const;
    void onServerTimeReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void setServerTimeFromText(const std::string& text);
    int64_t getServerTime() override;
    std::string formatTime(int64_t time);
    int64_t parseTime(const std::string& text);
    int getServerYear();
    int getServerMonth() override;
    int getServerDay() override;
    bool isServerTimeReceived() override;
    int secondsToNextDay();
    int secondsToNextWeek();
    static int daysInMonth(int year, int month);

    // Account and saves.
    void registerUser(const std::string& name);
    void rename(std::string& name);
    void saveUser(const std::string& fields);
    // The same save, answered: `answered` gets true once the server recorded it, false for a
    // refusal, an unreadable answer or none. A gift the save marks collected is paid from here.
    using SaveAnswer = std::function<void(bool recorded)>;
    void saveUser(const std::string& fields, SaveAnswer answered);
    // The last refused save's reason, as the server gave it; empty after a recorded one.
    std::string saveRefusal;
    // The last save claimed a reward the account had taken already (on this device or another).
    bool saveFoundClaimed() const { return saveRefusal == "already claimed"; }
    // False (and nothing sent) when the confirmation differs from the password or it is empty.
    bool savePassword(const std::string& password, const std::string& confirm);
    void saveUserData(std::vector<int>& fieldIds);
    void requestUserData();
    void requestUserDataFields(const std::string& fields);
    void checkPlayId(const std::string& playId);
    // Takes over the account `id` on this device with its password; the reply hands this
    // device a secret of its own for it.
    void restoreAccount(const std::string& id, const std::string& password);
    void onRegisterCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onRenameCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onSaveUserCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onUserDataReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onCheckPlayIdCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onRestoreCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);

    // Raid, ranking, arena and hero arena.
    void findMatch(int trophy);
    void requestOpponentData(const std::string& body);
    // Reports a raid fought; what it won (the defender's gold and lumber, the trophies) is paid
    // into the game's pending gains only once the server has taken the report.
    void reportRaid(const std::string& body, int gold, int lumber, int trophies);
    void requestTopPlayers(int count);
    void addShield(int hours);
    void requestArenaRank();
    void saveArenaScore(int score);
    void requestArenaReward();
    void requestPvp6Ticket();
    void requestPvp6Rank();
    void findPvp6Match();
    // A hero arena's result: the server moves its count from it and answers the count; `trophy`,
    // this game's own reckoning, is what an older server keeps.
    void savePvp6Result(bool won, int opponentTrophy, int trophy);
    void requestPvp12Ticket();
    void requestPvp12Rank();
    void findPvp12Match();
    void savePvp12Result(bool won, int opponentTrophy, int trophy);
    void onFindMatchCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onOpponentDataReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onRaidReported(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onTopPlayersReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onAddShieldComplete(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onArenaRankReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onArenaRewardReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp6TicketReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp12TicketReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp6RankReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp12RankReceived(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp6MatchFound(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp12MatchFound(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp6ResultSaved(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onPvp12ResultSaved(ember::network::HttpClient* client, ember::network::HttpResponse* response);

    // Custom maps.
    void uploadMap(const std::string& mapName, const std::string& mapData);
    void deleteMap(const std::string& mapId);
    void requestMapList(int order);
    void downloadMap(const std::string& mapId);
    void reportMapResult(const std::string& mapId, int like, int dislike, int success, int fail);
    void onUploadMapCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onDeleteMapCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onDownloadMapListCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onDownloadMapCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);
    void onUploadCustomMapResultCompleted(ember::network::HttpClient* client, ember::network::HttpResponse* response);

    // Version check.
    void checkVersion();
    void onVersionChecked(ember::network::HttpClient* client, ember::network::HttpResponse* response);

    std::string productCode;
    int64_t serverTimeAtSync = 0;
    int64_t localTimeAtSync = 0;
    bool timeSynced = false;
    bool timeRequestOut = false;
    RetryBackoff reachability;
    int serverGeneration = 0; // counts the servers chosen
    bool networkError = false;
    // Replies that arrived and parsed: a page that showed a failure sees the server answer again.
    int repliesRead = 0;
    // Times the server answered again after it could not be reached: a page that showed the
    // game offline asks again for what it shows.
    int reachedAgain = 0;
    std::string serverUrl;
    std::string userId = "-2";
    std::string resultText;
    // The last registration or rename was refused (its reply carried "error"); `resultWait` is the
    // seconds the server's limits ask to wait before the next try, 0 when they ask none.
    bool resultRefused = false;
    int resultWait = 0;
    int errorCode = -1;
    std::string errorText = "errNotSet";
    bool banned = false;
    bool pvp6TicketsAfterRank = true;
    bool pvp6RankNeeded = true;
    bool pvp12TicketsAfterRank = true;
    bool pvp12RankNeeded = true;
    std::string rid;
    int pvpTicketMax = 3;
    int pvp6Tickets = 0;
    std::string pvp6RefillStartTime = "0";
    int pvp12Tickets = 0;
    std::string pvp12RefillStartTime = "0";
    int pvpOpponentTrophy = 1000;
    std::string pvpOpponentData;
    std::string pvpOpponentName;
    int serverMonth = 0;
    int serverDay = 0;
    bool versionChecked = false;
    bool userDataFieldsRequested = false;
    bool userDataFieldsArrived = false;
    std::string postText;
    bool requestFailed = true;
    int mapUploadState = -1;
    int mapListState = -1;
    std::string receivedMapList;
    int mapDownloadState = -1;
    std::string downloadedMapData;

private:
    BuggyServerManager() = default;
    // What the raid reported last won, held until the server takes or refuses its report.
    struct RaidGains {
        int gold = 0;
        int lumber = 0;
        int trophies = 0;
    };
    RaidGains reportedRaid;
    void sendGet(const std::string& resource, const std::string& tag, Completion completion, Pace pace);
    // Sends the request; its answer tells first whether the server could be reached.
    void dispatch(ember::network::HttpRequest* request, Completion completion, Pace pace);
    // Answers the request on the next frame as one the server did not answer, unsent.
    void holdBack(ember::network::HttpRequest* request, Completion completion);
    void noteReachability(ember::network::HttpResponse* response);
    // While the server cannot be reached, the clock is asked again each time a pause ends,
    // whatever the pages do: the game finds its server once it is back.
    void askAgainWhenDue(float);
    // The answered saves still out, by their request's tag.
    std::map<std::string, SaveAnswer> _saveAnswers;
    int _saves = 0;
    // The gems the last shield request left the account with.
    int _shieldGems = 0;
    // A save's stock figures against the figures the server last gave this device: a save that
    // sets a stock carries the known figure, and the server refuses the stock of an older copy.
    // The figure sent becomes the known one at once, the saves reaching the server in turn; one
    // not recorded gives the earlier figure back.
    static constexpr size_t kStockCount = 3; // gold, lumber and gems
    struct SentStock {
        bool sets[kStockCount] = {false, false, false};
        int figure[kStockCount] = {0, 0, 0};
        int before[kStockCount] = {-1, -1, -1};
    };
    std::map<std::string, SentStock> _stockSent;
    std::string knownStockFields(const std::string& fields, SentStock& sent);
    void settleStock(const SentStock& sent, bool recorded);
    // Applies a save's answer and settles its stock; true when the server recorded the save.
    bool applySaveReply(ember::network::HttpResponse* response, const SentStock& sent);
    // The device takes the server's figures of its stock that a reply carries.
    void learnStock(const rapidjson::Value& reply);
    // The two ways a completion ends on a failed or unreadable reply.
    void failReport();
    void failWithCode(int code);
    // Parses and reads the common "error" member; null when the reply is unusable.
    Document readReply(ember::network::HttpResponse* response);
    // Stores the secret a reply carries (a registration, or the claim of an older account).
    void keepSecret(const rapidjson::Document& document);
    // Sets resultRefused and resultWait from a registration's or rename's reply.
    void keepRefusal(const rapidjson::Value& reply);
    std::string idForm();
    std::string recordAndIdForm();
    std::string recordOrIdForm(const std::string& recordId, size_t minimumLength);
    void applyPvpTickets(const rapidjson::Document& document, int arena);
    void applyPvpRank(const rapidjson::Document& document, int arena);
    void savePvpResult(int arena, bool won, int opponentTrophy, int trophy);
    void applyPvpResult(ember::network::HttpResponse* response, int arena);
    void applyPvpMatch(const rapidjson::Document& document, int arena);
};
