/*
 * Builds a tree of concrete nodes from the lexer's flat token list. parse loops over the tokens in
 * two states, READY between statements and OBJECT inside one, with current as the node that
 * receives children: a statement or a left brace. A statement's values, its left brace and the
 * matching right brace become its children, while the statements of a block become children of the
 * left brace. Top-level nodes go to the caller's list, and the caller deletes them.
 */
#include "ember/particles3d/script/PSScriptParser.h"

#include <cstdio>
#include <new>
#include <vector>

namespace ember {

PSConcreteNode::~PSConcreteNode() {
    // Deep trees from hostile input would overflow the stack when freed recursively.
    std::vector<PSConcreteNode*> pending(children.begin(), children.end());
    children.clear();
    while (!pending.empty()) {
        PSConcreteNode* node = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), node->children.begin(), node->children.end());
        // Emptied first, so the destructor run by delete finds no children and nothing is freed
        // twice.
        node->children.clear();
        delete node;
    }
}

namespace {

enum class ParseState { READY, OBJECT };

// Takes the text apart from the token so that callers can strip quotes; file and line come from
// the token. Returns null when memory runs out, which callers must check.
PSConcreteNode* makeNode(const PSScriptToken* token, int type, std::string text) {
    PSConcreteNode* node = new (std::nothrow) PSConcreteNode;
    if (!node) return nullptr;
    node->token = std::move(text);
    node->file = token->file;
    node->line = token->line;
    node->type = type;
    return node;
}

// Drops the first and last character: a quoted abc is five characters long and gives substr(1, 3).
// The size check keeps size() - 2 from wrapping around.
std::string unquoted(const std::string& lexeme) {
    return lexeme.size() >= 2 ? lexeme.substr(1, lexeme.size() - 2) : std::string();
}

// Accepts null, so a lookahead past the last token simply fails the test.
bool isWordOrQuote(const PSScriptToken* token) {
    return token && (token->type == TOKEN_WORD || token->type == TOKEN_QUOTE);
}

// A word keeps its text, anything else is taken as a quote and loses its outer characters.
PSConcreteNode* makeValueNode(const PSScriptToken* token) {
    if (token->type == TOKEN_WORD) return makeNode(token, CONCRETE_WORD, token->lexeme);
    return makeNode(token, CONCRETE_QUOTE, unquoted(token->lexeme));
}

void addChild(PSConcreteNode* parent, PSConcreteNode* child) {
    child->parent = parent;
    parent->children.push_back(child);
}

} // namespace

