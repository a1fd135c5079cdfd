#pragma once

#include <string>

namespace skirmora {

// The account fields that record a reward the game paid: the hero page's and the base's tours, the day of the
// last attendance reward and of the roulette's free spin, the day's won missions, the month's
// event missions and the last reward code of the version check. Each is "PERIOD/MASK" (a plain number N stands for "N/1"): what was claimed in
// which day, month or round. A save may only add to a claim, so a reward goes to an account once,
// whichever of its devices asks for it.
class RewardClaims {
public:
    static bool isClaim(const std::string& field);
    // Whether `next` claims something `stored` does not: a later period, or the same period with
    // all of the stored claim and more. An empty stored claim has claimed nothing.
    static bool advances(const std::string& stored, const std::string& next);
    // Whether the text is a claim at all.
    static bool readable(const std::string& text);
};

} // namespace skirmora
