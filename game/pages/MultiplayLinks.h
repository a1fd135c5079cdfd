#pragma once

// Fills the shell's PvP links that the ready room calls on the title page: a new ready room
// that searches at once, and the way from the ready room into the PvP battle scene.
void installMultiplayLinks();
