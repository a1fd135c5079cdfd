#pragma once

#include "game/shell/SessionDump.h"

// The map editor's state in a session dump: the tool and palette entry, the units of each side
// with their tiles, the selection, the open popups and the six map slots; null outside the editor.
void writeEditorSessionDump(SessionDump::Writer& out);
