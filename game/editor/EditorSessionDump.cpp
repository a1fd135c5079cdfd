/*
 * Writes the map editor's state as a single value into a session dump, reading the HUD held by
 * GameManager and the world that HUD points to, and changing neither. Outside a running editor the
 * value is null; otherwise it is one object, with the units of the four sides written by a shared
 * helper. The writer is a stream, so each key must be followed by exactly one value, and each
 * array or object opened must be closed before the next key.
 */
#include "game/editor/EditorSessionDump.h"

#include "ember/platform/UserDefault.h"
#include "ember/text-tilemap-particles/TMXLayer.h"
#include "game/battle/EnemyBase.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

namespace {

using Writer = SessionDump::Writer;

void units(Writer& out, const char* key, const EditorWorld& world, const ember::Vector<EnemyBase*>& list) {
    out.Key(key);
    out.StartArray();
    for (EnemyBase* unit : list) {
        // A building covers several tiles, so its stored footprint tile is given; other units are
        // placed by the tile under their position.
        const ember::Vec2 tile = unit->isBuilding ? unit->footprintTile : world.tileAtPosition(unit->getPosition());
        // The layer's own transform is applied, so this point moves as the view scrolls while the
        // tile stays the same.
        const ember::Vec2 screen = world.convertToWorldSpace(unit->getPosition());
        out.StartObject();
        out.Key("type");
        out.Int(unit->unitType);
        out.Key("tile");
        out.StartArray();
        out.Int(static_cast<int>(tile.x));
        out.Int(static_cast<int>(tile.y));
        out.EndArray();
        out.Key("screen");
        out.StartArray();
        out.Double(static_cast<double>(screen.x));
        out.Double(static_cast<double>(screen.y));
        out.EndArray();
        out.Key("command");
        out.Int(unit->orderState);
        out.Key("minutes");
        out.Int(unit->attackTriggerSeconds);
        out.EndObject();
    }
    out.EndArray();
}

} // namespace

void writeEditorSessionDump(Writer& out) {
    EditorHud* hud = GameManager::getInstance()->getEditorHud();
    // A HUD without a parent is not on any scene and counts as no editor. Null is still written,
    // so that the value is there on both paths.
    if (!hud || !hud->editorWorld || !hud->getParent()) {
        out.Null();
        return;
    }
    const EditorWorld& world = *hud->editorWorld;
    out.StartObject();
    out.Key("tool");
    out.Int(hud->currentTool);
    out.Key("palette");
    out.Int(hud->selectedPalette);
    out.Key("view");
    out.StartArray();
    out.Double(static_cast<double>(world.getPositionX()));
    out.Double(static_cast<double>(world.getPositionY()));
    out.EndArray();
    out.Key("zoom");
    out.Double(static_cast<double>(world.viewScale));
    out.Key("minimapView");
    out.StartArray();
    // Origin first, then size, in the minimap's own points.
    for (float v : {world.minimapViewRect.origin.x, world.minimapViewRect.origin.y, world.minimapViewRect.size.width,
                    world.minimapViewRect.size.height})
        out.Double(static_cast<double>(v));
    out.EndArray();
    out.Key("clock");
    out.String(hud->clockLabel ? hud->clockLabel->getString().c_str() : "");
    int cells = 0, trees = 0;
    for (int y = 0; y < world.gridHeight; ++y)
        for (int x = 0; x < world.gridWidth; ++x) {
            // The comparison adds 1 for a cell holding a palette entry and 0 for an empty one.
            // Trees are counted from the deco layer's tiles instead, and stay at 0 without that
            // layer.
            cells += world.editorGrid[y][x] != 0;
            if (world.decoLayer &&
                world.decoLayer->getTileGIDAt(ember::Vec2(static_cast<float>(x), static_cast<float>(y))) ==
                    static_cast<uint32_t>(EditorWorld::kTreeGid))
                ++trees;
        }
    out.Key("gridCells");
    out.Int(cells);
    out.Key("trees");
    out.Int(trees);
    units(out, "player", world, world.playerUnits);
    units(out, "ally", world, world.outsiderUnits);
    units(out, "enemy", world, world.enemyUnits);
    units(out, "neutral", world, world.neutralUnits);
    out.Key("selected");
    if (hud->selectedUnit) {
        // The tile comes from the position for buildings too, so it can differ from the footprint
        // tile the unit lists give.
        const ember::Vec2 tile = world.tileAtPosition(hud->selectedUnit->getPosition());
        out.StartArray();
        out.Int(static_cast<int>(tile.x));
        out.Int(static_cast<int>(tile.y));
        out.EndArray();
    } else {
        out.Null();
    }
    out.Key("popups");
    out.StartArray();
    for (ember::Node* popup : {hud->firstPopup, hud->secondPopup})
        if (popup) out.String(popup->getName().c_str());
    out.EndArray();
    out.Key("slots");
    out.StartArray();
    // All six slots are written, an unused one with the default text, so a place in the array is
    // the slot's number.
    for (int n = 0; n < 6; ++n)
        out.String(ember::UserDefault::getInstance()->getStringForKey(EditorHud::slotNameKey(n).c_str(), "").c_str());
    out.EndArray();
    out.Key("slotTexts");
    out.StartArray();
    for (int n = 0; n < 6; ++n)
        out.String(ember::UserDefault::getInstance()->getStringForKey(EditorHud::slotDataKey(n).c_str(), "").c_str());
    out.EndArray();
    out.EndObject();
}
