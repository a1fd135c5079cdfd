// The monthly event popup: its missions, their gem rewards and the month's hero.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "ember/core/AffineTransform.h"
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionProperty.h"
#include "ember/scene/ActionSequence.h"
#include "ember/scene/Sprite.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/pages/EventPopup.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/AccountClaims.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/TopBar.h"
#include "game/shell/UnitRecord.h"
#include "game/shell/Shorthands.h"

namespace {

// Counters exist for missions 0 to 11, while a month shows six of them; allMissionsDone() and
// takenMask() run over all twelve.
constexpr int kMissions = 12;
constexpr int kRows = 6;
constexpr int kRewardsPerMonth = 2;
constexpr float kRowStep = 360.0f;
constexpr float kBarWidth = 480.0f;
constexpr float kTopBarHalfHeight = 75.0f;
constexpr float kTopBarScale = 0.8f;

std::string progressKey(int mission) {
    return ember::StringUtils::formatString("KEY_MONTHLY_EVENT_INFO_PROGRESS_FORMAT_%d", mission);
}

// A picture from its own file, or from the sheets when it is one of their frames.
ember::Sprite* picture(const std::string& name) {
    if (ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        return ember::Sprite::createWithSpriteFrameName(name);
    return ember::Sprite::create(name);
}

} // namespace

MonthlyEventPopup* MonthlyEventPopup::create() {
    auto* popup = new (std::nothrow) MonthlyEventPopup();
    if (popup && popup->init()) {
        popup->autorelease();
        return popup;
    }
    delete popup;
    return nullptr;
}

int MonthlyEventPopup::missionOfRow(int month, int row) {
    // Rows 0 and 1 are the same missions in each month; the other four step by two from 2 or 3.
    // Row 4 of month 7 gives 3 + 2 * 2 = 7, and of month 8 it gives 6.
    if (row < 2) return row;
    return (month % 2 == 0 ? 2 : 3) + 2 * (row - 2);
}

const char* MonthlyEventPopup::layoutOfMonth(int month) {
    if (month == 11) return "EntPopup.lyb";
    if (month == 12) return "SantaPopup.lyb";
    return "SalamanderPopup.lyb";
}

int MonthlyEventPopup::daysOfMonth(int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 ? days[month - 1] : 30;
}

int MonthlyEventPopup::progressOf(int mission) { return store()->getIntegerForKey(progressKey(mission).c_str(), 0); }

// The number of heroes given this month, which is also the index of the current round: 0 and 1 can
// still be played, 2 means the month is used up.
int MonthlyEventPopup::receiveCount() { return store()->getIntegerForKey("KEY_MONTHLY_EVENT_INFO_RECEIVE_COUNT", 0); }

// Bit n stands for mission n: with missions 0 and 4 rewarded the mask is 1 + 16 = 17. It becomes
// part of the claim sent with the next mission.
int64_t MonthlyEventPopup::takenMask() {
    int64_t mask = 0;
    for (int mission = 0; mission < kMissions; ++mission)
        if (progressOf(mission) < 0) mask |= int64_t(1) << mission;
    return mask;
}

// Brings the counters up to the account's record, but not back: a round behind this device's is
// ignored, and a bit missing from the record does not reopen a mission rewarded here.
void MonthlyEventPopup::mergeAccountClaim() {
    if (!BuggyServerManager::getInstance()->isServerTimeReceived()) return;
    const AccountClaims::Claim claim = AccountClaims::known(AccountClaims::kMonthlyEvent);
    // Rounds of a month are treated as consecutive periods, so the distance from round 0 is the
    // round itself. A distance of 0 to 2 is taken as this month's, 2 meaning that both heroes were
    // given; anything else is left alone as another month's record.
    const int64_t round = claim.period - AccountClaims::monthlyPeriod(0);
    if (claim.period < 0 || round < 0 || round >= kRewardsPerMonth + 1) return;
    // Another device of the account went further this month: its round is this one's too.
    if (round > receiveCount()) GameManager::getInstance()->resetMonthlyEvent(static_cast<int>(round));
    // The bits count for one round. Merging them into a later round would mark missions as
    // rewarded that are still to be done.
    if (round != receiveCount()) return;
    for (int mission = 0; mission < kMissions; ++mission)
        if (claim.has(mission)) store()->setIntegerForKey(progressKey(mission).c_str(), -1);
}

bool MonthlyEventPopup::allMissionsDone() {
    int rewarded = 0;
    for (int mission = 0; mission < kMissions; ++mission) rewarded += progressOf(mission) < 0;
    return rewarded >= kRows;
}

bool MonthlyEventPopup::init() {
    if (!PageBase::init()) return false;
    _winSize = ember::Director::getInstance()->getWinSize();
    BuggyServerManager* server = BuggyServerManager::getInstance();
    _month = server->getServerMonth();
    _day = server->getServerDay();
    _root = ember::SceneLoader::getInstance()->createNode(layoutOfMonth(_month));
    if (!_root) {
        ember::log("MonthlyEventPopup: %s could not be loaded", layoutOfMonth(_month));
        return false;
    }
    decorate();
    _root->setPositionY(_winSize.height / 2.0f - _root->getContentSize().height / 2.0f);
    if (TopBar* bar = TopBar::create()) {
        _root->addChild(bar, 200);
        // Above the board rather than over its top edge and its close button: a little smaller,
        // its lower edge on the board's upper one.
        bar->setScale(kTopBarScale);
        // Used when the layout has no imgContentBack: 1238.74 - 75 * 0.8 = 1178.74, to which the
        // same 60 is added again below, so the bar's end sits at a height of 1238.74.
        float top = 1238.74f - kTopBarHalfHeight * kTopBarScale;
        if (ember::Node* board = Title::findNode(_root, "imgContentBack"))
            top = board->getPositionY() + board->getContentSize().height / 2.0f;
        // The bar scales about its own centre: its right end is found where the scale put it.
        bar->setPosition(ember::Vec2::ZERO);
        // With the bar at zero, this is the offset of its scaled right end from its position.
        // Subtracting it puts that end, not the bar's origin, at x = 2175.42: an offset of 800
        // would place the bar at 1375.42. The scale must be set before, or the offset would be
        // that of the full-size bar.
        const ember::Vec2 end =
            ember::pointApplyAffineTransform(kTopBarRightEnd, bar->getNodeToParentAffineTransform());
        bar->setPosition(ember::Vec2(2175.42f, top + kTopBarHalfHeight * kTopBarScale) - end);
    }
    for (const char* name : {"imgBack", "btnClose"})
        if (auto* button = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, name)))
            button->addClickEventListener([this](ember::Ref*) { close(); });
    addChild(_root, 200);
    pushFace(_root);
    _root->setPositionX(_winSize.width / 2.0f - _root->getContentSize().width / 2.0f);
    Title::setKey(Title::findNode(_root, "lblBuff"), "month buff");
    buildMissionList();
    // An interval of 0 runs update() each frame; the time label gets its first text there, as
    // init() does not set it.
    schedule(EMBER_SCHEDULE_SELECTOR(MonthlyEventPopup::update), 0.0f);
    return true;
}

