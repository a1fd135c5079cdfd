// The hero arenas' popups come with the shop's pages; until then their entry says so.
#include "ember/core/Log.h"
#include "game/pages/HeroPage.h"
#include "game/shell/LanguageManager.h"

void HeroPage::showArenaEntry() {
    ember::log("HeroPage: the hero arenas have no popups in this build");
    toast("coming soon");
}

void HeroPage::onArenaModeButton(ember::Ref*) { showArenaEntry(); }

void HeroPage::showArenaDetail(int) { showArenaEntry(); }

void HeroPage::onArenaFindMatch(ember::Ref*) { showArenaEntry(); }

void HeroPage::onArenaTicketVideo(ember::Ref*) { showArenaEntry(); }

void HeroPage::showArenaRanker(ember::Ref*) { showArenaEntry(); }

void HeroPage::showArenaReward(const std::string& text) {
    ember::log("HeroPage: arena reward %s waits for the arena popups", text.c_str());
}
