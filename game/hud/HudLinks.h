#pragma once

// Fills the shell's links that the battle scene with its HUD answers: the battle scenes
// that pages open.
void installHudLinks();