// November and December bring their own layouts and stay as they are. The other months share one
// layout: January keeps the pictures of its decorations, February and March swap them, and from
// April to October the boxes are recoloured too. A month out of range takes the same branches as
// May to October.
void MonthlyEventPopup::decorate() {
    const int month = _month;
    if (month == 11 || month == 12) return;
    const bool stone = (month >= 4 && month <= 10) || month < 1 || month > 12;
    if (stone) {
        const ember::Color3B colour = month == 4 ? ember::Color3B(255, 177, 223) : ember::Color3B(240, 193, 103);
        if (auto* back = dynamic_cast<ember::ui::ImageView*>(Title::findNode(_root, "imgContentBack"))) {
            back->loadTexture("uiBoxStoneWhite.png", ember::ui::Widget::TextureResType::LOCAL);
            back->setColor(colour);
        }
        for (const char* name : {"imgTitle", "imgDescription"})
            if (auto* button = dynamic_cast<ember::ui::Button*>(Title::findNode(_root, name))) {
                button->loadTextureNormal("uiBoxStoneWhite.png", ember::ui::Widget::TextureResType::LOCAL);
                button->setColor(colour);
            }
        if (month == 4)
            if (ember::ui::Text* title = dynamic_cast<ember::ui::Text*>(Title::findNode(_root, "lblTitle")))
                title->setTextColor(ember::Color4B(255, 52, 181, 255));
    }
    ember::Node* deco = Title::findNode(_root, "ndDeco");
    if (!deco) return;
    for (ember::Node* child : deco->getChildren()) {
        if (month == 1) {
            // Snowflakes swing; the large ones from a random tilt.
            const int c = std::rand() % 50;
            float a = 0.0f, t = 0.0f;
            if (child->getContentSize().width > 30.0f) {
                child->setRotation(static_cast<float>(std::rand() % 360));
                a = static_cast<float>(c + 20);
                t = a * 0.1f * 0.5f;
            } else {
                const int k = std::rand() % 10;
                a = static_cast<float>(k + 10);
                t = a * 0.1f / 10.0f;
            }
            child->runAction(ember::RepeatForever::create(
                ember::Sequence::create(ember::RotateBy::create(t, a), ember::RotateBy::create(t, -a), nullptr)));
            continue;
        }
        auto* image = dynamic_cast<ember::ui::ImageView*>(child);
        if (image) {
            if (month == 2)
                image->loadTexture("waterSplash0.png", ember::ui::Widget::TextureResType::PLIST);
            else if (month == 3)
                image->loadTexture("werewolfFurball.png", ember::ui::Widget::TextureResType::PLIST);
            else if (month == 4)
                image->loadTexture("heart.png", ember::ui::Widget::TextureResType::PLIST);
            else
                image->loadTexture(ember::StringUtils::formatString("eventItem%d.png", month),
                                   ember::ui::Widget::TextureResType::LOCAL);
        }
        // Pieces wider than 30 become squares of 70 to 99 and are squashed and stretched with a
        // period of 0.2 to 1.1 s; the smaller ones keep their width and bob up and down instead.
        if (child->getContentSize().width > 30.0f) {
            child->setRotation(0.0f);
            const float s = static_cast<float>(70 + std::rand() % 30);
            child->setContentSize(ember::Size(s, s));
            GameManager::getInstance()->runSquashStretchWithPeriod(child, (std::rand() % 10) * 0.1f + 0.2f);
        } else {
            const int k = std::rand() % 10;
            const float w = child->getContentSize().width;
            child->setContentSize(ember::Size(w, w));
            // The time grows with the height, which gives the small pieces one common speed: k = 4
            // rises 14 in 0.7 s and k = 9 rises 19 in 0.95 s.
            const float d = (k + 10) * 0.1f * 0.5f;
            const float rise = static_cast<float>(k + 10);
            child->runAction(ember::RepeatForever::create(
                ember::Sequence::create(ember::MoveBy::create(d, ember::Vec2(0.0f, rise)),
                                        ember::MoveBy::create(d, ember::Vec2(0.0f, -rise)), nullptr)));
        }
    }
}

