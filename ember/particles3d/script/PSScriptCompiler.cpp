/*
 * Turns script text into abstract nodes, cached as one list per path. Text goes through the lexer
 * to tokens and through the parser to concrete nodes, then visit and visitList recurse over those
 * to build atoms, properties and objects. The recursion shares _current (the node being filled),
 * _nodes (the top-level list) and _depth, so one conversion must finish before another starts on
 * the same instance.
 */
#include "ember/particles3d/script/PSScriptCompiler.h"

#include <cstdio>
#include <new>

#include "ember/particles3d/script/PSScriptLexer.h"
#include "ember/platform/FileUtils.h"

namespace ember {

PSScriptCompiler* PSScriptCompiler::getInstance() {
    static PSScriptCompiler instance;
    return &instance;
}

PSScriptCompiler::~PSScriptCompiler() {
    for (auto& entry : _compiledScripts) psDeleteNodes(entry.second);
}

// The list stays owned by the cache; its address survives later insertions because unordered_map
// does not move its elements. A text that is empty or parses to no nodes gives null and is not
// cached, so the next call reads the file again with isNew true.
const PSAbstractNodeList* PSScriptCompiler::compile(const std::string& file, bool& isNew) {
    auto cached = _compiledScripts.find(file);
    if (cached != _compiledScripts.end()) {
        isNew = false;
        return &cached->second;
    }
    isNew = true;
    const std::string text = FileUtils::getInstance()->getStringFromFile(file);
    if (text.empty()) return nullptr;

    PSScriptTokenList tokens;
    PSScriptLexer lexer;
    lexer.tokenize(text, file, tokens);
    PSConcreteNodeList concrete;
    PSScriptParser parser;
    parser.parse(concrete, tokens);
    const bool converted = convertToAbstractNodes(concrete, file);
    for (PSConcreteNode* node : concrete) delete node;
    for (PSScriptToken* token : tokens) delete token;
    if (!converted) return nullptr;
    return &_compiledScripts[file];
}

bool PSScriptCompiler::convertToAbstractNodes(const PSConcreteNodeList& concreteNodes, const std::string& file) {
    if (concreteNodes.empty()) return false;
    _current = nullptr;
    _depth = 0;
    // Built apart from the cache and swapped in at the end, so an older list for the same path is
    // freed only once its replacement is complete.
    PSAbstractNodeList fresh;
    _nodes = &fresh;
    visitList(concreteNodes);
    _nodes = nullptr;
    _current = nullptr;
    PSAbstractNodeList& entry = _compiledScripts[file];
    psDeleteNodes(entry);
    entry.swap(fresh);
    return true;
}

void PSScriptCompiler::visitList(const PSConcreteNodeList& nodes) {
    for (const PSConcreteNode* node : nodes) visit(node);
}

void PSScriptCompiler::visit(const PSConcreteNode* node) {
    if (_depth >= MAX_NESTING) {
        fprintf(stderr, "script %s line %d nested too deeply: dropped\n", node->file.c_str(), node->line);
        return;
    }
    PSAbstractNode* made = nullptr;
    // Shape decides the kind: no children gives an atom, a closing pair of brace children gives an
    // object, anything else a property. The statement radius 5 becomes a property named radius
    // with the atom 5 in its values.
    if (node->children.empty()) {
        PSAtomAbstractNode* atom = new (std::nothrow) PSAtomAbstractNode(_current);
        if (!atom) return;
        atom->file = node->file;
        atom->line = node->line;
        atom->value = node->token;
        made = atom;
    } else {
        auto last = node->children.end();
        --last;
        const PSConcreteNode* lastChild = *last;
        const PSConcreteNode* block = nullptr;
        // The parser hangs both braces on the statement, so a closed block ends in left brace,
        // right brace, with the body under the left one.
        if (node->children.size() >= 2 && lastChild->type == CONCRETE_RIGHT_BRACE) {
            auto beforeLast = last;
            --beforeLast;
            if ((*beforeLast)->type == CONCRETE_LEFT_BRACE) block = *beforeLast;
        }
        if (block) {
            PSObjectAbstractNode* object = new (std::nothrow) PSObjectAbstractNode(_current);
            if (!object) return;
            object->file = node->file;
            object->line = node->line;
            object->className = node->token;
            auto it = node->children.begin();
            // For emitter Box e1 { the class is emitter, the name Box and the values hold e1. A
            // leading quote is not taken as the name and goes to the values.
            if ((*it)->type == CONCRETE_WORD) {
                object->name = (*it)->token;
                ++it;
            }
            for (; it != node->children.end() && (*it)->type != CONCRETE_LEFT_BRACE; ++it) {
                PSAtomAbstractNode* atom = new (std::nothrow) PSAtomAbstractNode(object);
                if (!atom) continue;
                atom->file = (*it)->file;
                atom->line = (*it)->line;
                atom->value = (*it)->token;
                object->values.push_back(atom);
            }
            PSAbstractNode* saved = _current;
            _current = object;
            ++_depth;
            visitList(block->children);
            --_depth;
            _current = saved;
            made = object;
        } else {
            PSPropertyAbstractNode* property = new (std::nothrow) PSPropertyAbstractNode(_current);
            if (!property) return;
            property->file = node->file;
            property->line = node->line;
            property->name = node->token;
            PSAbstractNode* saved = _current;
            _current = property;
            ++_depth;
            visitList(node->children);
            --_depth;
            _current = saved;
            made = property;
        }
    }

    // Attached after the children are done, once _current is back to the parent. An atom never
    // becomes _current, so what is not a property is an object and the cast holds.
    if (!_current) {
        _nodes->push_back(made);
    } else if (_current->type == ABSTRACT_PROPERTY) {
        static_cast<PSPropertyAbstractNode*>(_current)->values.push_back(made);
    } else {
        static_cast<PSObjectAbstractNode*>(_current)->children.push_back(made);
    }
}

} // namespace ember
