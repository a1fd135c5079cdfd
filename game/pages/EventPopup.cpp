/*
 * Shows the running events as a scrolling list of banners cloned from templates in the layout, and
 * opens the matching popup when a banner is tapped. Opening loads the layout, takes the server's
 * date once, builds the list and then ticks once a second. The builder and the tick meet through
 * the names btnMonthly and btnMidMonth, under which the tick looks the banners up again. Both ask
 * the game manager for the event heroes, and both treat an event as absent until the server's
 * clock has answered.
 */
#include "game/pages/EventPopup.h"

#include <algorithm>
#include <new>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/Widget.h"
#include "game/pages/RoulettePopup.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

namespace {

constexpr int kDay = 86400;
constexpr float kBannerX = 922.0f;
// Banners go downwards from y = 0, so the builder counts y in negative steps of this size: two
// banners stand at 0 and -360 and leave y at -720.
constexpr float kBannerStep = 360.0f;

} // namespace

EventPopup* EventPopup::create() {
    auto* popup = new (std::nothrow) EventPopup();
    // Autorelease comes after init() succeeds: a popup that fails has not been handed to the pool
    // and can be deleted directly.
    if (popup && popup->init()) {
        popup->autorelease();
        return popup;
    }
    delete popup;
    return nullptr;
}

const char* EventPopup::monthlyTemplate(int month) {
    if (month == 11) return "btnEntTemp";
    if (month == 12) return "btnSantaTemp";
    return "btnSalamanderTemp";
}

const char* EventPopup::monthlyBannerImage(int month) {
    static const char* const images[] = {
        "eventBannerUndine.png",     "eventBannerLadyWerewolf.png", "eventBannerLadyBear.png",
        "eventBannerLadyLion.png",   "eventBannerSavageArcher.png", "eventBannerMemeat.png",
        "eventBannerWatermelon.png", "eventBannerMino.png",         "eventBannerLamia.png"};
    // Months 2 to 10 index the table from zero, so February takes images[0] and October images[8];
    // the range check keeps the other months off the table.
    return month >= 2 && month <= 10 ? images[month - 2] : nullptr;
}

// The types have gaps, 81 or 83 for instance, which fall to null; buildEventList() then leaves the
// banner without decorations.
const char* EventPopup::midMonthSprite(int heroType) {
    switch (heroType) {
        case 75:
            return "rudolphSprite.png";
        case 76:
            return "santadogSprite.png";
        case 77:
            return "penguinSprite.png";
        case 78:
            return "catinbootsSprite.png";
        case 79:
            return "moleSprite.png";
        case 80:
            return "toyMouseSprite.png";
        case 82:
            return "batMonsterSprite.png";
        case 84:
            return "parasiteSprite.png";
        case 86:
            return "babyminoSprite.png";
        case 88:
            return "kerberosSprite.png";
        case 90:
            return "chunjaSprite.png";
        case 91:
            return "golemSprite.png";
        default:
            return nullptr;
    }
}

// The added day counts today in full, so the time runs to the midnight that closes the end day. On
// the 10th at 01:00 the end is 15: 5 * 86400 - 3600 + 86400 = 514800 s, or 5 days 23 hours. After
// the 15th the end is a day number past this month's last, which keeps the subtraction valid
// across the change of month.
int EventPopup::midMonthSecondsLeft(int day, int daysInMonth, int secondsOfDay) {
    const int end = day <= 15 ? 15 : daysInMonth + 14;
    return (end - day) * kDay - secondsOfDay + kDay;
}

bool EventPopup::init() {
    GameManager::getInstance()->setHudLayer(nullptr);
    if (!PageBase::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    _root = ember::SceneLoader::getInstance()->createNode("EventPopup.lyb");
    if (!_root) {
        ember::log("EventPopup: EventPopup.lyb could not be loaded");
        return false;
    }
    addChild(_root, 4);
    _root->setName("eventPopup");
    pushFace(_root);
    _root->setPosition(ember::Vec2(_winSize.width / 2.0f - _root->getContentSize().width / 2.0f,
                                   _winSize.height / 2.0f - _root->getContentSize().height / 2.0f));
    for (const char* name : {"btnClose", "imgBack"})
        if (auto* button = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, name)))
            button->addClickEventListener([this](ember::Ref*) { close(); });
    Title::setKey(Title::findNode(_root, "lblNoEvent"), "no event");
    if (ember::ui::Text* header = textOf(Title::findNode(_root, "imgHeader"), "lblHeader")) {
        LanguageManager::getInstance()->setTextByKey(header, "events title");
        GameManager::getInstance()->shrinkTextToFit(header);
    }
    // The date must be read before the list is built: the month picks the monthly template and
    // picture, and update() works from year, month and day.
    BuggyServerManager* server = BuggyServerManager::getInstance();
    _year = server->getServerYear();
    _month = server->getServerMonth();
    _day = server->getServerDay();
    buildEventList();
    // Run once by hand, since the banners are built with empty time labels and the first scheduled
    // tick comes a second later.
    update(0.0f);
    schedule(EMBER_SCHEDULE_SELECTOR(EventPopup::update), 1.0f);
    return true;
}

