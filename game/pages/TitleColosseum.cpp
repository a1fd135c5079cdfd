// The colosseum popup of the main menu.
#include "game/pages/Title.h"

void Title::showColosseum() { notYetOpen("the colosseum"); }

void Title::updateColosseum(float) {}
