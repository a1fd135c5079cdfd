// The colosseum popup of the main menu: the ranking, the player's own row, the free entry and
// the golden tickets, the ticket video's cool-down and the season result.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/Scene.h"
#include "ember/scene/Transition.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "game/battle/HelloWorld.h"
#include "game/pages/Title.h"
#include "game/pages/internal/PageShared.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"
#include "game/shell/ios/PlatformBridge.h"
#include "game/shell/Shorthands.h"

namespace {

// Height of one ranking row. It spaces the rows and also sizes the scroll view's inner container,
// so both stay in step.
constexpr float kRowStep = 142.0f;
// In seconds, like the server time it is measured against: one hour between two ticket videos.
constexpr int kVideoCoolDown = 3600;

std::string localized(const char* key) { return LanguageManager::getInstance()->getString(key); }

// The season reward of a place in percent: description key, gems and tickets.
struct SeasonReward {
    const char* key;
    int gems;
    int tickets;
};

// Expects the place counted from 0, times 100, divided by the number of players and cut to a whole
// number. Place 4 of 50 gives 8 and so 30 gems and 12 tickets. The first place gives 0 however few
// players there are, so it reaches the top reward.
SeasonReward seasonReward(int percent) {
    if (percent <= 0) return {"colosseum top 1", 50, 20};
    if (percent < 10) return {"colosseum top 10", 30, 12};
    if (percent < 30) return {"colosseum top 30", 20, 6};
    return {"colosseum top 100", 10, 1};
}

// A whole number of the list text, or false when the piece is not one.
bool readNumber(const std::string& text, int& value) {
    // Nine characters are at most 999999999, which fits an int, so the cast below cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // The whole piece has to be used up: "95" passes and "95s" does not. A minus sign is accepted,
    // so callers that need a lower bound check it themselves.
    if (*end != '\0') return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

// Whole days since 1970 on the server's clock: the free entry is one per such day, so the
// same day of another month is not taken for today.
int Title::colosseumDay() { return static_cast<int>(BuggyServerManager::getInstance()->getServerTime() / 86400); }

// The price label and the entry decide by the same day: a label saying "free" takes no ticket.
bool Title::colosseumEntryFree() {
    // With no day stored the default 0 differs from any present-day count, so a player's first
    // entry is free.
    return store()->getIntegerForKey("KEY_GOLDEN_TICKET_FREE_USED_DAY", 0) != Title::colosseumDay();
}

std::string Title::currentLeagueName() {
    const int league = store()->getIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE", 0);
    ember::logDebug("rank league: %d", league);
    return LanguageManager::getInstance()->getString(leagueName(league));
}

// Fills the popup with what the store already knows and then starts updateColosseum, which asks
// the server for the ranking and completes the popup when the answer arrives. The loading
// indicator stays up until then.
void Title::showColosseum() {
    ember::Node* popup = loadPopup("Colosseum.lyb", "colosseum", 4, true);
    if (!popup) return;
    // 0 means the ranking is not built yet. updateColosseum sets it to 1 when it builds the list.
    popup->setTag(0);
    popup->setPositionY(winSize.height / 2.0f - popup->getContentSize().height / 2.0f);
    bindClick(popup, "btnBlock", [this](ember::Ref*) { closeColosseum(); });
    bindClick(popup, "btnClose", [this](ember::Ref*) { closeColosseum(); });
    animatePopupOpen(findNode(popup, "imgBackground"));
    if (ember::Node* recommend = findNode(popup, "lblRecommend")) recommend->setVisible(false);
    // The player's own rank is not known at this point, so a stored score above 0 stands for being
    // ranked. buildColosseumRanking decides again by the rank received.
    showLeague(popup, store()->getIntegerForKey("KEY_COLOSSEUM_SCORE", 0) > 0);
    setKey(findNode(popup, "lblTitle"), "colosseum");
    setKey(findNode(popup, "lblReward"), "reward");
    setText(findNode(popup, "lblYourID"),
            LanguageManager::fillIn(LanguageManager::getInstance()->getString("your id"),
                                    {store()->getStringForKey("KEY_SAVED_ID", "")}));
    setText(findNode(popup, "lblLeagueTimeLeft"),
            GameManager::formatTimeLeft(BuggyServerManager::getInstance()->secondsToNextDay()));
    setText(findNode(popup, "lblTicketCount"),
            ember::StringUtils::formatString("%d", store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1)));
    // The template row is just a pattern for buildColosseumRanking. Its clones are hidden like it
    // and have to be made visible one by one.
    if (ember::Node* list = findNode(popup, "scView"))
        if (ember::Node* row = findNode(list, "imgTemplate")) row->setVisible(false);
    if (auto* play = dynamic_cast<ember::ui::Button*>(
            bindClick(popup, "btnPlay", [this](ember::Ref* sender) { playColosseum(sender); }))) {
        setKey(play->getChildByName("lblPlay"), "play");
        play->setPressedActionEnabled(true);
        if (colosseumEntryFree())
            setKey(play->getChildByName("lblTicketCost"), "free");
        else
            setText(play->getChildByName("lblTicketCost"), "1");
    }
    if (ember::Node* timer = findNode(popup, "lblTimer")) timer->setVisible(false);
    bindClick(popup, "btnVideo", [this](ember::Ref*) { watchTicketVideo(); });
    if (ember::Node* timer = findNode(popup, "lblTimerForVideo")) timer->setVisible(false);
    showLoading();
    // Cleared before the update is scheduled, so an answer left from an earlier opening is not
    // taken for this one and the ranking is requested anew.
    rankReceived = false;
    rankRequested = false;
    rankShown = false;
    // Taken off first because the update may still be running from an earlier opening.
    unschedule(EMBER_SCHEDULE_SELECTOR(Title::updateColosseum));
    schedule(EMBER_SCHEDULE_SELECTOR(Title::updateColosseum));
}

// Runs while the popup is open and turns server answers, which arrive as flags, into changes on
// screen. Each flag is cleared as it is handled, so one answer is handled once. When the popup is
// gone the update removes itself, and after playColosseum has set leaving it does nothing.
void Title::updateColosseum(float) {
    if (leaving) return;
    ember::Node* popup = getChildByName("colosseum");
    if (!popup) {
        unschedule(EMBER_SCHEDULE_SELECTOR(Title::updateColosseum));
        return;
    }
    BuggyServerManager* server = BuggyServerManager::getInstance();
    // The request waits until the server time is synced. The two flags limit it to one for each
    // opening, although this runs again and again.
    if (server->timeSynced && !rankRequested && !rankShown) {
        rankRequested = true;
        server->requestArenaRank();
    }
    if (ticketCountChanged) {
        ticketCountChanged = false;
        setText(findNode(popup, "lblTicketCount"),
                ember::StringUtils::formatString("%d", store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1)));
    }
    if (arenaRewardReceived) {
        arenaRewardReceived = false;
        ember::ValueVector pieces = GameManager::splitString(arenaRewardText, "_");
        int total = 0;
        // An empty text or "0" means there is no season to settle and is passed over silently.
        // "4_50", place 4 of 50 players, leads to the reward; other text is logged.
        if (!arenaRewardText.empty() && arenaRewardText != "0" && pieces.size() == 2 &&
            readNumber(pieces[1].asString(), total) && total >= 1)
            showColosseumReward();
        else if (!arenaRewardText.empty() && arenaRewardText != "0")
            ember::log("colosseum: season result \"%s\" is not PLACE_TOTAL", ember::quoted(arenaRewardText).c_str());
    }
    if (rankReceived) {
        ember::logDebug("rank info recived");
        rankShown = true;
        hideLoading();
        // The season result is asked for once the ranking has arrived. Its answer comes back
        // through arenaRewardReceived, which a later run of this method picks up.
        server->requestArenaReward();
        rankReceived = false;
        // The rows are added to the list and not replaced, so a second ranking for the same popup
        // would double them.
        if (popup->getTag() > 0) return;
        popup->setTag(1);
        buildColosseumRanking(popup);
    }
    setText(findNode(popup, "lblLeagueTimeLeft"), GameManager::formatTimeLeft(server->secondsToNextDay()));
    GameManager* game = GameManager::getInstance();
    int64_t last = game->loadTime("KEY_LAST_VIDEO_FOR_TICKET_WATCHED_TIME_STR");
    const int64_t now = server->getServerTime();
    // If the clock now reads earlier than the stored time, the stored time is pulled back to it.
    // Otherwise the wait could grow beyond the one hour.
    if (now < last) {
        game->saveTime("KEY_LAST_VIDEO_FOR_TICKET_WATCHED_TIME_STR", now);
        last = now;
    }
    // In 64 bits: a video never watched dates from before 1900, more seconds back than an int holds.
    const int64_t left = kVideoCoolDown - (now - last);
    ember::Node* timer = findNode(popup, "lblTimerForVideo");
    auto* video = dynamic_cast<ember::ui::Widget*>(findNode(popup, "btnVideo"));
    // A video watched 600 seconds ago leaves 3000. At exactly 3600 the timer still shows 0, and
    // from 3601 on it disappears and the button works again.
    if (timer) timer->setVisible(left >= 0);
    if (left >= 0) setText(timer, GameManager::formatTimeLeft(static_cast<int>(std::min<int64_t>(left, INT_MAX))));
    if (video) {
        video->setEnabled(left < 0);
        video->setOpacity(left < 0 ? 255 : 100);
    }
}

