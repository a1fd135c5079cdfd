/*
 * Checks the tree the parser builds from tokens and the messages it writes to stderr. Each case
 * runs its text through the lexer and the parser, and the tree is flattened into one string, so a
 * table row can state the whole expected shape. Along the way the helpers check that children
 * point to their parent and that top-level nodes have none. The tests cover accepted forms,
 * malformed statements that still leave a node, and statements cut off by the end of the text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/particles3d/script/PSScriptLexer.h"
#include "ember/particles3d/script/PSScriptParser.h"

using namespace ember;

namespace {

// The position in the array is the node type's value, so the order must follow the concrete node
// types. A value outside the array prints as a question mark instead of reading past the end.
const char* kindName(int type) {
    static const char* names[] = {"var", "set", "w", "import", "q", "{", "}", ":"};
    return type >= 0 && type < 8 ? names[type] : "?";
}

// Writes a tree as kind'token'(children ...), one top-level node after another.
std::string dump(const PSConcreteNodeList& nodes) {
    std::string out;
    for (const PSConcreteNode* node : nodes) {
        if (!out.empty()) out += " ";
        out += kindName(node->type);
        // Only these three kinds print their token; the others show their kind alone. Property x
        // with value $v reads w'x'(var'$v').
        if (node->type == CONCRETE_WORD || node->type == CONCRETE_QUOTE || node->type == CONCRETE_VARIABLE)
            out += "'" + node->token + "'";
        if (!node->children.empty()) {
            for (const PSConcreteNode* child : node->children) EXPECT_EQ(child->parent, node);
            out += "(" + dump(node->children) + ")";
        }
    }
    return out;
}

struct Parsed {
    std::string tree;
    std::string output;
    int firstLine = 0;
};

Parsed parse(const std::string& text) {
    PSScriptTokenList tokens;
    PSScriptLexer().tokenize(text, "p.pu", tokens);
    PSConcreteNodeList nodes;
    // Capture starts after the lexer has run, so output holds only what the parser wrote.
    testing::internal::CaptureStderr();
    PSScriptParser().parse(nodes, tokens);
    Parsed result;
    result.output = testing::internal::GetCapturedStderr();
    result.tree = dump(nodes);
    if (!nodes.empty()) result.firstLine = nodes.front()->line;
    for (PSConcreteNode* node : nodes) {
        EXPECT_EQ(node->parent, nullptr);
        delete node;
    }
    for (PSScriptToken* token : tokens) delete token;
    return result;
}

struct ParseCase {
    const char* name;
    std::string text;
    std::string tree;
};

} // namespace

TEST(ScriptParser, StatementForms) {
    // The block's statements are children of the left brace, while the right brace is its next
    // sibling. Two rows share this tree, since the left brace may stand on the head's line or on
    // its own.
    const std::string systemTree = "w'system'(w'demo' {(w'visual_particle_quota'(w'100')) })";
    const std::vector<ParseCase> cases = {
        {"brace on its own line", "system demo\n{\nvisual_particle_quota 100\n}\n", systemTree},
        {"brace at the end of the head", "system demo {\nvisual_particle_quota 100\n}", systemTree},
        {"block on one line", "emitter Box { rate 5 }", "w'emitter'(w'Box' {(w'rate'(w'5')) })"},
        {"empty block", "technique\n{\n}", "w'technique'({ })"},
        {"property with values", "colour 1 0.5 0", "w'colour'(w'1' w'0.5' w'0')"},
        {"quoted values lose their quotes", "material \"a b\"", "w'material'(q'a b')"},
        {"variable values", "x $v", "w'x'(var'$v')"},
        {"set", "set $x 3", "set(var'$x' w'3')"},
        {"set with a quoted value", "set $x \"a b\"", "set(var'$x' q'a b')"},
        {"import", "import \"a.pu\" from b", "import(q'a.pu' w'b')"},
        {"colon with names keeps quotes", "emitter Box : base \"q\" {\n}",
         "w'emitter'(w'Box' :(w'base' q'\"q\"') { })"},
        {"colon names after a line end", "emitter Box :\nbase {\n}", "w'emitter'(w'Box' :(w'base') { })"},
        {"quote or variable opening a statement is skipped", "\"q\" a\n$v b", "w'a' w'b'"},
        {"stray right brace at the top", "}", "}"},
        {"open block left without its right brace", "system s {\na 1", "w'system'(w's' {(w'a'(w'1')))"},
        {"set and import only special at the start", "a set import", "w'a'(w'set' w'import')"},
        {"nested objects", "system s {\ntechnique {\nemitter Point {\n}\n}\n}",
         "w'system'(w's' {(w'technique'({(w'emitter'(w'Point' { })) })) })"},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(parse(c.text).tree, c.tree) << c.name;
}

TEST(ScriptParser, MessagesForMalformedStatements) {
    struct MessageCase {
        const char* name;
        std::string text;
        std::string tree;
        std::string output;
    };
    // In the set and import rows a token that does not fit leaves an empty quote node in its
    // place, so the statement keeps both children: import { b c gives q'' for the target and c for
    // the source, with b standing where from would. Output is compared to the character, including
    // messages that have no line end.
    const std::vector<MessageCase> cases = {
        {"set with a word and a line end", "set x\n", "set(var'x' q'')",
         "Exceptionexpected variable value at line 1 ScriptParser::parse\n"},
        {"colon without a name", "a : {\n}", "w'a'(: { })",
         "expected object identifier at line 1 ScriptParser::parse\n"},
        {"import target not a word", "import { b c", "import(q'' w'c')",
         "Except,expected import target at line :1,ScriptParser::parse"},
        {"import source not a word", "import a b {", "import(w'a' q'')",
         "expected import source at line :1,ScriptParser::parse"},
    };
    for (const MessageCase& c : cases) {
        const Parsed parsed = parse(c.text);
        EXPECT_EQ(parsed.tree, c.tree) << c.name;
        EXPECT_EQ(parsed.output, c.output) << c.name;
    }
}

// Statements cut off by the end of the text are dropped rather than read past the end.
TEST(ScriptParser, IncompleteStatementAtTheEndIsDropped) {
    const std::vector<ParseCase> cases = {
        {"set alone", "a 1\nset", "w'a'(w'1')"},
        {"set without a value", "a 1\nset $x", "w'a'(w'1')"},
        {"import alone", "a 1\nimport", "w'a'(w'1')"},
        {"import without a source", "a 1\nimport x from", "w'a'(w'1')"},
    };
    for (const ParseCase& c : cases) {
        const Parsed parsed = parse(c.text);
        EXPECT_EQ(parsed.tree, c.tree) << c.name;
        // The message is only searched for one word, but the tree is compared in full, which shows
        // that the complete statement before the cut survives.
        EXPECT_NE(parsed.output.find("dropped"), std::string::npos) << c.name;
    }
}
