#pragma once

#include <string>

// The story hero's bag: 36 slots of one item name and a count each. Stackable items pile up to
// 50 a slot, other items take a slot each; filled slots come first after every removal.
class ItemInventory {
public:
    static constexpr int kSlotCount = 36;
    static constexpr int kStackLimit = 50;

    int getCapacity();
    bool canAdd(const std::string& name, int stackable, int count);
    void addItem(const std::string& name, int stackable);
    void addItems(const std::string& name, int stackable, int n);
    int countItem(const std::string& name);
    int getSlotCount(int index) const;
    std::string getSlotName(int index) const;
    void removeOneAt(int index);
    void removeItem(const std::string& name, int n);
    void compact();
    // The saved form: "stackable,name,count" of each slot up to the first empty one.
    std::string saveText();
    void save();
    void clear();
    // Refills the bag from a saved form; a malformed text is logged and leaves the bag empty.
    bool loadText(const std::string& text);
    // Reads the bag back from the store; from then on every change is written back at once, so
    // what was paid for is never lost with the scene or the program. A saved bag that does not
    // read back is logged and copied aside as it is before the bag starts empty.
    bool load();

private:
    struct Slot {
        int stackable = 0;
        std::string name;
        int count = 0;
    };
    void ensureCapacity();
    // The lowest empty slot below the capacity, or -1 when every slot is filled.
    int firstEmptySlot();
    bool validIndex(int index) const;
    void changed();

    Slot slots[kSlotCount];
    int capacity = -1;
    bool keptInStore = false;
};
