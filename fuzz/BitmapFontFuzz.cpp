// A bitmap-font file from anywhere, text or binary, gives a configuration or nothing;
// its page image is looked for beside it, where there is none. Seeds: the fonts the
// font tests write.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzEngine.h"
#include "FuzzScratch.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/FontFNT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        fuzz_support::startEngine();
        return fuzz_support::scratchPath(".fnt");
    }();
    if (!fuzz_support::writeScratch(path, data, size)) return 0;
    ember::FileUtils::getInstance()->purgeCachedEntries();
    if (ember::BMFontConfiguration* configuration = ember::BMFontConfiguration::create(path)) {
        volatile size_t sink = configuration->getFontDefDictionary().size();
        if (configuration->getCharacterSet()) sink = sink + configuration->getCharacterSet()->size();
        (void)sink;
    }
    ember::FontFNT::create(path);
    ember::FontFNT::purgeCachedData();
    std::remove(path.c_str());
    fuzz_support::drainAutoreleased();
    return 0;
}
