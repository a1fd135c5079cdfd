/*
 * Tests the reading of older widget layouts, from JSON and binary files, into live widget trees
 * with their actions. The fixture's read() writes the text to a file and hands it to GUIReader,
 * which picks a properties reader by the file's version number; other tests call one of those
 * readers directly. Actions found in a layout are stored in ActionManagerEx under the file's name
 * without its directory and refer to widgets by action tag. The last test goes the other way in,
 * from SceneLoader to a parse function registered with GUIReader for a custom class.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <string>

#include <rapidjson/document.h>

#include "ArmatureFixtures.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/armature/ActionManagerEx.h"
#include "ember/editor-support/armature/GUIReader.h"
#include "ember/editor-support/armature/WidgetPropertiesReader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ScrollView.h"
#include "ember/widgets/Text.h"
#include "ember/widgets/TextAtlas.h"
#include "support/FuzzSeeds.h"

using namespace studio;

namespace {

class GUIReaderTest : public armature_test::ArmatureSceneFixture {
protected:
    // The action manager is a singleton that files actions by layout name. It is destroyed first,
    // so that no action is left to refer to widgets of a finished test or to be found by the next
    // one.
    void TearDown() override {
        ActionManagerEx::destroyInstance();
        ArmatureSceneFixture::TearDown();
    }
    // Returns null when the text cannot be turned into a widget. The default path has a directory
    // on purpose, because the layout directory and the action names are derived from it.
    ember::ui::Widget* read(const std::string& json, const std::string& file = "ui/panel.json") {
        ember::FileUtils::getInstance()->createDirectory(dir + "/ui");
        write(file, json);
        testing_support::recordFuzzSeed("LegacyJsonLayoutFuzz", json);
        return GUIReader::getInstance()->widgetFromJsonFile(file);
    }
};

// A panel holding an image at (10, 10) inside a 64 x 32 image whose anchor is centred.
std::string nestedImages(const char* version) {
    // The root has no size and only a design height, which exercises the size fallbacks. "outer"
    // is 64 wide with a centred anchor, so the two ways of placing "inner" differ by half that
    // width, 32.
    return std::string(R"({"version": ")") + version + R"(", "designWidth": 0, "designHeight": 480,
      "widgetTree": {"classname": "Panel", "options": {"name": "root"}, "children": [
        {"classname": "ImageView", "options": {"name": "outer", "ignoreSize": false, "width": 64, "height": 32,
          "anchorPointX": 0.5, "anchorPointY": 0.5, "actiontag": 3}, "children": [
          {"classname": "ImageView", "options": {"name": "inner", "x": 10, "y": 10}}]}]}})";
}

} // namespace

TEST_F(GUIReaderTest, VersionNumbersChooseTheReader) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {{"0.2.4.0", 240}, {"0.3.0.0", 300}, {"1.0.0.0", 1000}, {"1.10.0", 0}, {"1.2.3", 0},
                 // Fields past any real version are held within an int, never overflowing it.
                 {"1.122222220.0", INT_MAX}, {"-9999999.0.0.0", INT_MIN}, {"99999999999999999999.0", INT_MAX}};
    for (const Case& c : cases) EXPECT_EQ(GUIReader::versionToInteger(c.text), c.number) << c.text;

    struct Layout {
        const char* version;
        float innerX;
    } layouts[] = {{"0.2.4.0", 10}, {"0.3.0.0", 42}, {"1.0.0.0", 42}, {"1.10.0", 10}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.version);
        ember::ui::Widget* root = read(nestedImages(l.version));
        ASSERT_NE(root, nullptr);
        auto* outer = dynamic_cast<ember::ui::ImageView*>(root->getChildByName("outer"));
        ASSERT_NE(outer, nullptr);
        ember::Node* inner = outer->getChildByName("inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_FLOAT_EQ(inner->getPositionX(), l.innerX);
        EXPECT_EQ(outer->getActionTag(), 3);
        // A zero-size root takes the design size as written; the record falls back to the window.
        EXPECT_FLOAT_EQ(root->getContentSize().height, 480);
        EXPECT_FLOAT_EQ(root->getContentSize().width, 0);
        EXPECT_EQ(GUIReader::getInstance()->getFileDesignSize("ui/panel.json").width, director->getWinSize().width);
        EXPECT_EQ(GUIReader::getInstance()->getLayoutDirectory(), "ui/");
    }
}

TEST_F(GUIReaderTest, OldReaderMapsLegacyClassesAndTheirOptions) {
    // No version is given, which leads to the old reader. The second child has no name and the
    // last a class that nothing knows; loading must get past both.
    ember::ui::Widget* root =
        read(R"({"widgetTree": {"classname": "ScrollView", "options": {"name": "list", "clipAble": false,
        "innerWidth": 100, "innerHeight": 200}, "children": [
        {"classname": "Label", "options": {"name": "title", "text": "hello", "x": 4, "y": 5}},
        {"classname": "TextButton", "options": {"text": "go", "useMergedTexture": true}},
        {"classname": "Panel", "options": {"name": "clip", "clipAble": true}},
        {"classname": "Mystery", "options": {}}]},
      "animation": {"actionlist": [{"name": "a", "unittime": 0.1, "actionnodelist": []}]}})");
    auto* scroll = dynamic_cast<ember::ui::ScrollView*>(root);
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isClippingEnabled()); // its own default: a scroll view ignores "clipAble"
    EXPECT_FLOAT_EQ(scroll->getInnerContainerSize().height, 200);
    auto* title = dynamic_cast<ember::ui::Text*>(scroll->getChildByName("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "hello");
    EXPECT_FLOAT_EQ(title->getPositionX(), 4);
    // A widget without a name is called "default", and the legacy class "TextButton" becomes a
    // Button.
    EXPECT_NE(dynamic_cast<ember::ui::Button*>(scroll->getChildByName("default")), nullptr);
    auto* clip = dynamic_cast<ember::ui::Layout*>(scroll->getChildByName("clip"));
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->isClippingEnabled());
    // The file was read as "ui/panel.json", but its actions are filed under the bare file name.
    EXPECT_NE(ActionManagerEx::getInstance()->getActionByName("panel.json", "a"), nullptr);

    EXPECT_EQ(GUIReader::mapLegacyClassName("LabelBMFont"), "TextBMFont");
    EXPECT_EQ(GUIReader::readerClassNameFor("Panel"), "LayoutReader");
}

// The old reader's numbers of any size stay defined: a direction that names none gives its
// default (none), and character cells past an int stop at its ends.
TEST_F(GUIReaderTest, OldReaderNumbersOutOfRangeStayDefined) {
    using Direction = ember::ui::ScrollView::Direction;
    WidgetPropertiesReader0250 reader;
    const struct {
        double direction;
        Direction expected;
    } directions[] = {
        {1.9, Direction::VERTICAL},      {3, Direction::BOTH},        {-1, Direction::NONE},
        {std::nan(""), Direction::NONE}, {HUGE_VAL, Direction::NONE}, {-HUGE_VAL, Direction::NONE},
        {1e300, Direction::NONE},        {3e9, Direction::NONE},      {-3e9, Direction::NONE},
    };
    for (const auto& c : directions) {
        rapidjson::Document options;
        options.SetObject();
        options.AddMember("direction", rapidjson::Value(c.direction), options.GetAllocator());
        auto* scroll = ember::ui::ScrollView::create();
        // Starts from a direction that no case expects, so a result of NONE shows that the reader
        // set it and not merely that nothing happened.
        scroll->setDirection(Direction::HORIZONTAL);
        reader.setScrollViewOptions(scroll, options);
        // A number is cut to a whole one before it is matched, so 1.9 counts as 1, which is
        // vertical. NaN, the infinities and values past an int name no direction and give NONE.
        EXPECT_EQ(scroll->getDirection(), c.expected) << c.direction;
    }

    // 10 x 8 cells of a 20 x 8 map; cells larger than the map hold no character, and a size
    // below one pixel (or a width that is no whole number) is refused by the character map.
    writePng("digits.png", 20, 8, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
    // The width is pasted in as JSON text, so a number such as 1e300 reaches the reader the way a
    // file would present it. The result is the width of the atlas showing "01".
    auto shownWidth = [&](const std::string& width) {
        rapidjson::Document options;
        options.Parse((R"({"stringValue": "01", "charMapFile": ")" + dir + R"(/digits.png", "itemWidth": )" + width +
                       R"(, "itemHeight": 8, "startCharMap": "0"})")
                          .c_str());
        EXPECT_FALSE(options.HasParseError()) << width;
        auto* atlas = ember::ui::TextAtlas::create();
        reader.setLabelAtlasOptions(atlas, options);
        return atlas->getVirtualRendererSize().width;
    };
    // A width of 0 is refused, and what the atlas measures then is the yardstick for the other
    // refused sizes, so no fixed number has to be assumed for it.
    const float refused = shownWidth("0");
    const struct {
        const char* width;
        float shownWidth;
    } atlases[] = {{"10", 20}, {"2147483647", 0}, {"1e300", refused}, {"-2147483648", refused}, {"-10", refused}};
    // Two characters of 10 pixels make 20. At 2147483647 the cell is accepted but no whole cell
    // fits the 20-pixel map, so nothing is shown and the width is 0.
    for (const auto& c : atlases) EXPECT_FLOAT_EQ(shownWidth(c.width), c.shownWidth) << c.width;
}

TEST_F(GUIReaderTest, UnreadableFilesGiveNoWidget) {
    EXPECT_EQ(GUIReader::getInstance()->widgetFromJsonFile("absent.json"), nullptr);
    // Three ways to fail are told apart: a file that is not there, text that is not JSON, and
    // sound JSON whose root class is unknown. All of them end in null.
    EXPECT_EQ(read("{not json"), nullptr);
    EXPECT_EQ(read(R"({"version": "1.0.0.0", "widgetTree": {"classname": "Nothing"}})"), nullptr);
    // The directory still comes from the last file read, even though that file gave no widget.
    EXPECT_EQ(GUIReader::getInstance()->getLayoutDirectory(), "ui/");
}

TEST_F(GUIReaderTest, BinaryLayoutsBuildTheSameTreeAndActions) {
    const auto bytes = armature_test::BinaryLayoutWriter::fromJson(R"({"designWidth": 50, "designHeight": 40,
      "widgetTree": {"classname": "Panel", "options": {"name": "root"}, "children": [
        {"classname": "ImageView", "options": {"name": "img", "actiontag": 9}, "children": []}]},
      "animation": {"actionlist": [{"name": "spin", "loop": 1, "unittime": 0.5, "actionnodelist": [
        {"ActionTag": 9, "actionframelist": [{"frameid": 0, "rotation": 0}, {"frameid": 2, "tweenType": 0, "rotation": 30}]}]}]}})");
    BinaryLayoutLoader loader;
    ASSERT_TRUE(loader.readBinaryBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    WidgetPropertiesReader0300 reader;
    // The tree is built from the loader's root node, so the loader has to stay alive during the
    // call. The path is used for naming: the actions are filed under "panel.lyb".
    ember::ui::Widget* root = reader.buildLayoutFromBinary(&loader, loader.getRootNode(), "bin/panel.lyb");
    ASSERT_NE(root, nullptr);
    EXPECT_FLOAT_EQ(root->getContentSize().width, 50); // zero-size root takes the design size
    ActionObject* spin = ActionManagerEx::getInstance()->getActionByName("panel.lyb", "spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->getLoop());
    // The last key frame is number 2 and a frame lasts 0.5 seconds, so the action runs for 1
    // second.
    EXPECT_FLOAT_EQ(spin->getTotalTime(), 1.0f);
    ActionNode* node = spin->getActionNodeList().at(0);
    // A target here means that action tag 9 was resolved to the image, which requires the widgets
    // to exist before the actions are connected to them.
    ASSERT_NE(node->getTarget(), nullptr);
    EXPECT_TRUE(node->updateToTime(0.5f));
    // At 0.5 of 1 second, the linear tween has covered half of the way from 0 to 30 degrees.
    EXPECT_NEAR(static_cast<ember::Node*>(node->getTargetNode())->getRotation(), 15, 1e-3);
}

namespace {

// A handler object of the game's kind: remembers what its parse function was given.
class GlowHandler : public ember::Ref {
public:
    void parse(const std::string& className, ember::Ref* widget, const rapidjson::Value& custom) {
        seenClass = className;
        seenWidget = widget;
        // -1 records that the function was called without a usable number, while the initial 0
        // means that it was not called at all, so the two failures can be told apart.
        seenGlow =
            custom.IsObject() && custom.HasMember("glow") && custom["glow"].IsInt() ? custom["glow"].GetInt() : -1;
    }
    std::string seenClass;
    ember::Ref* seenWidget = nullptr;
    int seenGlow = 0;
};

} // namespace

// The layout loader's JSON path hands a custom widget's property to the parse function
// registered here for its class.
TEST_F(GUIReaderTest, JsonLayoutsOfTheLayoutLoaderReachTheRegisteredParseFunction) {
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    ember::ObjectFactory::ClassInfo(
        "GlowImage", +[]() -> ember::Ref* { return ember::ui::ImageView::create(); });
    GlowHandler handler;
    // The cast changes a pointer to a GlowHandler member into the general member type, so the
    // object registered beside it must really be a GlowHandler.
    GUIReader::getInstance()->registerTypeAndCallBack("GlowImage", &handler,
                                                      static_cast<SEL_ParseEvent>(&GlowHandler::parse));
    // customProperty is a string holding JSON of its own, hence the escaped quotes. The handler
    // receives it already parsed, as an object with the member "glow".
    write("glow.json", R"({"nodeTree": {"classname": "Widget", "options": {"classname": "GlowImage",
        "visible": true, "customProperty": "{\"glow\": 5}"}}})");
    ember::Node* node = ember::SceneLoader::getInstance()->createNode("glow.json");
    ASSERT_NE(dynamic_cast<ember::ui::ImageView*>(node), nullptr);
    EXPECT_EQ(handler.seenClass, "GlowImage");
    EXPECT_EQ(handler.seenWidget, node);
    EXPECT_EQ(handler.seenGlow, 5);
    // The handler lives on this test's stack, so its registration is cleared before it goes out of
    // scope; the reader would otherwise keep its address.
    GUIReader::getInstance()->registerTypeAndCallBack("GlowImage", nullptr, nullptr);
}