// Places the banners from zero downwards and lifts them at the end, because the height of the
// scrolled area is known only once the banners are counted.
void EventPopup::buildEventList() {
    auto* list = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(_root, "sv"));
    if (!list) {
        ember::log("EventPopup: EventPopup.lyb has no list");
        return;
    }
    GameManager* game = GameManager::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    float y = 0.0f;
    // Before the clock's first answer there is no month: its -1 reads as December 1969.
    const bool synced = BuggyServerManager::getInstance()->isServerTimeReceived();
    const int monthly = synced ? game->getMonthlyEventHero() : -1;
    if (monthly > 0) {
        auto* templ = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, monthlyTemplate(_month)));
        if (ember::ui::Widget* banner = templ ? templ->clone() : nullptr) {
            if (const char* image = monthlyBannerImage(_month))
                if (auto* icon = dynamic_cast<ember::ui::ImageView*>(banner->getChildByName("imgIcon")))
                    icon->loadTexture(image, ember::ui::Widget::TextureResType::LOCAL);
            // update() finds the banner by this name; without a match its time label would stay
            // empty.
            banner->setName("btnMonthly");
            list->addChild(banner);
            banner->setPosition(ember::Vec2(kBannerX, 0.0f));
            ember::logDebug("btn1: %f, %f", banner->getPositionX(), banner->getPositionY());
            banner->addClickEventListener([this](ember::Ref* sender) { openMonthlyEvent(sender); });
            if (ember::ui::Text* title = textOf(banner, "lblTitle"))
                language->setTextByKey(title, GameManager::getUnitName(monthly));
            if (ember::ui::Text* left = textOf(banner, "lblTimeLeft")) left->setString("");
            y = -kBannerStep;
        }
    }
    const int midMonth = synced ? game->getMidMonthEventHero() : -1;
    if (midMonth > 0) {
        auto* templ = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, "btnRudolphTemp"));
        if (ember::ui::Widget* banner = templ ? templ->clone() : nullptr) {
            banner->setName("btnMidMonth");
            list->addChild(banner);
            ember::logDebug("btn2: %f, %f", banner->getPositionX(), banner->getPositionY());
            // Under the monthly banner at -360, or at 0 in its place when there is none.
            banner->setPosition(ember::Vec2(kBannerX, y));
            banner->addClickEventListener([this](ember::Ref* sender) { openMidMonthEvent(sender); });
            if (ember::ui::Text* title = textOf(banner, "lblTitle"))
                language->setTextByKey(title, GameManager::getUnitName(midMonth));
            if (const char* file = midMonthSprite(midMonth)) {
                const struct {
                    float x, y, scale, rotation;
                } decorations[] = {{200, 170, 1.0f, 0}, {454, 250, 0.2f, 0}, {460, 110, 0.2f, 180}};
                for (const auto& decoration : decorations)
                    if (ember::Sprite* sprite = ember::Sprite::create(file)) {
                        sprite->setPosition(ember::Vec2(decoration.x, decoration.y));
                        sprite->setScale(decoration.scale);
                        sprite->setRotation(decoration.rotation);
                        banner->addChild(sprite);
                    }
            }
            if (ember::ui::Text* left = textOf(banner, "lblTimeLeft")) left->setString("");
            y -= kBannerStep;
        }
    }
    // At least as high as the visible list, so that a short list still starts at the top. Two
    // banners need 720; in a list 1000 high the container stays at 1000.
    const int height = std::max(static_cast<int>(list->getContentSize().height), static_cast<int>(-y));
    list->setInnerContainerSize(ember::Size(list->getContentSize().width, static_cast<float>(height)));
    // Turns the offsets from zero downwards into places in the container: at a height of 1000 the
    // banners at 0 and -360 move to 820 and 460.
    for (ember::Node* child : list->getChildren()) {
        child->setPositionY(child->getPositionY() + static_cast<float>(height) - 180.0f);
        ember::logDebug("btn: %f, %f", child->getPositionX(), child->getPositionY());
    }
    if (ember::Node* none = Title::findNode(_root, "lblNoEvent")) none->setVisible(list->getChildrenCount() == 0);
}

void EventPopup::update(float dt) {
    PageBase::update(dt);
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // The callbacks are stopped first so that no further tick repeats the closing, and the return
    // keeps this one from working on a page being closed.
    if (server->requestFailed) {
        unscheduleAllCallbacks();
        closePopup();
        close();
        return;
    }
    const int days = BuggyServerManager::daysInMonth(_year, _month);
    const int secondsOfDay = static_cast<int>(server->getServerTime() % kDay);
    auto* list = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(_root, "sv"));
    if (!list) return;
    GameManager* game = GameManager::getInstance();
    const bool synced = server->isServerTimeReceived();
    const struct {
        bool running;
        const char* name;
        int left;
    } banners[] = {
        {synced && game->getMonthlyEventHero() > 0, "btnMonthly", (days - _day) * kDay - secondsOfDay + kDay},
        {synced && game->getMidMonthEventHero() > 0, "btnMidMonth", midMonthSecondsLeft(_day, days, secondsOfDay)},
    };
    for (const auto& banner : banners) {
        if (!banner.running) continue;
        ember::Node* button = list->getChildByName(banner.name);
        // There may be no banner although the event runs: its template was missing, or the clock
        // answered after the list was built.
        if (!button) continue;
        if (ember::ui::Text* left = textOf(button, "lblTimeLeft"))
            left->setString(ember::StringUtils::formatString("(%s)", GameManager::formatTimeLeft(banner.left).c_str()));
        if (banner.left < 0) button->setVisible(false);
    }
}

void EventPopup::openMonthlyEvent(ember::Ref*) {
    MonthlyEventPopup* popup = MonthlyEventPopup::create();
    if (!popup) {
        ember::log("EventPopup: the monthly event could not be built");
        return;
    }
    // At 200 the popup lies over the layout, which init() added at 4; it joins the tree before it
    // is pushed as a popup.
    addChild(popup, 200);
    popup->setName("monthlyEventPopup");
    pushPopup(popup);
}

void EventPopup::openMidMonthEvent(ember::Ref*) {
    RoulettePopup* popup = RoulettePopup::create();
    if (!popup) {
        ember::log("EventPopup: the roulette could not be built");
        return;
    }
    addChild(popup, 200);
    popup->setName("midMonthEventPopup");
    pushPopup(popup);
}
