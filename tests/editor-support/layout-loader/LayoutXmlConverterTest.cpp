/*
 * Turns layout editor XML into the loader's binary format and checks both the raw tree and the
 * nodes built from it. One menu document, kMenu, goes through the converter in this process and,
 * where EMBER_LAYOUT_COMPILER is defined, through the separate compiler program as well. Other
 * tests work below the document level: single readers convert one element to show which sheets
 * they record, and createNodeTree is called directly with a builder set on the converter. The
 * converter is reached through getInstance, so its builder is detached after use and its sheet
 * list is judged by growth, not by total.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "LayoutFixture.h"
#include "ReaderFixture.h"
#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/TabHeaderReader.h"
#include "ember/editor-support/layout-loader/schema/TabOptions_generated.h"
#include "ember/scene/Sprite.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/TabControl.h"
#include "ember/widgets/Text.h"
#include "support/BuildPaths.h"

using namespace layout_test;
using studio::LayoutXmlConverter;

namespace {

// A menu as the editor saves it: a layer holding a panel with a sheet background, a
// button and a title, a sprite whose frame comes from the same sheet, a node of a class
// nobody reads, and a child without a type.
const char* const kMenu = R"(<GameFile>
  <PropertyGroup Name="menu" Type="Layer" ID="1" Version="2.1.0.0"/>
  <Content ctype="GameProjectContent">
    <Content>
      <Animation Duration="0" Speed="1.0000"/>
      <ObjectData Name="Layer" Tag="10" ctype="GameLayerObjectData">
        <Size X="320.0000" Y="200.0000"/>
        <Children>
          <AbstractNodeData Name="pnlMain" Tag="11" ComboBoxIndex="1" BackColorAlpha="128" ctype="PanelObjectData">
            <Size X="200.0000" Y="100.0000"/>
            <Position X="10.0000" Y="20.0000"/>
            <FileData Type="PlistSubImage" Path="panel.png" Plist="ui.plist"/>
            <SingleColor A="255" R="10" G="20" B="30"/>
            <Children>
              <AbstractNodeData Name="btnStart" Tag="12" ButtonText="Start" FontSize="20" ctype="ButtonObjectData">
                <Size X="60.0000" Y="30.0000"/>
                <NormalFileData Type="Normal" Path="button.png" Plist=""/>
                <PressedFileData Type="PlistSubImage" Path="pressed.png" Plist="buttons.plist"/>
              </AbstractNodeData>
              <AbstractNodeData Name="lblTitle" LabelText="Skirmora" FontSize="24" ctype="TextObjectData"/>
            </Children>
          </AbstractNodeData>
          <AbstractNodeData Name="sptFlag" ctype="SpriteObjectData">
            <FileData Type="MarkedSubImage" Path="flag.png" Plist="ui.plist"/>
          </AbstractNodeData>
          <AbstractNodeData Name="ndFancy" ctype="FancyObjectData">
            <Children><AbstractNodeData Name="lost" ctype="NodeObjectData"/></Children>
          </AbstractNodeData>
          <AbstractNodeData Name="ndPlain" Tag="13"/>
        </Children>
      </ObjectData>
    </Content>
  </Content>
</GameFile>
)";

// Returns the sheet names in stored order, or an empty list when the file has no such vector.
// GetRoot checks nothing, so the bytes must be non-empty and well formed.
std::vector<std::string> textures(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> names;
    auto* root = flatbuffers::GetRoot<studio::LybParseBinary>(bytes.data());
    if (root->textures())
        for (const flatbuffers::String* name : *root->textures()) names.push_back(name->str());
    return names;
}

// Gives null for a null tree, a node without children or an index past the end, so a lookup on a
// missing node yields null instead of crashing.
const studio::LybNodeTree* childOf(const studio::LybNodeTree* tree, size_t i) {
    return tree && tree->children() && i < tree->children()->size() ? tree->children()->Get(i) : nullptr;
}

} // namespace

class LayoutXmlConverterTest : public reader_test::ReaderFixture {
protected:
    // Converts a whole document, and hides reader_test::convert, which runs a single reader; the
    // tests below therefore spell that one out in full. A failure is recorded with EXPECT because
    // gtest's fatal assertions need a function returning void, so the caller still receives the
    // bytes and has to check what came of them.
    std::vector<uint8_t> convert(const std::string& xml) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(converter->convert(xml, "test", bytes));
        return bytes;
    }
    LayoutXmlConverter* converter = LayoutXmlConverter::getInstance();
};

TEST_F(LayoutXmlConverterTest, DocumentBecomesATreeTheLoaderBuildsWithItsOptions) {
    // kMenu has three frame images, met in this order: the panel's background (ui.plist), the
    // button's pressed image (buttons.plist) and the flag sprite (ui.plist). The button's normal
    // image is a plain file and adds nothing, which gives the three names expected below.
    const auto bytes = convert(kMenu);
    ASSERT_FALSE(bytes.empty());
    // Verified before the tree is walked, because the accessors used from here on follow offsets
    // without checking them.
    flatbuffers::Verifier verifier(bytes.data(), bytes.size());
    ASSERT_TRUE(verifier.VerifyBuffer<studio::LybParseBinary>(nullptr));

    // Every frame image names its sheet again; files and fonts name none.
    EXPECT_EQ(textures(bytes), (std::vector<std::string>{"ui.plist", "buttons.plist", "ui.plist"}));

    auto* tree = flatbuffers::GetRoot<studio::LybParseBinary>(bytes.data())->nodeTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->classname()->str(), "Node");
    // Stored as the editor names it; the reader is picked by the widget name.
    EXPECT_EQ(childOf(tree, 0)->classname()->str(), "Panel");
    // The children of the root keep their document order: 0 panel, 1 sprite, 2 fancy, 3 plain. A
    // class without a reader is still written, with its name and children but no options, and it
    // is the loader that leaves it out later.
    const studio::LybNodeTree* fancy = childOf(tree, 2);
    ASSERT_NE(fancy, nullptr);
    EXPECT_EQ(fancy->classname()->str(), "Fancy");
    EXPECT_EQ(fancy->options(), nullptr);
    ASSERT_NE(childOf(fancy, 0), nullptr);
    EXPECT_EQ(childOf(fancy, 0)->classname()->str(), "Node");
    EXPECT_EQ(childOf(tree, 3)->classname()->str(), "Node");

    // Only the panel's frame is registered. The frames of the button and the flag stay missing,
    // and their nodes have to be built all the same.
    ASSERT_NO_FATAL_FAILURE(addFrame("panel.png"));
    ember::Node* root = load(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "Layer");
    EXPECT_EQ(root->getTag(), 10);
    // ndFancy is gone, and its child "lost" has not moved up to the root in its place.
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"pnlMain", "sptFlag", "ndPlain"}));

    auto* panel = dynamic_cast<ember::ui::Layout*>(root->getChildByName("pnlMain"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getTag(), 11);
    EXPECT_TRUE(panel->getContentSize().equals(ember::Size(200, 100)));
    EXPECT_EQ(panel->getPosition(), ember::Vec2(10, 20));
    EXPECT_EQ(panel->getBackGroundColorType(), ember::ui::Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(panel->getBackGroundColorOpacity(), 128);

    auto* button = dynamic_cast<ember::ui::Button*>(panel->getChildByName("btnStart"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleText(), "Start");
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 20);
    auto* title = dynamic_cast<ember::ui::Text*>(panel->getChildByName("lblTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Skirmora");
    EXPECT_NE(dynamic_cast<ember::Sprite*>(root->getChildByName("sptFlag")), nullptr);
    EXPECT_EQ(root->getChildByName("ndPlain")->getTag(), 13);
}

// Every image element of type 1 enters the list; files (and fonts) never do.
TEST_F(LayoutXmlConverterTest, ReadersRecordTheSheetsOfTheirFrameImages) {
    auto* factory = ember::ObjectFactory::getInstance();
    // The cast gives null both when the factory returns nothing and when the object is no reader;
    // the loop asserts on that before using it.
    auto reader = [factory](const char* name) {
        return dynamic_cast<studio::NodeReaderProtocol*>(factory->createObject(name));
    };
    // The count follows the type, not the sheet name. The check box records a.plist and c.plist,
    // since the unknown type "X" counts as a frame, but not b.plist, which belongs to a "Normal"
    // image: 2 in all. The button's font names a sheet and a frame type and still adds nothing,
    // which leaves 1.
    struct Case {
        const char* reader;
        const char* xml;
        size_t recorded;
    } cases[] = {
        {"CheckBoxReader", R"(<O><NormalBackFileData Type="PlistSubImage" Plist="a.plist"/>
            <NodeNormalFileData Type="Normal" Plist="b.plist"/><NodeDisableFileData Type="X" Plist="c.plist"/></O>)",
         2},
        {"SliderReader", R"(<O><BackGroundData Type="PlistSubImage" Plist="a.plist"/>
            <ProgressBarData Type="Default" Plist="b.plist"/></O>)",
         1},
        {"ImageViewReader", R"(<O><FileData Type="MarkedSubImage" Plist="a.plist"/></O>)", 1},
        {"LoadingBarReader", R"(<O><ImageFileData Type="PlistSubImage" Plist="a.plist"/></O>)", 1},
        {"ButtonReader", R"(<O><DisabledFileData Type="PlistSubImage" Plist="a.plist"/>
            <FontResource Type="PlistSubImage" Plist="font.plist"/></O>)",
         1},
        {"ScrollViewReader", R"(<O><FileData Type="PlistSubImage" Plist="a.plist"/></O>)", 1},
        {"ListViewReader", R"(<O><FileData Type="PlistSubImage" Plist="a.plist"/></O>)", 1},
        {"PageViewReader", R"(<O><FileData Type="Normal" Plist="a.plist"/></O>)", 0},
        {"SpriteReader", R"(<O><FileData Type="PlistSubImage" Plist="a.plist"/></O>)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        ASSERT_NE(reader(c.reader), nullptr);
        // The list may already hold names from earlier conversions, so what counts is the growth
        // during this one.
        const size_t before = converter->getSpriteSheets().size();
        reader_test::convert(reader(c.reader), c.xml);
        EXPECT_EQ(converter->getSpriteSheets().size() - before, c.recorded);
    }
    // The tab header has its own reader, fetched directly instead of through the factory. Again
    // the font is passed over and the pressed background is recorded.
    const size_t before = converter->getSpriteSheets().size();
    reader_test::convert(TabHeaderReader::getInstance(), R"(<Header><FontResource Type="PlistSubImage" Plist="f"/>
        <PressedBackFileData Type="PlistSubImage" Plist="p.plist"/></Header>)");
    EXPECT_EQ(converter->getSpriteSheets().size() - before, 1u);
}

TEST_F(LayoutXmlConverterTest, ClassTypesNameTheClassAndItsReader) {
    struct Case {
        const char* ctype;
        const char* classname;
        bool options;
    } cases[] = {
        {"PanelObjectData", "Panel", true},
        {"Sprite", "Sprite", true},
        {"NodeObjectData", "Node", true},
        {"TextButtonObjectData", "TextButton", true},
        {"ProjectNodeObjectData", "ProjectNode", true},
        {"SimpleAudioObjectData", "SimpleAudio", true},
        {"UnknownObjectData", "Unknown", false},
    };
    // The class name is the type without its "ObjectData" ending, so "PanelObjectData" gives
    // "Panel"; "Sprite" has no such ending and stays whole. A name without a reader is kept too,
    // but its options stay null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ctype);
        tinyxml2::XMLDocument doc;
        // Two Children elements are given on purpose: the first is read and the second ignored, so
        // the node ends up with one child.
        doc.Parse(R"(<ObjectData Name="n" CustomClassName="Mine"><Children><AbstractNodeData Name="k"/></Children>
                     <Children><AbstractNodeData Name="ignored"/></Children></ObjectData>)");
        Builder b;
        // createNodeTree writes into the builder set here. The converter keeps only a pointer and
        // outlives this loop pass, so it is cleared before b is destroyed; finishing the buffer
        // afterwards needs b alone.
        converter->setBuilder(&b);
        auto tree = converter->createNodeTree(doc.RootElement(), c.ctype);
        converter->setBuilder(nullptr);
        b.Finish(tree);
        auto* table = flatbuffers::GetRoot<studio::LybNodeTree>(b.GetBufferPointer());
        EXPECT_EQ(table->classname()->str(), c.classname);
        EXPECT_EQ(table->options() != nullptr, c.options);
        EXPECT_EQ(table->customClassName()->str(), "Mine");
        ASSERT_EQ(table->children()->size(), 1u);
        EXPECT_EQ(table->children()->Get(0)->classname()->str(), "Node");
    }
    // An older label name is mapped to its widget name, while the lower-case "panel" comes back
    // unchanged.
    EXPECT_EQ(LayoutXmlConverter::getGUIClassName("LabelBMFont"), "TextBMFont");
    EXPECT_EQ(LayoutXmlConverter::getGUIClassName("panel"), "panel");
}

TEST_F(LayoutXmlConverterTest, TabItemsCarryTheirPagesInTheirContainers) {
    // In the XML a tab's content sits beside Header and Container, in the item's own Children.
    // After loading, lblCount has to be found inside the container pnlUnits. The second item has
    // no Children at all and must still give a tab with its own container.
    const auto bytes = convert(R"(<GameFile><Content><Content>
      <ObjectData Name="root" ctype="GameNodeObjectData"><Children>
        <AbstractNodeData Name="tabs" ctype="TabControlObjectData"><Children>
          <AbstractNodeData ctype="TabItemObjectData">
            <Header Name="hdrUnits" TitleText="Units"/>
            <Container Name="pnlUnits"><Size X="100" Y="50"/></Container>
            <Children><AbstractNodeData Name="lblCount" LabelText="3" ctype="TextObjectData"/></Children>
          </AbstractNodeData>
          <AbstractNodeData ctype="TabItemObjectData">
            <Header Name="hdrEmpty"/><Container Name="pnlEmpty"/>
          </AbstractNodeData>
        </Children></AbstractNodeData>
      </Children></ObjectData>
    </Content></Content></GameFile>)");
    ember::Node* root = load(bytes);
    ASSERT_NE(root, nullptr);
    auto* tabs = dynamic_cast<ember::ui::TabControl*>(root->getChildByName("tabs"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->getTabCount(), 2u);
    EXPECT_EQ(tabs->getTabHeader(0)->getName(), "hdrUnits");
    ember::ui::Layout* page = tabs->getTabContainer(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getName(), "pnlUnits");
    auto* count = dynamic_cast<ember::ui::Text*>(page->getChildByName("lblCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->getString(), "3");
    EXPECT_EQ(tabs->getTabContainer(1)->getName(), "pnlEmpty");
}

TEST_F(LayoutXmlConverterTest, WhatIsNoEditorDocumentIsRefusedWithALog) {
    // The rows fail at successive depths: text that does not parse (empty or cut off), well-formed
    // XML with another root, and the right root without an ObjectData at the end of the path. Each
    // has to log its own reason and leave the output empty.
    struct Case {
        const char* xml;
        const char* logged;
    } cases[] = {
        {"", "is not XML"},
        {"<GameFile><Content>", "is not XML"},
        {"<plist><dict/></plist>", "no GameFile"},
        {"<GameFile><Content><Content/></Content></GameFile>", "no GameFile/Content/Content/ObjectData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        std::vector<uint8_t> bytes;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(converter->convert(c.xml, "bad.xml", bytes));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.logged), std::string::npos);
        EXPECT_TRUE(bytes.empty());
    }
    testing::internal::CaptureStderr();
    // Here the input cannot even be opened, and the log has to carry the system's own error text.
    EXPECT_FALSE(converter->convertFile(dir + "/missing.xml", dir + "/out.lyb"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file"), std::string::npos);
}

#ifdef EMBER_LAYOUT_COMPILER
// The program the bundle is built with: a file in, a file the loader reads out.
TEST_F(LayoutXmlConverterTest, CompilerProgramWritesALoadableFile) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the program reads it.
    std::ofstream(dir + "/menu.xml") << kMenu;
    const std::string command = std::string(EMBER_LAYOUT_COMPILER) + " " + dir + "/menu.xml " + dir + "/menu.lyb";
    ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0);
    ember::Node* root = loader->createNode("menu.lyb");
    ASSERT_NE(root, nullptr);
    auto* panel = root->getChildByName("pnlMain");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getChildByName<ember::ui::Button*>("btnStart")->getTitleText(), "Start");

    const std::string usage = std::string(EMBER_LAYOUT_COMPILER) + " only-one-argument 2> /dev/null";
    EXPECT_NE(std::system(usage.c_str()), 0);
    // A failed run must report failure by its exit status and must not leave an output file
    // behind, as the check after it shows.
    const std::string bad =
        std::string(EMBER_LAYOUT_COMPILER) + " " + dir + "/missing.xml " + dir + "/never.lyb > /dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_FALSE(std::ifstream(dir + "/never.lyb").good());

    // A folder on either side is named as one, with what the program wants there.
    const struct {
        std::string in, out, says;
    } folders[] = {{dir, dir + "/x.lyb", " is a folder; it wants one layout editor document"},
                   {dir + "/menu.xml", dir, " is a folder; it wants the file to write"}};
    for (const auto& c : folders) {
        const std::string said = dir + "/said.txt";
        const std::string run =
            std::string(EMBER_LAYOUT_COMPILER) + " " + c.in + " " + c.out + " > /dev/null 2> " + said;
        const int status = std::system(run.c_str());
        // std::system returns a wait status, not the exit code. WIFEXITED has to hold before
        // WEXITSTATUS means anything, and it rules out a run ended by a signal; the code wanted
        // for a folder is 2.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.in << " " << c.out;
        std::ifstream in(said);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(dir + c.says), std::string::npos) << text;
    }
}
#endif
