/*
 * Keeps a pointer to the current loop, without owning it, and runs the bootstrap when none is set.
 */
#include "ember/core/EngineLoop.h"

#include "ember/core/EngineBootstrap.h"

namespace ember {

namespace {
EngineLoop* s_loop = nullptr;
} // namespace

EngineLoop* EngineLoop::get() {
    if (!s_loop) runEngineBootstrap();
    return s_loop;
}

void EngineLoop::set(EngineLoop* loop) { s_loop = loop; }

} // namespace ember
