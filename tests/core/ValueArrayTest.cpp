/*
 * Checks the array of pointer-sized integers: its starting capacity, the moment it grows, and the
 * order of items after inserts and removals. Each array made here is released by the test with
 * valueArrayFree.
 */
#include "ember/core/ValueArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies only the items in use, so a comparison checks the count as well and ignores spare
// capacity.
std::vector<intptr_t> itemsOf(const ember::ValueArray* a) {
    return std::vector<intptr_t>(a->items, a->items + a->count);
}

TEST(ValueArray, NewUsesSevenForZeroCapacity) {
    ember::ValueArray* a = ember::valueArrayNew(0);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->capacity, 7);
    ember::valueArrayFree(a);

    a = ember::valueArrayNew(3);
    EXPECT_EQ(a->capacity, 3);
    ember::valueArrayFree(a);
    ember::valueArrayFree(nullptr);
}

TEST(ValueArray, InsertGrowsWhileOneSlotIsLeft) {
    ember::ValueArray* a = ember::valueArrayNew(0);
    for (intptr_t i = 0; i < 6; ++i) ember::valueArrayInsertAt(a, i, a->count);
    EXPECT_EQ(a->capacity, 7);

    // Six items leave one of the seven slots free, yet the seventh insert already doubles the
    // capacity to 14.
    ember::valueArrayInsertAt(a, 6, a->count);
    EXPECT_EQ(a->capacity, 14);
    EXPECT_EQ(itemsOf(a), (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6}));
    ember::valueArrayFree(a);
}

TEST(ValueArray, InsertAndRemoveKeepOrder) {
    ember::ValueArray* a = ember::valueArrayNew(1);
    ember::valueArrayInsertAt(a, 10, 0);
    ember::valueArrayInsertAt(a, 30, 1);
    // Goes between 10 and 30 and moves 30 up; the next insert moves all three.
    ember::valueArrayInsertAt(a, 20, 1);
    ember::valueArrayInsertAt(a, 5, 0);
    // An address uses the full width of an item and would be damaged by storage in a narrower
    // integer.
    intptr_t pointerSized = reinterpret_cast<intptr_t>(&a);
    ember::valueArrayInsertAt(a, pointerSized, a->count);
    EXPECT_EQ(itemsOf(a), (std::vector<intptr_t>{5, 10, 20, 30, pointerSized}));

    ember::valueArrayRemoveAt(a, 1);
    EXPECT_EQ(itemsOf(a), (std::vector<intptr_t>{5, 20, 30, pointerSized}));
    ember::valueArrayRemoveAt(a, a->count - 1);
    ember::valueArrayRemoveAt(a, 0);
    EXPECT_EQ(itemsOf(a), (std::vector<intptr_t>{20, 30}));
    ember::valueArrayFree(a);
}

} // namespace
