/*
 * Loads JSON layouts through the scene loader and checks the node trees that come out. Each test
 * writes its documents into the test folder, passes the returned name to createNode, and looks at
 * children, positions, tags and log text. Together they cover which nodes are built or skipped,
 * how nested files and depth are limited, and how a widget class registered by the program reaches
 * the custom hook.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "LayoutFixture.h"
#include "ReaderFixture.h"
#include "support/FuzzSeeds.h"
#include "ember/editor-support/layout-loader/ActionTimelineCache.h"
#include "ember/editor-support/layout-loader/ActionTimelineData.h"
#include "ember/core/Log.h"
#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/ComAudio.h"
#include "ember/scene/Sprite.h"
#include "ember/text-tilemap-particles/TMXTiledMap.h"
#include "ember/widgets/Button.h"
#include "ember/widgets/ImageView.h"
#include "ember/widgets/Text.h"

using ember::Node;

namespace {

// A menu of the editor's JSON form at the given version: a shown root node with a sound,
// a panel with a button, an image whose text child sits from the image's anchor in old
// files, a sprite of a loaded frame, and nodes nobody loads.
std::string menu(const char* version) {
    // The version is spliced into otherwise fixed text, so two tests can load the same tree and
    // compare the results. Of the eight children of the root, four can be built: the panel, the
    // image, the sprite and the plain node. The others are an unknown class, an unknown widget
    // class, an entry without a class and a bare number.
    return std::string(R"({"engineVersion": ")") + version + R"(", "textures": [], "texturesPng": [],
      "nodeTree": {"classname": "Node", "options": {"tag": 1, "visible": true, "x": 3, "y": 4, "opacity": 255,
          "actionTag": 77,
          "components": [{"componentType": "ComAudio", "componentName": "click", "comAudioFilePath": "c.wav",
                          "comAudioloop": true, "componentEnabled": true},
                         {"componentType": "Nothing"}, 5]},
        "children": [
          {"classname": "Panel", "options": {"classname": "Panel", "name": "pnlMain", "width": 80, "height": 40},
           "children": [{"classname": "Button", "options": {"classname": "Button", "name": "btnGo", "x": 5,
                                                            "text": "Go"}}]},
          {"classname": "ImageView", "options": {"classname": "ImageView", "name": "imgBox", "width": 100,
                                                 "height": 50, "ignoreSize": false},
           "children": [{"classname": "Label", "options": {"classname": "Label", "name": "lblInside", "x": 10,
                                                           "y": 2, "text": "hi"}}]},
          {"classname": "Sprite", "options": {"fileName": "flag.png", "tag": 5, "flipX": true, "visible": true}},
          {"classname": "Node", "options": {"tag": 6, "opacity": 100, "colorR": 10}},
          {"classname": "Mystery", "options": {}},
          {"classname": "Button", "options": {"classname": "NoSuchWidget"}},
          {"options": {}},
          7
        ]}})";
}

} // namespace

class SceneLoaderJsonTest : public reader_test::ReaderFixture {
protected:
    // Returns the bare name, so the call can stand inside createNode. The text is also recorded as
    // a seed for the JSON layout fuzz test.
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a loader opens it.
        std::ofstream(dir + "/" + name) << text;
        testing_support::recordFuzzSeed("JsonLayoutFuzz", text);
        return name;
    }
};

TEST_F(SceneLoaderJsonTest, JsonLayoutBuildsItsTreeWithTheCommonKeysAndWidgetReaders) {
    // The frame must be in the cache before the layout is loaded, because no file called flag.png
    // is written. The wrapper stops the test if the helper's own assertion fails.
    ASSERT_NO_FATAL_FAILURE(addFrame("flag.png"));
    Node* root = loader->createNode(write("menu.json", menu("1.6.0.0")));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTag(), 1);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->getPosition(), ember::Vec2(3, 4));
    // A node has no field for an action tag, so the loader is expected to hang it on the node as
    // its user object.
    auto* data = dynamic_cast<studio::timeline::ActionTimelineData*>(root->getUserObject());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getActionTag(), 77);

    // The list also holds an unknown component type and a number. Neither may keep this component
    // from being added.
    auto* audio = dynamic_cast<studio::ComAudio*>(root->getComponent("click"));
    ASSERT_NE(audio, nullptr);
    // Just the name is compared; no sound file of that name is written by the test.
    EXPECT_EQ(audio->getFile(), "c.wav");
    EXPECT_TRUE(audio->isLoop());
    EXPECT_TRUE(audio->isEnabled());

    // What no loader makes is left out; the rest keeps the file's order.
    ASSERT_EQ(root->getChildrenCount(), 4u);
    auto* panel = dynamic_cast<ember::ui::Layout*>(root->getChildByName("pnlMain"));
    ASSERT_NE(panel, nullptr);
    auto* button = dynamic_cast<ember::ui::Button*>(panel->getChildByName("btnGo"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleText(), "Go");
    EXPECT_EQ(button->getPosition(), ember::Vec2(5, 0)); // a layout's children stay put

    auto* box = dynamic_cast<ember::ui::ImageView*>(root->getChildByName("imgBox"));
    ASSERT_NE(box, nullptr);
    auto* inside = dynamic_cast<ember::ui::Text*>(box->getChildByName("lblInside"));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->getString(), "hi");
    // The text is written at 10, 2, and the image is 100 x 50 with its anchor in the middle. The
    // old form counts from that anchor, so the position becomes 10 + 50 = 60 and 2 + 25 = 27.
    EXPECT_EQ(inside->getPosition(), ember::Vec2(60, 27));

    auto* sprite = dynamic_cast<ember::Sprite*>(root->getChildByTag(5));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_EQ(sprite->getSpriteFrame()->getRect().size.width, 4); // the frame, not a file

    // No "visible": hidden. Opacity 255 leaves the node untouched, another value is set.
    Node* plain = root->getChildByTag(6);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isVisible());
    EXPECT_EQ(plain->getOpacity(), 100);
    // The options give colorR alone, so green and blue fall back to 255.
    EXPECT_EQ(plain->getColor(), ember::Color3B(10, 255, 255));

    // The file's timeline is cached under its name, not attached.
    EXPECT_NE(studio::timeline::ActionTimelineCache::getInstance()->createActionFromJson("menu.json", ""), nullptr);
}

TEST_F(SceneLoaderJsonTest, VersionThreeKeepsChildPositionsAsWritten) {
    // The tree is the same as in the test above, but the version and the file's extension differ.
    // The text inside the image now stays at 10, 2 instead of moving to 60, 27.
    Node* root = loader->createNode(write("menu.ExportJson", menu("3.x")));
    ASSERT_NE(root, nullptr);
    auto* inside = root->getChildByName("imgBox")->getChildByName("lblInside");
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->getPosition(), ember::Vec2(10, 2));
}

TEST_F(SceneLoaderJsonTest, SubGraphsNestOtherFilesButNeverThemselves) {
    // The inner root has tag 20, which the outer entry does not mention. That shows below what
    // happens to a value when the outer options leave it out.
    write("inner.json", R"({"nodeTree": {"classname": "Node", "options": {"tag": 20, "visible": true}}})");
    // The four children are a nested file, an entry with no file name, the file itself and a file
    // that does not exist. The first two give nodes and the last two are left out.
    write("outer.json", R"({"nodeTree": {"classname": "Node", "options": {"visible": true}, "children": [
        {"classname": "SubGraph", "options": {"fileName": "inner.json", "x": 9, "visible": true}},
        {"classname": "SubGraph", "options": {"tag": 21}},
        {"classname": "SubGraph", "options": {"fileName": "outer.json", "tag": 22}},
        {"classname": "SubGraph", "options": {"fileName": "gone.json", "tag": 23}}]}})");
    testing::internal::CaptureStderr();
    Node* root = loader->createNode("outer.json");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildrenCount(), 2u);
    // The outer options have no tag and no y. Both are still applied as 0, so the inner tag of 20
    // is lost and the position is 9, 0.
    Node* inner = root->getChildren().at(0);
    // The nested file's node, with the outer keys on top.
    EXPECT_EQ(inner->getTag(), 0);
    EXPECT_EQ(inner->getPosition(), ember::Vec2(9, 0));
    EXPECT_EQ(root->getChildren().at(1)->getTag(), 21);
    // The message about nesting shows that the third child was stopped by a check for the file
    // itself, and not by running into a depth limit.
    EXPECT_NE(log.find("outer.json nests itself"), std::string::npos);
}

TEST_F(SceneLoaderJsonTest, BrokenOrTooDeepDocumentsGiveNoTree) {
    // From left to right: no text, an unclosed object, an array as the document, a tree that is
    // not an object, and a root of an unknown class. bad.json is overwritten in each round, so the
    // loader has to read the file anew.
    for (const char* text : {"", "{", "[]", "{\"nodeTree\": 5}", "{\"nodeTree\": {\"classname\": \"Nope\"}}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(loader->createNode(write("bad.json", text)), nullptr);
    }
    std::string deep = R"({"nodeTree": )";
    const int depth = 400;
    // Opens 400 nodes, each inside the children of the one before. The next loop closes the array
    // and the object of each, so the document is well-formed and too deep rather than broken.
    for (int i = 0; i < depth; ++i) deep += R"({"classname": "Node", "children": [)";
    for (int i = 0; i < depth; ++i) deep += "]}";
    deep += "}";
    testing::internal::CaptureStderr();
    Node* root = loader->createNode(write("deep.json", deep));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nested deeper"), std::string::npos);
    // Too much depth does not refuse the document: the upper part of the tree is kept and the rest
    // is cut off.
    ASSERT_NE(root, nullptr);
    int levels = 0;
    // Follows the first child down to a node without children. The root counts as level one, so
    // 256 includes it.
    for (Node* node = root; node; node = node->getChildrenCount() ? node->getChildren().at(0) : nullptr) ++levels;
    EXPECT_EQ(levels, 256);
}

TEST_F(SceneLoaderJsonTest, TileMapsKeepTheirOwnPlacementAndUnmadeMapsAreLeftOut) {
    // The backslashes are part of the raw string. The map text is put inside a JSON string below,
    // where its quotes must be escaped.
    const std::string map = R"(<?xml version=\"1.0\"?><map version=\"1.0\" orientation=\"orthogonal\" )"
                            R"(width=\"2\" height=\"2\" tilewidth=\"8\" tileheight=\"8\"></map>)";
    // Three map entries: a complete map text, a map without any attributes, and an entry with no
    // map source. Just the first becomes a child.
    Node* root =
        loader->createNode(write("maps.json", R"({"nodeTree": {"classname": "Node", "options": {}, "children": [
        {"classname": "TMXTiledMap", "options": {"tmxString": ")" +
                                                  map + R"(", "resourcePath": ".", "x": 40, "tag": 9}},
        {"classname": "TMXTiledMap", "options": {"tmxString": "<map/>"}},
        {"classname": "TMXTiledMap", "options": {"tag": 11}}]}})"));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildrenCount(), 1u);
    Node* tiles = root->getChildren().at(0);
    // The entry asks for x 40 and tag 9, but a tile map does not take these common keys.
    EXPECT_EQ(tiles->getPosition(), ember::Vec2(0, 0));
    EXPECT_NE(tiles->getTag(), 9);
    auto* tiled = dynamic_cast<ember::TMXTiledMap*>(tiles);
    ASSERT_NE(tiled, nullptr);
    // The map text has no layers, and the map is built all the same with its 2 x 2 size.
    EXPECT_TRUE(tiled->getMapSize().equals(ember::Size(2, 2)));
}

namespace {

// Shared store for forwarded log lines. The forwarder lambda captures nothing, so it gets at the
// lines through this function. They last for the whole program, so a test has to clear them before
// it counts.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

} // namespace

// A widget class of the program's own (here a button under another name, named by the
// options of a "Widget" node) is read by the reader of its kind, then handed with its parsed "customProperty" to the hook the legacy
// layout reader installs.
TEST_F(SceneLoaderJsonTest, CustomWidgetsReachTheHookWithTheirParsedCustomProperty) {
    // Registers the class under its name. The ClassInfo object is gone after this statement, so
    // the constructor has to do the registering. The plus sign turns the lambda into a plain
    // function pointer.
    ember::ObjectFactory::ClassInfo(
        "GlowButton", +[]() -> ember::Ref* { return ember::ui::Button::create(); });
    // custom holds a short text instead of the parsed value, because a rapidjson value cannot be
    // copied by plain assignment of a const one.
    struct Call {
        std::string className;
        ember::ui::Widget* widget;
        std::string custom;
    };
    std::vector<Call> calls;
    // The hook refers to the local list of calls, so it must not be used after this test; it is
    // replaced by null further down.
    loader->setCustomWidgetHook(
        [&](const std::string& className, ember::ui::Widget* widget, const rapidjson::Value& custom) {
            // Reduces the value to a text that can be compared: the number when glow is an
            // integer, {} for an empty object, and ? for anything else, which no case expects.
            std::string glow = custom.IsObject() && custom.HasMember("glow") && custom["glow"].IsInt()
                                   ? std::to_string(custom["glow"].GetInt())
                                   : (custom.IsObject() && custom.MemberCount() == 0 ? "{}" : "?");
            calls.push_back({className, widget, glow});
        });
    ember::setLogForwarder([](const char* line) { loggedLines().emplace_back(line); });
    // An absent property, an empty text and a text that does not parse all reach the hook as an
    // empty object. Only the last of these is logged, as it is the one that holds broken text.
    const struct {
        const char* property;
        const char* seen;
        bool logged;
    } cases[] = {{R"(, "customProperty": "{\"glow\": 3}")", "3", false},
                 {"", "{}", false},
                 {R"(, "customProperty": "")", "{}", false},
                 {R"(, "customProperty": "{glow")", "{}", true}};
    for (const auto& c : cases) {
        // Both lists are emptied so that the counts below belong to this round alone.
        calls.clear();
        loggedLines().clear();
        // The property text brings its own leading comma, so the case without one still leaves
        // valid JSON.
        const std::string text = std::string(R"({"nodeTree": {"classname": "Node", "options": {"visible": true},
            "children": [{"classname": "Widget", "options": {"classname": "GlowButton", "name": "btnGlow",
                          "visible": true, "text": "Go")") +
                                 c.property + "}}]}}";
        Node* root = loader->createNode(write("glow.json", text));
        ASSERT_NE(root, nullptr) << c.property;
        auto* button = dynamic_cast<ember::ui::Button*>(root->getChildByName("btnGlow"));
        ASSERT_NE(button, nullptr) << "read by the button reader: " << c.property;
        EXPECT_EQ(button->getTitleText(), "Go");
        // One call per load, and it carries the same widget that ended up in the tree, not a
        // second one made for the hook.
        ASSERT_EQ(calls.size(), 1u) << c.property;
        EXPECT_EQ(calls[0].className, "GlowButton");
        EXPECT_EQ(calls[0].widget, button);
        EXPECT_EQ(calls[0].custom, c.seen) << c.property;
        EXPECT_EQ(!loggedLines().empty(), c.logged) << c.property;
    }

    // Without a hook the widget is still built, and the missing hook is named.
    loader->setCustomWidgetHook(nullptr);
    loggedLines().clear();
    // Here the custom widget is the root itself, so the result of createNode is the button.
    Node* root = loader->createNode(write("glow.json", R"({"nodeTree": {"classname": "Widget", "options":
        {"classname": "GlowButton", "visible": true}}})"));
    // Removed before the checks that follow, so a failed assertion there cannot leave the
    // forwarder set for later tests.
    ember::setLogForwarder(nullptr);
    EXPECT_NE(dynamic_cast<ember::ui::Button*>(root), nullptr);
    ASSERT_EQ(loggedLines().size(), 1u);
    EXPECT_NE(loggedLines()[0].find("no custom-widget hook for a GlowButton"), std::string::npos);
}
