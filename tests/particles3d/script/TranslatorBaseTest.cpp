#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "ember/core/Log.h"
#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSScriptTranslator.h"

using namespace ember;

namespace {

// A property with one atom per word.
struct Property {
    PSPropertyAbstractNode node{nullptr};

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
    EXPECT_TRUE(PSScriptTranslator::getFloat(*it, &real));
    EXPECT_EQ(real, 12.0f);
    ++it;
    EXPECT_FALSE(PSScriptTranslator::getFloat(*it, &real));
    ++it;
    bool flag = false;
    EXPECT_TRUE(PSScriptTranslator::getBoolean(*it, &flag));
    EXPECT_TRUE(flag);
    ++it;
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
    Quaternion q(5, 5, 5, 5);
    EXPECT_TRUE(PSScriptTranslator::getQuaternion(quaternion.node.values.begin(), quaternion.node.values.end(), &q));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    // A value that is no number stops the read; what was read before stays written.
    Property broken({"1", "x", "3"});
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

std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

class LeftOutNodeTest : public script_test::ScriptFixture {
protected:
    void SetUp() override {
        script_test::ScriptFixture::SetUp();
        loggedLines().clear();
        ember::setLogForwarder([](const char* line) { loggedLines().emplace_back(line); });
    }
    void TearDown() override {
        ember::setLogForwarder(nullptr);
        script_test::ScriptFixture::TearDown();
    }
};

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
    const std::string path = writeScript(text);
    bool isNew = false;
    const ember::PSAbstractNodeList* nodes = ember::PSScriptCompiler::getInstance()->compile(path, isNew);
    ASSERT_NE(nodes, nullptr);
    ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
    ASSERT_NE(technique("t"), nullptr) << "the rest of the script is still built";

    const std::vector<std::string> expected = {"unknown property wobble in " + path + " line 3",
                                               "unknown property jiggle in " + path + " line 6",
                                               "unexpected gizmo g in " + path + " line 8"};
    ASSERT_EQ(loggedLines().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(loggedLines()[i].find(expected[i]), std::string::npos) << loggedLines()[i];

    fresh();
    ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
    EXPECT_EQ(loggedLines().size(), expected.size());
}
