// The story bag's slots, their stacking rules and the saved form under "inventory_data".
#include "game/editor/ItemInventory.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ember/core/Log.h"
#include "ember/platform/UserDefault.h"

namespace {

// Keeps the hero's items in a fixed row of slots and mirrors them to the user store. The slots
// rest on one rule: filled ones stand first with no gap, which compact restores after a removal
// and which adding, counting and saving rely on. Adding and removing end in changed, which writes
// the bag out only once load has run, so load has to come first for a bag that is to persist.
const char* const kSaveKey = "inventory_data";
// Where a saved bag that does not read back is kept, so that a later save never erases it.
const char* const kSetAsideKey = "inventory_data_unread";

// Accepts a whole number from 0 to 1000000 and otherwise leaves value as it was. "12x" fails
// because strtol stops at the x, and a number too large for long comes back clamped and fails the
// range test.
bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || parsed < 0 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

} // namespace

// The capacity starts at -1 and becomes 36 on first use. The methods that loop up to it call this
// first, or their loops would not run at all.
void ItemInventory::ensureCapacity() {
    if (capacity < 0) capacity = kSlotCount;
}

int ItemInventory::getCapacity() {
    ensureCapacity();
    return capacity;
}

bool ItemInventory::validIndex(int index) const {
    // Callers pass filled slots; an index outside the bag is a caller's fault, logged, not a crash.
    if (index >= 0 && index < kSlotCount) return true;
    ember::log("ItemInventory: no slot %d", index);
    return false;
}

int ItemInventory::firstEmptySlot() {
    ensureCapacity();
    for (int i = 0; i < capacity; ++i)
        if (slots[i].count == 0) return i;
    return -1;
}

bool ItemInventory::canAdd(const std::string& name, int stackable, int count) {
    ensureCapacity();
    if (stackable == 1) {
        int room = 0;
        // Room is 50 for an empty slot and the rest of the stack for one of the same item. With 45
        // held in one slot and one slot empty, the room is 5 + 50 = 55, so 55 more fit and 56 do
        // not.
        for (int i = 0; i < capacity && room < count; ++i) {
            if (slots[i].count == 0)
                room += kStackLimit;
            else if (slots[i].name == name)
                room += kStackLimit - slots[i].count;
        }
        return room >= count;
    }
    const int empty = firstEmptySlot();
    // Each item needs its own slot and the empty ones are all at the end: with the first empty
    // slot at 34, 2 items fit (36 <= 36) and 3 do not.
    return empty >= 0 && empty + count <= capacity;
}

void ItemInventory::addItem(const std::string& name, int stackable) { addItems(name, stackable, 1); }

void ItemInventory::addItems(const std::string& name, int stackable, int n) {
    ensureCapacity();
    int next = firstEmptySlot();
    if (stackable != 1) {
        // Every slot from next on is empty, so they are filled in a row. What finds no slot is
        // logged and dropped while the rest stays, so ask canAdd first when all must fit.
        for (; n > 0 && next >= 0 && next < capacity; --n, ++next) slots[next] = Slot{stackable, name, 1};
        if (n > 0) ember::log("ItemInventory: no room for %d more %s", n, name.c_str());
        changed();
        return;
    }
    const int toppedUpTo = next < 0 ? capacity : next;
    for (int i = 0; i < toppedUpTo && n > 0; ++i) {
        Slot& slot = slots[i];
        if (slot.count == 0 || slot.name != name || slot.count > kStackLimit - 1) continue;
        // Adding 5 to a stack of 48 gives a sum of 53: the slot is filled to 50 and n becomes 3,
        // which goes on to the next stack or a new slot.
        const int sum = slot.count + n;
        slot.count = std::min(sum, kStackLimit);
        n = sum - slot.count;
    }
    for (; n > 0 && next >= 0 && next < capacity; ++next) {
        if (slots[next].count != 0) continue;
        const int stack = std::min(n, kStackLimit);
        slots[next] = Slot{1, name, stack};
        n -= stack;
    }
    if (n > 0) ember::log("ItemInventory: no room for %d more %s", n, name.c_str());
    changed();
}

int ItemInventory::countItem(const std::string& name) {
    ensureCapacity();
    int total = 0;
    for (int i = 0; i < capacity && slots[i].count != 0; ++i)
        if (slots[i].name == name) total += slots[i].count;
    return total;
}

int ItemInventory::getSlotCount(int index) const { return validIndex(index) ? slots[index].count : 0; }

