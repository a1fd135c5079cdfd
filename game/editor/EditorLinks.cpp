/*
 * Ties the editor to the rest of the game: it fills GameLinks' factory for the editor scene and
 * registers two sections with SessionDump, so callers of either need not include the editor's own
 * headers.
 */
#include "game/editor/EditorLinks.h"

#include "game/editor/EditorSessionDump.h"
#include "game/editor/EditorWorld.h"
#include "game/editor/StorySessionDump.h"
#include "game/shell/GameLinks.h"
#include "game/shell/GameManager.h"
#include "game/shell/SessionDump.h"

void installEditorLinks() {
    GameLinks::get().createEditorScene = [](int mode, int) {
        // Every way in from the title edits: no colosseum, mode 0.
        GameManager* manager = GameManager::getInstance();
        manager->gameMode = 0;
        manager->isColosseum = false;
        return EditorWorld::createScene(mode, false);
    };
    SessionDump::addSection("editor", writeEditorSessionDump);
    SessionDump::addSection("story", writeStorySessionDump);
}
