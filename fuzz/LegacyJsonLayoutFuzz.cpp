// Legacy JSON layouts from anywhere, with their action lists, built into widgets on a
// headless GL context: a tree or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/platform/Configuration.h"
#include "ember/editor-support/armature/ActionManagerEx.h"
#include "ember/editor-support/armature/GUIReader.h"
#include "FuzzScratch.h"
#include "support/HeadlessGL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testing_support::HeadlessGL gl(64, 64);
    static const bool ready = gl.isReady() && (ember::Configuration::getInstance()->gatherGPUInfo(), true);
    if (!ready) return 0;
    static const std::string path = fuzz_support::scratchPath("-legacy-layout.json");
    fuzz_support::writeScratch(path, data, size);
    studio::GUIReader::getInstance()->widgetFromJsonFile(path);
    studio::ActionManagerEx::destroyInstance();
    ember::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
