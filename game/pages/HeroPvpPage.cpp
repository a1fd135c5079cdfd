// The hero page's ways into the hero arenas: its buttons, requests and tickets around the
// arena popups.
#include "ember/core/Log.h"
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/Widget.h"
#include "game/pages/HeroPage.h"
#include "game/pages/HeroPvpPopups.h"
#include "game/pages/Title.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

// The arenas need a deck of 12; with fewer the player gets a message and no popup opens.
void HeroPage::showArenaEntry() {
    if (deck.size() < 12) {
        showInstanceMessage(LanguageManager::getInstance()->getString("needs 12 heroes"), 0.0f);
        return;
    }
    onEnterBackground();
    HeroPvpPopups::showEntry(this, deck, [this](ember::Ref* button) { onArenaModeButton(button); });
}

void HeroPage::onArenaModeButton(ember::Ref* button) {
    auto* node = dynamic_cast<ember::Node*>(button);
    if (!node) return;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    GameManager::getInstance()->heroArenaDay = server->getServerDay();
    // Any tag but 0 means the arena of 12.
    arenaMode = node->getTag() != 0 ? 12 : 6;
    const bool rankNeeded = arenaMode == 12 ? server->pvp12RankNeeded : server->pvp6RankNeeded;
    // A ranking already at hand is shown at once. Otherwise the popup waits:
    // showArenaDetailOnReply leaves its opening to the code that handles the reply.
    if (!rankNeeded) {
        showArenaDetail(arenaMode);
        return;
    }
    Title::guardButton(button);
    showLoading();
    arenaRequestState = 2;
    showArenaDetailOnReply = true;
    if (arenaMode == 12)
        server->requestPvp12Rank();
    else
        server->requestPvp6Rank();
}

// arena picks which set of rank names, trophies, teams and own rank goes into the popup: 12 takes
// the pvp12 set, anything else the pvp6 one. If the popup cannot load, update is not run.
void HeroPage::showArenaDetail(int arena) {
    const bool twelve = arena == 12;
    const HeroPvpPopups::Ranking ranking{twelve ? pvp12RankNames : pvp6RankNames,
                                         twelve ? pvp12RankTrophies : pvp6RankTrophies,
                                         twelve ? pvp12RankTeams : pvp6RankTeams, twelve ? pvp12MyRank : pvp6MyRank};
    if (!HeroPvpPopups::showDetail(
            this, arena, deck, ranking, [this](ember::Ref* button) { onArenaFindMatch(button); },
            [this](ember::Ref* button) { onArenaTicketVideo(button); },
            [this](ember::Ref* button) { showArenaRanker(button); }))
        return;
    update(0.0f);
}

// The arena comes from the open detail popup's tag, set by HeroPvpPopups::showDetail; without that
// popup there is nothing to search for.
void HeroPage::onArenaFindMatch(ember::Ref* button) {
    Title::guardButton(button);
    ember::Node* detail = getChildByName("heroPvpDetail");
    if (!detail) return;
    BuggyServerManager* server = BuggyServerManager::getInstance();
    const bool six = detail->getTag() == 6;
    if ((six ? server->pvp6Tickets : server->pvp12Tickets) < 1) {
        showInstanceMessage(LanguageManager::getInstance()->getString("not enough ticket"), 0.0f);
        // No search was sent: a late rank reply must not start a battle on it.
        return;
    }
    showLoading();
    if (six)
        server->findPvp6Match();
    else
        server->findPvp12Match();
    arenaMatchRequested = true;
}

void HeroPage::onArenaTicketVideo(ember::Ref* button) {
    Title::guardButton(button);
    ember::Node* detail = getChildByName("heroPvpDetail");
    GameManager::getInstance()->showVideo(detail && detail->getTag() == 6 ? 13 : 14);
}

void HeroPage::showArenaRanker(ember::Ref* button) {
    // The tapped row's tag is its index in the ranking and the popup's tag is the arena, both set
    // by showDetail.
    auto* node = dynamic_cast<ember::Node*>(button);
    ember::Node* detail = getChildByName("heroPvpDetail");
    if (!node || !detail) return;
    const int arena = detail->getTag();
    const bool twelve = arena == 12;
    const HeroPvpPopups::Ranking ranking{twelve ? pvp12RankNames : pvp6RankNames,
                                         twelve ? pvp12RankTrophies : pvp6RankTrophies,
                                         twelve ? pvp12RankTeams : pvp6RankTeams, twelve ? pvp12MyRank : pvp6MyRank};
    HeroPvpPopups::showRanker(this, arena, node->getTag(), ranking);
}

void HeroPage::showArenaReward(const std::string& text) { HeroPvpPopups::showReward(this, text); }

// Asks the server to record the reward and pays when it agrees. A text that does not read, or a
// claim for the same arena still waiting for its answer, ends the call with nothing sent.
void HeroPage::claimArenaReward(int arena, const std::string& text) {
    int rank = 0;
    int total = 0;
    if (!HeroPvpPopups::readRewardText(text, rank, total)) return;
    bool& out = arenaClaimOut[arena == 12 ? 1 : 0];
    if (out) return;
    out = true;
    // Worked out before the save and captured by value, so the amount paid is the one sent.
    const HeroPvpPopups::Reward reward = HeroPvpPopups::rewardFor(rank, total);
    // The period's reward leaves the account in the same save that brings its gems, and is paid
    // once the server has recorded that: a refused save pays nothing, and the server offers the
    // reward again the next time the game asks for the arena's tickets.
    const HeroPage* sender = this;
    // With 500 gems and a reward of 50 in arena 6 the fields are gem=550&pvp_rwd_6=_.
    const std::string fields = ember::StringUtils::formatString(
        "gem=%d&pvp_rwd_%d=_", GameManager::getInstance()->getGem() + reward.gems, arena);
    BuggyServerManager::getInstance()->saveUser(fields, [sender, arena, text, reward](bool recorded) {
        HeroPage* page = GameManager::getInstance()->heroPage;
        if (page != sender) page = nullptr;
        // Reopened on success and refusal alike, so a refused claim can be sent again.
        if (page) page->arenaClaimOut[arena == 12 ? 1 : 0] = false;
        if (!recorded) {
            ember::log("HeroPage: the server did not record the arena %d reward; nothing is paid", arena);
            if (page) page->toast("network retry");
            return;
        }
        HeroPvpPopups::grantReward(reward);
        // Resets the stored trophies to 1000, the value showDetail also uses when none is stored.
        ember::UserDefault::getInstance()->setIntegerForKey(arena == 12 ? "KEY_PVP12_TROPHY" : "KEY_PVP6_TROPHY",
                                                            1000);
        // A page left meanwhile pays all the same, without the show.
        if (page) page->showArenaReward(text);
    });
}
