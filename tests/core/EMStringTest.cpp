/*
 * Exercises __String through creation, formatting, comparison, cloning and visiting. The strings
 * come from factories that leave them in the current autorelease pool, so the tests hold plain
 * pointers and release nothing themselves. The fixture empties that pool after each test, which
 * ends the life of those pointers.
 */
#include "ember/core/EMString.h"

#include "ember/core/AutoreleasePool.h"
#include "ember/core/DataVisitor.h"

#include <gtest/gtest.h>

#include <string>

using ember::__String;

namespace {

class StringTest : public testing::Test {
protected:
    void TearDown() override { ember::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(StringTest, CreateWithFormatFormatsPrintfStyle) {
    __String* s = __String::createWithFormat("%s has %d gold (%.1f%%)", "Keep", 120, 37.5);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getCString(), "Keep has 120 gold (37.5%)");
    EXPECT_TRUE(ember::PoolManager::getInstance()->getCurrentPool()->contains(s));
}

TEST_F(StringTest, LongFormattedTextIsCut) {
    // Only the first 102399 of the 200000 characters are kept; the longer text is cut without a
    // null result.
    std::string longText(200000, 'z');
    __String* s = __String::createWithFormat("%s", longText.c_str());
    EXPECT_EQ(std::string(s->getCString()), longText.substr(0, 102399));
}

TEST_F(StringTest, IsEqualComparesTextsOfStringsOnly) {
    __String* a = __String::create("same");
    EXPECT_TRUE(a->isEqual(__String::create("same")));
    EXPECT_FALSE(a->isEqual(__String::create("sam")));
    // The six bytes are "same", a zero and an x. A comparison that stopped at the zero would find
    // the two texts equal.
    EXPECT_FALSE(a->isEqual(__String::create(std::string("same\0x", 6))));
    EXPECT_FALSE(a->isEqual(nullptr));

    struct Other : ember::Ref {};
    Other other;
    EXPECT_FALSE(a->isEqual(&other));
}

TEST_F(StringTest, CloneIsAnIndependentAutoreleasedCopy) {
    __String* original = __String::create("copy me");
    __String* copy = original->clone();
    ASSERT_NE(copy, original);
    EXPECT_STREQ(copy->getCString(), "copy me");
    // The single reference is the pool's, so a caller that wants the copy past the next clear has
    // to retain it.
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    EXPECT_TRUE(ember::PoolManager::getInstance()->getCurrentPool()->contains(copy));

    ember::Clonable* asClonable = original;
    auto* viaInterface = dynamic_cast<__String*>(asClonable->clone());
    ASSERT_NE(viaInterface, nullptr);
    EXPECT_STREQ(viaInterface->getCString(), "copy me");
}

TEST_F(StringTest, AcceptVisitorDispatchesToTheStringOperation) {
    struct Recorder : ember::DataVisitor {
        std::string seen;
        void visitObject(const ember::Ref*) override { seen = "object"; }
        void visit(const __String* s) override { seen = s->getCString(); }
    } recorder;
    __String::create("visited")->acceptVisitor(recorder);
    EXPECT_EQ(recorder.seen, "visited");

    // Overrides nothing for strings, so the base visitor has to pass the object on to visitObject.
    struct Fallback : ember::DataVisitor {
        const ember::Ref* seen = nullptr;
        void visitObject(const ember::Ref* object) override { seen = object; }
    } fallback;
    __String* s = __String::create("x");
    s->acceptVisitor(fallback);
    EXPECT_EQ(fallback.seen, s);
}

} // namespace
