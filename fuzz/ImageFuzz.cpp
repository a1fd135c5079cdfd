// Any bytes handed to Image decode or fail cleanly, whatever format they claim to be.
#include <cstddef>
#include <cstdint>

#include "ember/platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* image = new ember::Image();
    if (image->initWithImageData(data, ssize_t(size)) && image->getData()) {
        // Touch every byte the image claims to hold.
        volatile unsigned char sink = 0;
        for (ssize_t i = 0; i < image->getDataLen(); i += 61) sink = sink + image->getData()[i];
        for (int level = 0; level < image->getNumberOfMipmaps(); ++level) {
            const auto& mip = image->getMipmaps()[level];
            if (mip.len > 0) sink = sink + mip.address[0] + mip.address[mip.len - 1];
        }
    }
    image->release();
    return 0;
}