ember::Node* MonthlyEventPopup::missionIcon(int mission) {
    switch (mission) {
        case 0:
            return picture("iconCalendar.png");
        case 1:
            return picture(ember::StringUtils::formatString("eventItem%d.png", _month));
        case 8:
            if (ember::Sprite* sword = picture("swordIcon.png")) {
                sword->setScale(0.4f);
                return sword;
            }
            return nullptr;
        case 9:
        case 10:
        case 11: {
            ember::Sprite* sword = picture("swordIcon.png");
            if (!sword) return nullptr;
            sword->setScale(0.4f);
            // The second sword is a child of the first: it inherits the scale of 0.4, so it needs
            // just the mirroring, and it is centred in the first one's own size.
            if (ember::Sprite* crossed = picture("swordIcon.png")) {
                crossed->setPosition(
                    ember::Vec2(sword->getContentSize().width / 2.0f, sword->getContentSize().height / 2.0f));
                crossed->setScaleX(-1.0f);
                sword->addChild(crossed);
            }
            return sword;
        }
        default: {
            static const char* const frames[] = {"goblinStand0.png",   "swordmanStand0.png", "trollStand0.png",
                                                 "orcSpearStand0.png", "orcAxeStand0.png",   "zombieHuman0.png"};
            if (mission < 2 || mission > 7) return nullptr;
            ember::Sprite* figure = picture(frames[mission - 2]);
            if (figure) figure->setScale(1.2f);
            return figure;
        }
    }
}

