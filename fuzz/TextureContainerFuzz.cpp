// Every compressed-texture reader on every input, with and without GPU support for the formats,
// so both the software-decoding and the pass-through paths see each file.
#include <cstddef>
#include <cstdint>

#include "ember/platform/Configuration.h"
#include "ember/platform/Image.h"

namespace {

using Reader = bool (ember::Image::*)(const unsigned char*, ssize_t);

const Reader kReaders[] = {&ember::Image::initWithPVRData, &ember::Image::initWithETCData,
                           &ember::Image::initWithS3TCData, &ember::Image::initWithATITCData};

void checkLevels(ember::Image* image) {
    volatile unsigned char sink = 0;
    for (int level = 0; level < image->getNumberOfMipmaps(); ++level) {
        const auto& mip = image->getMipmaps()[level];
        if (mip.len > 0) sink = sink + mip.address[0] + mip.address[mip.len - 1];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kExtensions[] = {
        "", "GL_IMG_texture_compression_pvrtc GL_AMD_compressed_ATC_texture GL_IMG_texture_format_BGRA8888"};
    // Readers need their whole header; ETC's is the shortest.
    if (size < 16) {
        return 0;
    }
    for (const char* extensions : kExtensions) {
        ember::Configuration::getInstance()->gatherGPUInfo("", "", "", extensions, 4096, 8, 4);
        for (Reader reader : kReaders) {
            auto* image = new ember::Image();
            if ((image->*reader)(data, ssize_t(size))) {
                checkLevels(image);
            }
            image->release();
        }
    }
    return 0;
}
