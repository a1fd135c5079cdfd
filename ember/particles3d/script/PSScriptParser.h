#pragma once

#include <vector>
#include <string>

#include "ember/particles3d/script/PSScriptLexer.h"

namespace ember {

enum PSConcreteNodeType {
    CONCRETE_VARIABLE = 0,
    CONCRETE_VARIABLE_ASSIGN = 1,
    CONCRETE_WORD = 2,
    CONCRETE_IMPORT = 3,
    CONCRETE_QUOTE = 4,
    CONCRETE_LEFT_BRACE = 5,
    CONCRETE_RIGHT_BRACE = 6,
    CONCRETE_COLON = 7,
};

struct PSConcreteNode;
using PSConcreteNodeList = std::vector<PSConcreteNode*>;

// One token of a statement; owns its children.
struct PSConcreteNode {
    std::string token;
    std::string file;
    int line = 0;
    int type = CONCRETE_WORD;
    PSConcreteNodeList children;
    PSConcreteNode* parent = nullptr;

    PSConcreteNode() = default;
    PSConcreteNode(const PSConcreteNode&) = delete;
    PSConcreteNode& operator=(const PSConcreteNode&) = delete;
    ~PSConcreteNode();
};

// Builds the statement tree of one script from its tokens; never stops on bad input.
class PSScriptParser {
public:
    PSScriptParser() = default;
    ~PSScriptParser() = default;

    void parse(PSConcreteNodeList& nodes, const PSScriptTokenList& tokens);
};

} // namespace ember
