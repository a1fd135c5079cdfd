#pragma once

#include <map>

namespace ember {

// Pixel layouts of decoded images and of the textures made from them.
enum class PixelFormat : int {
    NONE = -1,
    AUTO = 0,
    BGRA8888,
    RGBA8888,
    RGB888,
    RGB565,
    A8,
    I8,
    AI88,
    RGBA4444,
    RGB5A1,
    PVRTC4,
    PVRTC4A,
    PVRTC2,
    PVRTC2A,
    ETC,
    S3TC_DXT1,
    S3TC_DXT3,
    S3TC_DXT5,
    ATC_RGB,
    ATC_EXPLICIT_ALPHA,
    ATC_INTERPOLATED_ALPHA,
    DEFAULT = AUTO,
};

struct PixelFormatInfo {
    PixelFormatInfo(unsigned int anInternalFormat, unsigned int aFormat, unsigned int aType, int aBpp, bool aCompressed,
                    bool anAlpha)
        : internalFormat(anInternalFormat),
          format(aFormat),
          type(aType),
          bpp(aBpp),
          compressed(aCompressed),
          alpha(anAlpha) {}

    unsigned int internalFormat;
    unsigned int format;
    unsigned int type;
    int bpp;
    bool compressed;
    bool alpha;
};

using PixelFormatInfoMap = std::map<PixelFormat, const PixelFormatInfo>;

// One mipmap level: its bytes and their count.
struct MipmapInfo {
    unsigned char* address = nullptr;
    int len = 0;
};

// The formats that can be uploaded, with their GL formats and bits per pixel; shared by
// the image decoders and the textures.
const PixelFormatInfoMap& getPixelFormatInfoMap();

} // namespace ember
