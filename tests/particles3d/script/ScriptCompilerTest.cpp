/*
 * Checks the abstract tree that the script compiler builds. Text is written to a temp file,
 * compile turns it into a list of nodes, and the tests mostly compare a one-line dump of that list
 * with an expected string. The compiler is a single shared object that remembers results by path,
 * so a test that wants a real compile needs a path not used before, while the cache test reuses
 * one on purpose.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ember/particles3d/script/PSScriptCompiler.h"
#include "support/TestPaths.h"

using namespace ember;

namespace {

// Declared ahead because the two dump functions call each other down the tree.
std::string dumpAbstract(const PSAbstractNodeList& nodes);

// Atoms are written in single quotes, properties as P:name(values) and objects as
// O:class[name](values){children}. A system s holding scale 2 gives O:system[s](){P:scale('2')}.
// The expected strings rely on this exact form.
std::string dumpNode(const PSAbstractNode* node) {
    switch (node->type) {
        case ABSTRACT_ATOM:
            return "'" + static_cast<const PSAtomAbstractNode*>(node)->value + "'";
        case ABSTRACT_PROPERTY: {
            auto* property = static_cast<const PSPropertyAbstractNode*>(node);
            // A wrong parent link would not show in the text, so it is checked while the tree is
            // walked.
            for (const PSAbstractNode* value : property->values) EXPECT_EQ(value->parent, node);
            return "P:" + property->name + "(" + dumpAbstract(property->values) + ")";
        }
        case ABSTRACT_OBJECT: {
            auto* object = static_cast<const PSObjectAbstractNode*>(node);
            for (const PSAbstractNode* child : object->children) EXPECT_EQ(child->parent, node);
            for (const PSAbstractNode* value : object->values) EXPECT_EQ(value->parent, node);
            EXPECT_FALSE(object->isAbstract);
            return "O:" + object->className + "[" + object->name + "](" + dumpAbstract(object->values) + "){" +
                   dumpAbstract(object->children) + "}";
        }
    }
    return "?";
}

std::string dumpAbstract(const PSAbstractNodeList& nodes) {
    std::string out;
    for (const PSAbstractNode* node : nodes) {
        // An empty string can stand for "no node yet" because dumpNode always returns some text.
        if (!out.empty()) out += " ";
        out += dumpNode(node);
    }
    return out;
}

void writeFile(const std::string& path, const std::string& text) {
    // Binary mode writes the line breaks as given on every platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ScriptCompilerTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::makeTempDir("pscript-compiler"); }

    // Compiles text from a file of its own; the path is unique so the cache is cold.
    std::string compileText(const std::string& text, bool* isNewOut = nullptr) {
        const std::string path = dir + "/s" + std::to_string(counter++) + ".pu";
        writeFile(path, text);
        bool isNew = false;
        // Some inputs are broken on purpose; their messages are swallowed and not checked.
        testing::internal::CaptureStderr();
        const PSAbstractNodeList* nodes = PSScriptCompiler::getInstance()->compile(path, isNew);
        testing::internal::GetCapturedStderr();
        if (isNewOut) *isNewOut = isNew;
        EXPECT_TRUE(isNew);
        // The word null keeps a missing list apart from an empty one, which would dump as an empty
        // string.
        return nodes ? dumpAbstract(*nodes) : "null";
    }

    std::string dir;
    // Static because a new fixture object is made for every test; a plain member would start again
    // at 0 and could repeat a path.
    static inline int counter = 0;
};

struct CompileCase {
    const char* name;
    std::string text;
    std::string nodes;
};

} // namespace

TEST_F(ScriptCompilerTest, AbstractTreeForEveryStatementForm) {
    // In emitter Box : base the colon is kept as a value and base is dropped. An unclosed brace
    // forms no object: system becomes a property that holds s and a nested property named {, with
    // the scale line inside it.
    const std::vector<CompileCase> cases = {
        {"object with name and properties", "system demo {\nscale 1 2 3\nkeep_local true\n}",
         "O:system[demo](){P:scale('1' '2' '3') P:keep_local('true')}"},
        {"object without a name", "technique {\n}", "O:technique[](){}"},
        {"quoted first word is a value", "emitter \"Box\" {\n}", "O:emitter[]('Box'){}"},
        {"colon becomes a value, names dropped", "emitter Box : base {\n}", "O:emitter[Box](':'){}"},
        {"variable values", "emitter $e {\nrate $r\n}", "O:emitter[]('$e'){P:rate('$r')}"},
        {"set and import become properties", "set $x 3\nimport a from b", "P:set('$x' '3') P:import('a' 'b')"},
        {"nested colon under a property", "a b : c", "P:a('b' P::('c'))"},
        {"stray right brace", "}", "'}'"},
        {"unclosed object becomes a property", "system s {\nscale 1", "P:system('s' P:{(P:scale('1')))"},
        {"nested objects", "system s {\ntechnique t {\nemitter Point {\nemission_rate 5\n}\n}\n}",
         "O:system[s](){O:technique[t](){O:emitter[Point](){P:emission_rate('5')}}}"},
        {"only comments", "// nothing\n/* here */\n", "null"},
        {"empty file", "", "null"},
    };
    for (const CompileCase& c : cases) EXPECT_EQ(compileText(c.text), c.nodes) << c.name;
}

