/*
 * Tests how an armature element of a layout becomes a live Armature node, and how that node starts
 * its animation. Most tests send XML text through options(), which serialises the element into a
 * flatbuffer, and then give the resulting table to the reader's createNodeWithFlatBuffers. The
 * last test assembles a whole binary layout by hand, writes it to disk and loads it through
 * SceneLoader, so the registered reader is reached by its class name. The XML document and the
 * buffer builder are shared by the tests' helper code, so each call to options() replaces the
 * result of the call before.
 */
#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "ArmatureFixtures.h"
#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/ArmatureNodeReader.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"

using namespace studio;

namespace {

// One bone and one movement named "walk". The movement's own "lp" is false, so a looping result in
// the tests can only come from the element's IsLoop attribute.
const char* const kArmatureFile = R"({"armature_data": [{"name": "hero", "version": 0.1, "bone_data": [
    {"name": "body", "display_data": [{"name": "red.png", "displayType": 0}]}]}],
  "animation_data": [{"name": "hero", "mov_data": [{"name": "walk", "dr": 10, "lp": false, "mov_bone_data": [
    {"name": "body", "frame_data": [{"x": 0, "dr": 5}, {"x": 10, "dr": 5}]}]}]}]})";

// The document and builder are members because the table returned by options() points into the
// builder's buffer and has to outlive the helper call.
class ArmatureNodeReaderTest : public armature_test::ArmatureSceneFixture {
protected:
    // The options of an editor element, finished as a buffer of their own.
    const flatbuffers::Table* options(const std::string& element) {
        _document.Parse(element.c_str());
        // Finish closes a builder for further building, so it must be cleared before the next
        // element. This also ends the life of the table returned by the previous call.
        _builder.Clear();
        auto table =
            ArmatureNodeReader::getInstance()->createOptionsWithFlatBuffers(_document.RootElement(), &_builder);
        _builder.Finish(table);
        flatbuffers::Verifier verifier(_builder.GetBufferPointer(), _builder.GetSize());
        const auto* root = flatbuffers::GetRoot<flatbuffers::Table>(_builder.GetBufferPointer());
        // The verifier walks the finished bytes with the reader's own schema check, so a badly
        // formed buffer is reported here and not as an odd failure in node creation. EXPECT lets
        // the caller go on with the table.
        EXPECT_TRUE(ArmatureNodeReader::getInstance()->verifyOptions(verifier, root));
        return root;
    }

    tinyxml2::XMLDocument _document;
    // Owns the bytes behind the last table from options(); a caller must be done with that table
    // before asking for another.
    flatbuffers::FlatBufferBuilder _builder;
};

} // namespace

TEST_F(ArmatureNodeReaderTest, NamesComeFromThePath) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"anim/hero.json", "hero"},
                 {"anim\\hero.json", "hero"},
                 {"hero.xml", "hero"},
                 {"a.b/hero", "hero"},
                 {"hero", "hero"}};
    // Both slash kinds end the directory part, and an extension is cut only from the last
    // component: "a.b/hero" keeps "hero" although its only dot stands in the directory.
    for (const Case& c : cases) EXPECT_EQ(ArmatureNodeReader::armatureNameFromPath(c.path), c.name) << c.path;
}

