/*
 * Checks how script values are read, and that entries no translator takes are logged exactly once.
 * The first three tests build property nodes by hand and call the value readers and the kind
 * check, with no script file involved. The other two write scripts to disk, compile them and
 * translate the same nodes twice, while a log forwarder collects lines into a list shared by these
 * tests. Their fixture installs the forwarder after its base is set up and removes it before the
 * base is torn down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "ember/core/Log.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSScriptTranslator.h"
#include "support/OffscreenStage.h"

using namespace ember;

namespace {

// A property with one atom per word.
struct Property {
    PSPropertyAbstractNode node{nullptr};

    // Words become atoms unchanged and in order, so a case can hold text that is no number.
    explicit Property(const std::vector<std::string>& words) {
        node.name = "p";
        for (const std::string& word : words) {
            auto* atom = new PSAtomAbstractNode(&node);
            atom->value = word;
            node.values.push_back(atom);
        }
    }
};

bool check(const std::vector<std::string>& words, int kind) {
    Property prop(words);
    PSScriptTranslator translator;
    return translator.checkPropertyValues(PSScriptCompiler::getInstance(), &prop.node, "p", kind);
}

} // namespace

TEST(ScriptValueReaders, ScalarsFromAtoms) {
    Property prop({"12abc", "abc", "true", "True", "-3", "7"});
    auto it = prop.node.values.begin();
    float real = 0;
    // A number is read from the front of the word and the rest is ignored, so 12abc gives 12,
    // while abc has no leading number and fails.
    EXPECT_TRUE(PSScriptTranslator::getFloat(*it, &real));
    EXPECT_EQ(real, 12.0f);
    ++it;
    EXPECT_FALSE(PSScriptTranslator::getFloat(*it, &real));
    ++it;
    bool flag = false;
    EXPECT_TRUE(PSScriptTranslator::getBoolean(*it, &flag));
    EXPECT_TRUE(flag);
    ++it;
    // The return value says whether the atom was read, not what it said. True with a capital reads
    // successfully as false, and since flag was true before, the check shows it was overwritten.
    EXPECT_TRUE(PSScriptTranslator::getBoolean(*it, &flag));
    EXPECT_FALSE(flag);
    ++it;
    int integer = 0;
    EXPECT_TRUE(PSScriptTranslator::getInt(*it, &integer));
    EXPECT_EQ(integer, -3);
    ++it;
    unsigned int count = 0;
    EXPECT_TRUE(PSScriptTranslator::getUInt(*it, &count));
    EXPECT_EQ(count, 7u);
    // A property node is no atom.
    EXPECT_FALSE(PSScriptTranslator::getFloat(&prop.node, &real));
    std::string text;
    EXPECT_FALSE(PSScriptTranslator::getString(&prop.node, &text));
}

TEST(ScriptValueReaders, VectorsAndQuaternions) {
    Property quaternion({"1", "0", "0", "0"});
    // The components start at 5 so that the checks show they were written. Script order puts w
    // first: 1 0 0 0 sets w to 1 and x to 0.
    Quaternion q(5, 5, 5, 5);
    EXPECT_TRUE(PSScriptTranslator::getQuaternion(quaternion.node.values.begin(), quaternion.node.values.end(), &q));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    // A value that is no number stops the read; what was read before stays written.
    Property broken({"1", "x", "3"});
    // The 9s mark what the reader has not touched: v.x becomes 1, the second word stops the read,
    // and v.y keeps its 9.
    Vec3 v(9, 9, 9);
    EXPECT_FALSE(PSScriptTranslator::getVector3(broken.node.values.begin(), broken.node.values.end(), &v));
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 9.0f);
    // Fewer entries than components succeed when exactly maxEntries were read.
    Property one({"4"});
    Vec4 w;
    EXPECT_TRUE(PSScriptTranslator::getVector4(one.node.values.begin(), one.node.values.end(), &w, 1));
    EXPECT_FALSE(PSScriptTranslator::getVector4(one.node.values.begin(), one.node.values.end(), &w, 4));
}

TEST(ScriptValueReaders, KindChecks) {
    using T = PSScriptTranslator;
    struct Case {
        std::vector<std::string> words;
        int kind;
        bool accepted;
    };
    // An empty list is refused even for the unknown kind 99, while the unknown kind 42 with values
    // is let through. Colour takes three or four entries and does not insist on numbers: a b c
    // passes. The vectors want their exact count, so three entries fail both VECTOR2 and VECTOR4.
    const std::vector<Case> cases = {
        {{}, T::VAL_STRING, false},
        {{}, 99, false},
        {{"1.5"}, T::VAL_REAL, true},
        {{"1", "2"}, T::VAL_REAL, false},
        {{"x"}, T::VAL_REAL, false},
        {{"yes"}, T::VAL_BOOL, true},
        {{"3"}, T::VAL_UINT, true},
        {{"-3"}, T::VAL_INT, true},
        {{"q"}, T::VAL_STRING, true},
        {{"a", "b"}, T::VAL_STRING, false},
        {{"1", "2"}, T::VAL_VECTOR2, true},
        {{"1", "2", "3"}, T::VAL_VECTOR2, false},
        {{"1", "2", "3"}, T::VAL_VECTOR3, true},
        {{"1", "2"}, T::VAL_VECTOR3, false},
        {{"1", "2", "3", "4"}, T::VAL_VECTOR3, false},
        {{"1", "2", "3", "4"}, T::VAL_VECTOR4, true},
        {{"1", "2", "3"}, T::VAL_VECTOR4, false},
        {{"a", "b", "c"}, T::VAL_COLOUR, true},
        {{"1", "2", "3", "4"}, T::VAL_COLOUR, true},
        {{"1", "2", "3", "4", "5"}, T::VAL_COLOUR, false},
        {{"1", "0", "0", "0"}, T::VAL_QUATERNION, true},
        {{"1", "0"}, T::VAL_QUATERNION, false},
        {{"anything", "at", "all"}, 42, true},
    };
    for (const Case& c : cases) {
        std::string words;
        for (const std::string& w : c.words) words += w + " ";
        EXPECT_EQ(check(c.words, c.kind), c.accepted) << "kind " << c.kind << ": " << words;
    }
}

namespace {

// The forwarder is a lambda without captures and cannot reach a fixture's members, so the lines
// live in one static list. It outlasts each test and has to be emptied before use.
std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

template <typename Fixture>
class LoggedLinesOn : public Fixture {
protected:
    // The base goes first and the list is emptied before the forwarder is installed, so lines
    // logged while the base sets up are not counted.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Fixture::SetUp());
        loggedLines().clear();
        ember::setLogForwarder([](const char* line) { loggedLines().emplace_back(line); });
    }
    void TearDown() override {
        // Removed before the base tears down, so that nothing logged during teardown or by a later
        // test lands in the list.
        ember::setLogForwarder(nullptr);
        Fixture::TearDown();
    }
};

using LeftOutNodeTest = LoggedLinesOn<script_test::ScriptFixture>;
// Renderers build their GL programs, so these run on the offscreen stage.
using LeftOutRendererAndMaterialTest =
    LoggedLinesOn<script_test::ScriptFixtureOn<testing_support::OffscreenStage>>;

// Picks out the left-out messages, so that other log lines do not disturb the counts.
std::vector<std::string> leftOutLines() {
    std::vector<std::string> lines;
    for (const std::string& line : loggedLines())
        if (line.find("is left out") != std::string::npos) lines.push_back(line);
    return lines;
}

} // namespace

// What no translator takes is named with its file and line, once: the same script
// translated into another system says nothing again.
TEST_F(LeftOutNodeTest, UnknownPropertiesAndObjectsAreLoggedOnceWithFileAndLine) {
    const std::string text =
        "system s {\n"
        "technique t {\n"
        "wobble 3\n"
        "emitter Point {\n"
        "emission_rate 5\n"
        "jiggle 1 2\n"
        "}\n"
        "gizmo g {\n"
        "}\n"
        "}\n"
        "}\n";
    // Compiled here instead of through load, because the path is needed for the expected messages
    // and the nodes for a second translation.
    const std::string path = writeScript(text);
    bool isNew = false;
    const ember::PSAbstractNodeList* nodes = ember::PSScriptCompiler::getInstance()->compile(path, isNew);
    ASSERT_NE(nodes, nullptr);
    ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
    ASSERT_NE(technique("t"), nullptr) << "the rest of the script is still built";

    const std::vector<std::string> expected = {"unknown property wobble in " + path + " line 3",
                                               "unknown property jiggle in " + path + " line 6",
                                               "unexpected gizmo g in " + path + " line 8"};
    // This counts every logged line, so the accepted emission_rate must not log anything either.
    ASSERT_EQ(loggedLines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(loggedLines()[i].find(expected[i]), std::string::npos) << loggedLines()[i];

    // The second system is new and empty, yet the count stays at three, so what has been reported
    // must be remembered outside the system.
    fresh();
    ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
    EXPECT_EQ(loggedLines().size(), expected.size());
}

// Renderers and material blocks name what they do not take the same way: each entry once,
// with its file and line, and a second translation of the same file says nothing again.
TEST_F(LeftOutRendererAndMaterialTest, EachUnknownEntryIsLoggedOnceWithFileAndLine) {
    struct Case {
        bool material; // a material file, else a particle system's technique
        std::string text;
        std::string logged;
        int line;
    };
    const std::string head = "system s {\ntechnique t {\n"; // the technique's body starts at line 3
    const std::vector<Case> cases = {
        {false, head + "renderer Billboard {\nbillboard_type point\nwobble 1\n}\n}\n}\n",
         "unknown property wobble", 5},
        {false, head + "renderer Beam {\nbeam_wobble 2\n}\n}\n}\n", "unknown property beam_wobble", 4},
        {false, head + "renderer RibbonTrail {\nribbontrail_wobble 1\n}\n}\n}\n",
         "unknown property ribbontrail_wobble", 4},
        {false, head + "renderer Entity {\nmesh_name ship.mesh\nscale 2\n}\n}\n}\n", "unknown property scale",
         5},
        {false, head + "renderer Box {\nsize 3\n}\n}\n}\n", "unknown property size", 4},
        {false, head + "renderer Billboard {\ngizmo g {\n}\n}\n}\n}\n", "unexpected gizmo g", 4},
        {false, head + "renderer Ribbon {\n}\n}\n}\n", "unexpected renderer Ribbon", 3},
        {true, "material LeftOut {\nreceive_shadows on\n}\n", "unknown property receive_shadows", 2},
        {true, "material LeftOut {\nlook {\n}\n}\n", "unexpected look", 2},
        {true, "material LeftOut {\ntechnique {\nlod_index 1\n}\n}\n", "unknown property lod_index", 3},
        {true, "material LeftOut {\ntechnique {\nshadow_caster {\n}\n}\n}\n", "unexpected shadow_caster", 3},
        {true, "material LeftOut {\ntechnique {\npass {\nlighting off\npoint_size 4\n}\n}\n}\n",
         "unknown property point_size", 5},
        {true, "material LeftOut {\ntechnique {\npass {\nvertex_program_ref v {\n}\n}\n}\n}\n",
         "unexpected vertex_program_ref v", 4},
        {true, "material LeftOut {\ntechnique {\npass {\ntexture_unit {\ntexture a.png\nfiltering none\n}\n}\n}\n}\n",
         "unknown property filtering", 6},
    };
    // Capturing this lets the lambda read system at each call, which matters because fresh
    // replaces it between the two translations. The material branch fills the shared cache and
    // leaves system alone.
    auto translate = [this](bool material, const ember::PSAbstractNodeList* nodes) {
        if (material)
            ember::PSTranslateManager::getInstance()->translateMaterialSystem(ember::PSMaterialCache::getInstance(),
                                                                             nodes);
        else
            ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The list is emptied once per row and not before the second translation, so the final
        // count of one covers both passes.
        loggedLines().clear();
        fresh();
        const std::string path = writeScript(c.text);
        bool isNew = false;
        const ember::PSAbstractNodeList* nodes = ember::PSScriptCompiler::getInstance()->compile(path, isNew);
        ASSERT_NE(nodes, nullptr);
        translate(c.material, nodes);
        const std::vector<std::string> lines = leftOutLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged + " in " + path + " line " + std::to_string(c.line)), std::string::npos)
            << lines[0];
        if (!c.material) EXPECT_NE(technique("t"), nullptr) << "the rest of the script is still built";

        fresh();
        translate(c.material, nodes);
        EXPECT_EQ(leftOutLines().size(), 1u) << "said once";
    }
}
