// Calendar rules on the server's clock (monthly events, campaign chests, the next stage)
// and the fixed per-type rules of units and buildings.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/shell/ServerClock.h"
#include "game/shell/Shorthands.h"

namespace {

std::string progressKey(int mission) {
    return ember::StringUtils::formatString("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_%d", mission);
}

// Three hours in seconds, the wait between two openings of a campaign chest.
constexpr int kChestPeriod = 10800;

// The server's year, which the month alone does not tell: December comes back every year.
int serverYear(ServerClock* clock) {
    // Reads the first four characters of the formatted server time; without a clock the year is 0.
    return clock ? std::atoi(ServerClock::formatTime(clock->getServerTime()).substr(0, 4).c_str()) : 0;
}

} // namespace

// A negative stored value locks the mission's counter, and nothing is added until a reset sets it
// to 0. The sum is not capped at the goal, so readers must expect values above it.
void GameManager::addMonthlyEventProgress(int mission, int amount) {
    const int progress = store()->getIntegerForKey(progressKey(mission).c_str(), 0);
    if (progress < 0) return;
    store()->setIntegerForKey(progressKey(mission).c_str(), progress + amount);
}

// Stores the month and year next to the zeroed counters, which is what resetMonthlyEventIfNewMonth
// compares later. Without a clock both are stored as 0.
void GameManager::resetMonthlyEvent(int receiveCount) {
    store()->setIntegerForKey("KEY_MONTHLY_EVENT_INFO_MONTH", _serverClock ? _serverClock->getServerMonth() : 0);
    store()->setIntegerForKey("KEY_MONTHLY_EVENT_INFO_YEAR", serverYear(_serverClock));
    store()->setIntegerForKey("KEY_MONTHLY_EVENT_INFO_RECEIVE_COUNT", receiveCount);
    for (int mission = 0; mission < 12; ++mission) store()->setIntegerForKey(progressKey(mission).c_str(), 0);
}

// Does nothing until the server has answered, so a month not yet known cannot wipe the player's
// progress.
void GameManager::resetMonthlyEventIfNewMonth() {
    if (!_serverClock || !_serverClock->isServerTimeReceived()) return;
    // Settings kept before the year was stored hold the month alone.
    const int year = store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_YEAR", -1);
    // Month and year must both match to keep the progress: a record from last December is reset
    // this December. With no stored year (-1) the month alone decides.
    if (store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_MONTH", -1) == _serverClock->getServerMonth() &&
        (year < 0 || year == serverYear(_serverClock)))
        return;
    resetMonthlyEvent(0);
    // The attendance keeps a day of the month: the same day of the new month is a new day.
    store()->setIntegerForKey("KEY_MONTHLY_EVENT_ATTEND_DAY", -1);
}

// An unknown mission gets 100. The table has one goal for each of the 12 counters that
// resetMonthlyEvent clears.
int GameManager::getMonthlyEventGoal(int mission) {
    const int goals[12] = {12, 30, 200, 80, 50, 150, 150, 400, 14, 40, 40, 50};
    return mission >= 0 && mission < 12 ? goals[mission] : 100;
}

// Returns -1 when there is no clock or the month is outside 1 to 12, so callers must check before
// using the result as a unit type.
int GameManager::getMonthlyEventHero() {
    const int heroes[12] = {66, 67, 71, 73, 72, 81, 83, 85, 87, 89, 65, 74};
    const int month = _serverClock ? _serverClock->getServerMonth() : 0;
    return month >= 1 && month <= 12 ? heroes[month - 1] : -1;
}

int GameManager::getMidMonthEventHero() {
    // The event runs from the 16th of a month to the 15th of the next.
    const int heroes[12] = {76, 77, 78, 79, 80, 82, 84, 86, 88, 90, 91, 75};
    int month = _serverClock ? _serverClock->getServerMonth() : 0;
    // Also catches a missing clock, whose month is 0, before the clock is used below.
    if (month < 1 || month > 12) return -1;
    // Up to the 15th the event of the previous month still runs: 10 March gives hero 77 and 16
    // March gives 78. January steps back to December, so 10 January gives 75.
    if (_serverClock->getServerDay() <= 15) month = month == 1 ? 12 : month - 1;
    return heroes[month - 1];
}

