/*
 * Sets up the process-wide GL context and director for fuzz targets, and empties the autorelease
 * pool between inputs.
 */
#include "FuzzEngine.h"

#include <cstdio>
#include <cstdlib>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/Configuration.h"
#include "ember/platform/FileUtils.h"
#include "support/HeadlessGL.h"

namespace fuzz_support {

void startEngine() {
    // Never deleted, so the context lasts as long as the process.
    static testing_support::HeadlessGL* gl = nullptr;
    if (gl) return;
    // These must precede context creation; the 0 keeps any value already set in the environment.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    gl = new testing_support::HeadlessGL(64, 64);
    if (!gl->isReady()) {
        std::fprintf(stderr, "fuzz: no headless GL context\n");
        std::abort();
    }
    ember::Configuration::getInstance()->gatherGPUInfo();
    ember::Director::getInstance();
    // Names in inputs resolve into a folder that does not exist.
    ember::FileUtils::getInstance()->setSearchPaths({"/nonexistent-ember-fuzz/"});
}

void drainAutoreleased() { ember::PoolManager::getInstance()->getCurrentPool()->clear(); }

} // namespace fuzz_support
