#pragma once

#include <string>
#include <unordered_map>

#include "ember/particles3d/script/PSAbstractNode.h"
#include "ember/particles3d/script/PSScriptParser.h"

namespace ember {

// Reads a particle or material script once per path and keeps its abstract nodes.
class PSScriptCompiler {
public:
    // Blocks nested deeper than this are dropped: hostile text must not exhaust the stack.
    static constexpr int MAX_NESTING = 256;

    static PSScriptCompiler* getInstance();

    ~PSScriptCompiler();

    // The cached top-level nodes of file, or null when it holds nothing; isNew tells
    // whether this call read the file.
    const PSAbstractNodeList* compile(const std::string& file, bool& isNew);
    bool convertToAbstractNodes(const PSConcreteNodeList& concreteNodes, const std::string& file);

private:
    PSScriptCompiler() = default;
    void visitList(const PSConcreteNodeList& nodes);
    void visit(const PSConcreteNode* node);

    std::unordered_map<std::string, PSAbstractNodeList> _compiledScripts;
    PSAbstractNode* _current = nullptr;
    PSAbstractNodeList* _nodes = nullptr;
    int _depth = 0;
};

} // namespace ember
