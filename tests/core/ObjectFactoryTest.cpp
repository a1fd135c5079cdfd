/*
 * Checks how names registered with the object factory turn into objects. Building a ClassInfo is
 * enough to register it, and each creator puts its own number into the object, so that number
 * shows which creator ran. The factory is a shared instance, so the fixture destroys it after each
 * test to keep names from carrying over.
 */
#include "ember/core/ObjectFactory.h"

#include <gtest/gtest.h>

#include "ember/core/Ref.h"

namespace {

using ember::ObjectFactory;
using ember::Ref;

struct Made : public Ref {
    explicit Made(int which) : kind(which) {}
    int kind;
};

Ref* makeFirst() { return new Made(1); }
Ref* makeSecond() { return new Made(2); }

class ObjectFactoryTest : public testing::Test {
protected:
    void TearDown() override { ObjectFactory::destroyInstance(); }
};

// Takes over the caller's reference and releases it after reading. Null gives 0, a number no
// creator here uses.
int kindOf(Ref* object) {
    int kind = object ? static_cast<Made*>(object)->kind : 0;
    if (object) object->release();
    return kind;
}

TEST_F(ObjectFactoryTest, FirstRegistrationStays) {
    ObjectFactory::ClassInfo first("Button", makeFirst);
    ObjectFactory::ClassInfo second("Button", makeSecond);
    EXPECT_EQ(kindOf(ObjectFactory::getInstance()->createObject("Button")), 1);

    // A record built without a name or creator must not disturb Button.
    ObjectFactory::getInstance()->registerType(ObjectFactory::ClassInfo());
    EXPECT_EQ(kindOf(ObjectFactory::getInstance()->createObject("Button")), 1);
}

TEST_F(ObjectFactoryTest, CreatorUsedWithoutCreateFunction) {
    int calls = 0;
    ObjectFactory::ClassInfo info("Slider", [&calls]() -> Ref* {
        ++calls;
        return new Made(3);
    });
    EXPECT_EQ(kindOf(ObjectFactory::getInstance()->createObject("Slider")), 3);
    EXPECT_EQ(calls, 1);
}

TEST_F(ObjectFactoryTest, UnregisteredNameGivesNullAndStaysEmpty) {
    EXPECT_EQ(ObjectFactory::getInstance()->createObject("Nobody"), nullptr);
    // The empty record left behind does not block a later registration.
    ObjectFactory::ClassInfo later("Nobody", makeSecond);
    EXPECT_EQ(kindOf(ObjectFactory::getInstance()->createObject("Nobody")), 2);
}

} // namespace