// Fills in the texts, then the hero, then the six rows. The stored counters are brought up to date
// before the first row reads them, and refreshMissions() finishes by applying the limit of rewards
// per month.
void MonthlyEventPopup::buildMissionList() {
    GameManager* game = GameManager::getInstance();
    LanguageManager* language = LanguageManager::getInstance();
    const int hero = game->getMonthlyEventHero();
    const std::string heroName = language->getString(GameManager::getUnitName(hero));
    if (ember::ui::Text* title = dynamic_cast<ember::ui::Text*>(Title::findNode(_root, "lblTitle")))
        language->setText(title, heroName);
    if (ember::ui::Text* description = dynamic_cast<ember::ui::Text*>(Title::findNode(_root, "lblDescription"))) {
        // Sized first: the outline's copies behind the text take the size the text has when set.
        description->setContentSize(
            ember::Size(description->getContentSize().width, description->getContentSize().height * 1.5f));
        language->setText(description, language->getString(ember::StringUtils::formatString(
                                           "%s desc", GameManager::getUnitName(hero).c_str())));
    }
    Title::setKey(Title::findNode(_root, "lblMission"), "mission");
    auto* accept = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, "btnAccept"));
    if (accept) {
        accept->setEnabled(false);
        accept->addClickEventListener([this](ember::Ref* sender) { onReceiveReward(sender); });
        Title::setKey(accept->getChildByName("lbl"), "receive");
        game->shrinkTextToFit(textOf(accept, "lbl"));
    }
    // imgIcon marks a place: the hero and its shadow take its position and parent, so it is
    // removed after both have read them. The shadow is added later but at the default order, below
    // the hero's 1.
    if (ember::Node* icon = Title::findNode(_root, "imgIcon")) {
        ember::Node* parent = icon->getParent();
        if (skel::SkeletonAnimation* skeleton = game->createSkeletonForUnit(hero)) {
            skeleton->setAnimation(0, "idle", true);
            skeleton->setScaleX(-1.0f);
            skeleton->setPosition(icon->getPosition());
            parent->addChild(skeleton, 1);
        }
        if (ember::Sprite* shadow = picture("shadow.png")) {
            shadow->setPosition(icon->getPosition());
            shadow->setScale(2.0f);
            parent->addChild(shadow);
        }
        icon->removeFromParent();
    }
    // The month's reset goes first. After the merge it could wipe the rewarded marks just taken
    // from the account, and the merge would compare the record with last month's count.
    game->resetMonthlyEventIfNewMonth();
    mergeAccountClaim();

    auto* list = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(_root, "sv"));
    auto* templ = list ? dynamic_cast<ember::ui::Widget*>(list->getChildByName("imgTemp")) : nullptr;
    if (!templ) {
        ember::log("MonthlyEventPopup: the layout has no mission template");
        return;
    }
    int rewarded = 0;
    for (int row = 0; row < kRows; ++row) {
        const int mission = missionOfRow(_month, row);
        ember::ui::Widget* item = templ->clone();
        if (!item) continue;
        item->setName(ember::StringUtils::formatString("imgItem%d", row));
        list->addChild(item);
        item->setPosition(ember::Vec2(templ->getPositionX(), -kRowStep * row));
        if (ember::ui::Text* title = textOf(item, "lblTitle")) {
            language->setTextByKey(title, ember::StringUtils::formatString("monthly event mission %d", mission));
            GameManager::getInstance()->shrinkTextToFit(title);
        }
        if (ember::Node* place = item->getChildByName("imgIcon")) {
            if (ember::Node* icon = missionIcon(mission)) {
                icon->setPosition(place->getPosition());
                item->addChild(icon);
            }
            place->removeFromParent();
        }
        // More than a display: onReceiveMission() reads the number back from this label as the
        // gems to pay.
        if (ember::ui::Text* gems = textOf(item, "lblGemCount")) gems->setString("100");
        const int p = progressOf(mission);
        const int g = GameManager::getMonthlyEventGoal(mission);
        // A rewarded mission has lost its count and shows as full. With a goal of 5, a counter of
        // 3 shows 3, while 7 and -1 both show 5.
        const int shown = p < 0 || p > g ? g : p;
        if (ember::ui::Text* progress = textOf(item, "lblProgress"))
            progress->setString(ember::StringUtils::formatString("%d/%d", shown, g));
        // 3 of 5 gives 3 * 480 / 5 = 288. The goal is the divisor, so it has to be above zero.
        if (ember::Node* bar = item->getChildByName("imgProgress"))
            bar->setContentSize(ember::Size(static_cast<float>(shown) * kBarWidth / static_cast<float>(g), 84.0f));
        ember::Node* check = item->getChildByName("imgCheck");
        if (check) check->setVisible(p < 0);
        if (auto* receive = dynamic_cast<ember::ui::Widget*>(item->getChildByName("btnReceive"))) {
            // The tag tells the click handler, shared by the rows, which mission was tapped.
            receive->setTag(mission);
            receive->addClickEventListener([this](ember::Ref* sender) { onReceiveMission(sender); });
            receive->setEnabled(p >= 0 && p >= g);
            if (p < 0) receive->setVisible(false);
        }
        if (p < 0) ++rewarded;
        if (ember::Node* test = item->getChildByName("btnTest")) test->setVisible(false);
    }
    // The template has served its clones and must go before the lift below, or it would stay in
    // the list as a seventh row.
    templ->removeFromParent();
    // 2160 is the six rows at 360 each and has to follow kRows and kRowStep. At that height the
    // lift moves row 0 from 0 to 1980 and row 5 from -1800 to 180.
    const int height = std::max(static_cast<int>(list->getContentSize().height), 2160);
    list->setInnerContainerSize(ember::Size(list->getContentSize().width, static_cast<float>(height)));
    for (ember::Node* child : list->getChildren()) child->setPositionY(child->getPositionY() + height - 180.0f);
    showAcceptCount(rewarded);
    if (accept) accept->setEnabled(allMissionsDone());
    refreshMissions();
}

