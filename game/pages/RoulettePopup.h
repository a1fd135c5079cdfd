#pragma once

#include <string>

#include "game/shell/PageBase.h"

namespace ember {
class Ref;
namespace ui {
class Widget;
}
} // namespace ember

// The mid-month event: a wheel spun once per server day, and once more after a rewarded
// video (one video every 6 hours), landing on gold, lumber, gems or the event's hero.
class RoulettePopup : public PageBase {
public:
    // What a wheel angle pays: kind 0 gold, 1 lumber, 2 gems, 3 the event's hero.
    struct Prize {
        int kind;
        int amount;
        const char* logLine;
    };

    static RoulettePopup* create();
    bool init() override;
    // Every frame: the event's time left, the daily spin and the video's wait.
    void update(float dt) override;

    // The back key: nothing while the wheel turns; a prize box goes alone, the wheel stays.
    bool closeTopLayer() override;
    void onRollClicked(ember::Ref* sender);
    void onVideoClicked(ember::Ref* sender);
    // A spin, the day's free one or a video's: its prize is drawn, recorded by the server and paid,
    // and then the wheel turns to it.
    void roll(bool daily);
    void onSpinEnded();
    // The day's free spin was taken, on this device or another of the account.
    static bool dailySpinUsed();
    ember::ui::Widget* showUnitReward(const std::string& reward, const std::string& description);
    ember::ui::Widget* showResourceReward(int kind, int amount, const std::string& description);
    void onUnitRewardOk(ember::Ref* sender);
    void onResourceRewardOk(ember::Ref* sender);

    // The prize under the pointer at a wheel angle of 0 to 360 degrees.
    static Prize prizeAt(float angle);
    // The wheel's angle after a rotation, in steps of 0.1 degree.
    static float wheelAngle(float rotation);
    // Seconds to the end of the mid-month event from a day of the month.
    static int secondsLeft(int year, int month, int day, int secondsToNextDay);

    static constexpr int kVideoType = 15;
    static constexpr int kVideoWait = 21600;

private:
    RoulettePopup() = default;
    void placeVideoSpin(bool shown);
    void silenceButtons();
    void listenToButtons();
    void leaveWithTheBox();
    void closeTheBoxAlone();
    // The prize's icons fly from its box to the resource bar; false when the box holds none.
    bool flyThePrize();
    void spin(float x);
    // The save fields that hold the prize paid, and the paying of it once they are recorded.
    static std::string prizeFields(const Prize& prize, const std::string& heroReward);
    static void payPrize(const Prize& prize, const std::string& heroReward);

    int _year = 0;
    int _month = 0;
    int _day = 0;
    ember::Node* _root = nullptr;
    ember::Node* _wheel = nullptr;
    std::string _reward;
    // From a spin's claim until its prize box: the wheel is the popup's only business.
    bool _spinning = false;
    Prize _prize{2, 10, "gem 10"};
};
