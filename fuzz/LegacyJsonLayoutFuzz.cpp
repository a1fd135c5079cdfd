// Legacy JSON layouts from anywhere, with their action lists, built into widgets on a
// headless GL context: a tree or nothing, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/editor-support/armature/ActionManagerEx.h"
#include "ember/editor-support/armature/GUIReader.h"
#include "support/HeadlessGL.h"

namespace {

std::string layoutPath() {
    static std::string path;
    if (path.empty()) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/legacy-layout-fuzz-" + std::to_string(getpid()) + ".json";
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testing_support::HeadlessGL gl(64, 64);
    static const bool ready = gl.isReady() && (ember::Configuration::getInstance()->gatherGPUInfo(), true);
    if (!ready) return 0;
    std::ofstream(layoutPath(), std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    studio::GUIReader::getInstance()->widgetFromJsonFile(layoutPath());
    studio::ActionManagerEx::destroyInstance();
    ember::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
