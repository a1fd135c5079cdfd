/*
 * Drives check boxes through taps and state changes and compares their flags, the visibility and
 * scale of their sprites, and pixels read back after a frame. The helper checkBox() builds a red
 * box with a smaller green cross, so at the centre red means unselected and green means selected.
 * Its two listeners write into one shared journal, which lets a test check the order of the
 * callbacks as well as their number.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "ember/core/ObjectFactory.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/CheckBox.h"
#include "widgets/WidgetFixture.h"

using namespace ember;
using ember::ui::CheckBox;
using ember::ui::Widget;
using widget_test::Journal;
using widget_test::Colour;
using widget_test::kRed;
using widget_test::kGreen;
using widget_test::kBlack;
using widget_test::sameColour;

namespace {


class CheckBoxTest : public widget_test::WidgetSceneFixture {
protected:
    // Returns the name it was given, so a call can stand directly in the argument list of
    // loadTextures or checkBox.
    std::string solid(const std::string& name, int size, Colour colour) {
        writePng(name, size, size, [colour](int, int) { return colour; });
        return name;
    }
    // A red 16 x 16 box with a green 8 x 8 cross, centred on (32, 32), reporting into the journal.
    CheckBox* checkBox(const std::string& pressed = "", const std::string& disabledBox = "",
                       const std::string& disabledCross = "") {
        CheckBox* box = CheckBox::create();
        // The order is box, pressed box, cross, disabled box, disabled cross. An empty name means
        // that the image is absent.
        box->loadTextures(solid("box.png", 16, kRed), pressed, solid("cross.png", 8, kGreen), disabledBox,
                          disabledCross);
        box->setPosition(Vec2(32, 32));
        box->addClickEventListener([this](Ref*) { journal.push_back("click"); });
        // The entry joins the event code to the state read during the callback: event0+ shows that
        // the box was already selected when the event came, event1- that it was already cleared.
        box->addWidgetEventListener([this](Ref* sender, int code) {
            auto* self = dynamic_cast<CheckBox*>(sender);
            journal.push_back("event" + std::to_string(code) + (self && self->isSelected() ? "+" : "-"));
        });
        scene->addChild(box);
        return box;
    }
    // The gray state is looked up by texture, so a sprite counts as gray when its current state is
    // this very pointer.
    static GLProgramState* grayFor(const Sprite* s) { return Widget::getGrayGLProgramState(s->getTexture()); }
};

TEST_F(CheckBoxTest, ClicksToggleAfterTheClickCallbackAndReportTheNewState) {
    CheckBox* box = checkBox();
    EXPECT_FALSE(box->isSelected());
    EXPECT_FALSE(box->getRendererFrontCross()->isVisible());
    frame();

    tap(32, 32);
    tap(33, 30);
    EXPECT_EQ(journal, (Journal{"click", "event0+", "click", "event1-"}));

    journal.clear();
    box->setSelected(true);
    EXPECT_TRUE(box->getRendererFrontCross()->isVisible());
    EXPECT_TRUE(journal.empty()) << "setSelected reports nothing";

    // Slid off before the release: neither a click nor a change.
    touch('b', 32, 32);
    // The box spans 24 to 40 on both axes, so (60, 60) is well outside it.
    touch('m', 60, 60);
    touch('e', 60, 60);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(box->isSelected());
}

TEST_F(CheckBoxTest, DrawsTheBoxCentredAndTheCrossOnlyWhileSelected) {
    CheckBox* box = checkBox();
    frame();
    // Centred on 32 with a size of 16, the box covers 24 to 40: the point at 25 is inside, those
    // at 22 and 41 are outside.
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kRed));
    EXPECT_TRUE(sameColour(pixelAt(25, 25), kRed));
    EXPECT_TRUE(sameColour(pixelAt(22, 22), kBlack)) << "the box lies on the widget, not on its corner";
    EXPECT_TRUE(sameColour(pixelAt(41, 41), kBlack));

    box->setSelected(true);
    frame();
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kGreen));
    // The cross covers only 28 to 36, so the box must still show at 26.
    EXPECT_TRUE(sameColour(pixelAt(26, 26), kRed));
}

TEST_F(CheckBoxTest, PressingWithoutAPressedImageZoomsOverTheFittedScale) {
    CheckBox* box = checkBox();
    box->ignoreContentAdaptWithSize(false);
    box->setContentSize(Size(32, 24));
    frame();
    Sprite* back = box->getRendererBackground();
    // Fitting the 16 x 16 image to 32 x 24 gives 32 / 16 = 2 and 24 / 16 = 1.5.
    EXPECT_FLOAT_EQ(back->getScaleX(), 2.f);
    EXPECT_FLOAT_EQ(back->getScaleY(), 1.5f);

    touch('b', 32, 32);
    // The zoom is added to the fitted scale, 2 + 0.1 = 2.1 and 1.5 + 0.1 = 1.6. Multiplying by 1.1
    // would give 2.2 and 1.65.
    EXPECT_FLOAT_EQ(back->getScaleX(), 2.1f);
    EXPECT_FLOAT_EQ(back->getScaleY(), 1.6f);
    // The cross takes the scale of the box, not one fitted to its own 8 pixels, which would be 32
    // / 8 = 4 before the zoom.
    EXPECT_FLOAT_EQ(box->getRendererFrontCross()->getScaleX(), 2.1f);
    touch('e', 32, 32);
    EXPECT_FLOAT_EQ(back->getScaleX(), 2.f);
    EXPECT_FLOAT_EQ(back->getScaleY(), 1.5f);

    // The second box goes to the same place, so the first must be gone before it is touched.
    box->removeFromParent();
    CheckBox* withImage = checkBox(solid("pressed.png", 16, kGreen));
    frame();
    touch('b', 32, 32);
    frame();
    EXPECT_FALSE(withImage->getRendererBackground()->isVisible());
    EXPECT_TRUE(withImage->getRendererBackgroundSelected()->isVisible());
    // A pressed image replaces the zoom, so the hidden normal box keeps scale 1.
    EXPECT_FLOAT_EQ(withImage->getRendererBackground()->getScaleX(), 1.f);
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kGreen)) << "the pressed box draws";
    touch('e', 32, 32);
}

TEST_F(CheckBoxTest, DisabledLookDependsOnWhichDisabledImagesExist) {
    struct Case {
        const char* name;
        bool disabledBox, disabledCross;
        bool boxShown, boxGray;
    };
    // A disabled box image alone changes nothing: the normal box stays, in gray. It makes way for
    // the disabled one only when the disabled cross is there too.
    const Case cases[] = {
        {"no disabled images", false, false, true, true},
        {"disabled box only", true, false, true, true},
        {"both disabled images", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckBox* box = checkBox("", c.disabledBox ? solid("dbox.png", 16, kGreen) : "",
                                 c.disabledCross ? solid("dcross.png", 8, kRed) : "");
        box->setSelected(true);
        box->setEnabled(false);
        Sprite* back = box->getRendererBackground();
        EXPECT_EQ(back->isVisible(), c.boxShown);
        EXPECT_EQ(box->getRendererBackgroundDisabled()->isVisible(), !c.boxShown);
        EXPECT_EQ(back->getGLProgramState() == grayFor(back), c.boxGray);
        EXPECT_FALSE(box->getRendererFrontCross()->isVisible()) << "the cross hides even when selected";
        // The disabled cross is switched on in each case, even where no image was loaded for it.
        EXPECT_TRUE(box->getRendererFrontCrossDisabled()->isVisible());

        box->setEnabled(true);
        EXPECT_TRUE(back->isVisible());
        EXPECT_TRUE(box->getRendererFrontCross()->isVisible());
        EXPECT_FALSE(box->getRendererFrontCrossDisabled()->isVisible());
        // Enabling must also take the gray program off the sprite, not just swap the visible parts
        // back.
        EXPECT_NE(back->getGLProgramState(), grayFor(back));
        box->removeFromParent();
    }
}

TEST_F(CheckBoxTest, MissingOrEmptyImagesLeaveFiniteLayout) {
    CheckBox* empty = CheckBox::create();
    empty->loadTextures("", "", "", "", "");
    EXPECT_TRUE(widget_test::sameSize(empty->getContentSize(), Size::ZERO));

    CheckBox* sized = CheckBox::create();
    sized->ignoreContentAdaptWithSize(false);
    sized->setContentSize(Size(20, 20));
    // The size is fixed before the images fail to load. Fitting 20 x 20 to an image without a size
    // would divide by zero, and the result must not reach scale or position as infinity or NaN.
    sized->loadTextures("missing.png", "missing.png", "missing.png", "", "");
    scene->addChild(empty);
    scene->addChild(sized);
    frame();
    for (CheckBox* box : {empty, sized})
        for (Sprite* s :
             {box->getRendererBackground(), box->getRendererBackgroundSelected(), box->getRendererFrontCross()}) {
            EXPECT_TRUE(std::isfinite(s->getScaleX()) && std::isfinite(s->getScaleY()));
            EXPECT_TRUE(std::isfinite(s->getPositionX()) && std::isfinite(s->getPositionY()));
        }
}

TEST_F(CheckBoxTest, CallbacksMayRemoveTheCheckBox) {
    for (bool fromClick : {true, false}) {
        SCOPED_TRACE(fromClick ? "click callback" : "select event");
        // Counted before the box is added, so an equal count after the tap shows that the box has
        // really left the scene.
        const size_t before = scene->getChildrenCount();
        CheckBox* box = checkBox();
        frame();
        int calls = 0;
        // The sender is the check box itself, so it is taken out of the scene while its own touch
        // handling is still running.
        auto remove = [&calls](Ref* sender) {
            ++calls;
            static_cast<Node*>(sender)->removeFromParent();
        };
        if (fromClick)
            box->addClickEventListener(remove);
        else
            box->addWidgetEventListener([remove](Ref* sender, int) { remove(sender); });
        tap(32, 32); // the box is gone once the touch is over; the sanitizer watches the rest
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(scene->getChildrenCount(), before);
        frame();
    }
}

TEST_F(CheckBoxTest, CloneCarriesImagesSelectionFlagsAndTheEventCallback) {
    CheckBox* model = checkBox("", solid("dbox.png", 16, kGreen), solid("dcross.png", 8, kRed));
    model->setSelected(true);
    model->setZoomScale(0.25f);
    auto* copy = dynamic_cast<CheckBox*>(model->clone());
    ASSERT_NE(copy, nullptr);
    // The model sits at the same point with the same colours. Once it is out of the scene, the
    // pixels and taps below can only belong to the copy.
    model->removeFromParent();
    EXPECT_EQ(copy->getDescription(), "CheckBox");
    EXPECT_TRUE(copy->isSelected());
    EXPECT_FLOAT_EQ(copy->getZoomScale(), 0.25f);
    EXPECT_TRUE(copy->getBackGroundFile().empty()) << "names are not copied";
    scene->addChild(copy);
    frame();
    EXPECT_TRUE(sameColour(pixelAt(32, 32), kGreen)) << "the copied cross draws";
    EXPECT_TRUE(sameColour(pixelAt(26, 26), kRed)) << "the copied box draws";

    copy->setEnabled(false);
    EXPECT_TRUE(copy->getRendererBackgroundDisabled()->isVisible()) << "the loaded flags came along";
    copy->setEnabled(true);
    tap(32, 32);
    // The listeners came along with the clone and read the state from their sender, so the entry
    // shows the copy going from selected to cleared.
    EXPECT_EQ(journal, (Journal{"click", "event1-"}));
}

TEST_F(CheckBoxTest, RegistersWithTheObjectFactory) {
    CheckBox::registerClass();
    auto* made = dynamic_cast<CheckBox*>(ObjectFactory::getInstance()->createObject("CheckBox"));
    ASSERT_NE(made, nullptr);
    // A check box made by name must start out unselected.
    EXPECT_FALSE(made->isSelected());
}

} // namespace
