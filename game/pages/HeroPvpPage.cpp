// The hero page's ways into the hero arenas: its buttons, requests and tickets around the
// arena popups.
#include "ember/core/Log.h"
#include "ember/scene/ActionInstant.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/Widget.h"
#include "game/pages/HeroPage.h"
#include "game/pages/HeroPvpPopups.h"
#include "game/pages/Title.h"
#include "game/server/BuggyServerManager.h"
#include "game/shell/GameManager.h"
#include "game/shell/LanguageManager.h"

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
    arenaMode = node->getTag() != 0 ? 12 : 6;
    const bool rankNeeded = arenaMode == 12 ? server->pvp12RankNeeded : server->pvp6RankNeeded;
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
