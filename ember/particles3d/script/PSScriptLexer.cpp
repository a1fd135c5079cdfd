/*
 * Splits script text into typed tokens in one pass over the characters. tokenize runs a state
 * machine that gathers a lexeme and hands it to setToken, which derives the token type from the
 * lexeme's own characters and appends to the caller's list. The previous character is kept across
 * states because comment ends, escapes and CR-LF pairs each span two characters.
 */
#include "ember/particles3d/script/PSScriptLexer.h"

#include <cstdio>
#include <new>

namespace ember {

namespace {

enum LexState { READY, WORD, QUOTE, VARIABLE, POSSIBLE_COMMENT, LINE_COMMENT, BLOCK_COMMENT };

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isPunct(char c) { return c == '{' || c == '}' || c == ':'; }

} // namespace

// The type comes from the text alone, so quoted lexemes keep their marks: a quoted { is three
// characters long and cannot pass for a brace.
void PSScriptLexer::setToken(const std::string& lexeme, int line, const std::string& file, PSScriptTokenList& tokens) {
    int type;
    if (lexeme.size() == 1 && isLineEnd(lexeme[0])) {
        // Runs of line ends, blank lines and comment-only lines make one newline token.
        if (!tokens.empty() && tokens.back()->type == TOKEN_NEWLINE) return;
        type = TOKEN_NEWLINE;
    } else if (lexeme.size() == 1 && lexeme[0] == '{') {
        type = TOKEN_LEFT_BRACE;
    } else if (lexeme.size() == 1 && lexeme[0] == '}') {
        type = TOKEN_RIGHT_BRACE;
    } else if (lexeme.size() == 1 && lexeme[0] == ':') {
        type = TOKEN_COLON;
    } else if (!lexeme.empty() && lexeme[0] == '$') {
        type = TOKEN_VARIABLE;
    } else if (lexeme.size() >= 2 && lexeme.front() == '"' && lexeme.back() == '"') {
        type = TOKEN_QUOTE;
    } else {
        type = TOKEN_WORD;
    }
    PSScriptToken* token = new (std::nothrow) PSScriptToken;
    if (!token) return;
    token->lexeme = lexeme;
    token->file = file;
    token->type = type;
    token->line = line;
    tokens.push_back(token);
}

void PSScriptLexer::tokenize(const std::string& text, const std::string& file, PSScriptTokenList& tokens) {
    LexState state = READY;
    // Scripts average well over eight bytes a token.
    tokens.reserve(tokens.size() + text.size() / 8);
    std::string lexeme;
    char previous = 0;
    int line = 1;
    auto emitChar = [&](char c) {
        lexeme.assign(1, c);
        setToken(lexeme, line, file, tokens);
    };

    for (char c : text) {
        switch (state) {
            case READY:
                // In this state previous is a slash only right after a block comment closes;
                // another slash or star then opens a new comment.
                if (c == '/' && previous == '/') {
                    lexeme.clear();
                    state = LINE_COMMENT;
                } else if (c == '*' && previous == '/') {
                    lexeme.clear();
                    state = BLOCK_COMMENT;
                } else if (c == '"') {
                    lexeme.assign(1, c);
                    state = QUOTE;
                } else if (isBlank(c)) {
                } else if (isLineEnd(c)) {
                    // The newline token carries the number of the line it ends, since line moves
                    // on after the switch.
                    emitChar(c);
                } else if (c == '$') {
                    lexeme.assign(1, c);
                    state = VARIABLE;
                } else if (c == '/') {
                    lexeme.assign(1, c);
                    state = POSSIBLE_COMMENT;
                } else {
                    // Braces and colons start here too: { followed by a line end stays a
                    // one-character lexeme, which setToken types as a brace.
                    lexeme.assign(1, c);
                    state = WORD;
                }
                break;
            case LINE_COMMENT:
                if (isLineEnd(c)) state = READY;
                break;
            case BLOCK_COMMENT:
                // Line ends inside the comment make no tokens but are still counted after the
                // switch.
                if (c == '/' && previous == '*') state = READY;
                break;
            case POSSIBLE_COMMENT:
                if (c == '/') {
                    lexeme.clear();
                    state = LINE_COMMENT;
                    break;
                }
                if (c == '*') {
                    lexeme.clear();
                    state = BLOCK_COMMENT;
                    break;
                }
                // The slash is already in the lexeme; falling through treats c as the next
                // character of that word, so /a becomes one word.
                state = WORD;
                [[fallthrough]];
            case WORD:
            case VARIABLE:
                if (isBlank(c)) {
                    setToken(lexeme, line, file, tokens);
                    state = READY;
                } else if (isLineEnd(c) || isPunct(c)) {
                    // Must precede emitChar, which overwrites lexeme. For radius{ this yields the
                    // word, then the brace.
                    setToken(lexeme, line, file, tokens);
                    emitChar(c);
                    state = READY;
                } else {
                    lexeme.push_back(c);
                }
                break;
            case QUOTE:
                // The backslash is held back until the next character is known: before a quote it
                // vanishes, before a letter such as n both characters are kept.
                if (c == '\\') {
                } else if (c == '"' && previous == '\\') {
                    lexeme.push_back('"');
                } else if (c == '"') {
                    lexeme.push_back(c);
                    // A quote may span lines; its token carries the line where it closes.
                    setToken(lexeme, line, file, tokens);
                    state = READY;
                } else if (previous == '\\') {
                    lexeme.push_back('\\');
                    lexeme.push_back(c);
                } else {
                    lexeme.push_back(c);
                }
                break;
        }
        // A CR-LF pair ends one line.
        if (c == '\r' || (c == '\n' && previous != '\r')) ++line;
        previous = c;
    }

    // Text may end inside a word, which is flushed here; an unclosed quote yields no token, only
    // the message.
    if ((state == WORD || state == VARIABLE) && !lexeme.empty()) {
        setToken(lexeme, line, file, tokens);
    } else if (state == QUOTE) {
        fputs("Exception\n", stderr);
    }
}

} // namespace ember