void Title::showLeague(ember::Node* popup, bool ranked) {
    // A place in the league belongs to a player with a record: one without is only in it.
    const std::string league = currentLeagueName();
    // The default place of 3 is the same one paySeasonReward writes at the start of a new season.
    setText(findNode(popup, "lblLeague"),
            ranked ? ember::StringUtils::formatString(
                         "%s #%d", league.c_str(), store()->getIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE_INDEX", 3))
                   : league);
}

// Turns rankListText, entries of the form name_seconds each closed by a comma, into rows, then
// fills the player's own strip from ownRank and rankTotal. Both places count from 0 and are shown
// from 1.
void Title::buildColosseumRanking(ember::Node* popup) {
    auto* list = dynamic_cast<ember::ui::ScrollView*>(findNode(popup, "scView"));
    auto* row = dynamic_cast<ember::ui::Widget*>(list ? findNode(list, "imgTemplate") : nullptr);
    ember::ValueVector entries = GameManager::splitString(rankListText, ",");
    // The text after the last "," is no entry; a malformed entry is logged and takes no row.
    std::vector<std::pair<size_t, ember::ValueVector>> valid;
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        ember::ValueVector fields = GameManager::splitString(entries[i].asString(), "_");
        if (fields.empty() || fields[0].asString().empty()) {
            ember::log("colosseum: rank entry %zu \"%s\" has no name", i, ember::quoted(entries[i].asString()).c_str());
            continue;
        }
        // The original index is kept beside the fields, since it is the player's place. If the
        // second of three entries is malformed, the two remaining rows still read 1 and 3.
        valid.emplace_back(i, std::move(fields));
    }
    // Laid out as the list of the valid entries with its closing piece.
    const size_t pieces = valid.size() + 1;
    if (valid.empty()) {
        if (ember::Node* recommend = findNode(popup, "lblRecommend")) {
            recommend->setVisible(true);
            setKey(recommend, "challenge arena");
        }
    } else if (list && row) {
        const float top = static_cast<float>(pieces) * kRowStep;
        for (size_t r = 0; r < valid.size(); ++r) {
            const size_t i = valid[r].first;
            const ember::ValueVector& fields = valid[r].second;
            ember::ui::Widget* entry = row->clone();
            if (!entry) continue;
            setText(entry->getChildByName("lblName"),
                    ember::StringUtils::formatString("%d. %s", static_cast<int>(i) + 1, fields[0].asString().c_str()));
            int seconds = 0;
            // A missing or unreadable record does not cost the entry its row; the label then keeps
            // the template's text.
            if (fields.size() > 1 && readNumber(fields[1].asString(), seconds))
                setText(entry->getChildByName("lblRecord"), GameManager::formatTimeLeft(seconds));
            else if (fields.size() > 1)
                ember::log("colosseum: rank entry %zu has no record in seconds", i);
            list->addChild(entry);
            const float step = static_cast<float>(r) * kRowStep;
            // Rows use r, so skipped entries leave no gap. Three entries make four pieces and a
            // top of 568, too short for the view, so the rows start at 610 and go on at 468 and
            // 326. Four entries give 710 and start there.
            entry->setPosition(ember::Vec2(row->getPositionX(), top < 611.0f ? 610.0f - step : top - step));
            entry->setVisible(true);
        }
    }
    if (list)
        list->setInnerContainerSize(ember::Size(list->getContentSize().width, static_cast<float>(pieces) * kRowStep));

    int score = store()->getIntegerForKey("KEY_COLOSSEUM_SCORE", 0);
    // A negative rank means the server has no place for this player, so the stored score is
    // dropped as well and the strip below invites to play.
    if (ownRank < 0) {
        store()->setIntegerForKey("KEY_COLOSSEUM_SCORE", 0);
        score = 0;
    }
    showLeague(popup, ownRank >= 0);
    // Keeps the percentage below from dividing by zero.
    if (rankTotal == 0) rankTotal = 1;
    ember::Node* you = findNode(popup, "imgYou");
    auto* name = dynamic_cast<ember::ui::Text*>(you ? you->getChildByName("lblName") : nullptr);
    ember::Node* record = you ? you->getChildByName("lblRecord") : nullptr;
    // Rank 4 of 50 is shown as place 5 with 8%. For an unranked player this text would start with
    // place 0, but the score is 0 then and the line is replaced below.
    if (name)
        LanguageManager::getInstance()->setTextByKey(
            name, ember::StringUtils::formatString("%d. %s (%s%d%%)", ownRank + 1,
                                                   store()->getStringForKey("KEY_Name", "").c_str(),
                                                   localized("top").c_str(), ownRank * 100 / rankTotal));
    setText(record, GameManager::formatTimeLeft(score));
    if (score == 0) {
        // Without a record the line takes the whole strip, the record's place too.
        if (name) {
            setKey(name, "play colosseum");
            name->setContentSize(ember::Size(1040.0f, 100.0f));
            name->setPositionX(550.0f);
        }
        if (record) record->setVisible(false);
    }
    // Comes last, once the text and the width of the strip are final.
    GameManager::getInstance()->shrinkTextToFit(name);
}

