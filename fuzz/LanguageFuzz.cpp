// A language file from anywhere fills the text table after verification, or leaves it
// empty. Seeds: the language buffers the localization tests build.
#include <cstddef>
#include <cstdint>

#include "ember/editor-support/layout-loader/LocalizationManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    studio::BinLocalizationManager* manager = studio::BinLocalizationManager::getInstance();
    if (manager->loadLanguageData(data, size)) {
        volatile size_t sink = manager->size();
        sink = sink + manager->getLocalizedString("hello").size();
        (void)sink;
    }
    return 0;
}
