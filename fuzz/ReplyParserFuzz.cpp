// Feeds arbitrary reply bodies to every completion of the game-server client.
#include "ember/director/Director.h"
#include "ember/network/HttpRequest.h"
#include "ember/network/HttpResponse.h"
#include "game/server/BuggyServerManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
// Kept for the whole process because ServerPages holds raw pointers to these objects; what one
// reply writes into them is still there for the next.
TitleServerFields title;
HeroPageServerFields heroPage;
BaseHubServerFields hub;
BattleHudServerFields hud;

// Order matters: the first input byte picks an entry by position, and kTicketCompletions names two
// entries by index.
const BuggyServerManager::Completion kCompletions[] = {
    &BuggyServerManager::onRegisterCompleted,    &BuggyServerManager::onRenameCompleted,
    &BuggyServerManager::onSaveUserCompleted,    &BuggyServerManager::onUserDataReceived,
    &BuggyServerManager::onCheckPlayIdCompleted, &BuggyServerManager::onFindMatchCompleted,
    &BuggyServerManager::onOpponentDataReceived, &BuggyServerManager::onTopPlayersReceived,
    &BuggyServerManager::onAddShieldComplete,    &BuggyServerManager::onArenaRankReceived,
    &BuggyServerManager::onArenaRewardReceived,  &BuggyServerManager::onPvp6TicketReceived,
    &BuggyServerManager::onPvp12TicketReceived,  &BuggyServerManager::onPvp6RankReceived,
    &BuggyServerManager::onPvp12RankReceived,    &BuggyServerManager::onPvp6MatchFound,
    &BuggyServerManager::onPvp12MatchFound,      &BuggyServerManager::onPvp6ResultSaved,
    &BuggyServerManager::onPvp12ResultSaved,     &BuggyServerManager::onUploadMapCompleted,
    &BuggyServerManager::onDeleteMapCompleted,   &BuggyServerManager::onDownloadMapListCompleted,
    &BuggyServerManager::onDownloadMapCompleted, &BuggyServerManager::onUploadCustomMapResultCompleted,
    &BuggyServerManager::onVersionChecked,       &BuggyServerManager::onServerTimeReceived,
};
// Positions of onPvp6TicketReceived and onPvp12TicketReceived in the table above. Adding or moving
// an entry before them means changing these numbers too.
constexpr size_t kTicketCompletions[] = {11, 12};
} // namespace

// Runs once before the first input. The data and cache variables are set before the Director is
// created, so whatever reads them during its start already sees the scratch path. The process id
// keeps parallel runs apart.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = getenv("TMPDIR");
    static std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/reply-parser-fuzz-" + std::to_string(getpid());
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    ember::Director::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The same byte gives the table index and, through its top bit, the completed flag. With 26
    // entries, 0x8B is 139, which picks entry 9 as completed, while 0x0B picks entry 11 as not
    // completed. Each entry can be reached with either flag.
    size_t which = data[0] % (sizeof kCompletions / sizeof kCompletions[0]);
    BuggyServerManager* manager = BuggyServerManager::getInstance();
    ServerPages::get().title = &title;
    ServerPages::get().baseHub = &hub;
    ServerPages::get().hud = &hud;
    // Ticket replies may send a follow-up request; without a hero page they stay local.
    ServerPages::get().heroPage =
        which == kTicketCompletions[0] || which == kTicketCompletions[1] ? nullptr : &heroPage;
    // The manager is shared by all runs, so these flags are cleared to stop an earlier reply from
    // changing how this one is handled.
    manager->pvp6TicketsAfterRank = false;
    manager->pvp12TicketsAfterRank = false;

    auto* request = new ember::network::HttpRequest();
    auto* response = new ember::network::HttpResponse(request);
    // Gives up the creator's reference; from here the request depends on the response for its
    // lifetime.
    request->release();
    response->setCompleted(data[0] & 0x80);
    response->setStatusCode(200);
    // The selector byte is left out, so a one-byte input gives an empty body.
    response->setBody(std::vector<char>(data + 1, data + size));
    response->setErrorText("fuzzed failure");
    (manager->*kCompletions[which])(nullptr, response);
    response->release();
    return 0;
}
