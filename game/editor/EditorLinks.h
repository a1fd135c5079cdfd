#pragma once

// Fills the links through which the title page opens the map editor, and the editor's section
// of a session's dumps.
void installEditorLinks();
