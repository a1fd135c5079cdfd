// A particle property list from anywhere makes an emitter or nothing, and the emitter
// runs a few steps. Embedded texture data goes through the image decoders. Seeds: the
// particle tests' dictionaries.
#include <cstddef>
#include <cstdint>

#include "FuzzEngine.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (fuzz_support::startEngine(), true);
    (void)started;
    if (size > 1 << 20) return 0;
    const ember::ValueMap dictionary = ember::FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!dictionary.empty()) {
        ember::ParticleSystemQuad* system = ember::ParticleSystemQuad::create();
        if (system && system->initWithDictionary(dictionary, "/nonexistent-ember-fuzz/")) {
            for (int i = 0; i < 3; ++i) system->update(0.25f);
        }
    }
    fuzz_support::drainAutoreleased();
    return 0;
}
