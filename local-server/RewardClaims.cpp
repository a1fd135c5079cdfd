/*
 * Judges claim records written as text: each is parsed into a period and a bit mask, and a new
 * record is accepted only when that pair moves beyond the stored one.
 */
#include "RewardClaims.h"

#include "FieldLimits.h"

namespace skirmora {

namespace {

struct Claim {
    int64_t period = 0;
    int64_t mask = 0;
};

bool parse(const std::string& text, Claim& claim) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        claim.mask = 1;
        return FieldLimits::integerIn(text, 0, INT64_MAX, claim.period);
    }
    return FieldLimits::integerIn(text.substr(0, slash), 0, INT64_MAX, claim.period) &&
           FieldLimits::integerIn(text.substr(slash + 1), 0, INT64_MAX, claim.mask);
}

} // namespace

bool RewardClaims::isClaim(const std::string& field) {
    return field == "hero_tour" || field == "base_tour" || field == "gift_day" || field == "roulette_day" || field == "mission_claim" ||
           field == "monthly_claim" || field == "rewarded_index";
}

bool RewardClaims::readable(const std::string& text) {
    Claim claim;
    return parse(text, claim);
}

bool RewardClaims::advances(const std::string& stored, const std::string& next) {
    Claim before, after;
    if (!parse(next, after)) return false;
    // Nothing claimed yet, or a record the server could not read: any claim is new.
    if (stored.empty() || !parse(stored, before)) return true;
    // A later period wins whatever its mask, and an earlier one is refused however many bits it
    // has.
    if (after.period != before.period) return after.period > before.period;
    // Within one period every stored bit must stay and at least one be added: 5/3 to 5/7 advances,
    // 5/3 to 5/4 does not.
    return (after.mask & before.mask) == before.mask && after.mask != before.mask;
}

} // namespace skirmora