// Seconds until the chapter's chest can be opened again; zero or less means it is ready. A chest
// taken at 1000 and asked about at 4600 has 1000 + 10800 - 4600 = 7200 left.
int GameManager::getCampaignChestSecondsLeft(int chapter) {
    const std::string baseKey = ember::StringUtils::formatString("KEY_CAMPAIGN_CHEST_GET_TIME_%d", chapter);
    const int64_t taken = loadTime(baseKey);
    const int64_t now = getServerTime();
    // A negative time means the server's clock is not known yet. The time is requested and the
    // full period reported, so the chest stays closed meanwhile.
    if (now < 0) {
        if (_serverClock) _serverClock->requestServerTime();
        return kChestPeriod;
    }
    // In 64 bits: a chest never taken lies before 1900, further back than an int reaches.
    const int64_t left = taken + kChestPeriod - now;
    // 14400 is the period plus one hour of tolerance, so the result can be somewhat above 10800.
    // Very negative values are clamped to fit an int.
    if (left <= 14400) return static_cast<int>(std::max<int64_t>(left, INT_MIN));
    // A saved time more than an hour ahead of the server clock starts a fresh period.
    saveTime(baseKey, now);
    return kChestPeriod;
}

// Stages count from 0 to 35 and a new player, with -1 stored, gets stage 0. Once stage 35 is
// cleared, the day count picks among all 36: day 40 gives stage 4.
int GameManager::getNextStage() {
    const int lastClear = store()->getIntegerForKey("LastClearStage", -1);
    if (lastClear < 35) return lastClear + 1;
    return store()->getIntegerForKey("DayCount", 0) % 36;
}

bool GameManager::isBuilding(int type) {
    return (type >= 5 && type <= 12) || type == 28 || type == 29 || type == 32 || type == 33 || type == 41 ||
           type == 42 || type == 43 || type == 46;
}

// Building types 32 and 33 have no case and take 1 by 1, as does every type that is not a
// building, so the size does not tell whether a type is one. Use isBuilding for that.
ember::Size GameManager::getBuildingSize(int type) {
    switch (type) {
        case 5:
        case 6:
        case 8:
        case 10:
        case 11:
        case 41:
        case 43:
            return ember::Size(3, 3);
        case 7:
        case 29:
            return ember::Size(4, 3);
        case 9:
        case 46:
            return ember::Size(3, 2);
        case 12:
        case 28:
        case 42:
            return ember::Size(2, 2);
        default:
            return ember::Size(1, 1);
    }
}

// No building type is listed, so all of them cost 0, as do the heroes from type 47 on.
int GameManager::getFoodCost(int type) {
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 25:
        case 30:
        case 31:
        case 45:
            return 1;
        case 4:
        case 23:
        case 24:
        case 40:
            return 2;
        case 3:
            return 4;
        case 26:
        case 27:
            return 5;
        default:
            return 0;
    }
}

// Unlisted types get 5, including several buildings, so a value above 0 does not show that a type
// attacks.
int GameManager::getUnitBaseAttack(int type) {
    switch (type) {
        case 0:
        case 45:
            return 3;
        case 1:
        case 4:
        case 31:
            return 10;
        case 2:
        case 23:
            return 13;
        case 3:
        case 40:
            return 40;
        case 12:
            return 15;
        case 24:
        case 28:
        case 29:
            return 18;
        case 25:
            return 8;
        case 26:
            return 200;
        case 27:
        case 47:
            return 25;
        case 30:
            return 12;
        default:
            return 5;
    }
}

// Unlisted types get 60, among them buildings 41, 42 and 43. A new building needs its own case to
// be sturdier than that.
int GameManager::getUnitBaseHp(int type) {
    switch (type) {
        case 1:
        case 30:
            return 150;
        case 2:
            return 90;
        case 3:
        case 46:
            return 400;
        case 4:
            return 70;
        case 5:
        case 29:
        case 33:
            return 2000;
        case 6:
            return 1400;
        case 7:
        case 32:
            return 4000;
        case 8:
            return 1500;
        case 9:
            return 700;
        case 10:
            return 1000;
        case 11:
            return 50000;
        case 12:
            return 500;
        case 22:
            return 20;
        case 23:
            return 180;
        case 24:
        case 31:
            return 120;
        case 25:
        case 26:
            return 80;
        case 27:
            return 580;
        case 28:
            return 800;
        case 40:
            return 40;
        case 47:
            return 550;
        default:
            return 60;
    }
}

// Only stages 0 to 11 have an entry. Later stages and every colosseum fight give 0, the same
// answer as many listed stages, so 0 does not mean an invalid stage.
int GameManager::getStageMissionType(int stage) const {
    const int kinds[12] = {1, 0, 0, 4, 5, 5, 0, 0, 5, 0, 0, 0};
    if (isColosseum || stage < 0 || stage >= 12) return 0;
    return kinds[stage];
}