void MonthlyEventPopup::showAcceptCount(int rewarded) {
    ember::Node* accept = Title::findNode(_root, "btnAccept");
    ember::ui::Text* label = accept ? textOf(accept, "lblMission") : nullptr;
    if (!label) return;
    LanguageManager* language = LanguageManager::getInstance();
    language->setText(label, ember::StringUtils::formatString(
                                 "(%s %d/%d)", language->getString("mission complete").c_str(), rewarded, kRows));
    GameManager::getInstance()->shrinkTextToFit(label);
}

// Reads the counters and the round anew and applies them to the existing rows. The enabled state
// of the receive buttons is left alone, so whoever disabled one must enable it again.
void MonthlyEventPopup::refreshMissions() {
    const int r = receiveCount();
    auto* list = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(_root, "sv"));
    int rewarded = 0;
    for (int row = 0; list && row < kRows; ++row) {
        ember::Node* item = list->getChildByName(ember::StringUtils::formatString("imgItem%d", row));
        auto* receive = item ? dynamic_cast<ember::ui::Widget*>(item->getChildByName("btnReceive")) : nullptr;
        if (!receive) continue;
        const int mission = receive->getTag();
        const int p = progressOf(mission);
        const int g = GameManager::getMonthlyEventGoal(mission);
        // Once both heroes are given the buttons are hidden whatever the counters say; check mark,
        // text and bar follow the button's visibility and show the missions as finished.
        receive->setVisible(p >= 0 && r < kRewardsPerMonth);
        if (ember::Node* check = item->getChildByName("imgCheck")) check->setVisible(!receive->isVisible());
        const int shown = receive->isVisible() && g >= p ? p : g;
        if (ember::ui::Text* progress = textOf(item, "lblProgress"))
            progress->setString(ember::StringUtils::formatString("%d/%d", shown, g));
        if (ember::Node* bar = item->getChildByName("imgProgress"))
            bar->setContentSize(ember::Size(static_cast<float>(shown) * kBarWidth / static_cast<float>(g), 84.0f));
        if (p < 0) ++rewarded;
    }
    if (auto* accept = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, "btnAccept"))) {
        accept->setEnabled(allMissionsDone());
        showAcceptCount(rewarded);
        accept->setVisible(r < kRewardsPerMonth);
    }
    if (ember::ui::Text* description = dynamic_cast<ember::ui::Text*>(Title::findNode(_root, "lblRewardDescription"))) {
        LanguageManager* language = LanguageManager::getInstance();
        language->setText(description, language->getString("two time for the account") +
                                           ember::StringUtils::formatString(" (%d/2)", r));
    }
}

