/*
 * Builds small layout trees with a flatbuffers builder, loads them as raw bytes or as saved .lyb
 * files, and checks the node tree that comes back. A tree goes in from the leaves up: options
 * first, then the node around them, then finish() to turn the root into bytes. Those bytes go to
 * load() directly, or to save() and createNode() where the file name or nesting matters. Stderr is
 * captured around loads that are expected to complain. The object factory and the reader table are
 * shared by the whole process, so a reader provided in one test stays provided for later ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ember/core/Data.h"
#include "ember/editor-support/layout-loader/ComAudio.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/LayoutReaderTable.h"
#include "ember/scene/ActionManager.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/LayoutComponent.h"
#include "LayoutFixture.h"
#include "support/ImageFixtures.h"

using namespace layout_test;
using ember::Node;

namespace {

// root "root" > (a > a1), (b: SingleNode)
std::vector<uint8_t> smallTree() {
    // Children have to be finished before their parent, because a flatbuffer table can refer only
    // to offsets that already exist. That is why the code reads a1, a, b, root while the resulting
    // tree reads the other way round.
    Builder b;
    auto a1 = plain(b, "a1");
    auto a = plain(b, "a", {a1});
    Common bOptions = named("b");
    // A tag that BuildsTheTreeInFileOrderWithEachReader reads back from "b", to show that options
    // also arrive through the SingleNode reader.
    bOptions.tag = 7;
    auto single = node(b, "SingleNode", singleNode(b, bOptions));
    return finish(b, plain(b, "root", {a, single}));
}

} // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SceneLoaderTest : public LayoutFixture {};

TEST_F(SceneLoaderTest, DispatchesOnTheLastExtensionCaseSensitively) {
    const auto bytes = smallTree();
    // The same bytes are stored under every name, so a different result can come only from the
    // name. "menu.bin" in the cases below is deliberately not among the saved files.
    for (const char* name : {"menu.lyb", "menu.v2.lyb", "menu.LYB", "menu", "menu.json"}) save(name, bytes);
    struct Case {
        const char* file;
        // "menu.v2.lyb" loads because what counts is the text after the last dot, and "menu.LYB"
        // does not because the case has to match.
        bool loads;
    } cases[] = {{"menu.lyb", true}, {"menu.v2.lyb", true}, {"menu.LYB", false},
                 {"menu", false},    {"menu.json", false},  {"menu.bin", false}};
    for (const auto& c : cases) {
        // Keeps the messages about refused names out of the test output. googletest allows one
        // stderr capture at a time, so it must be closed within the same round.
        testing::internal::CaptureStderr();
        Node* node = loader->createNode(c.file);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(node != nullptr, c.loads) << c.file;
    }
}

TEST_F(SceneLoaderTest, BuildsTheTreeInFileOrderWithEachReader) {
    Node* root = loader->createNode(save("tree.lyb", smallTree()));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b"}));
    Node* a = root->getChildByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(childNames(a), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(root->getChildByName("b")->getTag(), 7);
    // Every node carries its extension component.
    EXPECT_NE(a->getChildByName("a1")->getComponent("ComExtensionData"), nullptr);
}

// Three ways of having no data: no such file, a Data object without bytes, and a file that exists
// but holds zero bytes. The result has to be null in each case.
TEST_F(SceneLoaderTest, MissingFileAndEmptyBufferGiveNull) {
    EXPECT_EQ(loader->createNode("nowhere.lyb"), nullptr);
    EXPECT_EQ(loader->createNode(ember::Data(), nullptr), nullptr);
    save("empty.lyb", {});
    EXPECT_EQ(loader->createNode("empty.lyb"), nullptr);
}

TEST_F(SceneLoaderTest, TruncatedOrGarbageFilesAreRejectedWithALog) {
    const auto good = smallTree();
    std::vector<std::vector<uint8_t>> bad;
    // Three bytes cannot even hold the four-byte root offset of a flatbuffer, and four bytes hold
    // that offset with nothing behind it. The cuts at a third and a half keep the start of the
    // buffer but lose what it points to. The size_t casts give the list one element type.
    for (size_t cut : {size_t(3), size_t(4), good.size() / 3, good.size() / 2})
        bad.emplace_back(good.begin(), good.begin() + static_cast<long>(cut));
    // Read as a root offset, the first four bytes give 0xffffffff, far beyond the 64 that exist.
    bad.push_back(std::vector<uint8_t>(64, 0xff));
    // Here the root offset is plausible: 4, which lies inside the eight bytes. The table found
    // there gives 0x7ffffff0 as the distance to its vtable, so the damage shows only when that
    // second step is checked.
    bad.push_back({0x04, 0, 0, 0, 0xf0, 0xff, 0xff, 0x7f});
    for (size_t i = 0; i < bad.size(); ++i) {
        testing::internal::CaptureStderr();
        // A file is named once a run, so each damage is a file of its own.
        Node* node = loader->createNode(save("bad" + std::to_string(i) + ".lyb", bad[i]));
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(node, nullptr) << "case " << i;
        // The three-byte case has to give null but need not log this message; from four bytes on
        // both are required.
        if (bad[i].size() >= 4) {
            EXPECT_NE(out.find("not a valid binary layout"), std::string::npos) << "case " << i;
        }
    }
}

// Each corrupted byte either still gives a readable tree or a null: never a stray read.
TEST_F(SceneLoaderTest, EveryCorruptedByteIsSafe) {
    // The layout table, the custom property, the SingleNode options and the sheet name put many
    // kinds of offsets, strings and scalars into one small buffer, so the loop below damages
    // various kinds of field.
    Builder b;
    auto layout = studio::CreateLybLayoutComponentTable(b, true, false, 0.5f, 0, false, false, 0, 0, false, false,
                                                        b.CreateString("LeftEdge"), b.CreateString("TopEdge"));
    Common child = named("child");
    child.layout = layout;
    child.customProperty = "hp=3";
    auto kid = node(b, "SingleNode", singleNode(b, child));
    const auto good = finish(b, plain(b, "root", {kid}), {"sheet.plist"});
    testing::internal::CaptureStderr();
    // Nothing is expected of the single result, since a changed byte may be harmless, such as one
    // letter of a name. The test passes by getting through the loop without a crash, which tells
    // most when run with a memory checker.
    for (size_t i = 0; i < good.size(); ++i) {
        // 0xff and 0x7f turn the high byte of an offset or length into a huge value, negative or
        // positive when read as signed, while 0x00 shrinks it or makes a field look absent.
        for (uint8_t value : {uint8_t(0xff), uint8_t(0x7f), uint8_t(0x00)}) {
            // A fresh copy each time keeps the damage to a single byte; changes would otherwise
            // pile up and later positions would hardly be reached.
            auto bytes = good;
            bytes[i] = value;
            load(bytes);
        }
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(SceneLoaderTest, UnknownReaderLeavesOutTheNodeWithItsSubtree) {
    Builder b;
    // A valid node below an unreadable one. It must vanish with its parent and not be moved up to
    // the root, so the root ends with "sibling" alone.
    auto orphan = plain(b, "orphan");
    auto unknown = node(b, "Gizmo", asTable(common(b, named("gizmo"))), {orphan});
    auto sibling = plain(b, "sibling");
    Node* root = load(finish(b, plain(b, "root", {unknown, sibling})));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"sibling"}));
}

// The loader names the armature and 3D readers; the libraries above it that own them
// provide their create functions. This program links none of them: a new class factory logs
// them, until one is provided, and from then on every new factory has it.
TEST_F(SceneLoaderTest, ReadersFromAboveAreNamedByTheLoaderAndProvidedByTheirLibraries) {
    Builder b;
    auto light = node(b, "Light3D", asTable(common(b, named("light"))));
    const std::vector<uint8_t> bytes = finish(b, plain(b, "root", {light}));
    // Looks the factory up on every call because the test destroys it several times; a pointer
    // kept from before would dangle.
    auto factory = [] { return ember::ObjectFactory::getInstance(); };

    // Readers are registered anew when a new factory comes up. The capture has to begin before
    // SceneLoader::getInstance(), since that call writes the log line checked below.
    ember::ObjectFactory::destroyInstance();
    testing::internal::CaptureStderr();
    ember::SceneLoader::getInstance();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("SceneLoader: no reader is linked for ArmatureNodeReader, Node3DReader, Sprite3DReader, "
                       "UserCameraReader, Particle3DReader, GameNode3DReader, Light3DReader\n"),
              std::string::npos)
        << log;
    // A class without a reader costs just its own node: the root still loads, merely without
    // "light".
    ASSERT_NE(load(bytes), nullptr);
    EXPECT_TRUE(childNames(load(bytes)).empty()) << "no Light3D reader yet";

    const ember::ObjectFactory::Instance probe = &ProbeReader<ProbeNode>::createInstance;
    // The rows run in order against the same table, and the later ones depend on it: once the
    // fourth row has provided Light3DReader, repeating the same function is accepted, while
    // another function under that name is refused.
    struct Case {
        const char* name;
        ember::ObjectFactory::Instance create;
        bool accepted;
    } cases[] = {
        {"GizmoReader", probe, false},     // not a name the table has
        {"SpriteReader", probe, false},    // the loader's own
        {"Light3DReader", nullptr, false}, // nothing to create with
        {"Light3DReader", probe, true},
        {"Light3DReader", probe, true}, // the same again
        {"Light3DReader", &studio::NodeReader::createInstance, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ember::LayoutReaderTable::provide(c.name, c.create), c.accepted) << c.name;
        log = testing::internal::GetCapturedStderr();
        // Both sides are booleans: a refusal must mention the name in the log, and an acceptance
        // must not.
        EXPECT_EQ(log.find(c.name) != std::string::npos, !c.accepted) << c.name << ": " << log;
    }
    // A refused name must not have slipped into the factory by another way.
    EXPECT_EQ(factory()->createObject("GizmoReader"), nullptr);

    // Two fresh factories in a row show that the provided reader is kept outside the factory and
    // registered again each time, not just once after provide().
    for (int round = 0; round < 2; ++round) {
        ember::ObjectFactory::destroyInstance();
        testing::internal::CaptureStderr();
        ember::SceneLoader::getInstance();
        log = testing::internal::GetCapturedStderr();
        // The message still appears for the readers nobody has provided, but Light3DReader has
        // dropped out of it.
        EXPECT_NE(log.find("ArmatureNodeReader"), std::string::npos) << log;
        EXPECT_EQ(log.find("Light3DReader"), std::string::npos) << log;
        Node* root = load(bytes);
        ASSERT_NE(root, nullptr);
        EXPECT_NE(dynamic_cast<ProbeNode*>(root->getChildByName("light")), nullptr) << "round " << round;
        const std::vector<std::string> names = ember::LayoutReaderTable::names();
        // The 21 readers of the loader plus the seven listed in the log message above make 28.
        // Adding a reader to the table means changing this number, and usually the 22 below as
        // well.
        EXPECT_EQ(names.size(), 28u);
        int registered = 0;
        // createObject() gives null for a name without a reader, and dynamic_cast passes null
        // through, so such names count as zero. With one of the seven provided, 21 + 1 = 22 are
        // found.
        for (const std::string& name : names)
            registered += dynamic_cast<studio::NodeReaderProtocol*>(factory()->createObject(name)) != nullptr;
        EXPECT_EQ(registered, 22) << "the loader's 21 and the one provided";
    }
}

TEST_F(SceneLoaderTest, NodesWithoutClassOrOptionsAreLeftOut) {
    Builder b;
    // Complete options but an empty class name, so there is nothing to choose a reader by.
    auto noClass = node(b, "", asTable(common(b, named("x"))));
    // The string must be created before the table is started, because a flatbuffer builder cannot
    // write a string while a table is open.
    auto cls = b.CreateString("Node");
    // The reverse case: a known class, with the options left at their null default.
    auto noOptions = studio::CreateLybNodeTree(b, cls);
    auto kept = plain(b, "kept");
    Node* root = load(finish(b, plain(b, "root", {noClass, noOptions, kept})));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"kept"}));
}

TEST_F(SceneLoaderTest, CustomClassNamePicksTheReader) {
    Builder b;
    // The last argument is the custom class name. It takes precedence over "Node", so the result
    // is a ProbeNode.
    auto custom = node(b, "Node", asTable(common(b, named("custom"))), {}, "Probe");
    // An empty custom name must count as none; otherwise the loader would look for a reader with
    // no class name and drop the node.
    auto emptyCustom = node(b, "Node", asTable(common(b, named("plain"))), {}, "");
    Node* root = load(finish(b, plain(b, "root", {custom, emptyCustom})));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<ProbeNode*>(root->getChildByName("custom")), nullptr);
    Node* other = root->getChildByName("plain");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<ProbeNode*>(other), nullptr);
}

TEST_F(SceneLoaderTest, OldEditorNamesMapToWidgetClasses) {
    // The first six are old names that get translated. "Sprite" and lower-case "panel" come back
    // unchanged: a name not in the mapping passes through, and the match depends on case.
    const std::pair<const char*, const char*> names[] = {
        {"Panel", "Layout"},         {"TextArea", "Text"},          {"TextButton", "Button"}, {"Label", "Text"},
        {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"}, {"Sprite", "Sprite"},     {"panel", "panel"},
    };
    for (const auto& [file, cls] : names) EXPECT_EQ(ember::SceneLoader::getGUIClassName(file), cls) << file;
}

TEST_F(SceneLoaderTest, LoadsTheListedSpriteSheetsBeforeTheTree) {
    // The image must be on disk as well, because the plist refers to it through textureFileName.
    writePng("sheet.png", 4, 4, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the file.
    std::ofstream(dir + "/sheet.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>frames</key><dict><key>dot.png</key><dict><key>frame</key><string>{{0,0},{2,2}}</string>"
           "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{2,2}</string>"
           "<key>rotated</key><false/></dict></dict>"
           "<key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>\n";
    Builder b;
    // No node here uses the sheet. The frame can therefore be in the cache only because the loader
    // went through the list given to finish().
    Node* root = load(finish(b, plain(b, "root"), {"sheet.plist"}));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(ember::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("sheet.plist"));
    EXPECT_NE(ember::SpriteFrameCache::getInstance()->getSpriteFrameByName("dot.png"), nullptr);
}

TEST_F(SceneLoaderTest, PageAndListViewsTakeOnlyTheirKindOfChildren) {
    Builder b;
    // A page view takes layouts as pages and a list view takes widgets as items. Each gets one
    // fitting child and one plain node that must not show up in getItems().
    auto page = node(b, "ProbeLayout", asTable(common(b, named("page"))));
    auto stray = plain(b, "stray");
    auto pages = node(b, "ProbePageView", asTable(common(b, named("pages"))), {page, stray});
    auto item = node(b, "ProbeWidget", asTable(common(b, named("item"))));
    auto stray2 = plain(b, "stray2");
    auto list = node(b, "ProbeListView", asTable(common(b, named("list"))), {item, stray2});
    // Records the names in the order of the callback. A parent follows its children, as in "page",
    // "stray", "pages".
    std::vector<std::string> seen;
    Node* root = load(finish(b, plain(b, "root", {pages, list})),
                      [&](ember::Ref* child) { seen.push_back(static_cast<Node*>(child)->getName()); });
    ASSERT_NE(root, nullptr);
    auto* pageView = dynamic_cast<ember::ui::PageView*>(root->getChildByName("pages"));
    auto* listView = dynamic_cast<ember::ui::ListView*>(root->getChildByName("list"));
    ASSERT_TRUE(pageView && listView);
    // The size has to be asserted before at(0), which needs an element to return.
    ASSERT_EQ(pageView->getItems().size(), 1u);
    EXPECT_EQ(pageView->getItems().at(0)->getName(), "page");
    ASSERT_EQ(listView->getItems().size(), 1u);
    EXPECT_EQ(listView->getItems().at(0)->getName(), "item");
    // Children are reported after they are placed, strays included; the top node never.
    EXPECT_EQ(seen, (std::vector<std::string>{"page", "stray", "pages", "item", "stray2", "list"}));
}

TEST_F(SceneLoaderTest, NestedLayoutReplacesItsNodeAndKeepsTheOuterOptions) {
    {
        Builder inner;
        // The nested file must be on disk before the outer tree is loaded, since the loader opens
        // it while building the ProjectNode.
        save("inner.lyb", finish(inner, plain(inner, "innerRoot", {plain(inner, "innerChild")})));
    }
    // Both project nodes get the same tag and position and differ in the file they name, so the
    // checks below compare a nested file that exists with one that does not.
    auto project = [](Builder& b, const std::string& name, const std::string& file, std::vector<Tree> kids) {
        Common c = named(name);
        c.tag = 42;
        c.position = studio::LybVec2(5, 6);
        auto options = studio::CreateLybProjectNodeOptions(b, common(b, c), b.CreateString(file), 2.0f);
        return node(b, "ProjectNode", asTable(options), kids);
    };
    Builder b;
    auto found = project(b, "found", "inner.lyb", {plain(b, "outerChild")});
    auto missing = project(b, "missing", "gone.lyb", {plain(b, "outerChild2")});
    std::vector<std::string> seen;
    Node* root = load(finish(b, plain(b, "root", {found, missing})),
                      [&](ember::Ref* child) { seen.push_back(static_cast<Node*>(child)->getName()); });
    ASSERT_NE(root, nullptr);

    // Finding it under "found" already shows that the outer name replaced "innerRoot" on the node
    // that came from the file.
    Node* nested = root->getChildByName("found");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getTag(), 42);
    EXPECT_EQ(nested->getPosition(), ember::Vec2(5, 6));
    // The nested file is built completely before the outer children are added, so its own child
    // comes first.
    EXPECT_EQ(childNames(nested), (std::vector<std::string>{"innerChild", "outerChild"}));

    // With no file to load, a plain node takes the place and still gets the outer options and
    // children.
    Node* stand = root->getChildByName("missing");
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->getTag(), 42);
    EXPECT_EQ(childNames(stand), (std::vector<std::string>{"outerChild2"}));

    // Children from the nested file go to the same callback. Its root is not reported as
    // "innerRoot" but once, as "found", after the outer child has been added to it.
    EXPECT_EQ(seen, (std::vector<std::string>{"innerChild", "outerChild", "found", "outerChild2", "missing"}));
}

// A nested layout holds its animation, whose manager holds the node in turn; a tree
// dropped without ever entering a scene must still go when the director does.
TEST_F(SceneLoaderTest, NestedLayoutDroppedOutsideASceneGoesWithTheDirector) {
    {
        Builder inner;
        save("inner.lyb", finish(inner, plain(inner, "innerRoot")));
    }
    Builder b;
    Common c = named("found");
    auto options = studio::CreateLybProjectNodeOptions(b, common(b, c), b.CreateString("inner.lyb"), 1.0f);
    Node* root = load(finish(b, plain(b, "root", {node(b, "ProjectNode", asTable(options))})));
    ASSERT_NE(root, nullptr);
    Node* nested = root->getChildByName("found");
    ASSERT_NE(nested, nullptr);
    // Without a running action there would be no cycle between node and manager, and the rest of
    // the test would pass without showing anything.
    ASSERT_GT(nested->getActionManager()->getNumberOfRunningActionsInTarget(nested), 0u);
    // The test's own reference keeps the node alive through the teardown, so that its count can
    // still be read.
    nested->retain();

    // Called by hand because the check has to happen after the director has ended; googletest
    // calls TearDown() once more after the body.
    TearDown();
    view = nullptr; // the director is gone: nothing left for the fixture to end
    // One is the reference taken above. A higher count would mean the action, or something else,
    // still holds the node. The release() that follows then deletes it.
    EXPECT_EQ(nested->getReferenceCount(), 1u);
    nested->release();
}

TEST_F(SceneLoaderTest, NestedLayoutThatIsCorruptOrIncludesItselfBecomesAPlainNode) {
    save("broken.lyb", std::vector<uint8_t>(40, 0xee));
    Builder b;
    // The root of loop.lyb is a ProjectNode that names loop.lyb again. Loading has to notice that
    // this file is already being built, or it would recurse without end.
    auto selfRef = studio::CreateLybProjectNodeOptions(b, common(b, named("self")), b.CreateString("loop.lyb"));
    save("loop.lyb", finish(b, node(b, "ProjectNode", asTable(selfRef), {plain(b, "kid")})));
    Builder outer;
    auto broken =
        studio::CreateLybProjectNodeOptions(outer, common(outer, named("broken")), outer.CreateString("broken.lyb"));
    auto bytes = finish(outer, plain(outer, "root", {node(outer, "ProjectNode", asTable(broken))}));

    // One capture covers both loads, although just the message about the self-nesting is checked.
    testing::internal::CaptureStderr();
    Node* root = load(bytes);
    Node* loop = loader->createNode("loop.lyb");
    const std::string out = testing::internal::GetCapturedStderr();

    ASSERT_NE(root, nullptr);
    // The forty bytes are no layout, so "broken" remains as an empty node carrying its outer name.
    Node* stand = root->getChildByName("broken");
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->getChildrenCount(), 0u);
    // The file's own nested copy of itself becomes a plain node with the outer options.
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getName(), "self");
    EXPECT_EQ(childNames(loop), (std::vector<std::string>{"kid"}));
    EXPECT_NE(out.find("nests itself"), std::string::npos);
}

TEST_F(SceneLoaderTest, AudioNodeCarriesANamedSoundComponent) {
    Builder b;
    // Resource type 0 names a sound file by its path.
    auto file = studio::CreateLybResourceData(b, b.CreateString("boom.wav"), 0, 0);
    auto sound =
        studio::CreateLybComAudioOptions(b, common(b, named("sfx")), b.CreateString("whatever"), false, true, 80, file);
    // Type 1 points into a sprite sheet, which cannot supply a sound. The component is still
    // attached, but with an empty file name.
    auto other = studio::CreateLybResourceData(b, b.CreateString("frame.wav"), b.CreateString("s.plist"), 1);
    auto framed = studio::CreateLybComAudioOptions(b, common(b, named("framed")), 0, false, false, 0, other);
    Node* root = load(
        finish(b, plain(b, "root", {node(b, "SimpleAudio", asTable(sound)), node(b, "SimpleAudio", asTable(framed))})));
    ASSERT_NE(root, nullptr);
    Node* sfx = root->getChildByName("sfx");
    ASSERT_NE(sfx, nullptr);
    auto* audio = dynamic_cast<studio::ComAudio*>(sfx->getComponent("EMComAudio"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getFile(), "boom.wav");
    EXPECT_TRUE(audio->isLoop());
    EXPECT_EQ(sfx->getComponent("whatever"), nullptr);

    Node* framedNode = root->getChildByName("framed");
    ASSERT_NE(framedNode, nullptr);
    auto* silent = dynamic_cast<studio::ComAudio*>(framedNode->getComponent("EMComAudio"));
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->getFile(), "");
}

TEST_F(SceneLoaderTest, WidgetsBindTheirCallbacksToTheHandlerBuiltBeforeThem) {
    // The widgets differ in name, callback type and callback name, so what gets bound depends on
    // those two strings and on the handler above.
    auto widget = [](Builder& b, const std::string& name, const std::string& type, const std::string& callback) {
        Common c = named(name);
        c.callBackType = type;
        c.callBackName = callback;
        return node(b, "ProbeWidget", asTable(common(b, c)));
    };
    Builder b;
    auto before = widget(b, "before", "Click", "onOk");
    auto ok = widget(b, "ok", "Click", "onOk");
    auto lower = widget(b, "lower", "click", "onOk");
    auto unknown = widget(b, "unknown", "Click", "onNothing");
    auto touch = widget(b, "touch", "Touch", "onPress");
    auto event = widget(b, "event", "Event", "onAny");
    // The handler is the parent, so it exists before its children are built and they can ask it
    // for their callbacks.
    auto handlerRoot =
        node(b, "ProbeHandler", asTable(common(b, named("handler"))), {ok, lower, unknown, touch, event});
    const auto withHandler = finish(b, handlerRoot);

    Builder plainBuilder;
    const auto withoutHandler =
        finish(plainBuilder, plain(plainBuilder, "root", {widget(plainBuilder, "before", "Click", "onOk")}));

    Node* none = load(withoutHandler);
    ASSERT_NE(none, nullptr);
    // The same options that bind below a handler bind nothing here, because no node in this tree
    // is one.
    EXPECT_FALSE(static_cast<ProbeWidget*>(none->getChildByName("before"))->hasClick());
    (void)before;

    auto* handler = dynamic_cast<ProbeHandler*>(load(withHandler));
    ASSERT_NE(handler, nullptr);
    auto probe = [&](const char* name) { return static_cast<ProbeWidget*>(handler->getChildByName(name)); };
    EXPECT_TRUE(probe("ok")->hasClick());
    EXPECT_FALSE(probe("lower")->hasClick());
    EXPECT_FALSE(probe("unknown")->hasClick());
    EXPECT_FALSE(probe("touch")->hasTouch());
    EXPECT_TRUE(probe("event")->hasEvent());
    // Five widgets but four questions: "click" in lower case is no known type, so the handler is
    // not even asked. "onNothing" and "onPress" are asked for and bind nothing, which leaves "ok"
    // and "event" with a callback.
    EXPECT_EQ(handler->asked,
              (std::vector<std::string>{"click:onOk", "click:onNothing", "touch:onPress", "event:onAny"}));
    // A root handler is taken off the stack once its file is built.
    EXPECT_EQ(loader->getCallbackHandler(), nullptr);
}

TEST_F(SceneLoaderTest, BindCallbackNeedsAHandlerAndAName) {
    auto* handler = ProbeHandler::create();
    auto* widget = ProbeWidget::create();
    auto* plainNode = Node::create();
    // One condition is broken at a time: no handler, a node that is not a handler, an empty name,
    // an unknown type. The last call meets them all and binds the click.
    EXPECT_FALSE(loader->bindCallback("onOk", "Click", widget, nullptr));
    EXPECT_FALSE(loader->bindCallback("onOk", "Click", widget, plainNode));
    EXPECT_FALSE(loader->bindCallback("", "Click", widget, handler));
    EXPECT_FALSE(loader->bindCallback("onOk", "Tap", widget, handler));
    EXPECT_TRUE(loader->bindCallback("onOk", "Click", widget, handler));
    EXPECT_TRUE(widget->hasClick());
}

TEST_F(SceneLoaderTest, VisibleSizeRootLaysOutItsChildren) {
    Builder b;
    // Two different fractions, so that swapped axes would show: x must come out at half of kSize
    // and y at a quarter.
    auto layout = studio::CreateLybLayoutComponentTable(b, true, true, 0.5f, 0.25f);
    Common child = named("centre");
    child.layout = layout;
    auto kid = node(b, "Node", asTable(common(b, child)));
    save("screen.lyb", finish(b, plain(b, "root", {kid})));
    // The fractions mean something only once the root has a size, so the root must be resized
    // before its children are laid out.
    Node* root = loader->createNodeWithVisibleSize("screen.lyb");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(widget_test::sameSize(root->getContentSize(), ember::Size(kSize, kSize)));
    EXPECT_EQ(root->getChildByName("centre")->getPosition(), ember::Vec2(kSize * 0.5f, kSize * 0.25f));
}
