/*
 * Drives TextFieldTTF through the shared input-method dispatcher and checks the stored text, the
 * label actually displayed, the questions put to the delegate and the pixels drawn. Input goes to
 * the dispatcher rather than to a field, so it lands in whichever field holds the keyboard. That
 * holder is global state shared between tests, which is why the fixture remembers the fields it
 * makes and detaches them at teardown. Delegates are locals of a test, so each is unhooked from
 * its field before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LabelFixture.h"
#include "ember/core/IMEDispatcher.h"
#include "ember/platform/GLView.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/TextFieldTTF.h"

using namespace ember;
using label_test::LabelFixture;
using label_test::Rgba;

namespace {

// Three bytes, one character; the mask a secure field uses until another style is set.
const std::string kBullet = "\xE2\x80\xA2";
const std::string kEAcute = "\xC3\xA9";    // two bytes, one character
const std::string kBlock = "\xE2\x96\x88"; // fills its whole box in the TrueType font

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Writes every question it is asked and refuses what it is told to.
class RecordingDelegate : public TextFieldDelegate {
public:
    bool onTextFieldAttachWithIME(TextFieldTTF*) override { return note("attach", refuseAttach); }
    bool onTextFieldDetachWithIME(TextFieldTTF*) override { return note("detach", refuseDetach); }
    // The text comes with a length, so the string is built from both rather than by looking for a
    // terminator. A lone newline has its own flag, which lets a case accept ordinary text yet
    // refuse the newline that would end editing.
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t length) override {
        const std::string s(text, length);
        return note("insert:" + s, s == "\n" ? refuseNewline : refuseInsert);
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, size_t length) override {
        return note("delete:" + std::string(text, length), refuseDelete);
    }
    // Not recorded, so drawing a frame leaves the list of calls unchanged. Returning true makes
    // the field skip its drawing.
    bool onVisit(TextFieldTTF*, Renderer*, const Mat4&, uint32_t) override { return hide; }

    // With all flags false the delegate lets everything through; true means refuse, or for hide,
    // do not draw.
    bool refuseAttach = false, refuseDetach = false, refuseInsert = false, refuseNewline = false, refuseDelete = false,
         hide = false;
    std::vector<std::string> calls;

private:
    // Records the question before answering, so refused requests appear in the list too.
    bool note(const std::string& call, bool answer) {
        calls.push_back(call);
        return answer;
    }
};

class TextFieldTTFTest : public LabelFixture {
protected:
    void TearDown() override {
        // The dispatcher outlives the test: leave nothing attached.
        for (TextFieldTTF* f : fields) f->detachWithIME();
        LabelFixture::TearDown();
    }

    // Makes a field whose lower-left corner sits at (10, 10), which the pixel checks rely on.
    // TearDown calls into each field listed here, so one that a test destroys itself must be made
    // with new instead.
    TextFieldTTF* field(bool bitmapFont = true) {
        TextFieldTTF* f = TextFieldTTF::create();
        if (bitmapFont) {
            EXPECT_TRUE(f->setBMFontFilePath(bitmapFontPath()));
        } else {
            EXPECT_TRUE(f->setTTFConfig(TTFConfig(kTrueTypeFont, 20)));
        }
        f->setAnchorPoint(Vec2::ZERO);
        f->setPosition(Vec2(10, 10));
        fields.push_back(f);
        return f;
    }
    static IMEDispatcher* ime() { return IMEDispatcher::getInstance(); }
    static void type(const std::string& text) { ime()->dispatchInsertText(text.data(), text.size()); }
    // The qualified call gets the string the label lays out, which may be masks or the
    // placeholder, while getString on the field gives the typed text.
    static std::string shown(TextFieldTTF* f) { return f->Label::getString(); }

    std::vector<TextFieldTTF*> fields;
};

TEST_F(TextFieldTTFTest, NewlineEndsTheEditingAndNeverEntersTheText) {
    // The flags configure the delegate; the rest is the expected outcome. For "ab\ncd" the
    // delegate is asked about "ab", then about the newline alone, then about detaching, and "cd"
    // is dropped without a question.
    struct Case {
        const char* typed;
        bool refuseInsert, refuseNewline;
        const char* text;
        bool attachedAfter;
        std::vector<std::string> calls;
    } cases[] = {
        {"ab\ncd", false, false, "ab", false, {"insert:ab", "insert:\n", "detach"}},
        {"\n", false, false, "", false, {"insert:\n", "detach"}},
        {"\n", false, true, "", true, {"insert:\n"}},
        // A refused insertion ends the call before the newline is looked at.
        {"ab\n", true, false, "", true, {"insert:ab"}},
        {"xy", false, false, "xy", true, {"insert:xy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TextFieldTTF* f = field();
        RecordingDelegate delegate;
        delegate.refuseInsert = c.refuseInsert;
        delegate.refuseNewline = c.refuseNewline;
        f->setDelegate(&delegate);
        ASSERT_TRUE(f->attachWithIME());
        // Drops the "attach" entry so that the comparison covers just what typing caused.
        delegate.calls.clear();

        type(c.typed);
        EXPECT_EQ(f->getString(), c.text);
        EXPECT_EQ(f->getContentText(), c.text);
        EXPECT_EQ(f->isAttachedWithIME(), c.attachedAfter);
        EXPECT_EQ(ime()->isAnyDelegateAttachedWithIME(), c.attachedAfter);
        EXPECT_EQ(delegate.calls, c.calls);
        // Cases that end still attached would otherwise carry the keyboard into the next round.
        f->detachWithIME();
        f->setDelegate(nullptr);
    }
}

TEST_F(TextFieldTTFTest, AttachAndDetachFollowTheDelegateAndTheDispatcher) {
    TextFieldTTF* first = field();
    TextFieldTTF* second = field();
    RecordingDelegate delegate;
    first->setDelegate(&delegate);

    delegate.refuseAttach = true;
    EXPECT_FALSE(first->attachWithIME());
    EXPECT_FALSE(first->isAttachedWithIME());
    // Nobody holds the keyboard after the refused attach, so this text must go nowhere.
    type("a");
    EXPECT_EQ(first->getString(), "");

    delegate.refuseAttach = false;
    ASSERT_TRUE(first->attachWithIME());
    // The attached field refuses to let go: the other field cannot take the keyboard.
    delegate.refuseDetach = true;
    // Attaching the second field first asks the current holder to detach; its refusal makes the
    // whole attach fail.
    EXPECT_FALSE(second->attachWithIME());
    EXPECT_FALSE(first->detachWithIME());
    type("a");
    EXPECT_EQ(first->getString(), "a");

    delegate.refuseDetach = false;
    EXPECT_TRUE(second->attachWithIME());
    EXPECT_FALSE(first->isAttachedWithIME());
    type("b");
    EXPECT_EQ(first->getString(), "a");
    EXPECT_EQ(second->getString(), "b");
    // In order: the refused attach, the accepted one, the refusal met by the second field, the
    // refused direct detach, the insertion, and the detach that finally hands over. The "b" is
    // missing because the second field has no delegate.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"attach", "attach", "detach", "detach", "insert:a", "detach"}));
    first->setDelegate(nullptr);
}

TEST_F(TextFieldTTFTest, DestroyingTheAttachedFieldReleasesTheKeyboard) {
    // Created with new so that the release below drops the sole reference and destroys it while
    // attached.
    auto* f = new TextFieldTTF();
    ASSERT_TRUE(f->attachWithIME());
    f->release();
    EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME());
    type("late"); // reaches nobody
    ime()->dispatchDeleteBackward();
}

namespace {
// Notes whether the keyboard is open.
class KeyboardView : public GLView {
public:
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool state) override { open = state; }
    bool open = false;
};
} // namespace

// A popup closed while its field has the keyboard (the back key on the name popup) takes the
// field off the screen: the keyboard closes, as it does when the field goes away unshown.
TEST_F(TextFieldTTFTest, AFieldLeavingTheScreenOrDestroyedClosesTheKeyboard) {
    GLView* before = GLView::getCurrent();
    KeyboardView view;
    GLView::setCurrent(&view);
    Node* popup = Node::create();
    // Entered by hand because no scene runs this node; the onExit at the end balances it.
    popup->onEnter();
    TextFieldTTF* f = field();
    popup->addChild(f);
    ASSERT_TRUE(f->attachWithIME());
    EXPECT_TRUE(view.open);
    f->removeFromParent();
    EXPECT_FALSE(view.open);
    EXPECT_FALSE(ime()->isAnyDelegateAttachedWithIME());

    // Never given a parent, so closing the keyboard must come from its destruction and not from
    // leaving the screen.
    auto* unshown = new TextFieldTTF();
    ASSERT_TRUE(unshown->attachWithIME());
    EXPECT_TRUE(view.open);
    unshown->release();
    EXPECT_FALSE(view.open);
    popup->onExit();
    // The view is a local, so the previous one has to be put back before it is destroyed.
    GLView::setCurrent(before);
}

TEST_F(TextFieldTTFTest, SecureEntryShowsOneMaskPerCharacter) {
    TextFieldTTF* f = field();
    f->setSecureTextEntry(true);
    ASSERT_TRUE(f->attachWithIME());
    // Six bytes but five characters: a mask per byte would show six bullets.
    type("abc" + kEAcute + "d");
    EXPECT_EQ(f->getString(), "abc" + kEAcute + "d");
    EXPECT_EQ(f->getCharCount(), 5);
    EXPECT_EQ(shown(f), repeat(kBullet, 5));

    // An empty style is ignored and the current mask stays.
    f->setPasswordTextStyle("");
    EXPECT_EQ(f->getPasswordTextStyle(), kBullet);
    f->setPasswordTextStyle("x");
    EXPECT_EQ(shown(f), "xxxxx");
    f->setSecureTextEntry(false);
    EXPECT_EQ(shown(f), "abc" + kEAcute + "d");

    // The masks are what gets drawn: five cells of the bitmap font.
    f->setSecureTextEntry(true);
    drawFrame(f);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 5 * 80);
}

// Deletion steps back over 10xxxxxx bytes until it meets a byte that starts a character or reaches
// the beginning. In "a\xFF\xFE" the last byte is itself a start, so it goes alone; in "\x80\x80"
// neither is, so both go together.
TEST_F(TextFieldTTFTest, DeleteBackwardRemovesOneCharacterOfAnyWidth) {
    struct Case {
        std::string text;
        bool refuse;
        std::string deleted, after;
        int countAfter;
    } cases[] = {
        {"a" + kEAcute, false, kEAcute, "a", 1},
        {kEAcute, false, kEAcute, "", 0},
        {"ab", true, "b", "ab", 2},
        // Malformed bytes: every byte but 10xxxxxx starts a character.
        {"a\xFF\xFE", false, "\xFE", "a\xFF", 2},
        {"\x80\x80", false, "\x80\x80", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TextFieldTTF* f = field();
        f->setPlaceHolder("pp");
        ASSERT_TRUE(f->attachWithIME());
        type(c.text);
        // Hooked up after attaching and typing, so its list holds the deletion alone.
        RecordingDelegate delegate;
        delegate.refuseDelete = c.refuse;
        f->setDelegate(&delegate);
        ime()->dispatchDeleteBackward();
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"delete:" + c.deleted});
        EXPECT_EQ(f->getString(), c.after);
        EXPECT_EQ(f->getCharCount(), c.countAfter);
        // Once the last character is gone the placeholder takes over the label, while the text and
        // the character count stay empty.
        EXPECT_EQ(shown(f), c.after.empty() ? "pp" : c.after);
        f->setDelegate(nullptr);
        f->detachWithIME();
    }

    TextFieldTTF* empty = field();
    RecordingDelegate delegate;
    empty->setDelegate(&delegate);
    ASSERT_TRUE(empty->attachWithIME());
    delegate.calls.clear();
    ime()->dispatchDeleteBackward();
    // With nothing to delete the delegate is not even asked.
    EXPECT_TRUE(delegate.calls.empty());
    empty->setDelegate(nullptr);
}

TEST_F(TextFieldTTFTest, PlaceholderShowsInItsColourWhileTheTextIsEmpty) {
    TextFieldTTF* f = field();
    f->setPlaceHolderColor(Color3B(255, 0, 0));
    f->setPlaceHolder("ab");
    f->setTextColor(Color4B(0, 255, 0, 255)); // empty field: only stored
    drawFrame(f);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 2 * 80);
    // This point is 4 right and 6 up from the field's corner, inside the first glyph. Red shows
    // that setting the text colour did not tint the placeholder.
    EXPECT_EQ(pixel(14, 16), (Rgba{255, 0, 0, 255}));

    ASSERT_TRUE(f->attachWithIME());
    type("abc");
    drawFrame(f);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 3 * 80);
    EXPECT_EQ(pixel(14, 16), (Rgba{0, 255, 0, 255}));

    for (int i = 0; i < 3; ++i) ime()->dispatchDeleteBackward();
    drawFrame(f);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 2 * 80);
    EXPECT_EQ(pixel(14, 16), (Rgba{255, 0, 0, 255}));

    // While attached a new placeholder is only stored; it shows with the next change.
    f->setPlaceHolder("abcd");
    EXPECT_EQ(shown(f), "ab");
    // Detaching refreshes an empty field, which brings up the stored placeholder.
    f->detachWithIME();
    EXPECT_EQ(shown(f), "abcd");
    EXPECT_EQ(f->getString(), "");
}

// With a bitmap font the colour lands on the node and getTextColor stays white; with TrueType it
// is the other way round. Either way the drawn glyph must come out green.
TEST_F(TextFieldTTFTest, ColourGoesToTheNodeForBitmapFontsAndToTheTextOtherwise) {
    const Color4B green(0, 255, 0, 255);
    for (bool bitmapFont : {true, false}) {
        SCOPED_TRACE(bitmapFont ? "bitmap font" : "TrueType");
        TextFieldTTF* f = field(bitmapFont);
        f->setTextColor(green);
        f->setString(bitmapFont ? "a" : kBlock);
        if (bitmapFont) {
            EXPECT_EQ(f->getColor(), Color3B(0, 255, 0));
            EXPECT_EQ(f->getTextColor(), (Color4B{255, 255, 255, 255}));
        } else {
            EXPECT_EQ(f->getColor(), Color3B::WHITE);
            EXPECT_EQ(f->getTextColor(), green);
        }
        const Size size = f->getContentSize();
        drawFrame(f);
        // Half the content size added to the position (10, 10) gives the middle of the glyph. The
        // limits below leave some slack instead of demanding exact green.
        const Rgba centre = pixel(10 + static_cast<int>(size.width / 2), 10 + static_cast<int>(size.height / 2));
        EXPECT_GT(centre[1], 200);
        EXPECT_LT(centre[0], 40);
        EXPECT_LT(centre[2], 40);
    }
}

TEST_F(TextFieldTTFTest, DelegateMaySkipDrawing) {
    TextFieldTTF* f = field();
    f->setString("ab");
    RecordingDelegate delegate;
    delegate.hide = true;
    f->setDelegate(&delegate);
    drawFrame(f);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 0);
    delegate.hide = false;
    // The delegate is asked again on the next frame, so both glyphs return: 2 * 80 = 160 lit
    // pixels.
    drawFrame(f);
    EXPECT_EQ(litPixels(0, 0, kWidth, kHeight), 2 * 80);
    f->setDelegate(nullptr);
}

} // namespace