TEST_F(ArmatureNodeReaderTest, FlagsChooseLoopingOrAPauseAtTheFirstFrame) {
    ember::FileUtils::getInstance()->createDirectory(dir + "/anim");
    write("anim/hero.json", kArmatureFile);
    struct Case {
        const char* attributes;
        bool loop;
        bool paused;
    } cases[] = {
        {R"(IsLoop="True" IsAutoPlay="True")", true, false},
        {R"(IsLoop="true" IsAutoPlay="True")", false, false},
        {"", false, true}, // the movement's own loop, paused at frame 0
    };
    // The second case shows that the flag is matched by exact spelling: IsLoop="true" in lower
    // case does not loop. The third has neither flag, so the movement is selected but stays
    // paused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string element =
            std::string("<AbstractNodeData Name=\"n\" Tag=\"7\" CurrentAnimationName=\"walk\" ") + c.attributes +
            R"(><FileData Type="Normal" Path="anim/hero.json"/></AbstractNodeData>)";
        auto* node =
            dynamic_cast<Armature*>(ArmatureNodeReader::getInstance()->createNodeWithFlatBuffers(options(element)));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getName(), "n"); // the layout's, not the armature's
        EXPECT_EQ(node->getTag(), 7);
        ASSERT_NE(node->getBone("body"), nullptr);
        EXPECT_EQ(node->getAnimation()->getCurrentMovementID(), "walk");
        EXPECT_EQ(node->getAnimation()->isPaused(), c.paused);
        // A looping movement may still be in its entering phase or already in the loop proper, so
        // either loop type counts as looping.
        EXPECT_EQ(node->getAnimation()->getLoopType() == LoopType::EnterLoop ||
                      node->getAnimation()->getLoopType() == LoopType::Loop,
                  c.loop);
    }
}

TEST_F(ArmatureNodeReaderTest, MissingFileLeavesAnEmptyArmature) {
    auto* node = ArmatureNodeReader::getInstance()->createNodeWithFlatBuffers(
        options(R"(<AbstractNodeData Name="n"><FileData Path="nothing.json"/></AbstractNodeData>)"));
    auto* armature = dynamic_cast<Armature*>(node);
    // A file that cannot be found still gives a node, so the layout keeps its tree; the node just
    // has no bones.
    ASSERT_NE(armature, nullptr);
    EXPECT_TRUE(armature->getBones().empty());
}

TEST_F(ArmatureNodeReaderTest, BinaryLayoutBuildsAPlayingArmature) {
    write("hero.json", kArmatureFile);
    ember::SceneLoader::getInstance();
    ArmatureNodeReader::registerReader();

    // A separate builder is used because options() finishes its buffer after one element, while
    // here two sets of options and the tree around them have to share one buffer.
    flatbuffers::FlatBufferBuilder builder;
    _document.Parse(R"(<AbstractNodeData Name="hero" IsLoop="True" IsAutoPlay="True" CurrentAnimationName="walk">
                         <Position X="12" Y="14"/><FileData Path="hero.json"/></AbstractNodeData>)");
    auto armatureOptions =
        ArmatureNodeReader::getInstance()->createOptionsWithFlatBuffers(_document.RootElement(), &builder);
    // Flatbuffers are built from the leaves up, so the child tree is complete before the root that
    // refers to it. The offset is wrapped again as LybOptionsData because the schema declares that
    // type; the number inside is unchanged.
    auto armatureTree =
        CreateLybNodeTree(builder, builder.CreateString("ArmatureNode"), 0,
                          CreateLybOptions(builder, flatbuffers::Offset<LybOptionsData>(armatureOptions.o)));
    // The document can be reused at this point because the armature's options have already been
    // written into the builder.
    _document.Parse(R"(<AbstractNodeData Name="root"/>)");
    auto rootOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(_document.RootElement(), &builder);
    std::vector<flatbuffers::Offset<LybNodeTree>> children{armatureTree};
    auto rootTree = CreateLybNodeTree(builder, builder.CreateString("Node"), builder.CreateVector(children),
                                      CreateLybOptions(builder, flatbuffers::Offset<LybOptionsData>(rootOptions.o)));
    FinishLybParseBinaryBuffer(builder, CreateLybParseBinary(builder, 0, rootTree));
    std::vector<unsigned char> bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    writeBytes("layout.lyb", bytes);

    ember::Node* root = ember::SceneLoader::getInstance()->createNode("layout.lyb");
    ASSERT_NE(root, nullptr);
    // The child is found by the name given in the element's options, which shows that the general
    // node options were applied along with the armature's own.
    auto* armature = dynamic_cast<Armature*>(root->getChildByName("hero"));
    ASSERT_NE(armature, nullptr);
    EXPECT_FLOAT_EQ(armature->getPositionX(), 12);
    EXPECT_TRUE(armature->getAnimation()->isPlaying());
    scene->addChild(root);
    frame();
}
