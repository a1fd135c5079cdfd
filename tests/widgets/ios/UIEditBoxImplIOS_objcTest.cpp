/*
 * Drives an edit box controller inside a launched headless engine, feeding it keys through the
 * host's text input or calling its text view callbacks directly. Results are read back from the
 * delegate's event list, from the text and refresh count kept in impl, and from the native view
 * the controller currently uses. The fixture starts the engine before building the controller and
 * takes them down in the opposite order. Tests that type open the keyboard first, because text
 * delivered while it is closed is expected to be dropped.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/HeadlessEngine.h"
#include "ember/platform/GLView.h"
#include "ember/core/ScriptEngineManager.h"
#include "ember/platform/ios/EMEAGLView.h"
#include "ember/widgets/ios/UIEditBoxImplIOS_objc.h"
#include "ember/scene/Scene.h"
#include "ember/text-tilemap-particles/Label.h"
#include "ember/widgets/EditBox.h"
#include "ember/widgets/EditBoxImplCommon.h"

using namespace ember;
using EndAction = ui::EditBoxDelegate::EditBoxEndAction;

namespace {

// Flattens the callbacks into one list of strings, so a single comparison covers their order,
// their number and their payload. The end action is stored as its integer value, as in
// "endAction:3".
struct Recorder : ui::EditBoxDelegate {
    std::vector<std::string> events;
    void editBoxEditingDidBegin(ui::EditBox*) override { events.push_back("begin"); }
    void editBoxEditingDidEnd(ui::EditBox*) override { events.push_back("end"); }
    void editBoxTextChanged(ui::EditBox*, const std::string& text) override { events.push_back("changed:" + text); }
    void editBoxReturn(ui::EditBox*) override { events.push_back("return"); }
    void editBoxEditingDidEndWithAction(ui::EditBox*, EndAction action) override {
        events.push_back("endAction:" + std::to_string(static_cast<int>(action)));
    }
};

// Stores common events as handler and name, such as "7:began", and answers 1 to every event,
// including the types it does not record. The vector is borrowed from the test and is not freed
// here.
struct RecordingScript : ScriptEngine {
    std::vector<std::string>* names;
    explicit RecordingScript(std::vector<std::string>* out) : names(out) {}
    int sendEvent(ScriptEvent* event) override {
        if (event->type == kCommonEvent) {
            auto* data = static_cast<ui::CommonScriptData*>(event->data);
            names->push_back(std::to_string(data->handler) + ":" + data->eventName);
        }
        return 1;
    }
    void setCalledFromScript(bool) override {}
    bool isCalledFromScript() const override { return false; }
};

} // namespace

// The controller over a launched engine: keys come in through the host's text input.
class UIEditBoxImplIOS_objcTest : public HeadlessEngine {
protected:
    void SetUp() override {
        // A fatal assertion inside the base SetUp returns from that function alone. The wrapper
        // makes this SetUp stop too, instead of going on without an engine.
        ASSERT_NO_FATAL_FAILURE(HeadlessEngine::SetUp());
        ASSERT_TRUE(launch());
        host.stepRefreshes(1);
        box.setDelegate(&recorder);
        controller = std::make_unique<UIEditBoxImplIOS_objc>(Rect(0, 0, 60, 30), &impl);
    }
    void TearDown() override {
        // The controller goes while the engine is still running, since its view may still sit
        // under the GL view. The box and impl it points to are fixture members and live on past
        // this method.
        controller.reset();
        // Runs after every test, although one test alone installs a script engine, so that none
        // carries over into the next.
        ScriptEngineManager::getInstance()->removeScriptEngine();
        HeadlessEngine::TearDown();
    }
    EMEAGLView* platformView() const {
        return static_cast<EMEAGLView*>(Director::getInstance()->getOpenGLView()->getEAGLView());
    }

    // The order of these members matters: impl keeps the address of box and the controller that of
    // impl. Members are destroyed in reverse, so box outlives impl and impl outlives the
    // controller.
    ui::EditBox box;
    ui::EditBoxImplCommon impl{&box};
    Recorder recorder;
    std::unique_ptr<UIEditBoxImplIOS_objc> controller;
};

TEST_F(UIEditBoxImplIOS_objcTest, OneLineEditingReportsBeginChangesAndReturnInOrder) {
    std::vector<std::string> script;
    ScriptEngineManager::getInstance()->setScriptEngine(new RecordingScript(&script));
    box.registerScriptEditBoxHandler(7);
    controller->setInputMode(static_cast<int>(ui::EditBox::InputMode::SINGLE_LINE));
    controller->setReturnType(static_cast<int>(ui::EditBox::KeyboardReturnType::SEND));

    // Typed before the keyboard opens, so no "changed:lost" may turn up in the events below.
    host.deliverInsertText("lost");
    controller->openKeyboard();
    EXPECT_TRUE(host.isTextInputActive());
    EXPECT_TRUE(controller->isEditState());
    EXPECT_EQ(controller->textInput()->superview(), platformView());
    host.deliverInsertText("a");
    // One character in two bytes, delivered at once: it has to give one change event, not two.
    host.deliverInsertText("\xC3\xA9");
    host.deliverInsertText("z");
    host.deliverDeleteBackward();
    // In single-line mode a line break is not inserted. It ends editing, which brings the last
    // three events of the list.
    host.deliverInsertText("\n");

    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"begin", "changed:a", "changed:a\xC3\xA9", "changed:a\xC3\xA9z",
                                        "changed:a\xC3\xA9", "endAction:3", "end", "return"}));
    // Scripts hear seven events where the delegate hears eight: the end action has no script event
    // of its own.
    EXPECT_EQ(script, (std::vector<std::string>{"7:began", "7:changed", "7:changed", "7:changed", "7:changed",
                                                "7:ended", "7:return"}));
    EXPECT_EQ(impl.getText(), "a\xC3\xA9");
    // One refresh for the whole session, whereas closing a multi-line view further down counts
    // two.
    EXPECT_EQ(impl.getRefreshCount(), 1);
    EXPECT_FALSE(controller->isEditState());
    EXPECT_FALSE(host.isTextInputActive());
    host.deliverInsertText("late");
    EXPECT_EQ(controller->text(), "a\xC3\xA9");
}

TEST_F(UIEditBoxImplIOS_objcTest, EndActionFollowsReturnTypeOnlyWhenReturnEndedEditing) {
    struct Case {
        // Kept as a plain integer so that 9, which matches none of the return types, can be passed
        // as well and shown to fall back to the default key.
        int returnType;
        bool pressReturn;
        EndAction expected;
        int returnKey;
    };
    // The two rows with type 5 differ only in how editing ends: pressing return gives TAB_TO_NEXT,
    // closing the keyboard gives UNSPECIFIED.
    const Case cases[] = {
        {0, true, EndAction::UNSPECIFIED, kUIReturnKeyDefault}, {1, true, EndAction::UNSPECIFIED, kUIReturnKeyDone},
        {2, true, EndAction::RETURN, kUIReturnKeySend},         {3, true, EndAction::RETURN, kUIReturnKeySearch},
        {4, true, EndAction::RETURN, kUIReturnKeyGo},           {5, true, EndAction::TAB_TO_NEXT, kUIReturnKeyNext},
        {5, false, EndAction::UNSPECIFIED, kUIReturnKeyNext},   {9, true, EndAction::UNSPECIFIED, kUIReturnKeyDefault},
    };
    controller->setInputMode(static_cast<int>(ui::EditBox::InputMode::SINGLE_LINE));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "return type " << c.returnType << " pressed " << c.pressReturn);
        controller->setReturnType(c.returnType);
        EXPECT_EQ(controller->textInput()->returnKeyType(), c.returnKey);
        // Resets the flag the row before may have left set. Without this, the row that closes the
        // keyboard could still report the action of the return press before it.
        controller->setReturnPressed(false);
        recorder.events.clear();
        controller->openKeyboard();
        if (c.pressReturn)
            host.deliverInsertText("\n");
        else
            controller->closeKeyboard();
        // No text is typed in these rows, so "begin" is at index 0 and the end action at index 1.
        // The size is asserted because reading past the end of the vector would be undefined.
        ASSERT_GE(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[1], "endAction:" + std::to_string(static_cast<int>(c.expected)));
        EXPECT_FALSE(host.isTextInputActive());
    }
}

TEST_F(UIEditBoxImplIOS_objcTest, MaximumLengthRefusesTypingAndCutsLongText) {
    // With a limit of 3, "ab" fits, and "cd" is refused whole rather than cut to "c". The two-byte
    // character counts as one, so 2 + 1 = 3 is accepted, and "x" is refused.
    box.setMaxLength(3);
    controller->openKeyboard();
    host.deliverInsertText("ab");
    host.deliverInsertText("cd");       // would make four
    host.deliverInsertText("\xC3\xA9"); // one character, two bytes
    host.deliverInsertText("x");
    EXPECT_EQ(controller->text(), "ab\xC3\xA9");
    // The last event still belongs to the accepted character, so a refused key reports no change.
    EXPECT_EQ(recorder.events.back(), "changed:ab\xC3\xA9");

    struct Case {
        int max;
        std::string text;
        EMUITextRange range;
        std::string replacement;
        bool allowed;
    };
    // The new length is the old one minus the range plus the replacement. For "abc" with range {1,
    // 1}, "z" gives 3 - 1 + 1 = 3 and passes, while "zz" gives 4 and fails. Range {2, 2} would end
    // at 4 in a text of 3, so it is refused even with nothing to insert.
    const Case cases[] = {
        {-1, "abcdef", {0, 0}, "xyz", true}, {3, "abc", {1, 1}, "z", true},
        {3, "abc", {1, 1}, "zz", false},     {3, "abc", {2, 2}, "", false}, // reaches past the text
        {0, "", {0, 0}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " <- " + c.replacement);
        box.setMaxLength(c.max);
        controller->setText(c.text);
        EXPECT_EQ(controller->textViewShouldChangeTextInRange(controller->textInput(), c.range, c.replacement),
                  c.allowed);
    }

    // Text that got longer than the maximum some other way is cut on change; a negative one never cuts.
    box.setMaxLength(2);
    // Five characters in six bytes. The cut counts characters and keeps two of them, which is
    // three bytes; cutting at two bytes would split the second character.
    controller->setText("h\xC3\xA9llo");
    controller->textViewDidChange(controller->textInput());
    EXPECT_EQ(controller->text(), "h\xC3\xA9");
    EXPECT_EQ(recorder.events.back(), "changed:h\xC3\xA9");
    box.setMaxLength(-1);
    controller->setText("hello");
    controller->textViewDidChange(controller->textInput());
    EXPECT_EQ(controller->text(), "hello");
}

TEST_F(UIEditBoxImplIOS_objcTest, SwitchingViewsHandsOverContentAndReappliesOptions) {
    EMUITextInput* first = controller->textInput();
    ASSERT_TRUE(first->isTextView());
    EXPECT_EQ(first->emui_font()->size, 20.0f); // two thirds of the frame height
    EXPECT_EQ(first->autocapitalizationType(), kUITextAutocapitalizationTypeNone);
    EXPECT_TRUE(first->isHidden());
    // These options are set on the first, multi-line view. The loop then checks that they reach
    // the views that take its place.
    controller->setText("hi");
    controller->setPlaceHolder("name");
    controller->setFont({"Marker", 14});
    controller->setTextColor(Color4F::RED);
    controller->setInputFlag(static_cast<int>(ui::EditBox::InputFlag::PASSWORD));
    controller->setReturnType(static_cast<int>(ui::EditBox::KeyboardReturnType::GO));

    struct Case {
        int mode;
        bool multiLine;
        int keyboard;
    };
    // Mode 0 alone gives a multi-line view. Placed between 6 and 42, it forces a switch in both
    // directions, and 42 shows that an unknown mode becomes a single-line view with the default
    // keyboard.
    const Case cases[] = {{1, false, kUIKeyboardTypeEmailAddress}, {2, false, kUIKeyboardTypeDecimalPad},
                          {3, false, kUIKeyboardTypePhonePad},     {4, false, kUIKeyboardTypeURL},
                          {5, false, kUIKeyboardTypeDecimalPad},   {6, false, kUIKeyboardTypeDefault},
                          {0, true, kUIKeyboardTypeDefault},       {42, false, kUIKeyboardTypeDefault}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        controller->setInputMode(c.mode);
        // Fetched again in each row, because a mode change can put a different view in place of
        // the old one.
        EMUITextInput* view = controller->textInput();
        EXPECT_EQ(view->isTextView(), c.multiLine);
        EXPECT_EQ(view->keyboardType(), c.keyboard);
        EXPECT_EQ(view->emui_text(), std::optional<std::string>("hi"));
        EXPECT_EQ(view->emui_placeholder(), std::optional<std::string>("name"));
        EXPECT_EQ(view->emui_font(), (std::optional<EMUIFont>(EMUIFont{"Marker", 14})));
        EXPECT_EQ(view->emui_textColor()->r, 1.0f);
        EXPECT_TRUE(view->emui_secureTextEntry());
        EXPECT_EQ(view->returnKeyType(), kUIReturnKeyGo);
    }
    EXPECT_EQ(controller->getDefaultFontName(), "Marker");
}

TEST_F(UIEditBoxImplIOS_objcTest, MultiLineTakesLineBreaksAndWaitsForComposedText) {
    controller->setPlaceHolder("say");
    // The cast is unchecked. It holds because the controller starts out with the multi-line view
    // and this test sets no input mode.
    auto* view = static_cast<EMUIMultilineTextField*>(controller->textInput());
    controller->openKeyboard();
    host.deliverInsertText("a");
    // Here the line break becomes part of the text and editing goes on, so the test has to close
    // the keyboard itself.
    host.deliverInsertText("\n");
    EXPECT_EQ(view->placeHolderLabel().alpha, 0.0f);
    // Marked text is still being composed: it changes neither text() nor the event list until it
    // is unmarked, and then "ni" arrives as one change.
    host.deliverMarkedText("ni");
    EXPECT_EQ(controller->text(), "a\n");
    host.deliverUnmarkText();
    controller->closeKeyboard();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "changed:a", "changed:a\n", "changed:a\nni",
                                                         "endAction:0", "end", "return"}));
    EXPECT_EQ(impl.getText(), "a\nni");
    // Refreshed before the end of editing and again after it.
    EXPECT_EQ(impl.getRefreshCount(), 2);
    EXPECT_EQ(controller->textInput()->superview(), nullptr);
    controller->setText("");
    EXPECT_EQ(view->placeHolderLabel().alpha, 1.0f);
}

TEST_F(UIEditBoxImplIOS_objcTest, DelegateThatDropsTheEditBoxStopsTheRefresh) {
    struct Dropper : Recorder {
        ui::EditBoxImplCommon* impl = nullptr;
        // Takes the box away during the last callback of the session, before the controller gets
        // to its refresh.
        void editBoxReturn(ui::EditBox*) override { impl->setEditBox(nullptr); }
    } dropper;
    dropper.impl = &impl;
    box.setDelegate(&dropper);
    controller->setInputMode(6);
    controller->openKeyboard();
    host.deliverInsertText("q");
    host.deliverInsertText("\n");
    // The one-line test counts one refresh at this point. The text is stored all the same, so it
    // must have been handed over before the return callback ran.
    EXPECT_EQ(impl.getRefreshCount(), 0);
    EXPECT_EQ(impl.getText(), "q");
}

TEST_F(UIEditBoxImplIOS_objcTest, TheEngineDrawsTheShownViewAsALabelOverTheScene) {
    controller->setInputMode(6);
    controller->setVisible(true);
    controller->openKeyboard();
    host.deliverInsertText("ok");
    Label* overlay = controller->textInput()->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getString(), "ok");
    EXPECT_EQ(overlay->getParent(), static_cast<Node*>(Director::getInstance()->getRunningScene()));
    EXPECT_TRUE(overlay->isVisible());
    host.stepRefreshes(1);

    // Switched while editing. The overlay then shows one star per character: "ok" and the two-byte
    // character give three stars, not four.
    controller->setInputFlag(static_cast<int>(ui::EditBox::InputFlag::PASSWORD));
    host.deliverInsertText("\xC3\xA9");
    EXPECT_EQ(overlay->getString(), "***");
    controller->closeKeyboard();
    // Closing hides the label rather than deleting it, so the pointer taken above is still used
    // here.
    EXPECT_FALSE(overlay->isVisible());
}
