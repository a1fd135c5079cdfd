/*
 * Checks the skeleton runtime's growable arrays, its colour and its allocation helpers, all called
 * through static functions that take the object as a pointer. What a test creates it also disposes
 * of by hand. The exact capacities pin the growth rule, so a change to that rule fails here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ember/editor-support/skeleton/Array.h"
#include "ember/editor-support/skeleton/Color.h"
#include "ember/editor-support/skeleton/Extension.h"

namespace {

TEST(SkelArray, AddGrowsByOneAndThreeQuartersWithFloorOfEight) {
    skel::FloatArray* array = skel::FloatArray::create(0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->capacity, 0);
    // Capacity after adds 1, 9 and 15.
    const struct {
        int adds;
        // The 9th add finds 8 slots full: 8 * 1.75 = 14. The 15th finds 14 full: 14 * 1.75 = 24.5,
        // cut to 24.
        int capacity;
    } steps[] = {{1, 8}, {8, 8}, {9, 14}, {14, 14}, {15, 24}};
    // Runs on across the steps, so each step tops up the same array and every value equals its
    // index.
    int added = 0;
    for (const auto& step : steps) {
        while (added < step.adds) skel::FloatArray::add(array, static_cast<float>(added++));
        EXPECT_EQ(array->capacity, step.capacity) << "after " << step.adds << " adds";
        EXPECT_EQ(array->size, step.adds);
    }
    for (int i = 0; i < array->size; ++i) EXPECT_EQ(array->items[i], static_cast<float>(i));
    skel::FloatArray::dispose(array);
}

TEST(SkelArray, SetSizeEnsureCapacityAndClear) {
    skel::FloatArray* floats = skel::FloatArray::create(0);
    skel::FloatArray::setSize(floats, 5);
    EXPECT_EQ(floats->size, 5);
    EXPECT_EQ(floats->capacity, 8);
    // Room is reckoned from the size asked for, 20 * 1.75 = 35; the old capacity would give only
    // 14.
    skel::FloatArray::setSize(floats, 20);
    EXPECT_EQ(floats->capacity, 35);
    skel::FloatArray::clear(floats);
    EXPECT_EQ(floats->size, 0);
    EXPECT_EQ(floats->capacity, 35);
    skel::FloatArray::dispose(floats);

    skel::UnsignedShortArray* shorts = skel::UnsignedShortArray::create(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shorts->items[i], 0);
    skel::UnsignedShortArray::ensureCapacity(shorts, 2);
    EXPECT_EQ(shorts->capacity, 3);
    // Grows to exactly what is asked, without the 1.75 that add and setSize apply.
    skel::UnsignedShortArray::ensureCapacity(shorts, 11);
    EXPECT_EQ(shorts->capacity, 11);
    skel::UnsignedShortArray::dispose(shorts);
}

TEST(SkelArray, AddAllValuesRemoveAtAndPop) {
    const float values[] = {1, 2, 3, 4, 5};
    skel::FloatArray* floats = skel::FloatArray::create(2);
    // Offset 1, count 3: takes 2, 3 and 4, one more than the capacity of 2, so this must grow the
    // array too.
    skel::FloatArray::addAllValues(floats, values, 1, 3);
    ASSERT_EQ(floats->size, 3);
    EXPECT_EQ(std::vector<float>(floats->items, floats->items + 3), (std::vector<float>{2, 3, 4}));
    skel::FloatArray::dispose(floats);

    skel::ShortArray* shorts = skel::ShortArray::create(4);
    for (int16_t v : {10, 20, 30, 40}) skel::ShortArray::add(shorts, v);
    skel::ShortArray::removeAt(shorts, 1);
    ASSERT_EQ(shorts->size, 3);
    EXPECT_EQ(std::vector<int16_t>(shorts->items, shorts->items + 3), (std::vector<int16_t>{10, 30, 40}));
    skel::ShortArray::removeAt(shorts, 7); // out of range: ignored
    EXPECT_EQ(shorts->size, 3);

    // Arrays of arrays hand back, but do not own, their elements.
    skel::ArrayShortArray* lists = skel::ArrayShortArray::create(0);
    skel::ArrayShortArray::add(lists, shorts);
    EXPECT_EQ(skel::ArrayShortArray::pop(lists), shorts);
    EXPECT_EQ(lists->size, 0);
    EXPECT_EQ(skel::ArrayShortArray::pop(lists), nullptr);
    skel::ArrayShortArray::dispose(lists);
    skel::ShortArray::dispose(shorts);
}

TEST(SkelColor, AddFloatsClampsEachComponent) {
    skel::Color* color = skel::Color::create();
    ASSERT_NE(color, nullptr);
    skel::Color::setFromFloats(color, 0.8f, 0.8f, 0.2f, 1.5f);
    // Red 1.3 is cut to 1 and green -1.2 raised to 0, while blue stays in range at 0.45.
    skel::Color::addFloats(color, 0.5f, -2.f, 0.25f, 0.f);
    EXPECT_FLOAT_EQ(color->r, 1.f);
    EXPECT_FLOAT_EQ(color->g, 0.f);
    EXPECT_FLOAT_EQ(color->b, 0.45f);
    EXPECT_FLOAT_EQ(color->a, 1.f);
    skel::Color copy{};
    skel::Color::setFromColor(&copy, color);
    EXPECT_FLOAT_EQ(copy.b, 0.45f);
    skel::Color::dispose(color);
}

std::vector<std::string> debugModules;
// std::malloc leaves the block unzeroed, so the zeros checked below are not the hook's doing.
void* recordingMalloc(size_t size, const char* module, int line) {
    debugModules.push_back(module);
    return std::malloc(size);
}

TEST(SkelAllocation, DebugHookSeesModuleAndCallocZeroes) {
    skel::setDebugMallocFunction(recordingMalloc);
    debugModules.clear();
    skel::FloatArray* array = skel::FloatArray::create(4);
    // Taken off before the first ASSERT, which would leave the test at once with the hook still
    // set for later tests.
    skel::setDebugMallocFunction(nullptr);
    ASSERT_FALSE(debugModules.empty());
    const std::string file = "ember/editor-support/skeleton/Array.cpp";
    // Guards the subtraction below: with a shorter path it would wrap round and substr would
    // throw. Only the path's end is compared, as its front can depend on the build directory.
    ASSERT_GE(debugModules[0].size(), file.size());
    EXPECT_EQ(debugModules[0].substr(debugModules[0].size() - file.size()), file);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(array->items[i], 0.f);
    skel::FloatArray::dispose(array);

    char* copy = skel::skelStrdup("bone", "test", 1);
    EXPECT_STREQ(copy, "bone");
    skel::skelFree(copy);
    EXPECT_EQ(skel::skelStrdup(nullptr, "test", 1), nullptr);
}

} // namespace
