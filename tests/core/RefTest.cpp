/*
 * Checks reference counting and the containers built on it, by reading counts and by watching the
 * order in which probes are deleted. A new object starts with one reference; autorelease leaves
 * one release to the current pool, which carries it out on clear. The array, the vector and the
 * map retain what they take in and release it on removal. The pool outlives the single tests, so
 * their fixture empties it before and after each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/core/Map.h"
#include "ember/core/ObjectArray.h"
#include "ember/core/Ref.h"
#include "ember/core/Vector.h"

using namespace ember;

namespace {

// Records its name in a shared log when it is deleted.
class Probe : public Ref {
public:
    Probe(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    // The hook runs inside the destructor, after the name is logged, so a test can autorelease a
    // new object in the middle of a clear.
    ~Probe() override {
        if (_log) _log->push_back(_name);
        if (_onDelete) _onDelete();
    }
    // The pool takes over the only reference: without a retain the pointer is good until the next
    // clear.
    static Probe* create(const std::string& name, std::vector<std::string>* log) {
        auto* probe = new Probe(name, log);
        probe->autorelease();
        return probe;
    }
    std::function<void()> _onDelete;

private:
    std::string _name;
    // Not owned, and must outlive the probe; null turns recording off.
    std::vector<std::string>* _log;
};

AutoreleasePool* pool() { return PoolManager::getInstance()->getCurrentPool(); }

class RefPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool()->clear(); }
    // Probes still in the pool write to the log when they go, so they must go while the fixture
    // exists.
    void TearDown() override { pool()->clear(); }
    std::vector<std::string> deleted;
};

} // namespace

TEST(RefTest, CountsAndConsecutiveIds) {
    auto* a = new Probe("a", nullptr);
    auto* b = new Probe("b", nullptr);
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // Holds only if no other Ref is created between the two lines above.
    EXPECT_EQ(b->getObjectId(), a->getObjectId() + 1);
    a->retain();
    EXPECT_EQ(a->getReferenceCount(), 2u);
    a->release();
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();
    b->release();
}

TEST_F(RefPoolTest, FirstPoolIsNamedAndCurrent) { EXPECT_EQ(pool()->getName(), "ember autorelease pool"); }

TEST_F(RefPoolTest, ClearReleasesInAutoreleaseOrderAndKeepsRetained) {
    Probe::create("first", &deleted);
    Probe* kept = Probe::create("kept", &deleted);
    // Two references now: the pool's and the test's. The clear below takes one.
    kept->retain();
    Probe::create("last", &deleted);
    EXPECT_EQ(pool()->getObjectCount(), 3u);

    pool()->clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(pool()->getObjectCount(), 0u);
    kept->release();

    pool()->clear(); // empty pool: nothing happens
    EXPECT_EQ(deleted.size(), 3u);
}

TEST_F(RefPoolTest, AutoreleasedTwiceIsReleasedTwice) {
    auto* probe = new Probe("twice", &deleted);
    // Two references cover the two pending releases; the pool holds the same object twice, and the
    // second release deletes it.
    probe->retain();
    probe->autorelease();
    probe->autorelease();
    pool()->clear();
    EXPECT_EQ(deleted, std::vector<std::string>{"twice"});
}

TEST_F(RefPoolTest, AutoreleaseFromDestructorWaitsForNextClear) {
    Probe* dying = Probe::create("dying", &deleted);
    // The new probe enters the pool while the pool is being emptied, so it has to stay for the
    // next clear.
    dying->_onDelete = [this] { Probe::create("late", &deleted); };
    pool()->clear();
    EXPECT_EQ(deleted, std::vector<std::string>{"dying"});
    EXPECT_EQ(pool()->getObjectCount(), 1u);
    pool()->clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"dying", "late"}));
}

TEST(ObjectArrayTest, GrowsRetainsAndReleasesLastFirst) {
    std::vector<std::string> deleted;
    ObjectArray* array = objectArrayNew(0);
    // Asking for 0 still gives room for 7.
    EXPECT_EQ(array->capacity, 7);
    EXPECT_EQ(array->count, 0);

    std::vector<Probe*> probes;
    for (int i = 0; i < 9; ++i) {
        probes.push_back(new Probe(std::to_string(i), &deleted));
        objectArrayEnsureExtraCapacity(array, 1);
        objectArrayAppendObject(array, probes.back());
        probes.back()->release(); // the array holds the only reference now
    }
    // The eighth append found 7 slots full and doubled them to 14, enough for the ninth.
    EXPECT_EQ(array->capacity, 14);
    EXPECT_EQ(objectArrayGetIndexOfObject(array, probes[4]), 4);
    EXPECT_TRUE(objectArrayContainsObject(array, probes[8]));

    objectArrayRemoveObjectAtIndex(array, 1, true);
    EXPECT_EQ(deleted, std::vector<std::string>{"1"});
    EXPECT_EQ(array->count, 8);
    EXPECT_EQ(array->items[1], probes[2]); // order kept
    EXPECT_EQ(objectArrayGetIndexOfObject(array, probes[1]), -1);

    deleted.clear();
    objectArrayFree(&array);
    EXPECT_EQ(array, nullptr);
    // Freed from the last to the first; 1 is absent because it went earlier.
    EXPECT_EQ(deleted, (std::vector<std::string>{"8", "7", "6", "5", "4", "3", "2", "0"}));
    objectArrayFree(&array); // null: nothing
}

TEST(RefVectorTest, RetainsOnInsertAndReleasesOnRemoval) {
    std::vector<std::string> deleted;
    auto* a = new Probe("a", &deleted);
    auto* b = new Probe("b", &deleted);
    {
        Vector<Probe*> v;
        v.pushBack(a);
        v.pushBack(b);
        v.pushBack(a);
        // One reference from new and one for each of its two places in the vector; the copy below
        // adds two more.
        EXPECT_EQ(a->getReferenceCount(), 3u);

        Vector<Probe*> copy = v;
        EXPECT_EQ(a->getReferenceCount(), 5u);
        copy = v; // overlapping self-content: retain before release
        EXPECT_EQ(a->getReferenceCount(), 5u);
        copy.clear();
        EXPECT_EQ(a->getReferenceCount(), 3u);

        // Only the first match goes: a, b, a becomes b, a.
        v.eraseObject(a);
        EXPECT_EQ(v.size(), 2u);
        EXPECT_EQ(v.at(0), b);
        v.pushBack(a);
        // With true every match goes: b, a, a becomes b, and only the test's own reference to a is
        // left.
        v.eraseObject(a, true);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        v.eraseObject(a); // absent: nothing
        EXPECT_EQ(v.getIndex(b), 0);

        // The slot releases b and retains a.
        v.replace(0, a);
        EXPECT_EQ(b->getReferenceCount(), 1u);
        EXPECT_EQ(a->getReferenceCount(), 2u);
    }
    // The vector released a when the block ended.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(deleted, (std::vector<std::string>{"a", "b"}));
}

TEST(RefMapTest, InsertReplacesAndReleasesOldValue) {
    std::vector<std::string> deleted;
    auto* a = new Probe("a", &deleted);
    auto* b = new Probe("b", &deleted);
    {
        RefMap<Probe*> map;
        map.insert("k", a);
        // Releasing the old value before retaining the new one would be fatal if the map held the
        // last reference.
        map.insert("k", a); // same value under the same key stays alive
        EXPECT_EQ(a->getReferenceCount(), 2u);
        map.insert("k", b);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_EQ(map.at("k"), b);
        EXPECT_EQ(map.at("missing"), nullptr);
        map.insert("j", a);
        // Returns how many entries went: 1 here, 0 the second time.
        EXPECT_EQ(map.erase("k"), 1u);
        EXPECT_EQ(b->getReferenceCount(), 1u);
        EXPECT_EQ(map.erase("k"), 0u);
        EXPECT_EQ(map.size(), 1u);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(deleted.size(), 2u);
}
