#include "game/pages/PageLinks.h"

#include "game/pages/FindMatch.h"
#include "game/pages/Title.h"
#include "game/shell/GameLinks.h"

void installPageLinks() {
    GameLinks& links = GameLinks::get();
    links.createTitle = []() -> ember::Node* { return Title::create(); };
    links.createFindMatch = []() -> ember::Node* { return FindMatch::create(); };
}