// Takes the price of an entry, shuts the page's updates down and fades over to the battle. Today's
// free entry is used up before a ticket is touched, and with neither the method returns with
// nothing changed.
void Title::playColosseum(ember::Ref* sender) {
    const int today = Title::colosseumDay();
    if (!colosseumEntryFree()) {
        const int tickets = store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1);
        if (tickets < 1) {
            toast("not enough ticket");
            return;
        }
        store()->setIntegerForKey("KEY_GOLDEN_TICKET", tickets - 1);
    } else {
        store()->setIntegerForKey("KEY_GOLDEN_TICKET_FREE_USED_DAY", today);
    }
    // The entry is paid at this point, so the button is disabled to keep a second tap from paying
    // again during the fade.
    if (auto* button = dynamic_cast<ember::ui::Widget*>(sender)) button->setEnabled(false);
    store()->setBoolForKey("KEY_GOLDEN_TICKET_FREE", false);
    // The map follows from the day alone and goes round through 0 to 7: day 20000 gives map 1 and
    // the next day map 2.
    const int map = (today + 1) % 8;
    unschedule(EMBER_SCHEDULE_SELECTOR(Title::onTick));
    unschedule(EMBER_SCHEDULE_SELECTOR(Title::updateColosseum));
    // Stops updateColosseum at its first line, should it still be called while the page is being
    // left.
    leaving = true;
    leavePage(0);
    // Set before createScene, so the battle is built with the flag already in force.
    GameManager::getInstance()->isColosseum = true;
    ember::Scene* scene = HelloWorld::createScene(map, 0, 0);
    if (!scene) {
        ember::log("Title: colosseum map %d could not be built", map);
        return;
    }
    ember::Director::getInstance()->replaceScene(ember::TransitionFade::create(2.0f, scene, ember::Color3B::BLACK));
}

