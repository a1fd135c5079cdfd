// The TGA loader never reads or writes outside its buffers, and what it loads Image adopts.
#include <cstddef>
#include <cstdint>

#include "ember/platform/Image.h"
#include "ember/platform/TgaDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ember::TgaImage* tga = ember::loadTgaBuffer(data, size);
    if (!tga) {
        return 0;
    }
    if (tga->status == ember::TGA_OK) {
        auto* image = new ember::Image();
        if (image->initWithTGAData(tga) && image->getDataLen() > 0) {
            volatile unsigned char sink = image->getData()[image->getDataLen() - 1];
            (void)sink;
        }
        image->release();
    }
    ember::freeTgaImage(tga);
    return 0;
}