void MonthlyEventPopup::onReceiveMission(ember::Ref* sender) {
    auto* button = dynamic_cast<ember::ui::Widget*>(sender);
    if (!button) return;
    const int mission = button->getTag();
    if (mission < 0 || mission >= kMissions) return;
    // A second tap on a mission already taken, or one not reached, pays nothing.
    if (progressOf(mission) < GameManager::getMonthlyEventGoal(mission)) {
        ember::log("MonthlyEventPopup: mission %d is not finished", mission);
        return;
    }
    // A claim names the server's month: none goes before its clock is known.
    if (_claimInFlight || !BuggyServerManager::getInstance()->isServerTimeReceived()) return;
    // Set after the last early return, since from here on the answer to the save is what clears
    // it; a return in between would block further claims.
    _claimInFlight = true;
    button->setEnabled(false);
    ember::Node* item = button->getParent();
    ember::ui::Text* gemLabel = textOf(item, "lblGemCount");
    const int gems = gemLabel ? std::atoi(gemLabel->getString().c_str()) : 0;
    showLoading();
    // The gems go with the account's record of the mission and are paid once the server has
    // recorded both: a refused save pays nothing and leaves the mission to be taken again, and
    // one the account took on another device is not paid twice.
    const AccountClaims::Claim known = AccountClaims::known(AccountClaims::kMonthlyEvent);
    const int64_t period = AccountClaims::monthlyPeriod(receiveCount());
    // Joins three sets of bits so that the new record loses none of them: the account's, if it is
    // of this same round, the ones marked here, and the new one. With 3 known, 1 marked here and
    // mission 4 claimed, the mask is 3 | 1 | 16 = 19.
    const AccountClaims::Claim claim{period,
                                     (known.period == period ? known.mask : 0) | takenMask() | (int64_t(1) << mission)};
    // The answer may come after the popup was closed, and the callback uses this object. The
    // reference taken here is given back by the release() that ends the callback.
    retain();
    // Claim and gems travel in one request. The gem field holds the new total, not the gain: 250
    // gems and a reward of 100 send 350.
    BuggyServerManager::getInstance()->saveUser(
        AccountClaims::formField(AccountClaims::kMonthlyEvent, claim) + "&gem=" +
            std::to_string(GameManager::getInstance()->getGem() + gems),
        [this, mission, gems, claim](bool recorded) {
            _claimInFlight = false;
            hideLoading();
            // A closed popup still pays what the server took; only the show is skipped.
            const bool shown = getParent() != nullptr;
            // Tells two refusals apart: the account already has the mission, or the save failed.
            // The first also sets the counter to -1, so the mission is not offered again; the
            // second leaves it unchanged.
            const bool takenBefore = BuggyServerManager::getInstance()->saveFoundClaimed();
            if (recorded || takenBefore) store()->setIntegerForKey(progressKey(mission).c_str(), -1);
            if (recorded) {
                AccountClaims::keep(AccountClaims::kMonthlyEvent, claim);
                GameManager::getInstance()->addGem(gems);
                if (shown) showMissionTaken(mission);
            } else if (takenBefore) {
                ember::log("MonthlyEventPopup: the account took mission %d before; nothing is paid", mission);
                if (shown) {
                    showInstanceMessage(LanguageManager::getInstance()->getString("reward already taken"), 0.0f);
                    showMissionTaken(mission);
                }
            } else {
                ember::log("MonthlyEventPopup: the server did not record mission %d; nothing is paid", mission);
                if (shown) {
                    showInstanceMessage(LanguageManager::getInstance()->getString("network retry"), 0.0f);
                    refreshMissions();
                    // The tap disabled this button and refreshMissions() leaves that state alone,
                    // so it is enabled here for another try.
                    if (ember::ui::Widget* receive = receiveButtonOf(mission)) receive->setEnabled(true);
                }
            }
            // Last, because it may destroy the popup; nothing after it may touch a member.
            release();
        });
}

