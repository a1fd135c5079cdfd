/*
 * Feeds text, keyboard frames, touches and keys into the headless host and checks what arrives at
 * the engine's end. Input goes from the host through the native view to the GL view and the
 * dispatchers, and ends in a recording text field, a touch slot or a keyboard listener. The
 * fixture launches the engine and draws one frame before each test, so both views exist by then.
 * Text needs two things at once: a field attached to the input method and an open keyboard.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/HeadlessEngine.h"
#include "ember/core/EventDispatcher.h"
#include "ember/core/EventKeyboard.h"
#include "ember/core/EventListenerKeyboard.h"
#include "ember/core/EventListenerTouch.h"
#include "ember/core/IMEDispatcher.h"
#include "ember/platform/GLView.h"
#include "ember/platform/ios/EMEAGLView.h"

using namespace ember;

namespace {

// Records what the input method sends it. It agrees to every attach and detach, so a refusal would
// have to come from elsewhere, and deletions are only counted: text never gets shorter.
class TextField : public IMEDelegate {
public:
    std::string text;
    int deletes = 0;
    std::vector<std::string> keyboard;
    // Filled by keyboardDidShow alone; the other notifications leave it as it was.
    IMEKeyboardNotificationInfo lastInfo;

    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* bytes, size_t length) override { text.append(bytes, length); }
    void deleteBackward() override { ++deletes; }
    void keyboardWillShow(IMEKeyboardNotificationInfo& info) override { keyboard.push_back("willShow"); }
    void keyboardDidShow(IMEKeyboardNotificationInfo& info) override {
        keyboard.push_back("didShow");
        lastInfo = info;
    }
    void keyboardWillHide(IMEKeyboardNotificationInfo& info) override { keyboard.push_back("willHide"); }
    void keyboardDidHide(IMEKeyboardNotificationInfo& info) override { keyboard.push_back("didHide"); }
};

} // namespace

class NativeViewTest : public HeadlessEngine {
protected:
    void SetUp() override {
        // A fatal assertion only leaves the function it stands in, so without this wrapper the
        // set-up would go on after the base class had failed.
        ASSERT_NO_FATAL_FAILURE(HeadlessEngine::SetUp());
        ASSERT_TRUE(launch());
        host.stepRefreshes(1);
        glview = Director::getInstance()->getOpenGLView();
        view = static_cast<EMEAGLView*>(glview->getEAGLView());
        ASSERT_NE(view, nullptr);
    }

    // Both pointers are borrowed from the running engine, fetched anew for each test and not freed
    // here.
    GLView* glview = nullptr;
    EMEAGLView* view = nullptr;
};

TEST_F(NativeViewTest, TypedTextReachesTheAttachedFieldOnlyWhileTheKeyboardIsOpen) {
    TextField field;
    host.deliverInsertText("lost"); // no keyboard yet
    ASSERT_TRUE(field.attachWithIME());
    glview->setIMEKeyboardState(true);
    EXPECT_TRUE(host.isTextInputActive());
    EXPECT_TRUE(view->isKeyboardShown());
    EXPECT_EQ(view->caretRect().size.height, 0);

    // The bytes C3 A9 are one character in UTF-8, and E3 81 8B below are another. The field ends
    // up with "h", the first, "x" and the second: "ka" was replaced by the "x" typed over it,
    // while the last composition was ended and so delivered.
    host.deliverInsertText("h\xC3\xA9");
    host.deliverMarkedText("ka");
    host.deliverInsertText("x"); // pending composition is dropped
    host.deliverMarkedText("\xE3\x81\x8B");
    host.deliverUnmarkText(); // composition ends: its text is sent
    host.deliverDeleteBackward();
    EXPECT_EQ(field.text, "h\xC3\xA9x\xE3\x81\x8B");
    EXPECT_EQ(field.deletes, 1);

    glview->setIMEKeyboardState(false);
    EXPECT_FALSE(view->isKeyboardShown());
    EXPECT_EQ(view->caretRect().size.width, 0);
    // The field is still attached here; the closed keyboard alone keeps this text out.
    host.deliverInsertText("late");
    EXPECT_EQ(field.text, "h\xC3\xA9x\xE3\x81\x8B");
    EXPECT_EQ(field.keyboard, (std::vector<std::string>{"willShow", "didShow", "willHide", "didHide"}));
}

// The reverse of typing with the keyboard closed: it stays open, but with no field attached both
// the text and the deletion go nowhere.
TEST_F(NativeViewTest, DetachedFieldGetsNoText) {
    TextField field;
    ASSERT_TRUE(field.attachWithIME());
    glview->setIMEKeyboardState(true);
    ASSERT_TRUE(field.detachWithIME());
    host.deliverInsertText("a");
    host.deliverDeleteBackward();
    EXPECT_EQ(field.text, "");
    EXPECT_EQ(field.deletes, 0);
    glview->setIMEKeyboardState(false);
}

TEST_F(NativeViewTest, KeyboardFrameArrivesInDesignUnitsFromTheBottom) {
    TextField field;
    // A keyboard covering the lower quarter of the 64 x 32 view.
    host::HostRect frame{0, 24, 64, 8};
    // The field was never attached, so keyboard notifications reach it without that. The host
    // counts y from the top and the engine from the bottom: 32 - 24 - 8 = 0. Width and height stay
    // 64 and 8, one design unit to a point.
    host.deliverKeyboard(host::KeyboardNotification::DID_SHOW, frame, frame, 0.25);
    EXPECT_FLOAT_EQ(field.lastInfo.end.origin.y, 0);
    EXPECT_FLOAT_EQ(field.lastInfo.end.size.height, 8);
    EXPECT_FLOAT_EQ(field.lastInfo.end.size.width, 64);
    EXPECT_FLOAT_EQ(field.lastInfo.duration, 0.25f);
    EXPECT_TRUE(view->isKeyboardShown());
    host.deliverKeyboard(host::KeyboardNotification::DID_HIDE, frame, frame, 0.25);
    EXPECT_FALSE(view->isKeyboardShown());
}

TEST_F(NativeViewTest, AtMostTenTouchesPerCallReachTheGLView) {
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    std::vector<host::HostTouch> touches;
    // Eleven distinct ids, 500 to 510, one more than the limit, so slot 10 must stay empty.
    for (int i = 0; i < 11; ++i) touches.push_back({500 + i, 2.0f * i, 3.0f, 0, 0});
    host.deliverTouches(host::TouchPhase::BEGAN, touches.data(), 11);
    EXPECT_EQ(GLView::getTouchIdCount(), 10u);
    EXPECT_EQ(GLView::getTouchInSlot(10), nullptr);
    // Cancelling the first ten must free every slot, as the eleventh touch never got one.
    host.deliverTouches(host::TouchPhase::CANCELLED, touches.data(), 10);
    EXPECT_EQ(GLView::getTouchIdCount(), 0u);
}

TEST_F(NativeViewTest, HostKeysReachKeyboardListenersAsPressedThenReleased) {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    dispatcher->setEnabled(true);
    std::vector<std::string> seen;
    auto* listener = EventListenerKeyboard::create();
    listener->onKeyPressed = [&seen](int code, Event*) { seen.push_back("down " + std::to_string(code)); };
    listener->onKeyReleased = [&seen](int code, Event*) { seen.push_back("up " + std::to_string(code)); };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);
    host.deliverKey(EventKeyboard::KEY_BACK, true);
    host.deliverKey(EventKeyboard::KEY_BACK, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"down 6", "up 6"}));
    // A listener with only one callback skips the other kind.
    listener->onKeyPressed = nullptr;
    // The callback is cleared on a listener that is already registered, so the change must take
    // effect without adding it again.
    seen.clear();
    host.deliverKey(EventKeyboard::KEY_BACK, true);
    host.deliverKey(EventKeyboard::KEY_BACK, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"up 6"}));
    // The callbacks hold a reference to the local list of seen keys, so the listener has to go
    // before the test returns.
    dispatcher->removeEventListener(listener);
}
