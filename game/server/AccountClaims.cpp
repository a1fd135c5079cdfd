/*
 * Stores on the device which rewards an account has taken and turns claims into the form text a
 * save sends. Replies enter through apply, which hands each claim field it finds to keep; keep
 * compares it with what known reads from the store and writes it only if nothing already recorded
 * would be lost. The period numbers from today and monthlyPeriod come from the server clock, so
 * that clock must be set first.
 */
#include "game/server/AccountClaims.h"

#include <cstdlib>

#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/ReplyMembers.h"
#include "game/shell/Shorthands.h"

namespace {

std::string storeKey(const char* field) { return std::string("KEY_ACCOUNT_CLAIM_") + field; }

// The claims kept as numbers: a day (or the one tour), with all of it taken.
bool isDayField(const char* field) {
    const std::string name = field;
    return name == AccountClaims::kAttendance || name == AccountClaims::kRoulette || name == AccountClaims::kBaseTour;
}

} // namespace

std::string AccountClaims::Claim::text() const {
    return ember::StringUtils::formatString("%lld/%lld", static_cast<long long>(period), static_cast<long long>(mask));
}

// "12/5" reads as period 12, mask 5, and a bare "12" as period 12, mask 1. Malformed text such as
// "12/", "12/5x" or "-3/1" gives the untouched claim, period -1 and mask 0.
AccountClaims::Claim AccountClaims::Claim::read(const std::string& text) {
    Claim claim;
    if (text.empty()) return claim;
    char* end = nullptr;
    const long long period = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || period < 0) return claim;
    long long mask = 1;
    if (*end == '/') {
        const char* start = end + 1;
        mask = std::strtoll(start, &end, 10);
        if (end == start || mask < 0) return claim;
    }
    if (*end != '\0') return claim;
    claim.period = period;
    claim.mask = mask;
    return claim;
}

AccountClaims::Claim AccountClaims::known(const char* field) {
    return Claim::read(store()->getStringForKey(storeKey(field).c_str(), ""));
}

// Within one period the new mask must contain every bit of the old: over 7/3, a claim 7/1 is
// dropped and 7/7 is stored. A later period replaces the record whatever its mask.
void AccountClaims::keep(const char* field, const Claim& claim) {
    const Claim before = known(field);
    // A claim never goes back: an older answer that arrives late keeps the later one.
    if (claim.period < before.period || (claim.period == before.period && (claim.mask & before.mask) != before.mask))
        return;
    store()->setStringForKey(storeKey(field).c_str(), claim.text());
}

// Period 20000 goes out as "gift_day=20000" for attendance, but with mask 5 as
// "mission_claim=20000%2F5" for the daily missions, the slash being encoded.
std::string AccountClaims::formField(const char* field, const Claim& claim) {
    if (isDayField(field)) return ember::StringUtils::formatString("%s=%lld", field, static_cast<long long>(claim.period));
    return BuggyServerManager::formField(field, claim.text());
}

void AccountClaims::apply(const rapidjson::Value& reply) {
    for (const char* field : {kAttendance, kRoulette, kBaseTour})
        if (ReplyMembers::has(reply, field)) keep(field, {ReplyMembers::integer(reply, field), 1});
    for (const char* field : {kDailyMissions, kMonthlyEvent})
        if (ReplyMembers::has(reply, field)) keep(field, Claim::read(ReplyMembers::text(reply, field)));
    if (!ReplyMembers::has(reply, kAttendance)) return;
    // The attendance cycle is the account's: a day taken on another device counts here too.
    const int day = ReplyMembers::integer(reply, kAttendance);
    if (day <= store()->getIntegerForKey("KEY_DAILY_REWARD_RECEIVED_DAY_INT", 0)) return;
    store()->setIntegerForKey("KEY_DAILY_REWARD_RECEIVED_DAY_INT", day);
    if (ReplyMembers::has(reply, "attend")) {
        const int taken = ReplyMembers::integer(reply, "attend");
        store()->setStringForKey("KEY_ATTEND_RCV_INFO_", ember::StringUtils::formatString("%d_%d", taken, taken));
    }
}

// Without this, keep would measure the next account's claims against the old records and drop the
// earlier ones.
void AccountClaims::forget() {
    for (const char* field : {kAttendance, kRoulette, kDailyMissions, kMonthlyEvent, kBaseTour})
        store()->deleteValueForKey(storeKey(field).c_str());
    for (const char* key : {BuggyServerManager::kHeroTourPaidKey, "KEY_DAILY_REWARD_RECEIVED_DAY_INT",
                            "KEY_ATTEND_RCV_INFO_", "KEY_MID_MONTH_ROULETTE_ROLL_DAY"})
        store()->deleteValueForKey(key);
}

int64_t AccountClaims::today() {
    const int64_t now = BuggyServerManager::getInstance()->getServerTime();
    // The test comes first because -1 / 86400 is 0 in integer division, which would pass for a
    // real day.
    return now < 0 ? -1 : now / 86400;
}

// March 2024 with a count of 1 gives (2024 * 12 + 2) * 3 + 1 = 72871. April starts at 72873, so
// counts 0 to 2 stay within their month.
int64_t AccountClaims::monthlyPeriod(int receiveCount) {
    BuggyServerManager* server = BuggyServerManager::getInstance();
    return (static_cast<int64_t>(server->getServerYear()) * 12 + server->getServerMonth() - 1) * 3 + receiveCount;
}
