/*
 * Writes the state of story play into a JSON-like writer as one object, or a single null when the
 * HUD is absent, has no world or is not attached to a parent. The entry function at the end reads
 * the HUD, its world and the game manager, and hands the fight and the experience bar to helpers
 * that write exactly one value each. Every key must be followed by one value, so branches with
 * nothing to report write null, an empty string or an empty array. Nothing here changes the game's
 * state.
 */
#include "game/editor/StorySessionDump.h"

#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/LoadingBar.h"
#include "ember/widgets/Text.h"
#include "game/editor/EditorBody.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"

namespace {

using Writer = SessionDump::Writer;

// A node's position is relative to its parent, so the parent converts it to world space; a node
// without a parent gives its raw position. The node itself must not be null.
void screenPoint(Writer& out, const ember::Node* node) {
    const ember::Vec2 at =
        node->getParent() ? node->getParent()->convertToWorldSpace(node->getPosition()) : node->getPosition();
    out.StartArray();
    out.Double(static_cast<double>(at.x));
    out.Double(static_cast<double>(at.y));
    out.EndArray();
}

// A null node, or one that is neither kind of text, gives an empty string, because dynamic_cast on
// null yields null. Callers rely on this and pass lookup results unchecked.
std::string shownText(const ember::Node* node) {
    if (auto* text = dynamic_cast<const ember::ui::Text*>(node)) return text->getString();
    if (auto* label = dynamic_cast<const ember::Label*>(node)) return label->getString();
    return std::string();
}

// The camp's fight: the hero (its screen point, hit points and footing), the goblins standing,
// the shots in flight by kind, and the result.
void writeFight(Writer& out, const EditorWorld& world) {
    if (!world.fightActive) {
        out.Null();
        return;
    }
    out.StartObject();
    out.Key("hero");
    // A hero taken out of the scene counts as no hero, since its position would no longer be a
    // screen point.
    if (world.storyHero && world.storyHero->getParent()) {
        out.StartObject();
        out.Key("at");
        screenPoint(out, world.storyHero);
        out.Key("hp");
        out.Int(world.storyHero->hp);
        out.Key("onGround");
        out.Bool(world.storyHero->onGround);
        out.Key("walking");
        out.Bool(world.heroWalking);
        out.EndObject();
    } else {
        out.Null();
    }
    out.Key("goblins");
    out.StartArray();
    // The fight's list can still hold goblins that have left enemyUnits. Membership is tested
    // before the goblin is read, so those that are gone are left out.
    for (EditorBody* goblin : world.fightEnemies)
        if (world.enemyUnits.contains(goblin)) screenPoint(out, goblin);
    out.EndArray();
    out.Key("objects");
    out.Int(static_cast<int>(world.fightObjects.size()));
    out.Key("shotsFired");
    out.Int(world.fightShotsFired);
    out.Key("shots");
    out.StartObject();
    out.Key("straight");
    out.Int(static_cast<int>(world.straightShots.size()));
    out.Key("falling");
    out.Int(static_cast<int>(world.fallingShots.size()));
    out.Key("homing");
    out.Int(static_cast<int>(world.homingShots.size()));
    out.EndObject();
    // Each of the hero's shots in flight: its kind, where it is and where it heads.
    out.Key("flying");
    out.StartArray();
    // Shots without a parent are skipped, so this list can be shorter than the hero's shot list.
    for (EditorBody* shot : world.heroShots) {
        if (!shot->getParent()) continue;
        out.StartObject();
        out.Key("kind");
        // The order decides the kind: falling first, then homing. A shot found in neither set is
        // reported as straight without looking in straightShots.
        out.String(world.fallingShots.contains(shot)  ? "falling"
                   : world.homingShots.contains(shot) ? "homing"
                                                      : "straight");
        out.Key("at");
        screenPoint(out, shot);
        out.Key("heading");
        out.Int(shot->heading);
        out.Key("aimed");
        out.Bool(shot->target != nullptr);
        out.EndObject();
    }
    out.EndArray();
    out.Key("kills");
    out.Int(world.killCount);
    out.Key("picked");
    out.Int(world.fightItemsPicked);
    out.Key("result");
    // The result is null until the end delay is running; before that fightWon says nothing about
    // the outcome.
    if (world.fightEndDelay > 0.0f)
        out.String(world.fightWon ? "won" : "lost");
    else
        out.Null();
    out.Key("exp");
    out.Int(EditorWorld::getHeroExp(0));
    out.Key("level");
    out.Int(EditorWorld::getHeroLevel(0));
    out.EndObject();
}

// The HUD's experience bar as the screen shows it: its level text and its fill.
void writeExpBar(Writer& out, const EditorHud& hud) {
    // The bar is found by node names, so renaming ndExp or pbExp in the layout turns this value
    // into null. A missing lblLevel only empties the level text.
    const ember::Node* panel = hud.getChildByName("ndExp");
    const auto* bar = panel ? dynamic_cast<const ember::ui::LoadingBar*>(panel->getChildByName("pbExp")) : nullptr;
    if (!bar) {
        out.Null();
        return;
    }
    out.StartObject();
    out.Key("level");
    out.String(shownText(panel->getChildByName("lblLevel")).c_str());
    out.Key("percent");
    out.Double(static_cast<double>(bar->getPercent()));
    out.EndObject();
}

} // namespace

