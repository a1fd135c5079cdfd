#pragma once

// Fills the shell's links that the base hub answers: the hub of the lobby scene, the way
// back to the base from a battle, and the tint of unit level badges.
void installBaseLinks();