// Trace of system { newline radius 5 newline }: system becomes current, the left brace goes under
// it and becomes current, radius goes under the brace and 5 under radius. The newline moves
// current back to the brace, and the right brace lands on system, leaving current null.
void PSScriptParser::parse(PSConcreteNodeList& nodes, const PSScriptTokenList& tokens) {
    ParseState state = ParseState::READY;
    PSConcreteNode* current = nullptr;
    const std::size_t count = tokens.size();
    auto at = [&](std::size_t index) -> const PSScriptToken* { return index < count ? tokens[index] : nullptr; };
    auto attach = [&](PSConcreteNode* node) {
        if (current) {
            addChild(current, node);
        } else {
            node->parent = nullptr;
            nodes.push_back(node);
        }
    };
    // target is the statement that owns the block, not the left brace; parsing then resumes in
    // whatever encloses that statement. Without a target the brace becomes a top-level node.
    auto closeBlock = [&](const PSScriptToken* token, PSConcreteNode* target) {
        PSConcreteNode* brace = makeNode(token, CONCRETE_RIGHT_BRACE, token->lexeme);
        if (!brace) return;
        if (target) {
            addChild(target, brace);
            current = target->parent;
        } else {
            nodes.push_back(brace);
            current = nullptr;
        }
    };

    std::size_t i = 0;
    while (i < count) {
        const PSScriptToken* token = tokens[i];
        if (state == ParseState::READY) {
            // Special only at the start of a statement: in OBJECT state, as in colour_operation
            // set, the word is an ordinary value.
            if (token->type == TOKEN_WORD && token->lexeme == "set") {
                const PSScriptToken* variable = at(i + 1);
                // A wrong token type is only reported and the node is still built from it; a
                // missing token drops the statement.
                if (!variable || variable->type != TOKEN_VARIABLE) fprintf(stderr, "Exception");
                const PSScriptToken* value = at(i + 2);
                if (!isWordOrQuote(value))
                    fprintf(stderr, "expected variable value at line %d ScriptParser::parse\n", token->line);
                // A statement cut off by the end of the text is dropped, not read past the end.
                if (!variable || !value) {
                    fprintf(stderr, "incomplete set statement at line %d dropped\n", token->line);
                    break;
                }
                PSConcreteNode* node = makeNode(token, CONCRETE_VARIABLE_ASSIGN, token->lexeme);
                if (node) {
                    if (PSConcreteNode* name = makeNode(variable, CONCRETE_VARIABLE, variable->lexeme))
                        addChild(node, name);
                    if (PSConcreteNode* child = makeValueNode(value)) addChild(node, child);
                    attach(node);
                }
                i += 3;
                continue;
            }
            if (token->type == TOKEN_WORD && token->lexeme == "import") {
                const PSScriptToken* target = at(i + 1);
                if (!isWordOrQuote(target))
                    fprintf(stderr, "Except,expected import target at line :%d,ScriptParser::parse", token->line);
                // The token at i + 2 is passed over unchecked, so the source sits at i + 3 and the
                // statement takes four tokens.
                const PSScriptToken* source = target ? at(i + 3) : nullptr;
                if (target && !isWordOrQuote(source))
                    fprintf(stderr, "expected import source at line :%d,ScriptParser::parse", token->line);
                if (!target || !source) {
                    fprintf(stderr, "\nincomplete import statement at line %d dropped\n", token->line);
                    break;
                }
                PSConcreteNode* node = makeNode(token, CONCRETE_IMPORT, token->lexeme);
                if (node) {
                    if (PSConcreteNode* child = makeValueNode(target)) addChild(node, child);
                    if (PSConcreteNode* child = makeValueNode(source)) addChild(node, child);
                    attach(node);
                }
                i += 4;
                continue;
            }
            if (token->type == TOKEN_WORD) {
                if (PSConcreteNode* node = makeNode(token, CONCRETE_WORD, token->lexeme)) {
                    attach(node);
                    current = node;
                    state = ParseState::OBJECT;
                }
            } else if (token->type == TOKEN_RIGHT_BRACE) {
                // Between statements current is the open left brace, so its parent is the owning
                // statement.
                closeBlock(token, current ? current->parent : nullptr);
                state = ParseState::READY;
            }
            ++i;
            continue;
        }

        // OBJECT: inside a statement.
        switch (token->type) {
            case TOKEN_LEFT_BRACE:
                if (PSConcreteNode* node = makeNode(token, CONCRETE_LEFT_BRACE, token->lexeme)) {
                    attach(node);
                    // Statements that follow attach to the brace, and going back to READY lets set
                    // and import be recognized inside blocks as well.
                    current = node;
                }
                state = ParseState::READY;
                ++i;
                break;
            case TOKEN_RIGHT_BRACE: {
                PSConcreteNode* target = current ? current->parent : nullptr;
                // Here current is a statement not yet ended by a newline, as in { radius 5 }. Its
                // parent is the left brace, so one more step up reaches the statement that owns
                // the block.
                if (target && target->type == CONCRETE_LEFT_BRACE && target->parent) target = target->parent;
                closeBlock(token, target);
                state = ParseState::READY;
                ++i;
                break;
            }
            case TOKEN_COLON: {
                PSConcreteNode* colon = makeNode(token, CONCRETE_COLON, token->lexeme);
                if (colon) attach(colon);
                ++i;
                while (i < count && tokens[i]->type == TOKEN_NEWLINE) ++i;
                if (!isWordOrQuote(at(i)))
                    fprintf(stderr, "expected object identifier at line %d ScriptParser::parse\n", token->line);
                // The colon never becomes current, so what follows the names attaches to the
                // statement again.
                while (i < count && isWordOrQuote(tokens[i])) {
                    // Names under a colon keep their quotes.
                    PSConcreteNode* name = makeNode(
                        tokens[i], tokens[i]->type == TOKEN_WORD ? CONCRETE_WORD : CONCRETE_QUOTE, tokens[i]->lexeme);
                    if (name && colon) {
                        addChild(colon, name);
                    } else {
                        // Reached when either allocation failed; delete on null does nothing.
                        delete name;
                    }
                    ++i;
                }
                break;
            }
            case TOKEN_VARIABLE:
                if (PSConcreteNode* node = makeNode(token, CONCRETE_VARIABLE, token->lexeme)) attach(node);
                ++i;
                break;
            case TOKEN_WORD:
                if (PSConcreteNode* node = makeNode(token, CONCRETE_WORD, token->lexeme)) attach(node);
                ++i;
                break;
            case TOKEN_QUOTE:
                if (PSConcreteNode* node = makeNode(token, CONCRETE_QUOTE, unquoted(token->lexeme))) attach(node);
                ++i;
                break;
            case TOKEN_NEWLINE: {
                std::size_t next = i + 1;
                while (next < count && tokens[next]->type == TOKEN_NEWLINE) ++next;
                if (next < count && tokens[next]->type == TOKEN_LEFT_BRACE) {
                    // The block opens on the next line.
                    i = next;
                    // The state stays OBJECT, so the brace is handled next as part of the same
                    // statement.
                    break;
                }
                // The statement ends here; current returns to the enclosing left brace, or to null
                // at top level.
                if (current) current = current->parent;
                state = ParseState::READY;
                i = next;
                break;
            }
            default:
                ++i;
                break;
        }
    }
}

} // namespace ember
