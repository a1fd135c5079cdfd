/*
 * Runs a prize wheel with a free spin a day and extra spins earned by watching a video. init
 * builds the page, and update then polls the clock, the day's spin and the video's wait. roll
 * works out the prize first and sends it to the server; only a recorded save pays it locally and
 * turns the wheel to the stop already computed. onSpinEnded shows the prize in a box: its OK
 * closes the whole page, closeTopLayer only the box. _spinning is set in roll and cleared when the
 * save fails or the box goes alone, and it blocks new spins meanwhile.
 */
#include "game/pages/RoulettePopup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionEase.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/EventPopup.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/server/SplitText.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/TopBar.h"
#include "game/shell/UnitRecord.h"
#include "game/shell/Shorthands.h"

namespace {

constexpr int kDay = 86400;
// The two places of the video spin's button. They share x and differ only in y, the second one far
// below the window.
const ember::Vec2 kVideoSpinShown(1670.04f, 220.55f);
const ember::Vec2 kVideoSpinHidden(1670.04f, -2200.55f);
ember::Node* find(ember::Node* root, const char* name) { return Title::findNode(root, name); }

// Gives null both for a missing node and for a node of another type, so callers test the result
// and a layout without that part still works.
ember::ui::Widget* widget(ember::Node* root, const char* name) {
    return dynamic_cast<ember::ui::Widget*>(find(root, name));
}

ember::ui::Text* text(ember::Node* root, const char* name) { return dynamic_cast<ember::ui::Text*>(find(root, name)); }

// Puts the node's lower left corner half its size away from the window's middle: a box 800 wide in
// a window 1920 wide gets x = 560. This centres only a node that is placed by that corner.
void centreInWindow(ember::Node* node, const ember::Size& window) {
    node->setPosition(ember::Vec2(window.width / 2.0f - node->getContentSize().width / 2.0f,
                                  window.height / 2.0f - node->getContentSize().height / 2.0f));
}

// The "_"-separated records of an inventory text that have a type and a level.
std::vector<std::pair<int, int>> rewardRecords(const std::string& reward) {
    // "_12/0" gives one record, {12, 0}: the empty piece before the "_" has fewer than two fields
    // and is skipped, and so is the lone "_" of an empty inventory.
    std::vector<std::pair<int, int>> records;
    for (const std::string& element : splitText(reward, "_")) {
        const std::vector<std::string> fields = splitText(element, "/");
        if (fields.size() < 2) continue;
        char* end = nullptr;
        const long type = std::strtol(fields[0].c_str(), &end, 10);
        // Both fields must be numbers to their last character. An empty field stops strtol at its
        // start and "12a" leaves a rest, so either one drops the record instead of yielding a
        // wrong unit.
        if (end == fields[0].c_str() || *end) continue;
        const long level = std::strtol(fields[1].c_str(), &end, 10);
        if (end == fields[1].c_str() || *end || level < 0) continue;
        records.emplace_back(static_cast<int>(type), static_cast<int>(level));
    }
    return records;
}

} // namespace

// Hands out an autoreleased page, so the caller must add it to a parent or retain it. When init
// fails the half-built page is deleted and the caller gets null.
RoulettePopup* RoulettePopup::create() {
    auto* popup = new (std::nothrow) RoulettePopup();
    if (popup && popup->init()) {
        popup->autorelease();
        return popup;
    }
    delete popup;
    return nullptr;
}

// Maps the wheel's angle to its prize. A row includes its lower bound and excludes its upper one,
// so 66.0 is gold 50 and not lumber 100.
RoulettePopup::Prize RoulettePopup::prizeAt(float a) {
    static const struct {
        float from, below;
        Prize prize;
    } table[] = {
        {12.5f, 66.0f, {1, 100, "lumber 100"}}, {66.0f, 115.5f, {0, 50, "gold 50"}},
        {115.5f, 136.5f, {3, 1, "rudolph"}},    {136.5f, 192.5f, {2, 5, "gem 5"}},
        {192.5f, 263.5f, {1, 50, "lumber 50"}}, {263.5f, 286.5f, {3, 1, "rudolph"}},
        {286.5f, 339.0f, {0, 100, "gold 100"}},
    };
    for (const auto& row : table)
        if (a >= row.from && a < row.below) return row.prize;
    // The gap in the table is the eighth field, which crosses zero: from 339 up to 360 and from 0
    // up to 12.5.
    return {2, 10, "gem 10"};
}

