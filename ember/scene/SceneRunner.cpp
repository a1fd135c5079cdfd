/*
 * Holds the one global runner pointer and runs the engine bootstrap when asked for it while null.
 */
#include "ember/scene/SceneRunner.h"

#include "ember/core/EngineBootstrap.h"

namespace ember {

namespace {
SceneRunner* s_runner = nullptr;
} // namespace

SceneRunner* SceneRunner::get() {
    if (!s_runner) runEngineBootstrap();
    return s_runner;
}

void SceneRunner::set(SceneRunner* runner) { s_runner = runner; }

} // namespace ember
