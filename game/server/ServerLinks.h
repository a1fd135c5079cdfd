#pragma once

// Fills the shell's links that the game-server client answers (creating the client, which
// registers itself as the shell's server clock).
void installServerLinks();
