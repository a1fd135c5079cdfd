/*
 * Compiles a small editor layout from XML to a .lyb file with the layout compiler, loads the
 * result through SceneLoader and checks the widgets found in it. One test looks at names, classes,
 * sizes and a drawn pixel; the other feeds documents that must be refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"
#include "tools/bundle/BundleToolFixture.h"
#include "support/BuildPaths.h"

namespace {

using widget_test::sameSize;

// A three-widget layout as the editor saves it: a button, a text and an image view.
const char* const kThreeWidgets = R"(<GameFile>
  <PropertyGroup Name="bar" Type="Layer" ID="1" Version="3.10.0.0" />
  <Content ctype="GameProjectContent">
    <Content>
      <Animation Duration="0" Speed="1.0000" />
      <ObjectData Name="Layer" Tag="1" ctype="GameLayerObjectData">
        <Size X="64.0000" Y="64.0000" />
        <Children>
          <AbstractNodeData Name="btnOk" Tag="2" TouchEnable="True" Scale9Enable="True" Scale9OriginX="2" Scale9OriginY="2" Scale9Width="4" Scale9Height="4" ctype="ButtonObjectData">
            <Size X="30.0000" Y="12.0000" />
            <AnchorPoint ScaleX="0.5000" ScaleY="0.5000" />
            <Position X="32.0000" Y="50.0000" />
            <NormalFileData Type="Normal" Path="box.png" Plist="" />
          </AbstractNodeData>
          <AbstractNodeData Name="lblCount" Tag="3" FontSize="10" LabelText="12" ctype="TextObjectData">
            <Size X="20.0000" Y="12.0000" />
            <Position X="4.0000" Y="4.0000" />
          </AbstractNodeData>
          <AbstractNodeData Name="imgGauge" Tag="4" Scale9Enable="True" Scale9OriginX="1" Scale9OriginY="1" Scale9Width="2" Scale9Height="2" ctype="ImageViewObjectData">
            <Size X="40.5000" Y="8.2500" />
            <AnchorPoint ScaleY="0.5000" />
            <Position X="10.0000" Y="30.0000" />
            <CColor A="255" R="0" G="255" B="0" />
            <FileData Type="Normal" Path="white.png" Plist="" />
          </AbstractNodeData>
        </Children>
      </ObjectData>
    </Content>
  </Content>
</GameFile>
)";

class LayoutCompilerTest : public bundle_test::BundleToolFixture {
protected:
    // Writes the XML as bar.xml and runs the compiler as a shell command, with quotes that keep a
    // path containing spaces as one argument. The compiler's output is discarded, so a caller
    // learns only whether the exit status was zero.
    bool compile(const std::string& xml) {
        source("bar.xml", xml);
        const std::string command = std::string("'") + EMBER_LAYOUT_COMPILER + "' '" + path("bar.xml") + "' '" +
                                    path("bar.lyb") + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

TEST_F(LayoutCompilerTest, WidgetsComeOutByNameWithTheirClassesAndSizes) {
    // The image sizes fit the layout's nine-slice settings: box.png has 2 + 4 + 2 = 8 pixels a
    // side, and white.png 1 + 2 + 1 = 4.
    writePng("box.png", 8, 8, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
    writePng("white.png", 4, 4, [](int, int) { return std::array<uint8_t, 4>{255, 255, 255, 255}; });
    ASSERT_TRUE(compile(kThreeWidgets));
    ember::Node* root = ember::SceneLoader::getInstance()->createNode(path("bar.lyb"));
    ASSERT_TRUE(root);
    scene->addChild(root);

    // dynamic_cast gives null both for a name that was not found and for a widget of another
    // class, so the one assertion below covers both.
    auto* button = dynamic_cast<ember::ui::Button*>(root->getChildByName("btnOk"));
    auto* text = dynamic_cast<ember::ui::Text*>(root->getChildByName("lblCount"));
    auto* gauge = dynamic_cast<ember::ui::ImageView*>(root->getChildByName("imgGauge"));
    ASSERT_TRUE(button && text && gauge);
    EXPECT_TRUE(sameSize(button->getContentSize(), ember::Size(30, 12)));
    // The fractions must survive compiling: 40.5 and 8.25 would show a size rounded to whole
    // numbers.
    EXPECT_TRUE(sameSize(gauge->getContentSize(), ember::Size(40.5f, 8.25f)));
    EXPECT_EQ(text->getString(), "12");
    EXPECT_TRUE(button->isTouchEnabled());

    frame();
    // The gauge starts at x = 10 and is 40.5 wide, and its vertical anchor of 0.5 centres it on y
    // = 30, from 25.875 to 34.125. This point lies inside it, clear of the button and the text.
    // The image is white, so the green comes from the layout's CColor.
    const auto green = pixelAt(20, 30);
    EXPECT_LT(green[0], 15);
    EXPECT_GT(green[1], 240);
}

TEST_F(LayoutCompilerTest, ADocumentThatIsNoLayoutFailsTheBuildStep) {
    EXPECT_FALSE(compile("<GameFile><Content/></GameFile>"));
    EXPECT_FALSE(compile("not xml"));
    // Neither refused document, the well-formed one with an empty Content or the one that is not
    // XML, may leave an output file behind.
    EXPECT_FALSE(exists("bar.lyb"));
}

} // namespace
