#pragma once

// Fills the shell's links that the battle world answers (its path finder).
void installBattleLinks();