// Searches by tag, as the row of a mission depends on the month; null when the mission is not
// among the six shown.
ember::ui::Widget* MonthlyEventPopup::receiveButtonOf(int mission) {
    auto* list = dynamic_cast<ember::ui::ScrollView*>(Title::findNode(_root, "sv"));
    for (int row = 0; list && row < kRows; ++row) {
        ember::Node* item = list->getChildByName(ember::StringUtils::formatString("imgItem%d", row));
        auto* receive = item ? dynamic_cast<ember::ui::Widget*>(item->getChildByName("btnReceive")) : nullptr;
        if (receive && receive->getTag() == mission) return receive;
    }
    return nullptr;
}

// The counter must already be -1 when this runs, as the accept button and its number are worked
// out from the counters. Progress text and bar need no change: a mission can be claimed only at
// its goal, where both already show full.
void MonthlyEventPopup::showMissionTaken(int mission) {
    ember::ui::Widget* button = receiveButtonOf(mission);
    ember::Node* item = button ? button->getParent() : nullptr;
    if (ember::Node* check = item ? item->getChildByName("imgCheck") : nullptr) check->setVisible(true);
    if (button) button->setVisible(false);
    int rewarded = 0;
    for (int m = 0; m < kMissions; ++m) rewarded += progressOf(m) < 0;
    if (auto* accept = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, "btnAccept")))
        accept->setEnabled(allMissionsDone());
    showAcceptCount(rewarded);
}

