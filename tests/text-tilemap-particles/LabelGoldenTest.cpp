/*
 * Draws one scene holding an outlined TrueType label, a bitmap-font label and a character-map
 * label, and compares the frame with a committed picture. The fixture supplies the headless view,
 * the two generated fonts and the pixel reader. The test builds the node tree, render() visits and
 * flushes it through the director's renderer, and the pixels go to the golden comparison with a
 * per-file tolerance.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LabelFixture.h"
#include "support/BuildPaths.h"
#include "support/Golden.h"
#include "ember/director/Director.h"
#include "ember/core/math/Mat4.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/Label.h"

using namespace ember;
using label_test::LabelFixture;

namespace {

constexpr int kTolerance = 8;

class LabelGoldenTest : public LabelFixture {
protected:
    // Drawn over an opaque background and kept opaque: what is compared is the
    // colour shown, and a decoder that premultiplies leaves it unchanged.
    static std::vector<uint8_t> render(Node* root) {
        glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Renderer* renderer = Director::getInstance()->getRenderer();
        root->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        // visit() hands the renderer the nodes' draw commands, and render() carries them out, so
        // the pixels can be read back only after this call.
        renderer->render();
        std::vector<uint8_t> pixels = readPixels();
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        return pixels;
    }
};

// With the anchor at zero the position is the label's lower-left corner, whatever size its text
// takes. The label is handed back so that the call can sit inside addChild().
Label* at(Label* label, float x, float y) {
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(Vec2(x, y));
    return label;
}

TEST_F(LabelGoldenTest, ThreeKindsOfLabelMatchTheCommittedImage) {
    Node* root = Node::create();

    TTFConfig outlined(kTrueTypeFont, 20);
    // The same width of 2 is passed to enableOutline() below, so the font configuration and the
    // label agree on the outline.
    outlined.outlineSize = 2;
    Label* ttf = Label::create();
    ASSERT_TRUE(ttf->setTTFConfig(outlined));
    ttf->setString("Ember");
    ttf->setTextColor(Color4B(230, 60, 40, 255));
    ttf->enableOutline(Color4B(255, 220, 0, 255), 2);
    root->addChild(at(ttf, 4, 36));

    Label* bitmap = Label::create();
    ASSERT_TRUE(bitmap->setBMFontFilePath(bitmapFontPath()));
    bitmap->setString("AB 12");
    bitmap->setColor(Color3B(0, 200, 255));
    root->addChild(at(bitmap, 4, 12));

    Label* digits = Label::create();
    ASSERT_TRUE(digits->setCharMap(charMapPath(), 10, 8, '0'));
    digits->setString("0123");
    root->addChild(at(digits, 80, 14));

    const std::vector<uint8_t> actual = render(root);
    ASSERT_NO_FATAL_FAILURE(testing_support::expectMatchesGolden(
        std::string(EMBER_SOURCE_DIR) + "/tests/text-tilemap-particles/golden/labels.png", kWidth, kHeight, actual,
        kTolerance));
}

} // namespace
