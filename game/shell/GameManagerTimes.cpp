// Remaining times as label texts, and points in time saved as six UTC fields.
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/ServerClock.h"

namespace {

// The order is that of the fields in saveTime and loadTime. The endings are part of the saved
// keys, so changing one would orphan times already saved.
const char* const kTimeFields[6] = {"%s_year", "%s_month", "%s_day", "%s_hour", "%s_min", "%s_sec"};

std::string fieldKey(int field, const std::string& baseKey) {
    return ember::StringUtils::formatString(kTimeFields[field], baseKey.c_str());
}

// A day count, with its hours where `hours` is 0 or more, in the player's words ("2D 7H").
std::string daysText(int days, int hours) {
    // Negative hours ask for the days-only form. Both values are handed to fillIn in either case,
    // which leaves a surplus one unused.
    const char* key = hours < 0 ? "time days" : "time days hours";
    std::string form = LanguageManager::getInstance()->getString(key);
    // Without the language table (a tool, a test of its own) the English form stands.
    if (form == key) form = hours < 0 ? "%dD" : "%dD %dH";
    return LanguageManager::fillIn(form, {std::to_string(days), std::to_string(hours)});
}

} // namespace

// Negative times are raised to 0, "1970-01-01 00:00:00". saveTime cuts this text at fixed
// positions, so the layout and the padding with zeros must not change without it.
std::string ServerClock::formatTime(int64_t time) {
    const time_t t = static_cast<time_t>(time < 0 ? 0 : time);
    struct tm parts;
    gmtime_r(&t, &parts);
    return ember::StringUtils::formatString("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                                            parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// The form depends on the size. From two days on, hours are shown even when 0: 183600 gives 2 days
// 3 hours. Within the second day they appear only from one full hour: 90000 gives 1 day 1 hour,
// 88000 just 1 day. Below that it is a clock: 3725 gives "01:02:05", 125 gives "02:05".
std::string GameManager::formatTimeLeft(int s) {
    const int d = s / 86400;
    const int r = s % 86400;
    const int h = r / 3600;
    const int m = (s % 3600) / 60;
    const int c = s % 60;
    if (s >= 172800) return daysText(d, h);
    if (s >= 86400) return daysText(1, r >= 3600 ? h : -1);
    if (s >= 3600) return ember::StringUtils::formatString("%02d:%02d:%02d", s / 3600, m, c);
    return ember::StringUtils::formatString("%02d:%02d", m, c);
}

// Uses the limits of formatTimeLeft, but the clock keeps its hours below one hour too. The
// blinking comes from the seconds themselves: 3724 gives "01:02:04" and 3725 "01 02 05", so the
// caller must refresh the text each second.
std::string GameManager::formatTimeLeftBlinking(int s) {
    const int d = s / 86400;
    const int r = s % 86400;
    const int h = r / 3600;
    const int m = (s % 3600) / 60;
    const int c = s % 60;
    if (s >= 172800) return daysText(d, h);
    if (s >= 86400) {
        // The one-day form runs its words together, as the blinking clock's narrow label needs.
        std::string text = daysText(1, r >= 3600 ? h : -1);
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    }
    if (c % 2 == 0) return ember::StringUtils::formatString("%02d:%02d:%02d", s / 3600, m, c);
    return ember::StringUtils::formatString("%02d %02d %02d", s / 3600, m, c);
}

// Stores the fields as struct tm counts them, years from 1900 and months from 0, so loadTime can
// use them unchanged. "2024-03-05 06:07:08" is saved as 124, 2, 5, 6, 7, 8.
void GameManager::saveTime(const std::string& baseKey, int64_t time) {
    const std::string text = ServerClock::formatTime(time);
    int fields[6] = {};
    // The seconds end at character 19; a shorter text leaves all six fields 0.
    if (text.size() > 18) {
        fields[0] = std::atoi(text.substr(0, 4).c_str()) - 1900;
        fields[1] = std::atoi(text.substr(5, 2).c_str()) - 1;
        fields[2] = std::atoi(text.substr(8, 2).c_str());
        fields[3] = std::atoi(text.substr(11, 2).c_str());
        fields[4] = std::atoi(text.substr(14, 2).c_str());
        fields[5] = std::atoi(text.substr(17, 2).c_str());
    }
    ember::UserDefault* store = ember::UserDefault::getInstance();
    for (int i = 0; i < 6; ++i) store->setIntegerForKey(fieldKey(i, baseKey).c_str(), fields[i]);
}

// Reverses saveTime, reading the fields as UTC. A key that was not saved does not give 0: all-zero
// fields mean day 0 of January 1900, which timegm turns into 1899-12-31, a negative time.
int64_t GameManager::loadTime(const std::string& baseKey) {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    struct tm parts = {};
    parts.tm_year = store->getIntegerForKey(fieldKey(0, baseKey).c_str(), 0);
    parts.tm_mon = store->getIntegerForKey(fieldKey(1, baseKey).c_str(), 0);
    parts.tm_mday = store->getIntegerForKey(fieldKey(2, baseKey).c_str(), 0);
    parts.tm_hour = store->getIntegerForKey(fieldKey(3, baseKey).c_str(), 0);
    parts.tm_min = store->getIntegerForKey(fieldKey(4, baseKey).c_str(), 0);
    parts.tm_sec = store->getIntegerForKey(fieldKey(5, baseKey).c_str(), 0);
    parts.tm_isdst = 0;
    return static_cast<int64_t>(timegm(&parts));
}

// The result is signed: positive when the second date is later, negative when it is earlier. From
// 2024-02-28 to 2024-03-01 is 2 days, because the leap day counts. Months are passed as 1 to 12.
int GameManager::daysBetweenDates(int year1, int month1, int day1, int year2, int month2, int day2) {
    // Calendar days: both dates as UTC midnights, so a daylight-saving change between
    // them cannot make a day 23 or 25 hours long.
    struct tm first = {};
    first.tm_year = year1 - 1900;
    first.tm_mon = month1 - 1;
    first.tm_mday = day1;
    struct tm second = {};
    second.tm_year = year2 - 1900;
    second.tm_mon = month2 - 1;
    second.tm_mday = day2;
    const int64_t seconds = static_cast<int64_t>(timegm(&second)) - static_cast<int64_t>(timegm(&first));
    return static_cast<int>(seconds / 86400);
}
