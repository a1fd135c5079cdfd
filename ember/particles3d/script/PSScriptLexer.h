#pragma once

#include <string>
#include <vector>

namespace ember {

enum PSScriptTokenType {
    TOKEN_LEFT_BRACE = 0,
    TOKEN_RIGHT_BRACE = 1,
    TOKEN_COLON = 2,
    TOKEN_VARIABLE = 3,
    TOKEN_WORD = 4,
    TOKEN_QUOTE = 5,
    TOKEN_NEWLINE = 6,
};

struct PSScriptToken {
    std::string lexeme;
    std::string file;
    int type = TOKEN_WORD;
    int line = 0;
};

// Owned by whoever tokenized into it: the compiler deletes every token after parsing.
using PSScriptTokenList = std::vector<PSScriptToken*>;

// Single-pass scanner of a particle or material script; keeps nothing between calls.
class PSScriptLexer {
public:
    PSScriptLexer() = default;
    ~PSScriptLexer() = default;

    void tokenize(const std::string& text, const std::string& file, PSScriptTokenList& tokens);
    void setToken(const std::string& lexeme, int line, const std::string& file, PSScriptTokenList& tokens);
};

} // namespace ember
