// The story hero's weapon slots: each slot's weapon, its stock of bullets and the bullets
// loaded, kept in the key-value store, and the switch between slots.
#include "ember/core/StringUtils.h"
#include "ember/platform/UserDefault.h"
#include "game/editor/EditorHud.h"
#include "game/editor/EditorWorld.h"
#include "game/shell/GameManager.h"

namespace {

struct WeaponFigures {
    int clip, reload;
};

// Indexed by weapon number. The length is kWeaponSlots, which bounds both weapon numbers and
// slots, so a further weapon also adds a slot for clearWeaponSlots to reset.
constexpr WeaponFigures kWeapons[EditorWorld::kWeaponSlots] = {
    {-1, 10},  {24, 8}, {100, 20}, {25, 5},  {30, 5},    {80, 10}, {10, 2}, {25, 5},    {40, 8},
    {100, 30}, {20, 4}, {50, 10},  {75, 15}, {400, 100}, {12, 4},  {8, 2},  {35, 7},    {250, 150},
    {20, 4},   {15, 3}, {50, 10},  {45, 9},  {45, 9},    {25, 5},  {12, 4}, {200, 150},
};

// The format must hold exactly one %d, which takes the slot number.
std::string slotKey(const char* format, int slot) { return ember::StringUtils::formatString(format, slot); }

int readSlot(const char* format, int slot, int fallback) {
    return ember::UserDefault::getInstance()->getIntegerForKey(slotKey(format, slot).c_str(), fallback);
}

void writeSlot(const char* format, int slot, int value) {
    ember::UserDefault::getInstance()->setIntegerForKey(slotKey(format, slot).c_str(), value);
}

} // namespace

// A slot with no stored weapon reads as -1, the same value clearWeaponSlots writes for an empty
// one.
int EditorWorld::getWeaponInSlot(int slot) const { return readSlot("WeaponInSlot%d", slot, -1); }
void EditorWorld::setWeaponInSlot(int slot, int weapon) { writeSlot("WeaponInSlot%d", slot, weapon); }
int EditorWorld::getBulletCount(int slot) const { return readSlot("BulletCountAtSlot%d", slot, 0); }
void EditorWorld::setBulletCount(int slot, int count) { writeSlot("BulletCountAtSlot%d", slot, count); }
int EditorWorld::getLoadedBulletCount(int slot) const { return readSlot("LoadedBulletCountAtSlot%d", slot, 0); }
void EditorWorld::setLoadedBulletCount(int slot, int count) { writeSlot("LoadedBulletCountAtSlot%d", slot, count); }

// Weapons 0 to 25 are looked up, so weapon 2 gives 100; a number outside the table gives 40.
int EditorWorld::getWeaponClipSize(int weapon) {
    return weapon >= 0 && weapon < kWeaponSlots ? kWeapons[weapon].clip : 40;
}

int EditorWorld::getWeaponReloadTicks(int weapon) {
    return weapon >= 0 && weapon < kWeaponSlots ? kWeapons[weapon].reload : 8;
}

void EditorWorld::clearWeaponSlots() {
    for (int slot = 0; slot < kWeaponSlots; ++slot) {
        setWeaponInSlot(slot, -1);
        setBulletCount(slot, 0);
        setLoadedBulletCount(slot, 0);
    }
    // With both counts at -1, the next switch skips its write-back and cannot put old bullets over
    // the zeros just stored.
    currentBullets = currentLoadedBullets = -1;
    selectWeaponSlot(0);
}

// Makes a slot's weapon current. An empty slot leaves the present weapon in hand, though the key
// is already marked as held.
void EditorWorld::selectWeaponSlot(int slot) {
    weaponKeyHeld = true;
    const int weapon = getWeaponInSlot(slot);
    if (weapon < 0) return;
    // The live counts must be stored before the new slot is read. Choosing the slot already in use
    // then reads back its own fresh figures, not stale ones from the store.
    if (currentWeaponSlot >= 0) {
        if (currentBullets >= 0) setBulletCount(currentWeaponSlot, currentBullets);
        if (currentLoadedBullets >= 0) setLoadedBulletCount(currentWeaponSlot, currentLoadedBullets);
    }
    currentWeaponSlot = slot;
    currentClipSize = getWeaponClipSize(weapon);
    currentBullets = getBulletCount(slot);
    currentLoadedBullets = getLoadedBulletCount(slot);
    currentReloadTicks = getWeaponReloadTicks(weapon);
    // Without an editor HUD the switch still takes effect; only the display is left out.
    if (EditorHud* page = GameManager::getInstance()->getEditorHud()) {
        page->showWeapon(weapon);
        page->showLoadedAmmo(currentLoadedBullets, currentReloadTicks);
        page->showAmmo(currentBullets, currentClipSize);
    }
}
