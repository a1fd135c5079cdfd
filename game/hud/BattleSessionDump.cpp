/*
 * Writes a snapshot of the running battle into a streaming writer, as one nested object. The entry
 * function takes the world and the HUD from the GameManager and passes the same writer to the
 * helpers, each of which adds its piece in place. Since the output is a stream, the order of calls
 * is the order of the result, and a key must be followed by exactly one value; this is why absent
 * things are mostly written as null. Positions are converted through the node whose space they are
 * in, so that the camera's shift and zoom are included.
 */
#include "game/hud/BattleSessionDump.h"

#include "ember/director/Director.h"
#include "ember/scene/DrawNode.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/Scene.h"
#include "ember/scene/SpriteBatchNode.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/ImageView.h"
#include "game/battle/HelloWorld.h"
#include "game/battle/Movable.h"
#include "game/hud/HudLayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/PPLabel.h"

namespace {

using Writer = SessionDump::Writer;

// Writes the key as well as the value [x, y], so it may be called only while an object is open.
void point(Writer& out, const char* key, const ember::Vec2& at) {
    out.Key(key);
    out.StartArray();
    out.Double(static_cast<double>(at.x));
    out.Double(static_cast<double>(at.y));
    out.EndArray();
}

// Drawn in the running scene: there, and neither it nor a parent hidden.
bool shownInRunningScene(const ember::Node* node) {
    // Climbs from the node towards the root. A hidden node on the way ends the search, and a chain
    // that runs out before the running scene means the node is detached or belongs to another
    // scene. A null node gives false, so callers may pass one.
    const ember::Scene* running = ember::Director::getInstance()->getRunningScene();
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
        if (node == running) return true;
    }
    return false;
}

// The key is written in either case; null tells a label that isn't on the screen from one that
// shows an empty text.
void label(Writer& out, const char* key, const PPLabel* text) {
    out.Key(key);
    if (text && shownInRunningScene(text))
        out.String(text->getString().c_str());
    else
        out.Null();
}

ember::Vec2 onScreen(const Movable* unit) {
    // A node's position is in its parent's space, so the parent converts it; without a parent the
    // position is written as it is.
    const ember::Node* parent = unit->getParent();
    return parent ? parent->convertToWorldSpace(unit->getPosition()) : unit->getPosition();
}

// The unit must not be null. Its side comes from the caller, which knows the list the unit was
// taken from.
void unit(Writer& out, const Movable* unit, const char* side) {
    out.StartObject();
    out.Key("id");
    out.Int(unit->unitId);
    out.Key("type");
    out.Int(unit->unitType);
    out.Key("side");
    out.String(side);
    out.Key("building");
    out.Bool(unit->isBuilding);
    // A building still under construction trains nothing and opens no radial of its own.
    if (unit->isBuilding) {
        out.Key("built");
        out.Bool(unit->isActive);
    }
    out.Key("hp");
    out.Int(unit->hp);
    // What it is doing: its order (0 idle, 2 attack-move, 3 attack, 4 rest, ...) and whom it attacks.
    out.Key("order");
    out.Int(unit->orderState);
    out.Key("target");
    // -1 stands for no target.
    out.Int(unit->target ? unit->target->unitId : -1);
    point(out, "world", unit->getPosition());
    point(out, "screen", onScreen(unit));
    // Where a tap finds it on the screen: [left, bottom, right, top].
    const ember::Rect figure = unit->getFigureRect();
    const ember::Node* parent = unit->getParent();
    // Both corners are converted, not one corner and a size, so the zoom counts for the extent
    // too. Under a parent that doubles and then shifts by (-100, 0), a figure at (100, 50) sized
    // 40 by 60 becomes [100, 100, 180, 220].
    const ember::Vec2 from = parent ? parent->convertToWorldSpace(figure.origin) : figure.origin;
    const ember::Vec2 to = parent ? parent->convertToWorldSpace(ember::Vec2(figure.getMaxX(), figure.getMaxY()))
                                  : ember::Vec2(figure.getMaxX(), figure.getMaxY());
    out.Key("figure");
    out.StartArray();
    for (float value : {from.x, from.y, to.x, to.y}) out.Double(static_cast<double>(value));
    out.EndArray();
    out.Key("visible");
    out.Bool(unit->isVisible());
    // The picture as drawn: a batch draws its children with its own sheet.
    const ember::SpriteBatchNode* batch = unit->getBatchNode();
    const ember::Texture2D* sheet = batch ? batch->getTexture() : unit->getTexture();
    const ember::Rect& cut = unit->getTextureRect();
    out.Key("picture");
    out.StartObject();
    out.Key("sheet");
    out.String(sheet ? sheet->getPath().c_str() : "");
    out.Key("rect");
    out.StartArray();
    // Here the order is x, y, width, height, unlike the figure above, which holds two corners.
    for (float value : {cut.origin.x, cut.origin.y, cut.size.width, cut.size.height})
        out.Double(static_cast<double>(value));
    out.EndArray();
    out.EndObject();
    out.EndObject();
}

