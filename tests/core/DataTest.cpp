/*
 * Checks who owns the bytes of a Data object through copying, moving, clearing and handing over.
 * Block addresses are compared throughout: a copy must have a different address, a move must keep
 * the same one. Blocks come from malloc and end in free, whether Data or the caller holds them
 * last. The last test resizes a Data through its buffer adapter.
 */
#include "ember/core/Data.h"
#include "ember/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using ember::Data;

namespace {

Data dataOf(const char* text) {
    Data d;
    // strlen leaves out the terminator, so the bytes are not a C string and textOf has to pass the
    // size explicitly.
    d.copy(reinterpret_cast<const unsigned char*>(text), static_cast<ssize_t>(std::strlen(text)));
    return d;
}

std::string textOf(const Data& d) {
    return std::string(reinterpret_cast<const char*>(d.getBytes()), static_cast<size_t>(d.getSize()));
}

TEST(Data, CopyOwnsItsOwnBytes) {
    Data original = dataOf("payload");
    Data copy(original);
    ASSERT_EQ(textOf(copy), "payload");
    EXPECT_NE(copy.getBytes(), original.getBytes());

    Data assigned = dataOf("x");
    assigned = original;
    EXPECT_EQ(textOf(assigned), "payload");
    EXPECT_NE(assigned.getBytes(), original.getBytes());
    // Through a reference, as self-assignment comes in real code.
    Data& self = assigned;
    // A copy that freed the old block before reading the source would lose its own bytes here.
    assigned = self;
    EXPECT_EQ(textOf(assigned), "payload");
}

TEST(Data, MoveHandsTheBlockOver) {
    Data source = dataOf("abc");
    unsigned char* block = source.getBytes();
    Data moved(std::move(source));
    EXPECT_EQ(moved.getBytes(), block);
    EXPECT_EQ(moved.getSize(), 3);
    // Reading the moved-from object is deliberate: Data promises that it is left null.
    EXPECT_TRUE(source.isNull());
    EXPECT_EQ(source.getBytes(), nullptr);

    Data target = dataOf("old bytes are freed");
    target = std::move(moved);
    EXPECT_EQ(target.getBytes(), block);
    EXPECT_TRUE(moved.isNull());
}

TEST(Data, CopyOfNothingIsEmpty) {
    const unsigned char bytes[] = {1, 2, 3};
    // A zero or negative size drops the previous contents instead of keeping them.
    for (ssize_t size : {ssize_t(0), ssize_t(-5)}) {
        Data d = dataOf("previous");
        d.copy(bytes, size);
        EXPECT_EQ(d.getBytes(), nullptr);
        EXPECT_EQ(d.getSize(), 0);
    }
    Data d;
    d.copy(nullptr, 10);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(d.getSize(), 0);
}

TEST(Data, NullMeansNoPointerOrNoSize) {
    EXPECT_TRUE(Data().isNull());
    EXPECT_TRUE(Data::Null.isNull());

    auto* block = static_cast<unsigned char*>(std::malloc(4));
    Data d;
    // fastSet adopts the pointer without copying. The same block is set again below, which is
    // valid only as long as fastSet does not free the pointer it held.
    d.fastSet(block, 0);
    EXPECT_TRUE(d.isNull());
    d.fastSet(block, 4);
    EXPECT_FALSE(d.isNull());
    EXPECT_EQ(d.getBytes(), block);
}

TEST(Data, TakeBufferGivesUpOwnership) {
    Data d = dataOf("take");
    ssize_t size = 0;
    // From here the block belongs to the test, which must free it.
    unsigned char* block = d.takeBuffer(&size);
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(std::memcmp(block, "take", 4), 0);
    std::free(block);

    Data other = dataOf("no size wanted");
    // The size pointer is optional, but ownership passes to the caller all the same.
    block = other.takeBuffer(nullptr);
    EXPECT_EQ(other.getBytes(), nullptr);
    EXPECT_EQ(other.getSize(), 0);
    std::free(block);
}

TEST(Data, ClearEmpties) {
    Data d = dataOf("bytes");
    d.clear();
    EXPECT_EQ(d.getBytes(), nullptr);
    EXPECT_EQ(d.getSize(), 0);
}

TEST(DataBufferAdapter, ResizesOnlyWhenTheSizeChanges) {
    Data d = dataOf("four");
    ember::ResizableBufferAdapter<Data> buffer(&d);
    unsigned char* block = d.getBytes();
    // An equal size must leave the block in place, so pointers taken earlier stay valid.
    buffer.resize(4);
    EXPECT_EQ(d.getBytes(), block);
    EXPECT_EQ(buffer.buffer(), block);

    buffer.resize(1000);
    ASSERT_EQ(d.getSize(), 1000);
    // Growing keeps the old bytes but may move the block, so buffer() has to be asked again after
    // a resize.
    EXPECT_EQ(std::memcmp(d.getBytes(), "four", 4), 0);
    EXPECT_EQ(buffer.buffer(), d.getBytes());

    Data empty;
    ember::ResizableBufferAdapter<Data> fill(&empty);
    // Resizing also works from a null block, giving an empty Data room to be filled through the
    // adapter.
    fill.resize(3);
    ASSERT_EQ(empty.getSize(), 3);
    std::memcpy(fill.buffer(), "xyz", 3);
    EXPECT_EQ(textOf(empty), "xyz");
}

} // namespace
