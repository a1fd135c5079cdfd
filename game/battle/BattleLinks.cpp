#include "game/battle/BattleLinks.h"

#include "game/battle/AStar.h"
#include "game/shell/GameLinks.h"

void installBattleLinks()
{
    GameLinks::get().createPathFinder = []() -> PathFinder* { return AStar::create(); };
}
