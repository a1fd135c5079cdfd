/*
 * Pins down how script text is cut into tokens and which words sit at which keyword positions. The
 * lexer cases go through one helper that copies the tokens into plain values, so a table can
 * compare type, text and line number in one step. The keyword test works on the table directly,
 * and the last test checks what the lexer reports when a quote never closes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ember/particles3d/script/PSScriptKeywordTable.h"
#include "ember/particles3d/script/PSScriptLexer.h"

using namespace ember;

namespace {

struct Tok {
    int type;
    std::string lexeme;
    int line;
    bool operator==(const Tok& other) const {
        return type == other.type && lexeme == other.lexeme && line == other.line;
    }
};

// Lets a failed comparison print readable tokens. It has to share Tok's namespace, since the test
// library finds it through argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Tok& t) {
    return out << "{" << t.type << " '" << t.lexeme << "' " << t.line << "}";
}

std::vector<Tok> lex(const std::string& text) {
    PSScriptTokenList tokens;
    PSScriptLexer lexer;
    lexer.tokenize(text, "f.pu", tokens);
    std::vector<Tok> result;
    for (PSScriptToken* token : tokens) {
        EXPECT_EQ(token->file, "f.pu");
        // The text is copied out before the token is deleted; tokenize leaves its tokens for the
        // caller to free.
        result.push_back({token->type, token->lexeme, token->line});
        delete token;
    }
    return result;
}

struct LexCase {
    const char* name;
    std::string text;
    std::vector<Tok> tokens;
};

} // namespace

// Keywords are matched by position, so an entry must not move. The word point stands at both 40
// and 245, which a search by text could not tell apart.
TEST(ScriptKeywordTable, PositionsAndEmptySlots) {
    EXPECT_EQ(PSScriptKeywordTable[0], "group_mask");
    EXPECT_EQ(PSScriptKeywordTable[40], "point");
    EXPECT_EQ(PSScriptKeywordTable[245], "point");
    EXPECT_EQ(PSScriptKeywordTable[128], "control_point");
    EXPECT_EQ(PSScriptKeywordTable[141], "square");
    EXPECT_EQ(PSScriptKeywordTable[379], "Box");
    EXPECT_EQ(PSScriptKeywordTable[422], "scene_node_position");
    for (std::size_t i = PS_SCRIPT_KEYWORD_COUNT; i < PS_SCRIPT_KEYWORD_SLOTS; ++i)
        EXPECT_TRUE(PSScriptKeywordTable[i].empty()) << i;
    EXPECT_TRUE(psKeywordIs("point", 40));
    // A match needs the same case and the full length: Point, POINT and poin all fail against
    // point.
    EXPECT_FALSE(psKeywordIs("Point", 40));
    EXPECT_FALSE(psKeywordIs("POINT", 245));
    EXPECT_FALSE(psKeywordIs("poin", 40));
}

TEST(ScriptLexer, TokensAndLines) {
    const int W = TOKEN_WORD, N = TOKEN_NEWLINE, Q = TOKEN_QUOTE, V = TOKEN_VARIABLE;
    const int L = TOKEN_LEFT_BRACE, R = TOKEN_RIGHT_BRACE, C = TOKEN_COLON;
    const std::vector<LexCase> cases = {
        {"empty", "", {}},
        {"crlf counts once", "a\r\nb", {{W, "a", 1}, {N, "\r", 1}, {W, "b", 2}}},
        {"runs of line ends", "a\n\n\nb", {{W, "a", 1}, {N, "\n", 1}, {W, "b", 4}}},
        {"blank lines between", "a\n  \n\t\nb", {{W, "a", 1}, {N, "\n", 1}, {W, "b", 4}}},
        {"line comment swallows the line feed", "x // note\ny", {{W, "x", 1}, {W, "y", 2}}},
        {"line comment with crlf", "x // note\r\ny", {{W, "x", 1}, {N, "\n", 2}, {W, "y", 2}}},
        {"block comment over a line end", "/* a\nb */c", {{W, "c", 2}}},
        {"star slash slash opens a line comment", "/* a */// b\nc", {{W, "c", 2}}},
        {"braces and colons end a word",
         "emitter Box{a:b}",
         {{W, "emitter", 1}, {W, "Box", 1}, {L, "{", 1}, {W, "a", 1}, {C, ":", 1}, {W, "b", 1}, {R, "}", 1}}},
        {"brace followed by letters is one word", "{abc", {{W, "{abc", 1}}},
        {"slashes inside a word", "a//b", {{W, "a//b", 1}}},
        {"escaped quote", "\"a\\\"b\"", {{Q, "\"a\"b\"", 1}}},
        {"backslash n kept", "\"a\\nb\"", {{Q, "\"a\\nb\"", 1}}},
        {"two backslashes then x", "\"\\\\x\"", {{Q, "\"\\x\"", 1}}},
        {"quote spans lines", "\"a\nb\" c", {{Q, "\"a\nb\"", 2}, {W, "c", 2}}},
        {"variable then brace", "$v{", {{V, "$v", 1}, {L, "{", 1}}},
        {"dollar alone", "$ x", {{V, "$", 1}, {W, "x", 1}}},
        {"unterminated quote dropped", "a \"bc", {{W, "a", 1}}},
        {"single slash at the end dropped", "a /", {{W, "a", 1}}},
        {"slash word", "/a b", {{W, "/a", 1}, {W, "b", 1}}},
        {"brace glued to a comment is one word", "}//note", {{W, "}//note", 1}}},
        {"brace then comment", "} //note", {{R, "}", 1}}},
        {"lone quote is a word", "\" ", {}},
        {"control characters stay in a word",
         "a\x01"
         "b",
         {{W,
           "a\x01"
           "b",
           1}}},
    };
    for (const LexCase& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.name;
}

TEST(ScriptLexer, UnterminatedQuoteReportsException) {
    testing::internal::CaptureStderr();
    const std::vector<Tok> tokens = lex("x \"never closed\n");
    // The open quote swallows the line feed too, so only x is left and no newline token follows
    // it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception\n");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].lexeme, "x");
}
