// The notice and post box popup of the main menu.
#include "game/pages/Title.h"

void Title::showNoticePopup() { notYetOpen("the post box"); }
