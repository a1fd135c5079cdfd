/*
 * Keeps one shared GLProgramState per program and makes it on first request. The map owns a
 * reference to each state, taken in addGLProgramState() and given back on replacement, removal or
 * destruction of the cache.
 */
#include "ember/renderer/GLProgramStateCache.h"

#include <new>

#include "ember/renderer/GLProgramState.h"

namespace ember {

GLProgramStateCache* GLProgramStateCache::s_instance = nullptr;

GLProgramStateCache* GLProgramStateCache::getInstance() {
    if (!s_instance) s_instance = new (std::nothrow) GLProgramStateCache();
    return s_instance;
}

void GLProgramStateCache::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

GLProgramStateCache::~GLProgramStateCache() { removeAllGLProgramStates(); }

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program) {
    auto it = _glProgramStates.find(program);
    if (it != _glProgramStates.end()) return it->second;
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) return nullptr;
    state->init(program);
    addGLProgramState(program, state);
    // The map took its own reference in addGLProgramState(), so the one from new is dropped here.
    // The caller gets a borrowed pointer and must retain it to keep it.
    state->release();
    return state;
}

void GLProgramStateCache::addGLProgramState(GLProgram* program, GLProgramState* state) {
    // Retain comes before the release below: if the same state is added again, releasing first
    // could destroy it. A null state just removes the program's entry.
    if (state) state->retain();
    auto it = _glProgramStates.find(program);
    if (it != _glProgramStates.end()) {
        it->second->release();
        _glProgramStates.erase(it);
    }
    if (state) _glProgramStates.emplace(program, state);
}

void GLProgramStateCache::removeAllGLProgramStates() {
    for (auto& entry : _glProgramStates) entry.second->release();
    _glProgramStates.clear();
}

} // namespace ember