void minimap(Writer& out, const HelloWorld& world, const HudLayer* hud) {
    out.StartObject();
    const ember::DrawNode* nodes[] = {world.minimapBackground, world.minimapTerrain, world.minimapUnits};
    bool shown = true;
    // One missing or hidden layer is enough to make the whole map count as not shown.
    for (const ember::DrawNode* node : nodes) shown = shown && node && shownInRunningScene(node);
    out.Key("shown");
    out.Bool(shown);
    // The drawn map's rectangle on the screen, where its marks are.
    if (world.minimapBackground) {
        // The offset lies in the background's own space, so the background itself converts it, not
        // its parent.
        const ember::Vec2 corner = world.minimapBackground->convertToWorldSpace(world.minimapOffset);
        const ember::Vec2 far = world.minimapBackground->convertToWorldSpace(
            world.minimapOffset + ember::Vec2(world.minimapDrawnSize.width, world.minimapDrawnSize.height));
        point(out, "from", corner);
        point(out, "to", far);
    }
    const ember::Scene* running = ember::Director::getInstance()->getRunningScene();
    // The scene's direct children are searched first, then the HUD's.
    const ember::Node* back = running ? running->getChildByName("miniMapBack") : nullptr;
    if (!back && hud) back = hud->getChildByName("miniMapBack");
    out.Key("back");
    out.Bool(back && shownInRunningScene(back));
    out.EndObject();
}

// The story's talk box as the player sees it: its text and its rectangle on the screen.
void talk(Writer& out, const HelloWorld& world) {
    const ember::Node* box = world.talkBoxFrame;
    // The caller has already written the key, so a box that isn't seen still needs a value.
    if (!box || !shownInRunningScene(box)) {
        out.Null();
        return;
    }
    out.StartObject();
    out.Key("text");
    out.String(world.talkTextLabel ? world.talkTextLabel->getString().c_str() : "");
    out.Key("complete");
    // The text counts as complete when the box has a child named "TOUCH".
    out.Bool(box->getChildByName("TOUCH") != nullptr);
    const ember::Rect local(0.0f, 0.0f, box->getContentSize().width, box->getContentSize().height);
    const ember::Vec2 from = box->convertToWorldSpace(local.origin);
    const ember::Vec2 to = box->convertToWorldSpace(ember::Vec2(local.getMaxX(), local.getMaxY()));
    point(out, "from", from);
    point(out, "to", to);
    out.EndObject();
}

} // namespace

