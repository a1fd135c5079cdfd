#pragma once

#include <cstdint>

#include "game/shell/PageBase.h"

namespace ember {
class Ref;
namespace ui {
class Widget;
}
} // namespace ember

// The events running now: the monthly event of the server month and the mid-month event,
// one banner each with the time its event still runs. The banners open the monthly popup and
// the roulette. Month and day are those of the opening moment.
class EventPopup : public PageBase {
public:
    static EventPopup* create();
    bool init() override;
    // The once-a-second tick: the banners' time left, and the way out when the server failed.
    void update(float dt) override;

    void buildEventList();
    void openMonthlyEvent(ember::Ref* sender);
    void openMidMonthEvent(ember::Ref* sender);

    // The month's banner template: Salamander for January and every month without its own.
    static const char* monthlyTemplate(int month);
    // The month's banner picture, or null where the template keeps its own.
    static const char* monthlyBannerImage(int month);
    // The mid-month hero's sprite file; null for a type that is not a mid-month hero.
    static const char* midMonthSprite(int heroType);
    // Seconds to the end of the mid-month event: the 15th of this month, or of the next after it.
    static int midMonthSecondsLeft(int day, int daysInMonth, int secondsOfDay);

private:
    EventPopup() = default;
    ember::Node* _root = nullptr;
    int _year = 0;
    int _month = 0;
    int _day = 0;
};

// The monthly event: its hero, six missions of the month with a gem reward each, and the
// month's hero once six missions were rewarded, twice a month at most. Progress comes from the
// counters the battles add to; a rewarded mission's counter is -1.
class MonthlyEventPopup : public PageBase {
public:
    static MonthlyEventPopup* create();
    bool init() override;
    // Every frame: the time left of the month.
    void update(float dt) override;

    void buildMissionList();
    void refreshMissions();
    static bool allMissionsDone();
    void onReceiveMission(ember::Ref* sender);
    void onReceiveReward(ember::Ref* sender);

    // The six missions a month shows: 0 and 1, then 2, 4, 6, 8 in even months or 3, 5, 7, 9.
    static int missionOfRow(int month, int row);
    static const char* layoutOfMonth(int month);
    static int daysOfMonth(int month);

private:
    MonthlyEventPopup() = default;
    void decorate();
    ember::Node* missionIcon(int mission);
    static int progressOf(int mission);
    static int receiveCount();
    // The missions rewarded in this round, as bits.
    static int64_t takenMask();
    // The account's record of the month from its server: missions and rounds another device took.
    static void mergeAccountClaim();
    void showAcceptCount(int rewarded);
    ember::ui::Widget* receiveButtonOf(int mission);
    void showMissionTaken(int mission);

    ember::Node* _root = nullptr;
    // A mission's save is out: its answer pays, and no second claim goes meanwhile.
    bool _claimInFlight = false;
    int _month = 0;
    int _day = 0;
};