// Claims the hero in the same way as a mission, but records it by moving the account on to the
// next round instead of setting a bit.
void MonthlyEventPopup::onReceiveReward(ember::Ref*) {
    const int r = receiveCount();
    if (!allMissionsDone() || r >= kRewardsPerMonth) {
        ember::log("MonthlyEventPopup: the month's reward is not due");
        return;
    }
    if (_claimInFlight || !BuggyServerManager::getInstance()->isServerTimeReceived()) return;
    _claimInFlight = true;
    if (auto* accept = dynamic_cast<ember::ui::Widget*>(Title::findNode(_root, "btnAccept"))) accept->setEnabled(false);
    // Fixed before the save, so the hero handed out later is the one the server was told of,
    // whatever the month is when the answer comes.
    const int hero = GameManager::getInstance()->getMonthlyEventHero();
    // The hero goes into both forms of the inventory, the text the server keeps and the records,
    // once the server has recorded it; a refused save gives nothing and the reward stays due.
    const std::string inventory = store()->getStringForKey("KEY_UNITS_HERO_INVENTORY", "_") +
                                  ember::StringUtils::formatString("_%d/0", hero);
    showLoading();
    // The next round of the month is the account's record that this one's hero was given.
    const AccountClaims::Claim claim{AccountClaims::monthlyPeriod(r + 1), 0};
    retain();
    // The round and the hero's inventory go in one request. The claim's empty mask starts the next
    // round with no mission rewarded.
    BuggyServerManager::getInstance()->saveUser(
        AccountClaims::formField(AccountClaims::kMonthlyEvent, claim) + "&" +
            BuggyServerManager::formField("hivt", inventory),
        [this, r, hero, inventory, claim](bool recorded) {
            _claimInFlight = false;
            hideLoading();
            const bool shown = getParent() != nullptr;
            // Handled first and apart: the account already has this hero, so the round moves on
            // here without one. Otherwise the reward would stay due and the same hero would be
            // asked for again.
            if (!recorded && BuggyServerManager::getInstance()->saveFoundClaimed()) {
                ember::log("MonthlyEventPopup: the account took the month's hero before; nothing is given");
                GameManager::getInstance()->resetMonthlyEvent(r + 1);
                if (shown) {
                    showInstanceMessage(LanguageManager::getInstance()->getString("reward already taken"), 0.0f);
                    refreshMissions();
                }
                release();
                return;
            }
            if (recorded) {
                AccountClaims::keep(AccountClaims::kMonthlyEvent, claim);
                GameManager* game = GameManager::getInstance();
                game->resetMonthlyEvent(r + 1);
                // The same text that was sent, so the stored copy matches the server's.
                store()->setStringForKey("KEY_UNITS_HERO_INVENTORY", inventory);
                std::vector<UnitRecord*> heroes = game->loadHeroInventory();
                auto* record = new UnitRecord();
                record->unitType = hero;
                record->level = 0;
                record->rank = 0;
                record->x = -1.0f;
                record->y = -1.0f;
                heroes.push_back(record);
                game->saveHeroInventory(heroes);
            } else {
                ember::log("MonthlyEventPopup: the server did not record the month's hero; nothing is given");
                if (shown) showInstanceMessage(LanguageManager::getInstance()->getString("network retry"), 0.0f);
            }
            // After a success this shows the new round with its reset counters; after a refusal
            // the six missions still count, and it enables the accept button again.
            if (shown) refreshMissions();
            release();
        });
}

void MonthlyEventPopup::update(float dt) {
    PageBase::update(dt);
    ember::ui::Text* left = dynamic_cast<ember::ui::Text*>(Title::findNode(_root, "lblTimeLeft"));
    if (!left) return;
    const int secondsOfDay = static_cast<int>(BuggyServerManager::getInstance()->getServerTime() % 86400);
    // The last day counts in full. On day 28 of 30 at 06:00 this gives 2 * 86400 - 21600 + 86400 =
    // 237600 s, or 2 days 18 hours.
    const int t = (daysOfMonth(_month) - _day) * 86400 - secondsOfDay + 86400;
    left->setString(GameManager::formatTimeLeft(t));
}
