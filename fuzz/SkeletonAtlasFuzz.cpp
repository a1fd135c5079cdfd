// Atlas text from anywhere gives pages and regions or nothing. The page images the tests
// name ("hero.png", "extra.png") exist, so regions after a page are read too. Seeds: the
// atlas tests' texts.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "FuzzScratch.h"
#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/platform/host/HostPixels.h"

#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string pages = [] {
        fuzz_support::startEngine();
        const std::string dir = fuzz_support::scratchPath("-atlas");
        mkdir(dir.c_str(), 0755);
        const std::vector<uint8_t> pixels(16 * 8 * 4, 0xC0);
        for (const char* name : {"hero.png", "extra.png"}) ember::host::writePNG(dir + "/" + name, 16, 8, pixels);
        return dir;
    }();
    skel::Atlas* atlas =
        skel::Atlas::create(reinterpret_cast<const char*>(data), static_cast<int>(size), pages.c_str(), nullptr);
    if (atlas) {
        volatile unsigned sink = 0;
        for (skel::AtlasRegion* region = atlas->regions; region; region = region->next)
            sink = sink + unsigned(region->width) + unsigned(region->height) + unsigned(region->index);
        for (skel::AtlasPage* page = atlas->pages; page; page = page->next) sink = sink + unsigned(page->width);
        skel::Atlas::dispose(atlas);
    }
    fuzz_support::drainAutoreleased();
    return 0;
}
