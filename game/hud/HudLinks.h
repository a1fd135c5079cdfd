#pragma once

// Fills the shell's links that the battle scene with its HUD answers: the battle scenes
// that pages open.
void installHudLinks();

namespace ember {
class Scene;
}

// A campaign stage on its own, with the battle's HUD (the program's --stage), at a difficulty as
// the chapter list numbers it; the first opens with its story.
ember::Scene* createCampaignScene(int stage, int difficulty);
