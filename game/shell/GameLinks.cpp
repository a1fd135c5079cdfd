/*
 * Lists the links that still have no target, by testing each std::function in turn and collecting
 * the names of the empty ones. It reads the links as they are at the call, so an answer taken
 * before the layers have filled theirs names links that may still be filled later.
 */
#include "game/shell/GameLinks.h"

#include <utility>

std::vector<std::string> GameLinks::emptyEntries() const {
    // Kept by hand beside the struct: a link added there but not here would never be reported. The
    // casts are needed because std::function converts to bool only explicitly.
    const std::pair<const char*, bool> entries[] = {
        {"createPathFinder", static_cast<bool>(createPathFinder)},
        {"worldNode", static_cast<bool>(worldNode)},
        {"createServerClient", static_cast<bool>(createServerClient)},
        {"createIntro", static_cast<bool>(createIntro)},
        {"showBattleMenu", static_cast<bool>(showBattleMenu)},
        {"markSupportReward", static_cast<bool>(markSupportReward)},
        {"titleEnteredBackground", static_cast<bool>(titleEnteredBackground)},
        {"grantGoldenTicketForVideo", static_cast<bool>(grantGoldenTicketForVideo)},
        {"heroPageEnteredBackground", static_cast<bool>(heroPageEnteredBackground)},
        {"pvpTicketVideoWatched", static_cast<bool>(pvpTicketVideoWatched)},
        {"restartMultiplayMatch", static_cast<bool>(restartMultiplayMatch)},
        {"startMultiplayBattle", static_cast<bool>(startMultiplayBattle)},
        {"createBattleScene", static_cast<bool>(createBattleScene)},
        {"createShop", static_cast<bool>(createShop)},
        {"highlightShopTab", static_cast<bool>(highlightShopTab)},
        {"showShopSection", static_cast<bool>(showShopSection)},
        {"createUnit", static_cast<bool>(createUnit)},
        {"createEditorScene", static_cast<bool>(createEditorScene)},
        {"createBaseScene", static_cast<bool>(createBaseScene)},
        {"createFindMatch", static_cast<bool>(createFindMatch)},
        {"leaveArenaToTitle", static_cast<bool>(leaveArenaToTitle)},
        {"createEndingCredit", static_cast<bool>(createEndingCredit)},
        {"createTitlePage", static_cast<bool>(createTitlePage)},
        {"createBaseHub", static_cast<bool>(createBaseHub)},
        {"refreshBaseHub", static_cast<bool>(refreshBaseHub)},
        {"tierColor", static_cast<bool>(tierColor)},
    };
    std::vector<std::string> empty;
    // With only createShop and tierColor unset the result is "createShop", "tierColor"; with every
    // link filled it is an empty list.
    for (const auto& entry : entries)
        if (!entry.second) empty.emplace_back(entry.first);
    return empty;
}
