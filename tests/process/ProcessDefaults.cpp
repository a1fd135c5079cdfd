// Linked into every test program: sanitizer settings and the environment that keeps tests
// on the headless GL driver and silent audio. Compiled into each executable (not a library)
// so the sanitizer runtime finds its hooks.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/BuildPaths.h"

// Without intercept_tls_get_addr=0 the leak check at exit can find a stale dynamic-TLS
// entry of the main thread and crash its tracer ("Tracer caught signal 11"): under CTest
// test_director failed so after all its tests had passed.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:fast_unwind_on_malloc=1:strict_string_checks=1:intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks inside system libraries we do not own (GL driver, font, window and audio stacks).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libLLVM\n"
           "leak:libgallium\n"
           "leak:libEGL_mesa\n"
           "leak:libGLX_mesa\n"
           "leak:libglapi\n"
           "leak:swrast_dri\n"
           "leak:libfontconfig\n"
           "leak:libSDL2\n"
           "leak:libopenal\n"
           "leak:libdbus\n"
           // fast unwinding stops at the first driver frame without a frame pointer
           "leak:libubsan\n";
}

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("EGL_PLATFORM", "surfaceless", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The GL driver compiles each shader variant at its first use, over a second of each
        // program's start: one cache for the whole build's test programs and the programs they
        // start compiles each once. Its entries are keyed by the driver's build, so never stale.
        setenv("MESA_SHADER_CACHE_DIR", (std::string(EMBER_TEST_TMP) + "/mesa-shader-cache").c_str(), 0);
        // The leak check of a sanitized program a test starts knows the same libraries.
        setenv("LSAN_OPTIONS", ("suppressions=" + std::string(EMBER_SOURCE_DIR) + "/tests/process/programs.lsan.supp").c_str(), 0);
        // Settings and saves of a program of its own: test programs run side by side under CTest
        // and must not share (or touch) the player's files. A program a test starts inherits them.
        if (!getenv("EMBER_TEST_HOME")) {
            const char* tmp = getenv("TMPDIR");
            std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ember-test-XXXXXX";
            if (mkdtemp(pattern.data())) {
                _home = pattern;
                _owner = getpid();
                setenv("EMBER_TEST_HOME", _home.c_str(), 1);
                setenv("XDG_DATA_HOME", (_home + "/data").c_str(), 1);
                setenv("XDG_CACHE_HOME", (_home + "/cache").c_str(), 1);
            }
        }
    }
    ~TestEnvironment() {
        std::error_code ignored;
        if (!_home.empty() && getpid() == _owner) std::filesystem::remove_all(_home, ignored);
    }

private:
    std::string _home;
    pid_t _owner = 0;
} environment;
} // namespace