// A slot is empty when its count is 0; its name may still be that of the last item there, since
// clear and the removals reset only the count. Read the count first.
std::string ItemInventory::getSlotName(int index) const {
    return validIndex(index) ? slots[index].name : std::string();
}

// When the last one of a slot goes, compact moves the later items down, so an index kept from
// before the call may then name another item.
void ItemInventory::removeOneAt(int index) {
    if (!validIndex(index)) return;
    if (slots[index].count > 0) --slots[index].count;
    compact();
    changed();
}

// Takes from the lowest slots first: removing 60 from stacks of 50 and 20 empties the first and
// leaves 10 in the second. If fewer than n are held, all of them go and nothing is reported, so
// check countItem beforehand.
void ItemInventory::removeItem(const std::string& name, int n) {
    ensureCapacity();
    for (int i = 0; i < capacity && n > 0; ++i) {
        Slot& slot = slots[i];
        if (slot.count == 0 || slot.name != name) continue;
        if (slot.count >= n) {
            slot.count -= n;
            break;
        }
        n -= slot.count;
        slot.count = 0;
    }
    compact();
    changed();
}

// Moves the next filled slot into each gap and keeps the order: counts 3, 0, 0, 7, 2 become 3, 7,
// 0, 0, 2 and then 3, 7, 2, 0, 0. It stops as soon as nothing filled is left behind the gap.
void ItemInventory::compact() {
    ensureCapacity();
    for (int i = 0; i < capacity; ++i) {
        if (slots[i].count >= 1) continue;
        int j = i + 1;
        while (j < capacity && slots[j].count <= 0) ++j;
        if (j >= capacity) return;
        // The whole slot moves: its stackable flag belongs to its item, not to its place.
        slots[i] = slots[j];
        slots[j] = Slot{};
    }
}

std::string ItemInventory::saveText() {
    ensureCapacity();
    std::string text;
    for (int i = 0; i < capacity && slots[i].count != 0; ++i)
        text += std::to_string(slots[i].stackable) + "," + slots[i].name + "," + std::to_string(slots[i].count) + ",";
    // Drops the comma after the last cell, which loadText would read as one more, empty cell.
    // Names are written as they are, so an item name must hold no comma.
    if (!text.empty()) text.pop_back();
    return text;
}

void ItemInventory::save() {
    const std::string text = saveText();
    ember::logDebug("save data: %s", text.c_str());
    ember::UserDefault::getInstance()->setStringForKey(kSaveKey, text);
}

void ItemInventory::changed() {
    if (keptInStore) save();
}

// Saves directly rather than through changed, so the stored bag is overwritten even if load has
// never run.
void ItemInventory::clear() {
    for (Slot& slot : slots) slot.count = 0;
    save();
}

bool ItemInventory::loadText(const std::string& text) {
    ensureCapacity();
    for (Slot& slot : slots) slot = Slot{};
    if (text.empty()) return true;
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        cells.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    cells.push_back(text.substr(start));
    // Three cells make a slot, so "1,wood,50,1,iron,4" has 6 cells and fills 2 slots. A count of
    // cells that 3 does not divide, or more than 36 slots, refuses the whole text.
    bool good = cells.size() % 3 == 0 && static_cast<int>(cells.size() / 3) <= capacity;
    for (size_t i = 0; good && i < cells.size(); i += 3) {
        Slot& slot = slots[i / 3];
        good = parseInt(cells[i], slot.stackable) && !cells[i + 1].empty() && parseInt(cells[i + 2], slot.count) &&
               slot.count >= 1 && slot.count <= kStackLimit;
        // Bags once compacted kept a stack under a slot's old "not stackable" flag; only a stack
        // holds more than one, so such a slot is read as the stack it is.
        if (good && slot.count > 1) slot.stackable = 1;
        slot.name = cells[i + 1];
    }
    if (good) return true;
    ember::log("ItemInventory: the saved bag \"%s\" is not a bag; it starts empty", ember::quoted(text).c_str());
    for (Slot& slot : slots) slot = Slot{};
    return false;
}

bool ItemInventory::load() {
    ember::UserDefault* store = ember::UserDefault::getInstance();
    const std::string text = store->getStringForKey(kSaveKey, "");
    const bool good = loadText(text);
    if (!good) {
        // Set aside as it is, never emptied: the next change writes the new bag over the key.
        ember::log("ItemInventory: the saved bag is kept under \"%s\"", kSetAsideKey);
        store->setStringForKey(kSetAsideKey, text);
    }
    keptInStore = true;
    return good;
}