void Title::watchTicketVideo() {
    ember::logDebug("on vido click");
    const bool ready = isVideoAdReady();
    ember::logDebug("on vido click");
    if (!ready) {
        toast("video not available");
        return;
    }
    GameManager::getInstance()->showVideo(7);
    // The cool-down counts from the start of the video and is saved in server time, the clock
    // updateColosseum compares it with.
    GameManager::getInstance()->saveTime("KEY_LAST_VIDEO_FOR_TICKET_WATCHED_TIME_STR",
                                         BuggyServerManager::getInstance()->getServerTime());
}

void Title::showColosseumReward() {
    ember::ValueVector pieces = GameManager::splitString(arenaRewardText, "_");
    int rank = 0;
    int total = 0;
    // updateColosseum has looked at the total alone. Here the place is read as well, and a
    // negative one or a total below 1 is refused before the division.
    if (pieces.size() != 2 || !readNumber(pieces[0].asString(), rank) || !readNumber(pieces[1].asString(), total) ||
        total < 1 || rank < 0) {
        ember::log("colosseum: season result \"%s\" is not PLACE_TOTAL", ember::quoted(arenaRewardText).c_str());
        return;
    }
    // Returns before the text is cleared, so a claim already on its way does not lose this result.
    if (_claimInFlight) return;
    // The numbers are held in rank and total from here on. The emptied text keeps the same result
    // from being claimed again.
    arenaRewardText.clear();
    GameManager* game = GameManager::getInstance();
    const SeasonReward reward = seasonReward(static_cast<int>(rank * 100.0 / total));
    // "arena_reward=0" tells the server the season was collected; the reward is paid and shown
    // once it has recorded that, so a refused save leaves the season to be collected next time.
    sendClaim(ember::StringUtils::formatString(
                  "gem=%d&arena_reward=0&golden_ticket=%d&arena_clr_cnt=%d", game->getGem() + reward.gems,
                  store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1) + reward.tickets,
                  store()->getIntegerForKey("KEY_ARENA_CLEAR_COUNT", 0)),
              [rank, total](Title* page) {
                  // Called without the page, which may be gone when the answer comes: the reward
                  // is paid in that case too, and just the result popup is left out.
                  paySeasonReward(rank, total);
                  if (page) page->showSeasonResult(rank, total);
              },
              nullptr, nullptr);
}