void writeStorySessionDump(Writer& out) {
    EditorHud* hud = GameManager::getInstance()->getEditorHud();
    // The world and the scene are checked before anything is read, because the rest dereferences
    // both pointers freely.
    if (!hud || !hud->editorWorld || !hud->getParent()) {
        out.Null();
        return;
    }
    const EditorWorld& world = *hud->editorWorld;
    GameManager* manager = GameManager::getInstance();
    out.StartObject();
    out.Key("mode");
    out.Int(manager->gameMode);
    out.Key("talk");
    if (world.talkActive) {
        out.StartObject();
        out.Key("event");
        out.Int(hud->storyEvent);
        // The whole line goes under text and what the label holds so far under shown; the two
        // differ while the line is being typed.
        out.Key("text");
        out.String(world.talkText.c_str());
        out.Key("shown");
        out.String(world.talkLabel ? world.talkLabel->getString().c_str() : "");
        out.Key("optionState");
        out.Int(hud->talkOptionState);
        out.Key("option");
        out.Int(hud->talkOption);
        out.EndObject();
    } else {
        out.Null();
    }
    out.Key("open");
    out.StartArray();
    // The names come out in the order of this table, not in the order the popups were opened. A
    // popup counts as open as long as its HUD reference is set.
    const std::pair<const char*, ember::Node*> references[] = {
        {"dialog", hud->dialogNode},         {"itemBuy", hud->itemBuyPopup},   {"moveQuestion", hud->moveQuestion},
        {"optionDialog", hud->optionDialog}, {"tier", hud->tierPanel},         {"continue", hud->continuePanel},
        {"peterShop", hud->shopPopup},       {"exchange", hud->exchangePanel}, {"shopList", hud->shopList},
        {"inventory", hud->inventoryPanel},  {"move", hud->movePopup},         {"npcMarker", hud->npcMarker}};
    for (const auto& reference : references)
        if (reference.second) out.String(reference.first);
    out.EndArray();
    out.Key("description");
    ember::Node* description = hud->firstPopup ? EditorHud::findNode(hud->firstPopup, "lblDescription") : nullptr;
    out.String(shownText(description).c_str());
    out.Key("movePercent");
    // The popup's tag is the number reported, and -1 stands for no move popup.
    out.Int(hud->movePopup ? hud->movePopup->getTag() : -1);
    out.Key("bag");
    out.StartArray();
    // The bag ends at its first empty slot: counts of 3, 1, 0, 2 write two entries.
    for (int i = 0; i < ItemInventory::kSlotCount && hud->itemInventory->getSlotCount(i) > 0; ++i) {
        out.StartArray();
        out.String(hud->itemInventory->getSlotName(i).c_str());
        out.Int(hud->itemInventory->getSlotCount(i));
        out.EndArray();
    }
    out.EndArray();
    out.Key("gold");
    out.Int(manager->getGold());
    out.Key("gems");
    out.Int(manager->getGem());
    out.Key("weapon");
    out.String(EditorWorld::getHeroWeapon(0).c_str());
    out.Key("helmet");
    out.String(EditorWorld::getHeroHelmet(0).c_str());
    out.Key("shield");
    out.String(EditorWorld::getHeroShield(0).c_str());
    out.Key("shoes");
    out.String(EditorWorld::getHeroShoes(0).c_str());
    out.Key("tier");
    // A tier that was never saved reads as the string 0, the default given here.
    out.String(ember::UserDefault::getInstance()->getStringForKey("hero_tier_0", "0").c_str());
    out.Key("cast");
    out.StartObject();
    // Character names become the keys, so two characters with one name would write the same key
    // twice.
    if (world.storyLayer)
        for (const ember::Node* member : world.storyLayer->getChildren()) {
            out.Key(member->getName().c_str());
            screenPoint(out, member);
        }
    out.EndObject();
    out.Key("fight");
    writeFight(out, world);
    out.Key("expBar");
    writeExpBar(out, *hud);
    out.Key("credits");
    out.StartArray();
    // Credits that are fully faded out still exist as nodes, so opacity decides whether they are
    // listed.
    for (int i = 0; i < 5; ++i)
        if (const ember::Node* credit = hud->getChildByName(ember::StringUtils::formatString("credit%d", i)))
            if (credit->getOpacity() > 0) out.String(shownText(credit).c_str());
    out.EndArray();
    out.EndObject();
}