void writeBattleSessionDump(Writer& out) {
    GameManager* game = GameManager::getInstance();
    HelloWorld* world = game->getWorld();
    // A world the manager still holds while another scene runs counts as no battle.
    if (!world || !shownInRunningScene(world)) {
        out.Null();
        return;
    }
    // May be null; the parts below that read the HUD check for it and still write their keys.
    HudLayer* hud = game->getHudLayer();
    out.StartObject();
    out.Key("stage");
    out.Int(game->stageIndex);
    out.Key("world");
    out.StartObject();
    out.Key("gold");
    out.Int(world->gold);
    out.Key("lumber");
    out.Int(world->lumber);
    out.Key("foodUsed");
    out.Int(world->foodUsed);
    out.Key("foodCap");
    out.Int(world->foodCap);
    out.Key("elapsedTime");
    out.Double(static_cast<double>(world->elapsedTime));
    out.Key("paused");
    out.Bool(world->paused);
    // Held by design: a story that runs, a camp, or a battle that ended without a win.
    out.Key("frozen");
    out.Bool(world->combatFrozen || world->storyRunning);
    out.Key("gameSpeed");
    out.Int(world->gameSpeed);
    // The lockstep frame: two games of one network battle agree on it at the same battle time.
    out.Key("frame");
    out.Int(world->frameCount);
    // The world node itself is moved and scaled to give the view, so its position and scale are
    // the camera's. A world at x = -300 shows what lies further right.
    point(out, "camera", world->getPosition());
    out.Key("zoom");
    out.Double(static_cast<double>(world->getScale()));
    out.EndObject();

    out.Key("hud");
    out.StartObject();
    label(out, "goldLabel", hud ? hud->goldLabel : nullptr);
    label(out, "lumberLabel", hud ? hud->lumberLabel : nullptr);
    label(out, "foodLabel", hud ? hud->foodLabel : nullptr);
    label(out, "battleTimeLabel", hud ? hud->battleTimeLabel : nullptr);
    out.Key("popups");
    out.StartArray();
    if (hud)
        for (const ember::Node* popup : hud->popups) out.String(popup->getName().c_str());
    out.EndArray();
    out.EndObject();

    out.Key("minimap");
    minimap(out, *world, hud);

    out.Key("selected");
    out.StartArray();
    for (const Movable* selected : world->selectedUnits) {
        out.StartObject();
        out.Key("id");
        out.Int(selected->unitId);
        point(out, "world", selected->getPosition());
        point(out, "screen", onScreen(selected));
        out.Key("ring");
        const ember::Sprite* ring = selected->selectionCircle;
        // A ring that passes this check has a parent, since the climb from it reached the running
        // scene; the conversion below relies on that.
        if (ring && shownInRunningScene(ring)) {
            out.StartObject();
            point(out, "world", ring->getPosition());
            point(out, "screen", ring->getParent()->convertToWorldSpace(ring->getPosition()));
            out.EndObject();
        } else {
            out.Null();
        }
        out.EndObject();
    }
    out.EndArray();

    out.Key("units");
    out.StartArray();
    // The three lists go into one array, and only the side written with each unit tells them
    // apart.
    for (const Movable* own : world->ownUnits) unit(out, own, "own");
    for (const Movable* enemy : world->enemyUnits) unit(out, enemy, "enemy");
    for (const Movable* neutral : world->neutralUnits) unit(out, neutral, "neutral");
    out.EndArray();

    // A building being placed: its outline on the screen, and whether it may be built there.
    out.Key("outline");
    if (world->placementGhost) {
        out.StartObject();
        // The ghost's position is one corner of the outline in the world's space. The footprint is
        // counted in tiles: one of 3 by 2 puts the other corner 3 tile sides along x and 2 along
        // y.
        const ember::Vec2 corner = world->placementGhost->getPosition();
        point(out, "from", world->convertToWorldSpace(corner));
        point(out, "to",
              world->convertToWorldSpace(
                  corner + ember::Vec2(world->placementFootprint.width, world->placementFootprint.height) *
                               HelloWorld::kTileSide));
        out.Key("valid");
        out.Bool(world->placementValid);
        out.EndObject();
    } else {
        out.Null();
    }

    out.Key("talk");
    talk(out, *world);

    out.Key("result");
    out.StartObject();
    // True only with a HUD and a result popup, which lets the "won" line below read the popup
    // without checking again.
    const bool open = hud && hud->resultPopup && shownInRunningScene(hud->resultPopup);
    out.Key("open");
    out.Bool(open);
    // What the shown result says: a battle the opponent left is won without the world's mission.
    out.Key("won");
    // An open popup decides by its tag, where 1 is a win; otherwise the world's own flag is
    // written.
    out.Bool(open ? hud->resultPopup->getTag() == 1 : world->wonFlag);
    out.EndObject();
    out.EndObject();
}
