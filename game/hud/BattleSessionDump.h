#pragma once

#include "game/shell/SessionDump.h"

// The battle's part of a session dump (null outside a battle): the HUD's counters and clock
// as drawn beside the world's own values, the minimap, the selection with its rings, the
// units on the field (screen points, to tap them), the popups and the result.
void writeBattleSessionDump(SessionDump::Writer& out);