TEST_F(ScriptCompilerTest, LinesAndFileNamesOnNodes) {
    const std::string path = dir + "/lines.pu";
    writeFile(path, "\n\nsystem s\n{\n  scale 2\n}\n");
    bool isNew = false;
    const PSAbstractNodeList* nodes = PSScriptCompiler::getInstance()->compile(path, isNew);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 1u);
    auto* system = static_cast<PSObjectAbstractNode*>(nodes->front());
    // Lines count from 1, so two empty lines put system on 3, its brace on 4 and scale on 5. The
    // object takes the line of its first word, not of its brace.
    EXPECT_EQ(system->line, 3);
    EXPECT_EQ(system->file, path);
    ASSERT_EQ(system->children.size(), 1u);
    EXPECT_EQ(system->children.front()->line, 5);
    EXPECT_EQ(system->context, nullptr);
}

TEST_F(ScriptCompilerTest, SecondCompileReadsNoFile) {
    const std::string path = dir + "/cached.pu";
    writeFile(path, "system one {\n}");
    bool isNew = false;
    const PSAbstractNodeList* first = PSScriptCompiler::getInstance()->compile(path, isNew);
    ASSERT_TRUE(first);
    EXPECT_TRUE(isNew);
    // The file changes and then disappears: the cache answers without reading it.
    writeFile(path, "system two {\n}");
    std::remove(path.c_str());
    const PSAbstractNodeList* second = PSScriptCompiler::getInstance()->compile(path, isNew);
    // The same list is handed out again, so callers share it and must not change or free it.
    EXPECT_EQ(second, first);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(dumpAbstract(*second), "O:system[one](){}");
}

TEST_F(ScriptCompilerTest, MissingFileIsNotCached) {
    const std::string path = dir + "/later.pu";
    bool isNew = false;
    EXPECT_EQ(PSScriptCompiler::getInstance()->compile(path, isNew), nullptr);
    // True even though nothing was compiled: the flag says that the cache had no answer, not that
    // there is a tree.
    EXPECT_TRUE(isNew);
    writeFile(path, "system later {\n}");
    const PSAbstractNodeList* nodes = PSScriptCompiler::getInstance()->compile(path, isNew);
    ASSERT_TRUE(nodes);
    EXPECT_TRUE(isNew);
}

TEST_F(ScriptCompilerTest, CloneCopiesTheTree) {
    const std::string path = dir + "/clone.pu";
    writeFile(path, "system s {\ntechnique t {\nmaterial m\n}\n}");
    bool isNew = false;
    const PSAbstractNodeList* nodes = PSScriptCompiler::getInstance()->compile(path, isNew);
    ASSERT_TRUE(nodes);
    PSAbstractNode* copy = nodes->front()->clone();
    ASSERT_TRUE(copy);
    // dumpNode also tests the parent links, so a copy whose children still pointed into the old
    // tree would fail here.
    EXPECT_EQ(dumpNode(copy), dumpNode(nodes->front()));
    EXPECT_EQ(copy->getValue(), "system");
    // Unlike the nodes from compile, the copy belongs to the caller.
    delete copy;
}

TEST_F(ScriptCompilerTest, DeepNestingIsCutOff) {
    // Nesting as deep as this could exhaust the stack of a recursive parser. The first text never
    // closes its 100000 blocks, the second closes all 20000; both must still give a list, whose
    // shape is left open.
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "a {\n";
    EXPECT_NE(compileText(text), "null");
    std::string closed;
    for (int i = 0; i < 20000; ++i) closed += "a {\n";
    for (int i = 0; i < 20000; ++i) closed += "}\n";
    EXPECT_NE(compileText(closed), "null");
}
