/*
 * Drives a text field through the IME dispatcher, injected taps and direct setters, then checks
 * its text, the pixels it draws and the events it reports. Events do not reach the listener at the
 * moment of the action: they stay pending until the next frame(), so the tests act, draw a frame
 * and then read the journal. Typed text goes through the process-wide dispatcher, so a field has
 * to be attached, by a tap or by attachWithIME(), before type() or backspace() changes it. The
 * fixture writes a bitmap font with cells of known size, which lets lit pixels stand for a number
 * of letters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ember/core/IMEDispatcher.h"
#include "ember/core/ObjectFactory.h"
#include "ember/widgets/TextField.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::TextField;
using ember::ui::UICCTextField;

namespace {

const std::string kBullet = "\xE2\x80\xA2";
const std::string kEAcute = "\xC3\xA9";
constexpr const char* kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char* eventName(int type) {
    switch (type) {
        case 0:
            return "ATTACHED";
        case 1:
            return "DETACHED";
        case 2:
            return "TEXT_INSERTED";
        case 3:
            return "TEXT_DELETED";
    }
    return "?";
}

class TextFieldTest : public widget_test::WidgetSceneFixture {
protected:
    // The base SetUp comes first because it creates the folder that the font files are written to;
    // if it fails, the macro returns before anything uses that folder.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WidgetSceneFixture::SetUp());
        // Lower-case letters as solid white 8 x 10 cells, advance 10, lines of 12.
        writePng("cells.png", 128, 128, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
        std::ostringstream fnt;
        fnt << "info face=\"Cells\" size=12\ncommon lineHeight=12 base=10 scaleW=128 scaleH=128 pages=1\n"
            << "page id=0 file=\"cells.png\"\nchars count=26\n";
        // Twelve cells fit in a row: 'a' (i = 0) is at (0, 0), 'm' (i = 12) starts the second row
        // at (0, 12), and 'z' (i = 25) is at (10, 24). Each letter lights 8 x 10 = 80 pixels.
        for (int i = 0; i < 26; ++i)
            fnt << "char id=" << ('a' + i) << " x=" << (i % 12) * 10 << " y=" << (i / 12) * 12
                << " width=8 height=10 xoffset=0 yoffset=1 xadvance=10 page=0 chn=15\n";
        fontPath = dir + "/cells.fnt";
        std::ofstream(fontPath) << fnt.str();
    }

    // Detaching has to come before the references are dropped and before the base ends the
    // director, or the dispatcher, which outlives the test, could be left with a field of a
    // finished test.
    void TearDown() override {
        for (TextField* f : fields) f->detachWithIME();
        for (TextField* f : fields) f->release();
        WidgetSceneFixture::TearDown();
    }

    // A 40 x 16 field centred on (32, 32), in the scene, reporting to the journal.
    TextField* field(const std::string& placeholder = "") {
        TextField* f = TextField::create();
        f->retain();
        // The retain above belongs to this list and is given back in TearDown, so the pointer
        // stays valid even after a test takes the field out of the scene.
        fields.push_back(f);
        f->setPlaceHolder(placeholder);
        f->setFontName(fontPath);
        // Must be off before the size is set, so that the field keeps 40 x 16 instead of following
        // the size of its text.
        f->ignoreContentAdaptWithSize(false);
        f->setContentSize(Size(40, 16));
        f->setPosition(Vec2(32, 32));
        f->addWidgetEventListener([this](Ref*, int type) { journal.push_back(eventName(type)); });
        scene->addChild(f);
        frame();
        return f;
    }

    static void type(const std::string& text) {
        IMEDispatcher::getInstance()->dispatchInsertText(text.data(), text.size());
    }
    static void backspace() { IMEDispatcher::getInstance()->dispatchDeleteBackward(); }
    // The qualified call reads the string the label draws, which in password mode is the masks,
    // while the field's own getString() gives the real text.
    static std::string shown(TextField* f) { return f->getTextFieldRenderer()->Label::getString(); }

    int litPixels() const {
        int lit = 0;
        // Only the red channel is tested, and the threshold of 60 lets both the grey placeholder
        // (127) and the white text (255) count as lit.
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (pixelAt(x, y)[0] > 60) ++lit; // on the black clear colour
        return lit;
    }

    std::string fontPath;
    // Holds one reference for each entry; a test that releases a field itself must also take it
    // off this list.
    std::vector<TextField*> fields;
};

TEST_F(TextFieldTest, KeyboardActionsArriveAsEventsOnTheNextFrame) {
    TextField* f = field("ab");
    EXPECT_EQ(litPixels(), 2 * 80);
    // The field spans x 12 to 52, so x = 15 falls inside the first 8-pixel letter.
    EXPECT_EQ(pixelAt(15, 34)[0], 127); // the placeholder, grey, from the left edge of the field

    // The keyboard opens during the tap itself, while the ATTACHED event waits for the frame.
    tap(32, 32);
    EXPECT_TRUE(view->keyboardOpen);
    EXPECT_TRUE(journal.empty());
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"ATTACHED"}));

    journal.clear();
    // Two insertions in the same frame are reported as one event.
    type("abc");
    type("d");
    EXPECT_TRUE(journal.empty());
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"TEXT_INSERTED"}));
    EXPECT_EQ(f->getString(), "abcd");
    EXPECT_EQ(litPixels(), 4 * 80);
    EXPECT_EQ(pixelAt(15, 34)[0], 255); // typed text in the text colour

    // Everything in one frame comes out in a fixed order, whatever the order it happened in.
    journal.clear();
    // The actions happen in the order insert, delete, detach, attach, and the text is back at
    // "abcd" after the backspace.
    type("e");
    backspace();
    tap(2, 2); // outside: detaches
    EXPECT_FALSE(view->keyboardOpen);
    tap(32, 32);
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"DETACHED", "ATTACHED", "TEXT_DELETED", "TEXT_INSERTED"}));
    // A second frame adds nothing, so reported events are no longer pending.
    frame();
    EXPECT_EQ(journal.size(), 4u);

    // The return key ends the editing and is not kept.
    journal.clear();
    type("\n");
    EXPECT_FALSE(view->keyboardOpen);
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"DETACHED"}));
    EXPECT_EQ(f->getString(), "abcd");
}

TEST_F(TextFieldTest, MaximumLengthCutsOrRefusesInsertions) {
    // The limit counts characters, not bytes: "ab" leaves room for 3 of the 4 accented letters,
    // giving 5 characters in 8 bytes.
    struct Case {
        std::string before, typed, after;
        bool inserted;
    } cases[] = {
        {"abcd", "xyz", "abcdx", true},
        {"abcde", "x", "abcde", false},
        {"ab", kEAcute + kEAcute + kEAcute + kEAcute, "ab" + kEAcute + kEAcute + kEAcute, true},
        {"", "abcdefg", "abcde", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + "+" + c.typed);
        TextField* f = field();
        f->setMaxLengthEnabled(true);
        f->setMaxLength(5);
        f->setString(c.before);
        f->getTextFieldRenderer()->attachWithIME();
        frame();
        // The frame before this delivers what setString() and the attaching left pending, so the
        // journal then holds only the effect of the typing. A refused insertion leaves it empty.
        journal.clear();
        type(c.typed);
        frame();
        EXPECT_EQ(f->getString(), c.after);
        EXPECT_EQ(journal, c.inserted ? widget_test::Journal{"TEXT_INSERTED"} : widget_test::Journal{});
        // The finished field gives up the input and leaves the scene, so the next case types into
        // its own field only.
        f->detachWithIME();
        f->removeFromParent();
    }

    TextField* f = field();
    f->setString("abcde");
    f->setMaxLengthEnabled(true);
    EXPECT_EQ(f->getString(), "abcde"); // switching the limit on alone cuts nothing
    // Setting the length while the limit is on cuts the present text at once, and later strings
    // are cut as they are set.
    f->setMaxLength(3);
    EXPECT_EQ(f->getString(), "abc");
    f->setString("wxyz" + kEAcute);
    EXPECT_EQ(f->getString(), "wxy");
}

TEST_F(TextFieldTest, PasswordModeMasksTheTextAndReportsItAsTyped) {
    TextField* f = field("ph");
    f->setPasswordEnabled(true);
    journal.clear();
    // The accented letter takes two bytes but gets one mask, so four characters show four bullets.
    f->setString("ab" + kEAcute + "d");
    EXPECT_EQ(f->getString(), "ab" + kEAcute + "d");
    EXPECT_EQ(shown(f), kBullet + kBullet + kBullet + kBullet);
    EXPECT_TRUE(journal.empty());
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"TEXT_INSERTED"}));

    // A new mask is applied to the present text immediately. The letter x is also in the test
    // font, which has no bullet, so the masks can be counted in pixels.
    f->setPasswordStyleText("x");
    EXPECT_EQ(shown(f), "xxxx");
    frame();
    EXPECT_EQ(litPixels(), 4 * 80);

    // At the limit in password mode the masks are redrawn and nothing is added.
    f->setMaxLengthEnabled(true);
    f->setMaxLength(4);
    f->getTextFieldRenderer()->attachWithIME();
    type("q");
    EXPECT_EQ(f->getString(), "ab" + kEAcute + "d");
    EXPECT_EQ(shown(f), "xxxx");
}

TEST_F(TextFieldTest, FontNameChoosesTheKindOfFont) {
    auto copy = [this](const std::string& from, const std::string& name) {
        std::ifstream in(from, std::ios::binary);
        // The output stream is a temporary, so the file is written and closed before its path is
        // returned.
        std::ofstream(dir + "/" + name, std::ios::binary) << in.rdbuf();
        return dir + "/" + name;
    };
    // The last extension decides, in any letter case: "CELLS.FnT" is a bitmap font, while
    // "sans.fnt.ttf" is TrueType. A name that matches no file gives the system font.
    struct Case {
        std::string name;
        int fontType;
        Label::LabelType labelType;
    } cases[] = {
        {fontPath, 2, Label::LabelType::BMFONT},
        {copy(fontPath, "CELLS.FnT"), 2, Label::LabelType::BMFONT},
        {copy(kTrueTypeFont, "sans.fnt.ttf"), 1, Label::LabelType::TTF},
        {"NoSuchFontAnywhere", 0, Label::LabelType::STRING_TEXTURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField* f = TextField::create();
        f->setString("ab");
        // Set before the font name, to show that a size given earlier reaches the TrueType
        // configuration.
        f->setFontSize(14);
        f->setFontName(c.name);
        EXPECT_EQ(f->getFontType(), c.fontType);
        EXPECT_EQ(f->getTextFieldRenderer()->getLabelType(), c.labelType);
        EXPECT_EQ(f->getFontName(), c.name);
        if (c.fontType == 1) EXPECT_EQ(f->getTextFieldRenderer()->getTTFConfig().fontSize, 14);
        // The widget takes the renderer's size.
        EXPECT_TRUE(widget_test::sameSize(f->getContentSize(), f->getTextFieldRenderer()->getContentSize()));
    }
}

TEST_F(TextFieldTest, CloneCopiesThePlaceholderTextLimitsAndListener) {
    TextField::registerClass();
    auto* made = dynamic_cast<TextField*>(ObjectFactory::getInstance()->createObject("TextField"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDescription(), "TextField");
    EXPECT_TRUE(made->isTouchEnabled());

    TextField* model = field("ph");
    model->setString("abc");
    model->setMaxLengthEnabled(true);
    model->setMaxLength(5);
    model->setPasswordEnabled(true);
    model->setPasswordStyleText("x");
    frame();
    journal.clear();

    auto* copy = dynamic_cast<TextField*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPlaceHolder(), "ph");
    EXPECT_EQ(copy->getString(), "abc");
    EXPECT_EQ(shown(copy), "xxx");
    EXPECT_EQ(copy->getFontType(), 2);
    EXPECT_TRUE(copy->isMaxLengthEnabled());
    EXPECT_EQ(copy->getMaxLength(), 5);
    EXPECT_EQ(copy->getPasswordStyleText(), "x");

    // The copy reports to the model's listener once it runs.
    scene->addChild(copy);
    frame();
    copy->getTextFieldRenderer()->attachWithIME();
    // The copy holds "abc" with a limit of 5, so only "de" of the four letters fits.
    type("defg");
    EXPECT_EQ(copy->getString(), "abcde");
    journal.clear();
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"ATTACHED", "TEXT_INSERTED"}));
    // The copy is not in the fixture's list, so TearDown would not detach it.
    copy->detachWithIME();
}

TEST_F(TextFieldTest, ListenerMayDropTheFieldWhileEventsAreStillPending) {
    TextField* f = field();
    // Undoes the retain made by field(). The list is emptied as well, since TearDown would
    // otherwise use a field that may already be destroyed.
    f->release(); // the scene holds the only reference
    fields.clear();
    // This listener takes the place of the one set by field(), as each event is journalled once.
    f->addWidgetEventListener([this](Ref* sender, int type) {
        journal.push_back(eventName(type));
        // DETACHED is reported first, so the field loses its last owner while TEXT_INSERTED is
        // still to come, and that event must be delivered all the same.
        if (type == 1) static_cast<TextField*>(sender)->removeFromParent();
    });
    f->getTextFieldRenderer()->attachWithIME();
    frame();
    journal.clear();
    type("ab\n"); // inserts, then detaches: both pending for one frame
    frame();
    EXPECT_EQ(journal, (widget_test::Journal{"DETACHED", "TEXT_INSERTED"}));
    EXPECT_FALSE(IMEDispatcher::getInstance()->isAnyDelegateAttachedWithIME());
    frame();
}

} // namespace