// Works the reward out again from the same place and total. The formula has to stay equal to the
// one in showColosseumReward, or the amounts stored here would differ from those sent to the
// server.
void Title::paySeasonReward(int rank, int total) {
    const SeasonReward reward = seasonReward(static_cast<int>(rank * 100.0 / total));
    store()->setBoolForKey("KEY_GOLDEN_TICKET_FREE", true);
    store()->setIntegerForKey("KEY_CURRENT_COLOSSEUM_LEAGUE_INDEX", 3);
    store()->setIntegerForKey("KEY_GOLDEN_TICKET", store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1) + reward.tickets);
    GameManager::getInstance()->addGem(reward.gems);
    // With the score at 0 the next opening shows the league without a place, and the new season
    // starts with no record.
    store()->setIntegerForKey("KEY_COLOSSEUM_SCORE", 0);
    store()->setStringForKey("KEY_ARENA_RID", "");
}

// Follows paySeasonReward, so the ticket count read from the store already includes the reward and
// can go straight into the colosseum popup behind.
void Title::showSeasonResult(int rank, int total) {
    GameManager::getInstance()->playSound(5, 1.0f);
    const int tickets = store()->getIntegerForKey("KEY_GOLDEN_TICKET", 1);
    setText(findNode(getChildByName("colosseum"), "lblTicketCount"), ember::StringUtils::formatString("%d", tickets));
    ember::Node* popup = loadPopup("ColosseumReward.lyb", "colosseumReward", 0, true);
    if (!popup) return;
    animatePopupOpen(findNode(popup, "imgBackground"));
    addLightRays(popup);
    bindClick(popup, "btnOk", [this](ember::Ref*) { reopenColosseum(); });
    setKey(findNode(popup, "lblTitle"), "colosseum result");
    const int percent = static_cast<int>(rank * 100.0 / total);
    const SeasonReward reward = seasonReward(percent);
    setKey(findNode(popup, "lblDescription"), reward.key);
    setText(findNode(popup, "lblRank"),
            ember::StringUtils::formatString("%s %d/%d", localized("rank").c_str(), rank + 1, total));
    // The percentage is cut to a whole number and raised by one, so the first place never reads
    // 0%. Place 0 of 200 shows as 1/200 and 1%, place 4 of 50 as 5/50 and 9%. The reward above is
    // chosen by the value before this addition.
    setText(findNode(popup, "lblPercent"),
            ember::StringUtils::formatString("%s %d%%", localized("top").c_str(), percent + 1));
    setText(findNode(popup, "lblTicketCount"), std::to_string(reward.tickets));
    setText(findNode(popup, "lblGemCount"), std::to_string(reward.gems));
}
