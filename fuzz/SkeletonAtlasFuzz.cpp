// Atlas text from anywhere gives pages and regions or nothing; page images resolve into a
// folder that does not exist. Seeds: the atlas tests' texts.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "ember/editor-support/skeleton/Atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (fuzz_support::startEngine(), true);
    (void)started;
    skel::Atlas* atlas = skel::Atlas::create(reinterpret_cast<const char*>(data), static_cast<int>(size),
                                             "/nonexistent-ember-fuzz", nullptr);
    if (atlas) {
        volatile int sink = 0;
        for (skel::AtlasRegion* region = atlas->regions; region; region = region->next)
            sink = sink + region->width + region->height + region->index;
        for (skel::AtlasPage* page = atlas->pages; page; page = page->next) sink = sink + page->width;
        skel::Atlas::dispose(atlas);
    }
    fuzz_support::drainAutoreleased();
    return 0;
}
