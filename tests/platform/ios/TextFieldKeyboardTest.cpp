#include <gtest/gtest.h>

#include "support/HeadlessEngine.h"
#include "ember/core/IMEDispatcher.h"
#include "ember/text-tilemap-particles/TextFieldTTF.h"

using namespace ember;

// The whole way a key takes on a desktop: the host's text input, the native
// view, the dispatcher, the editable label; and back from the label to the host.
class TextFieldKeyboardTest : public HeadlessEngine {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessEngine::SetUp());
        ASSERT_TRUE(launch());
        host.stepRefreshes(1);
    }
};

TEST_F(TextFieldKeyboardTest, AttachingOpensTheHostTextInputAndReturnClosesIt) {
    auto* field = new TextFieldTTF();
    host.deliverInsertText("lost");
    EXPECT_FALSE(host.isTextInputActive());

    ASSERT_TRUE(field->attachWithIME());
    EXPECT_TRUE(host.isTextInputActive());
    host.deliverInsertText("h\xC3\xA9");
    host.deliverInsertText("y");
    host.deliverDeleteBackward();
    EXPECT_EQ(field->getString(), "h\xC3\xA9");

    host.deliverInsertText("\n");
    EXPECT_FALSE(host.isTextInputActive());
    EXPECT_FALSE(IMEDispatcher::getInstance()->isAnyDelegateAttachedWithIME());
    host.deliverInsertText("late");
    EXPECT_EQ(field->getString(), "h\xC3\xA9");

    ASSERT_TRUE(field->attachWithIME());
    EXPECT_TRUE(field->detachWithIME());
    EXPECT_FALSE(host.isTextInputActive());
    field->release();
}