// Brings a rotation of many turns back to 0 to 359.9, cut to tenths: 870.0 becomes 8700, then 1500
// after the remainder, then 150.0. roll and the log in onSpinEnded both go through here, so they
// read the wheel the same way.
float RoulettePopup::wheelAngle(float rotation) {
    const int tenths = static_cast<int>(rotation * 10.0f) % 3600;
    return static_cast<float>(tenths) * 0.1f;
}

// Counts the rest of today plus the whole days up to the end day. In the second half of a month
// the end day runs on past the month's last: on day 20 of a 30-day month it is 44, which gives 24
// days and the rest of today.
int RoulettePopup::secondsLeft(int year, int month, int day, int secondsToNextDay) {
    const int end = day <= 15 ? 15 : BuggyServerManager::daysInMonth(year, month) + 14;
    return secondsToNextDay + (end - day) * kDay;
}

bool RoulettePopup::init() {
    GameManager* game = GameManager::getInstance();
    game->setHudLayer(nullptr);
    if (!PageBase::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    _year = server->getServerYear();
    _month = server->serverMonth;
    _day = server->serverDay;
    const int hero = game->getMidMonthEventHero();
    _root = ember::SceneLoader::getInstance()->createNode("RudolphRoulette.lyb");
    // Nothing below works without the layout, so init fails here and create returns null.
    if (!_root) {
        ember::log("RoulettePopup: RudolphRoulette.lyb could not be loaded");
        return false;
    }
    _wheel = find(_root, "imgRoulette");
    _root->setPositionY(_winSize.height / 2.0f - _root->getContentSize().height / 2.0f);
    const struct {
        const char* animation;
        bool mirrored;
    } poses[] = {{"idle", true}, {"attack", false}, {"run", false}};
    // The layout's three pictures only mark places. The hero's skeleton takes over each position,
    // and the picture goes even when no skeleton could be made.
    for (int i = 0; i < 3; ++i) {
        ember::Node* place = find(_root, ember::StringUtils::formatString("imgRudolph%d", i).c_str());
        if (!place) continue;
        if (skel::SkeletonAnimation* skeleton = game->createSkeletonForUnit(hero)) {
            skeleton->setAnimation(0, poses[i].animation, true);
            if (poses[i].mirrored) skeleton->setScaleX(-1.0f);
            skeleton->setPosition(place->getPosition());
            _root->addChild(skeleton, 0);
        }
        place->removeFromParent();
    }
    if (ember::Node* santa = find(_root, "imgSanta")) {
        // Only in December, January and February does a figure stand here; in the other months the
        // placeholder is just removed.
        if (_month < 3 || _month > 11)
            if (skel::SkeletonAnimation* skeleton = game->createSkeletonForUnit(74)) {
                skeleton->setScaleX(-1.0f);
                skeleton->setAnimation(0, "idle", true);
                skeleton->setPosition(santa->getPosition());
                _root->addChild(skeleton, 0);
            }
        santa->removeFromParent();
    }
    LanguageManager* language = LanguageManager::getInstance();
    const std::string name = GameManager::getUnitName(hero);
    // The wheel's own title above, the hero it gives below it: the name is not said twice.
    if (ember::ui::Text* title = text(_root, "lblTitle")) language->setTextByKey(title, "roulette title");
    if (ember::ui::Text* shown = text(_root, "lblName")) language->setTextByKey(shown, name);
    if (ember::ui::Text* description = text(_root, "lblDesc"))
        language->setText(description, language->getString(ember::StringUtils::formatString("%s desc", name.c_str())));
    // The pictures of the hero are children of the wheel, in its own coordinates, so they turn
    // with it. A hero without a picture leaves the wheel unmarked.
    if (const char* file = EventPopup::midMonthSprite(hero); file && _wheel) {
        const struct { float x, y, rotation; } marks[] = {{120, 160, 220}, {580, 330, 90}};
        for (const auto& mark : marks)
            if (ember::Sprite* sprite = ember::Sprite::create(file)) {
                sprite->setScale(0.4f);
                sprite->setPosition(ember::Vec2(mark.x, mark.y));
                sprite->setRotation(mark.rotation);
                _wheel->addChild(sprite);
            }
    }
    addChild(_root, 4);
    pushFace(_root);
    _root->setPositionX(_winSize.width / 2.0f - _root->getContentSize().width / 2.0f);

    for (const char* name : {"btnClose", "imgBack"})
        if (ember::ui::Widget* button = widget(_root, name))
            button->addClickEventListener([this](ember::Ref*) { close(); });
    if (ember::ui::Widget* button = widget(_root, "btnRoll")) {
        button->addClickEventListener([this](ember::Ref* sender) { onRollClicked(sender); });
        // Disabled until update has a server time and knows whether the day's spin is used;
        // without a time update returns early and the button stays so.
        button->setEnabled(false);
        // The day's spin costs nothing, and the button says so.
        Title::setKey(button->getChildByName("lbl"), "free");
    }
    if (ember::ui::Widget* button = widget(_root, "btnVideo")) {
        button->addClickEventListener([this](ember::Ref* sender) { onVideoClicked(sender); });
        // Also left to update, which enables it once the wait since the last video is over.
        button->setEnabled(false);
    }
    if (ember::ui::Widget* button = widget(_root, "btnRollForVideo"))
        button->addClickEventListener([this](ember::Ref*) {
            // Only a watched video's spin: the button may still be under a finger as it leaves.
            if (store()->getBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", false) && !_spinning) roll(false);
        });
    // An earned video spin is kept in the settings until it is used, so one left over from an
    // earlier visit is offered again.
    placeVideoSpin(store()->getBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", false));
    schedule(EMBER_SCHEDULE_SELECTOR(RoulettePopup::update), 0.0f);
    return true;
}

// Shows or hides the button by moving it, not by its visibility. The stored flag is separate, and
// the callers keep the two in step.
void RoulettePopup::placeVideoSpin(bool shown) {
    if (ember::Node* button = find(_root, "btnRollForVideo"))
        button->setPosition(shown ? kVideoSpinShown : kVideoSpinHidden);
}

void RoulettePopup::update(float dt) {
    PageBase::update(dt);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    GameManager* game = GameManager::getInstance();
    const int64_t now = server->getServerTime();
    // Before the clock's first answer there is no day to spin on.
    if (now < 0) return;
    const int t = secondsLeft(_year, _month, _day, server->secondsToNextDay());
    if (ember::ui::Text* left = text(_root, "lblTimeLeft"))
        left->setString(ember::StringUtils::formatString("(%s)", GameManager::formatTimeLeft(t).c_str()));
    if (t < 0) {
        unscheduleAllCallbacks();
        close();
        return;
    }
    _day = server->getServerDay();
    const bool used = dailySpinUsed();
    ember::ui::Text* rollTime = text(_root, "lblRollTime");
    // A used day's spin has no price: its button tells how long until the next day's free spin.
    if (rollTime) rollTime->setString(GameManager::formatTimeLeft(server->secondsToNextDay()));
    if (ember::ui::Widget* button = widget(_root, "btnRoll"); button) {
        button->setEnabled(!used && !_spinning);
        if (ember::Node* price = button->getChildByName("lbl")) price->setVisible(!used);
    }
    if (rollTime) rollTime->setVisible(used);

    // There is no callback for a finished video: the game manager leaves a flag, and this page
    // takes it only for its own video type. The flag is cleared at once, or every frame would
    // grant a spin and restart the wait.
    if (game->videoType == kVideoType && game->videoRewarded) {
        game->videoRewarded = false;
        game->saveTime("KEY_MID_MONTH_ROULETTE_VIDEO_WATCHED_TIME", now);
        placeVideoSpin(true);
        store()->setBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", true);
    }
    int64_t last = game->loadTime("KEY_MID_MONTH_ROULETTE_VIDEO_WATCHED_TIME");
    // A saved time ahead of the clock would stretch the wait: saved at 1000 with the clock at 900,
    // it would last 100 seconds longer than kVideoWait. Starting again from now caps it at the
    // full wait.
    if (now < last) {
        game->saveTime("KEY_MID_MONTH_ROULETTE_VIDEO_WATCHED_TIME", now);
        last = now;
    }
    // In 64 bits: a video never watched reads as 1899, further back than an int reaches.
    const int64_t left = kVideoWait - (now - last);
    // Minus one stands for a wait that is over. At exactly zero seconds left the button is still
    // locked and the time still shown; it opens a second later.
    const int wait = left < 0 ? -1 : static_cast<int>(left);
    ember::ui::Text* videoTime = text(_root, "lblVideoTime");
    ember::ui::Widget* video = widget(_root, "btnVideo");
    if (wait < 0) {
        if (videoTime) videoTime->setVisible(false);
        if (video) {
            video->setOpacity(255);
            video->setEnabled(true);
        }
    } else {
        if (videoTime) {
            videoTime->setVisible(true);
            videoTime->setString(GameManager::formatTimeLeft(wait));
        }
        if (video) {
            video->setOpacity(100);
            video->setEnabled(false);
        }
    }
}

// Takes one layer off for a close request and returns true when the request was dealt with here,
// even if nothing closed. The boxes are tested before _spinning because that flag is still set
// while a prize box is up.
bool RoulettePopup::closeTopLayer() {
    ember::Node* top = _popups.empty() ? nullptr : _popups.back();
    // One layer a press: a prize box goes alone and the wheel, its spin done, answers again.
    if (top && top->getName() == "unitRewardMessageBox") {
        _reward.clear();
        closeTheBoxAlone();
        return true;
    }
    if (top && top->getName() == "rewardPopup") {
        // When the box holds no readable prize it stays open, but the press still counts as
        // handled.
        if (flyThePrize()) closeTheBoxAlone();
        return true;
    }
    // The spin's claim is out or the wheel turns: its prize box is what comes next.
    if (_spinning) return true;
    return PageBase::closeTopLayer();
}

bool RoulettePopup::dailySpinUsed() {
    // The account's claim names the whole day; the day of the month alone would also find a spin
    // of the same day a month before, so it only speaks for settings that hold no claim.
    const AccountClaims::Claim claim = AccountClaims::known(AccountClaims::kRoulette);
    // A known claim decides alone. The setting is asked only without one, and its default 0
    // matches no day of the month.
    if (claim.period >= 0) return claim.period == AccountClaims::today();
    return store()->getIntegerForKey("KEY_MID_MONTH_ROULETTE_ROLL_DAY", 0) ==
           BuggyServerManager::getInstance()->getServerDay();
}

// Checks the state again although update disables the button, since a click can arrive before the
// next frame. A negative day is refused too: dailySpinUsed takes a negative period as no claim, so
// a spin recorded under it would not count as used.
void RoulettePopup::onRollClicked(ember::Ref* sender) {
    if (dailySpinUsed() || _spinning || AccountClaims::today() < 0) {
        ember::log("RoulettePopup: today's spin is used");
        return;
    }
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    roll(true);
}

// Only starts the video. The spin it earns is granted later, when update finds the manager's
// reward flag.
void RoulettePopup::onVideoClicked(ember::Ref* sender) {
    Title::guardButton(sender);
    GameManager::getInstance()->showVideo(kVideoType);
}

// Builds the server's form text with the total after the prize, not the gain: 300 gold and a prize
// of 50 give "gold=350". It must therefore run before payPrize, or the prize would be counted
// twice.
std::string RoulettePopup::prizeFields(const Prize& prize, const std::string& heroReward) {
    GameManager* game = GameManager::getInstance();
    switch (prize.kind) {
        case 0:
            return ember::StringUtils::formatString("gold=%d", game->getGold() + prize.amount);
        case 1:
            return ember::StringUtils::formatString("tree=%d", game->getLumber() + prize.amount);
        case 2:
            return ember::StringUtils::formatString("gem=%d", game->getGem() + prize.amount);
        default:
            // The hero is appended to the inventory text as stored now, which yields the same text
            // that payPrize writes later.
            return BuggyServerManager::formField("hivt",
                                                 store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", "_") + heroReward);
    }
}

// Starts either kind of spin; daily tells whether the account's claim for the day goes along. The
// prize is fixed before anything moves, so neither closing the page nor the animation can change
// it.
void RoulettePopup::roll(bool daily) {
    // A random extra turn of 0 to 359.9 degrees in steps of a tenth, on top of the fixed 770 that
    // spin adds.
    const float x = static_cast<float>(std::rand() % 3600) * 0.1f;
    const float start = _wheel ? _wheel->getRotation() : 0.0f;
    // Where the wheel will stop is known before it turns: the prize and, for the day's free spin,
    // the account's record of the day go to the server first, and the wheel turns once it took them.
    const Prize prize = prizeAt(wheelAngle(start + 770.0f + x));
    const std::string heroReward =
        ember::StringUtils::formatString("_%d/0", GameManager::getInstance()->getMidMonthEventHero());
    // Read once, so the claim sent and the claim kept in the answer name the same day even if
    // midnight passes between them.
    const int64_t today = AccountClaims::today();
    std::string fields = prizeFields(prize, heroReward);
    // Claim and prize travel in one save, so the day is not marked as used by a separate request
    // that could succeed without the prize.
    if (daily) fields = AccountClaims::formField(AccountClaims::kRoulette, {today, 1}) + "&" + fields;
    _spinning = true;
    silenceButtons();
    showLoading();
    // The answer may come after the page has left its parent. This reference keeps the object
    // alive for the callback and is given back at its end, on both outcomes.
    retain();
    BuggyServerManager::getInstance()->saveUser(fields, [this, daily, today, prize, heroReward, x](bool recorded) {
        hideLoading();
        BuggyServerManager* server = BuggyServerManager::getInstance();
        // A save that found the claim already taken also marks the day here, although nothing is
        // paid: the free spin was used elsewhere and the button must not offer it again.
        if (daily && (recorded || server->saveFoundClaimed())) {
            store()->setIntegerForKey("KEY_MID_MONTH_ROULETTE_ROLL_DAY", server->getServerDay());
            AccountClaims::keep(AccountClaims::kRoulette, {today, 1});
        }
        if (recorded) {
            // Paid before the test for a parent: the server has the new total, so the local one
            // must follow even when the page is gone and no wheel will turn.
            payPrize(prize, heroReward);
            _prize = prize;
            // The video spin is used up only now, so a failed save leaves it in place for another
            // try.
            if (!daily) {
                placeVideoSpin(false);
                store()->setBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", false);
                store()->flush();
            }
            if (getParent()) spin(x);
        } else {
            // Undoes what roll set up, so the same spin can be tried again. The message tells a
            // reward already taken from a failed connection.
            _spinning = false;
            ember::log("RoulettePopup: the server did not record the spin; nothing is paid");
            if (getParent()) {
                listenToButtons();
                showInstanceMessage(LanguageManager::getInstance()->getString(
                                        server->saveFoundClaimed() ? "reward already taken" : "network retry"),
                                    0.0f);
            }
        }
        release();
    });
}

// Turns the wheel in four stages, each slower than the one before. The fixed parts add up to 360 +
// 240 + 120 + 50 = 770 and the shares of x to 0.45 + 0.25 + 0.2 + 0.1 = 1, the same 770 + x from
// which roll took the prize. Change one and the other must follow, or the wheel stops on a field
// that was not paid. From 0 with x = 100 it ends at 870, which is 150 on the wheel: gem 5.
void RoulettePopup::spin(float x) {
    if (_wheel)
        _wheel->runAction(ember::Sequence::create(
            ember::RotateBy::create(1.0f, 360.0f + 0.45f * x), ember::RotateBy::create(1.1f, 240.0f + 0.25f * x),
            ember::RotateBy::create(1.3f, 120.0f + 0.2f * x), ember::RotateBy::create(1.9f, 50.0f + 0.1f * x),
            ember::CallFunc::create([this]() { onSpinEnded(); }), nullptr));
    ember::logDebug("roll the roulette");
}

// Credits the prize locally and is called only after the server recorded it. Kinds 0 to 2 are
// added to a balance; the rest goes on to the hero inventory.
void RoulettePopup::payPrize(const Prize& prize, const std::string& heroReward) {
    GameManager* game = GameManager::getInstance();
    switch (prize.kind) {
        case 0:
            game->addGold(prize.amount);
            return;
        case 1:
            game->addLumber(prize.amount);
            return;
        case 2:
            game->addGem(prize.amount);
            return;
        default:
            break;
    }
    std::vector<UnitRecord*> heroes = game->loadHeroInventory();
    // The text is read before saveHeroInventory and written after it, so the key ends up with the
    // old text plus the new hero, as it was sent to the server.
    std::string inventory = store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", "_");
    for (const auto& record : rewardRecords(heroReward)) {
        auto* hero = new UnitRecord();
        hero->unitType = record.first;
        // One number holds both values: the hundreds are the rank and the rest is the level, so
        // 305 means rank 3, level 5. The wheel's hero comes with 0, the lowest of both.
        hero->level = record.second % 100;
        hero->rank = record.second / 100;
        hero->x = -1.0f;
        hero->y = -1.0f;
        heroes.push_back(hero);
        inventory += ember::StringUtils::formatString("_%d/%d", record.first, record.second);
    }
    game->saveHeroInventory(heroes);
    store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", inventory);
}

// Gives the buttons empty listeners instead of disabling them, because update sets the enabled
// state of btnVideo every frame and would undo that. listenToButtons is the way back.
void RoulettePopup::silenceButtons() {
    for (const char* name : {"imgBack", "btnClose", "btnVideo", "btnRoll", "btnRollForVideo"})
        if (ember::ui::Widget* button = widget(_root, name)) button->addClickEventListener([](ember::Ref*) {});
}

// Sets the same handlers as init. A handler changed there must be changed here too, or the button
// behaves differently after the first spin.
void RoulettePopup::listenToButtons() {
    for (const char* name : {"btnClose", "imgBack"})
        if (ember::ui::Widget* button = widget(_root, name))
            button->addClickEventListener([this](ember::Ref*) { close(); });
    if (ember::ui::Widget* button = widget(_root, "btnRoll"))
        button->addClickEventListener([this](ember::Ref* sender) { onRollClicked(sender); });
    if (ember::ui::Widget* button = widget(_root, "btnVideo"))
        button->addClickEventListener([this](ember::Ref* sender) { onVideoClicked(sender); });
    if (ember::ui::Widget* button = widget(_root, "btnRollForVideo"))
        button->addClickEventListener([this](ember::Ref*) {
            // The same test as in init: the flag must still be set, so a press on a button that is
            // leaving does not start a spin nobody earned.
            if (store()->getBoolForKey("KEY_ROULETTE_VIDEO_BUTTON_ENABLED", false) && !_spinning) roll(false);
        });
}

void RoulettePopup::onSpinEnded() {
    // The angle is read for the log only, where it can be compared with the prize.
    const float r = _wheel ? _wheel->getRotation() : 0.0f;
    ember::logDebug("target angle: %f", r);
    ember::logDebug("target angle fix: %f", wheelAngle(r));
    // The prize drawn and paid before the wheel turned, where it stopped.
    const Prize prize = _prize;
    ember::logDebug("%s", prize.logLine);
    LanguageManager* language = LanguageManager::getInstance();
    // Kind 3 is the event's hero, shown in the unit box; the other kinds share the resource box.
    // Either box can fail to load and return null, so the handler is set only on a button that
    // exists.
    if (prize.kind == 3) {
        const int hero = GameManager::getInstance()->getMidMonthEventHero();
        _reward = ember::StringUtils::formatString("_%d/0", hero);
        if (ember::ui::Widget* ok = showUnitReward(_reward, language->getString(GameManager::getUnitName(hero))))
            ok->addClickEventListener([this](ember::Ref* sender) { onUnitRewardOk(sender); });
        return;
    }
    if (ember::ui::Widget* ok = showResourceReward(prize.kind, prize.amount, language->getString("reward")))
        ok->addClickEventListener([this](ember::Ref* sender) { onResourceRewardOk(sender); });
}

// Shows a box with one card for each record in the reward text and returns its OK button, whose
// handler is the caller's to set. Null means no box or no such button.
ember::ui::Widget* RoulettePopup::showUnitReward(const std::string& reward, const std::string& description) {
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("UnitRewardMessageBox.lyb");
    if (!box) {
        ember::log("RoulettePopup: UnitRewardMessageBox.lyb could not be loaded");
        return nullptr;
    }
    addChild(box, 4);
    box->setName("unitRewardMessageBox");
    pushPopup(box);
    centreInWindow(box, _winSize);
    GameManager* game = GameManager::getInstance();
    if (ember::Node* background = find(box, "imgBackground")) {
        game->addRotatingRings(background);
        game->slideInPopup(background);
    }
    ember::ui::Widget* ok = widget(box, "btnOk");
    if (ok) Title::setKey(ok->getChildByName("lbl"), "ok");
    if (ember::ui::Text* shown = text(box, "lblDescription"))
        LanguageManager::getInstance()->setText(shown, description);
    auto* list = dynamic_cast<ember::ui::ScrollView*>(find(box, "sv"));
    auto* templ = list ? dynamic_cast<ember::ui::Widget*>(list->getChildByName("imgTemp")) : nullptr;
    // Without the list or its template card the box still opens, with its text and button but no
    // cards.
    if (!templ) return ok;
    int k = 0;
    for (const auto& record : rewardRecords(reward)) {
        ember::ui::Widget* item = templ->clone();
        if (!item) continue;
        // Cards stand 281 apart, the first at 192 and the second at 473. k grows only for a card
        // really made, so a failed copy leaves no gap.
        const ember::Vec2 at(192.0f + 281.0f * k, list->getContentSize().height / 2.0f - 10.0f);
        item->setPosition(at);
        list->addChild(item);
        // Levels are stored from 0 and shown from 1, so a new hero reads LV.1.
        if (ember::ui::Text* level = dynamic_cast<ember::ui::Text*>(item->getChildByName("lblLevel")))
            level->setString(ember::StringUtils::formatString("LV.%d", record.second % 100 + 1));
        item->setColor(GameManager::getRarityColor(record.second / 100));
        if (skel::SkeletonAnimation* skeleton = game->createSkeletonForUnit(record.first)) {
            skeleton->setAnimation(0, "idle", true);
            skeleton->setPosition(at + ember::Vec2(0.0f, -45.0f));
            list->addChild(skeleton);
        }
        ++k;
    }
    templ->setVisible(false);
    const float lastX = 192.0f + 281.0f * (k - 1);
    // When the last card lies inside the list, everything moves right towards the middle: one card
    // at 192 in a list 1000 wide shifts by 404 - 110 = 294, to 486. The skeletons are children of
    // the list as well and move along with their cards.
    if (list->getContentSize().width > lastX) {
        const int shift = static_cast<int>((list->getContentSize().width - lastX) / 2.0f - 110.0f);
        for (ember::Node* child : list->getChildren()) child->setPositionX(child->getPositionX() + shift);
    } else {
        // Otherwise the scrolled area grows to reach 140 past the last card's position: four cards
        // end at 1035 and the area is 1175 wide.
        list->setInnerContainerSize(ember::Size(192.0f + 281.0f * k - 141.0f, 287.0f));
    }
    return ok;
}

// Shows the box for gold, lumber or gems, kinds 0 to 2, and returns its OK button or null. The box
// itself carries the prize on to flyThePrize.
ember::ui::Widget* RoulettePopup::showResourceReward(int kind, int amount, const std::string& description) {
    ember::Node* box = ember::SceneLoader::getInstance()->createNode("GemRewardMessageBox.lyb");
    if (!box) {
        ember::log("RoulettePopup: GemRewardMessageBox.lyb could not be loaded");
        return nullptr;
    }
    addChild(box, 4);
    box->setName("rewardPopup");
    pushPopup(box);
    // Kind and amount are packed into the tag, gem 5 as 20005, and flyThePrize takes them apart
    // again. An amount must stay below 10000, or it would spill into the kind.
    box->setTag(kind * 10000 + amount);
    centreInWindow(box, _winSize);
    if (ember::Node* background = find(box, "imgBackground")) GameManager::getInstance()->slideInPopup(background);
    ember::ui::Widget* ok = widget(box, "btnOk");
    if (ok) Title::setKey(ok->getChildByName("lbl"), "ok");
    // The box doubles as a question elsewhere; a prize has nothing to refuse.
    if (ember::Node* no = find(box, "btnNo")) no->setVisible(false);
    ember::Node* goldImage = find(box, "imgGold");
    ember::Node* goldLabel = find(box, "lblGold");
    // The gold pair sets the height for whichever pair is shown, so its values are read before the
    // loop moves anything.
    const float imageY = goldImage ? goldImage->getPositionY() : 0.0f;
    const float labelY = goldLabel ? goldLabel->getPositionY() : 0.0f;
    const struct {
        const char* image;
        const char* label;
    } pairs[] = {{"imgGold", "lblGold"}, {"imgTree", "lblTree"}, {"imgGem", "lblGemCount"}};
    for (int i = 0; i < 3; ++i) {
        ember::Node* image = find(box, pairs[i].image);
        ember::Node* label = find(box, pairs[i].label);
        if (image) image->setVisible(i == kind);
        if (label) label->setVisible(i == kind);
        if (i != kind) continue;
        if (image) image->setPositionY(imageY);
        if (auto* shown = dynamic_cast<ember::ui::Text*>(label)) {
            shown->setPositionY(labelY);
            shown->setString(std::to_string(amount));
            shown->setGlobalZOrder(10.0f);
        }
    }
    if (ember::ui::Text* shown = text(box, "lblDescription"))
        LanguageManager::getInstance()->setText(shown, description);
    ember::Node* gem = find(box, "imgGem");
    ember::Node* gemCount = find(box, "lblGemCount");
    // The gem pair takes over the gold pair's whole position, not just its height. For the other
    // kinds this has no visible effect, since the gem pair is hidden.
    if (gem && goldImage) gem->setPosition(goldImage->getPosition());
    if (gemCount && goldLabel) gemCount->setPosition(goldLabel->getPosition());
    return ok;
}

void RoulettePopup::onUnitRewardOk(ember::Ref*) {
    // The hero was given when the server recorded the spin; the box only showed it.
    _reward.clear();
    leaveWithTheBox();
}

// Ends the page together with the box. _spinning and the silenced buttons stay as they are, since
// the page is not used again.
void RoulettePopup::leaveWithTheBox() {
    // The wheel goes with its prize box: no empty page stays behind for a back key to close.
    unscheduleAllCallbacks();
    closePopup();
    close();
}

// Keeps the page open, so it must also undo what roll did: clear the spinning flag and give the
// buttons their handlers back.
void RoulettePopup::closeTheBoxAlone() {
    closePopup();
    _spinning = false;
    listenToButtons();
}

void RoulettePopup::onResourceRewardOk(ember::Ref*) {
    // Without a readable prize in the box nothing closes.
    if (flyThePrize()) leaveWithTheBox();
}

// Sends icons from the box to a resource bar that slides in for the moment. It returns false only
// when there is no box or its tag holds no prize, and callers then leave the box open. It must run
// before the box is closed, because it reads the tag and the positions from it.
bool RoulettePopup::flyThePrize() {
    ember::Node* box = getChildByName("rewardPopup");
    if (!box) return false;
    const int code = box->getTag();
    const int kind = code / 10000;
    const int amount = code % 10000;
    // Kind picks from arrays of three below, so a number outside 0 to 2 must not get past here.
    if (kind < 0 || kind > 2 || amount <= 0) {
        ember::log("RoulettePopup: no prize in %d", code);
        return false;
    }
    GameManager* game = GameManager::getInstance();
    // The prize was credited when the server recorded the spin; the icons that fly to the bar only show it.
    ember::Node* page = game->titlePage ? static_cast<ember::Node*>(game->titlePage) : getParent();
    // The bar and icons belong to the title page or, without one, to this page's parent. As
    // children of this page they would go with it, as onResourceRewardOk closes it right after.
    if (page) {
        TopBar* bar = TopBar::create();
        ember::Vec2 target = box->getPosition();
        if (bar) {
            bar->setName("ndTopBar");
            page->addChild(bar, 201 + static_cast<int>(getPopupCount()));
            bar->setGlobalZOrder(1.0f);
            // The bar starts 500 above its final place, out of which the first move brings it
            // down.
            bar->setPosition(ember::Vec2(_winSize.width - 98.0f, _winSize.height - 50.0f) - kTopBarRightEnd +
                             ember::Vec2(0.0f, 500.0f));
            // One second in, three seconds of rest and one second out make the 5 seconds for which
            // the title keeps its game id clear. The bar then removes itself.
            bar->runAction(ember::Sequence::create(
                ember::EaseInOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, -500.0f)), 3.0f),
                ember::DelayTime::create(3.0f),
                ember::EaseInOut::create(ember::MoveBy::create(1.0f, ember::Vec2(0.0f, 500.0f)), 3.0f),
                ember::CallFuncN::create([](ember::Node* node) { node->removeFromParent(); }), nullptr));
            if (auto* title = dynamic_cast<Title*>(game->titlePage)) title->keepGameIdClearOf(bar, 5.0f);
            static const char* const icons[] = {"imgGoldIcon", "imgTreeIcon", "imgGemIcon"};
            ember::Node* icon = find(bar, icons[kind]);
            // Where the icon will be once the bar has slid in, offset as the box is.
            target = box->getPosition() + bar->getPosition() + (icon ? icon->getPosition() : ember::Vec2::ZERO) +
                     ember::Vec2(0.0f, -500.0f);
        }
        // In the same order as the bar's icons, because kind picks from both.
        static const char* const files[] = {"goldIcon.png", "lumberIcon.png", "gem.png"};
        ember::Node* goldImage = find(box, "imgGold");
        const ember::Vec2 from = box->getPosition() + (goldImage ? goldImage->getPosition() : ember::Vec2::ZERO);
        // One icon for each unit but at most ten: gem 5 sends five and gold 100 sends ten.
        const int n = std::max(1, std::min(amount, 10));
        for (int k = 0; k < n; ++k) {
            ember::Sprite* coin = ember::Sprite::create(files[kind]);
            if (!coin) break;
            page->addChild(coin, 300);
            coin->setGlobalZOrder(1.0f);
            coin->setPosition(from);
            // Each icon starts 0.07 seconds after the one before, scatters by up to 80 each way,
            // rests and flies to the bar. The first lands after 0.3 + 0.5 + 0.6 = 1.4 seconds and
            // the tenth after about 2.03, both while the bar rests in place between seconds 1 and
            // 4.
            coin->runAction(ember::Sequence::create(
                ember::DelayTime::create(0.07f * k),
                ember::EaseInOut::create(
                    ember::MoveBy::create(0.3f, ember::Vec2(static_cast<float>(std::rand() % 160 - 80),
                                                            static_cast<float>(std::rand() % 160 - 80))),
                    2.0f),
                ember::DelayTime::create(0.5f), ember::EaseInOut::create(ember::MoveTo::create(0.6f, target), 2.0f),
                ember::CallFuncN::create([](ember::Node* node) { node->removeFromParent(); }), nullptr));
        }
    }
    // True even when there was no page to draw on: the prize is already credited, so the box may
    // close.
    return true;
}
