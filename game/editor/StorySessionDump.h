#pragma once

#include "game/shell/SessionDump.h"

// Story play's state in a session dump: the talk, the open story popups, the bag, coins and gems,
// hero 0's equipment and tier, and where the story's characters stand on screen; null outside
// the editor scene.
void writeStorySessionDump(SessionDump::Writer& out);
