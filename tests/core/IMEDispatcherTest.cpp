/*
 * Checks how the input method dispatcher moves the keyboard between delegates and where it sends
 * text. Delegates register on construction and leave on destruction; at most one is attached, and
 * that one gets inserted text, while keyboard notifications go to the registered ones. The
 * dispatcher is a single shared instance, so the stack lifetime of the delegates is what resets it
 * between tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ember/core/IMEDispatcher.h"

using namespace ember;

namespace {

std::vector<std::string> g_calls;

// Its two flags answer the dispatcher's questions about attaching and detaching. Text is collected
// per object, while callbacks go to the shared list so that their order across two fields shows.
class Field : public IMEDelegate {
public:
    Field(const char* name, bool canAttach, bool canDetach)
        : _name(name), _canAttach(canAttach), _canDetach(canDetach) {}
    std::string text;

protected:
    bool canAttachWithIME() override { return _canAttach; }
    bool canDetachWithIME() override { return _canDetach; }
    void didAttachWithIME() override { g_calls.push_back(_name + ".didAttach"); }
    void didDetachWithIME() override { g_calls.push_back(_name + ".didDetach"); }
    void insertText(const char* bytes, size_t length) override { text.append(bytes, length); }
    void keyboardWillShow(IMEKeyboardNotificationInfo&) override { g_calls.push_back(_name + ".willShow"); }

private:
    std::string _name;
    bool _canAttach;
    bool _canDetach;
};

// Keeps every base behaviour, so it may never take the keyboard.
class PlainDelegate : public IMEDelegate {};

class IMEDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    IMEDispatcher* ime = IMEDispatcher::getInstance();
};

} // namespace

TEST_F(IMEDispatcherTest, SwitchingNeedsBothTheOldToLeaveAndTheNewToAgree) {
    struct Case {
        bool oldCanDetach;
        bool newCanAttach;
        bool switched;
        std::vector<std::string> calls;
    };
    for (const Case& c : {Case{false, true, false, {}}, Case{true, false, false, {}},
                          Case{true, true, true, {"a.didDetach", "b.didAttach"}}}) {
        // Both fields die at the end of each round. That frees the keyboard even when a refuses to
        // detach, so the next round can attach its own a.
        Field a("a", true, c.oldCanDetach), b("b", c.newCanAttach, true);
        ASSERT_TRUE(a.attachWithIME());
        g_calls.clear();
        EXPECT_EQ(b.attachWithIME(), c.switched);
        EXPECT_EQ(g_calls, c.calls);
        // Text shows who really holds the keyboard: after a refused switch it still goes to a, and
        // after a successful one to b.
        ime->dispatchInsertText("x", 1);
        EXPECT_EQ(a.text, c.switched ? "" : "x");
        EXPECT_EQ(b.text, c.switched ? "x" : "");
    }
}

TEST_F(IMEDispatcherTest, AttachRules) {
    PlainDelegate plain;
    EXPECT_FALSE(plain.attachWithIME());
    EXPECT_FALSE(ime->attachDelegateWithIME(nullptr));

    Field a("a", true, true);
    ASSERT_TRUE(a.attachWithIME());
    g_calls.clear();
    EXPECT_TRUE(a.attachWithIME()); // already attached: nothing happens
    EXPECT_TRUE(g_calls.empty());

    ime->removeDelegate(&a); // as if it had never registered
    EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
    EXPECT_FALSE(a.attachWithIME());
    // Restores the registration before the field is destroyed.
    ime->addDelegate(&a);
}

TEST_F(IMEDispatcherTest, DetachOnlyForTheAttachedDelegateThatAgrees) {
    Field a("a", true, false), b("b", true, true);
    // Willing to detach, but not attached, so the request fails.
    EXPECT_FALSE(b.detachWithIME());
    ASSERT_TRUE(a.attachWithIME());
    EXPECT_FALSE(a.detachWithIME());
    EXPECT_TRUE(ime->isAnyDelegateAttachedWithIME());
}

TEST_F(IMEDispatcherTest, DestroyedAttachedDelegateLeavesNoneAttached) {
    auto field = std::make_unique<Field>("a", true, true);
    ASSERT_TRUE(field->attachWithIME());
    field.reset();
    EXPECT_FALSE(ime->isAnyDelegateAttachedWithIME());
    ime->dispatchInsertText("x", 1); // must not reach freed memory
    ime->dispatchDeleteBackward();
}

TEST_F(IMEDispatcherTest, EmptyTextIsNotDispatched) {
    Field a("a", true, true);
    ASSERT_TRUE(a.attachWithIME());
    ime->dispatchInsertText("abc", 0);
    ime->dispatchInsertText(nullptr, 3);
    EXPECT_EQ(a.text, "");
    ime->dispatchInsertText("abc", 2);
    EXPECT_EQ(a.text, "ab");
}

TEST_F(IMEDispatcherTest, KeyboardNotificationsReachEveryDelegateNewestFirst) {
    // The newer field can never attach, yet it is notified: registration is enough, and the last
    // one registered comes first.
    Field older("older", true, true), newer("newer", false, false);
    IMEKeyboardNotificationInfo info;
    ime->dispatchKeyboardWillShow(info);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"newer.willShow", "older.willShow"}));
}
