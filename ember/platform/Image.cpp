/*
 * Turns encoded picture bytes into pixels with a size and a pixel format. A file path is resolved
 * and read, then its bytes go through one routine that drops earlier pixels, undoes gzip or EMZ
 * compression, recognises the kind by its leading bytes and calls the matching decoder. Decoders
 * fill the shared buffer, size and format members and explain a failure through _fault and
 * _unreadKind, from which the final sentence is built. Pixels have two kinds of owner: normally
 * _data is a malloc block, but once _unpack is set the mipmap slots hold new[] arrays and _data
 * may point at the first of them.
 */
#include "ember/platform/Image.h"

#include <cstdlib>
#include <cstring>

#include "ember/core/Log.h"
#include "ember/platform/Configuration.h"
#include "ember/core/Data.h"
#include "ember/core/ZipUtils.h"
#include "ember/platform/EtcDecoder.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/TgaDecoder.h"

namespace ember {

namespace {

const char* formatName(Image::Format format) {
    switch (format) {
        case Image::Format::JPG:
            return "JPEG";
        case Image::Format::PNG:
            return "PNG";
        case Image::Format::TIFF:
            return "TIFF";
        case Image::Format::WEBP:
            return "WebP";
        case Image::Format::PVR:
            return "PVR";
        case Image::Format::ETC:
            return "ETC";
        case Image::Format::S3TC:
            return "S3TC";
        case Image::Format::ATITC:
            return "ATITC";
        case Image::Format::TGA:
            return "TGA";
        default:
            return "raw";
    }
}

} // namespace

bool Image::s_pvrImagesHavePremultipliedAlpha = false;

Image::Image() = default;

Image::~Image() { resetPixels(); }

// After finishDecodedLevels, _data is the same pointer as slot 0; before it, _data is a separate
// malloc block. The loop finds out which case holds, so that level 0 is not released twice and
// each block goes back to the allocator it came from.
void Image::releaseDecodedLevels() {
    bool dataIsLevel = false;
    for (int i = 0; i < _numberOfMipmaps; ++i) {
        // The comparison must come before the slot is cleared on the lines below, or the match
        // would be lost.
        dataIsLevel = dataIsLevel || _mipmaps[i].address == _data;
        delete[] _mipmaps[i].address;
        _mipmaps[i] = MipmapInfo();
    }
    // A reader that failed part-way may still hold its compressed copy.
    if (!dataIsLevel) {
        std::free(_data);
    }
    _data = nullptr;
    _dataLen = 0;
    _numberOfMipmaps = 0;
    _unpack = false;
}

// _unpack decides how memory is released, so it must still describe the current buffers when this
// runs. Without it, slot addresses are cleared but not freed. Width, height and file type keep
// their old values.
void Image::resetPixels() {
    if (_unpack) {
        releaseDecodedLevels();
    } else {
        std::free(_data);
    }
    _data = nullptr;
    _dataLen = 0;
    for (MipmapInfo& level : _mipmaps) {
        level = MipmapInfo();
    }
    _numberOfMipmaps = 0;
    _hasPremultipliedAlpha = false;
    _renderFormat = PixelFormat::NONE;
}

// Setting _unpack hands the array to the delete[] path of releaseDecodedLevels. Level 0 must be
// adopted first, because finishDecodedLevels takes slot 0 as the main picture, and the caller must
// stay within the MIPMAP_MAX slots, 0 to 15.
void Image::adoptDecodedLevel(unsigned char* pixels, int length) {
    _unpack = true;
    _mipmaps[_numberOfMipmaps].address = pixels;
    _mipmaps[_numberOfMipmaps].len = length;
    ++_numberOfMipmaps;
}

// Does nothing when no level was adopted, so _data stays as the decoder left it. Call it once per
// decode: on a second call _data would already be level 0's new[] array, and free must not be
// given that.
void Image::finishDecodedLevels() {
    if (!_unpack || _numberOfMipmaps == 0) {
        return;
    }
    std::free(_data);
    _data = _mipmaps[0].address;
    _dataLen = _mipmaps[0].len;
}

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    s_pvrImagesHavePremultipliedAlpha = haveAlphaPremultiplied;
}

bool Image::initWithImageFile(const std::string& path) {
    _filePath = FileUtils::getInstance()->fullPathForFilename(path);
    // The name as asked for is passed along so that the log can still show it if the lookup yields
    // an empty path.
    return initWithFileBytes(path);
}

bool Image::initWithFullPath(const std::string& fullPath) {
    _filePath = fullPath;
    return initWithFileBytes(fullPath);
}

// Failures before initWithImageData leave the pixels of an earlier decode in place, since
// resetPixels runs in there. That call also sets _fault itself, so each way to the log line below
// has a reason to print.
bool Image::initWithFileBytes(const std::string& asked) {
    const std::string& named = _filePath.empty() ? asked : _filePath;
    if (_filePath.empty() || !FileUtils::getInstance()->isFileExist(_filePath)) {
        _fault = "no such file";
    } else {
        const Data data = FileUtils::getInstance()->getDataFromFile(_filePath);
        if (data.isNull())
            _fault = "empty or unreadable";
        else if (initWithImageData(data.getBytes(), data.getSize()))
            return true;
    }
    logFileFault(named, "Image: %s: %s; the picture is left out", named.c_str(), _fault.c_str());
    return false;
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
    // Decoders write these two only when they fail, so values from an earlier call would otherwise
    // colour this one's message.
    _fault.clear();
    _unreadKind = false;
    if (!data || dataLen <= 0) {
        _fault = "empty";
        return false;
    }
    // This frees the current buffer before the input is read, so data must not point into this
    // image's own pixels.
    resetPixels();
    unsigned char* inflated = nullptr;
    const unsigned char* bytes = data;
    ssize_t length = dataLen;
    const bool emz = utils::isEMZBuffer(data, size_t(dataLen));
    if (emz || utils::isGZipBuffer(data, size_t(dataLen))) {
        length = emz ? utils::inflateEMZBuffer(data, size_t(dataLen), &inflated)
                     : utils::inflateMemory(data, size_t(dataLen), &inflated);
        if (length <= 0 || !inflated) {
            std::free(inflated);
            _fault = "its compressed contents do not inflate";
            return false;
        }
        bytes = inflated;
    }

    bool ok = false;
    // Detection looks at the inflated bytes, so a gzipped PVR is recognised as PVR.
    _fileType = detectFormat(bytes, length);
    switch (_fileType) {
        case Format::JPG:
            ok = initWithJpgData(bytes, length);
            break;
        case Format::PNG:
            ok = initWithPngData(bytes, length);
            break;
        case Format::TIFF:
            ok = initWithTiffData(bytes, length);
            break;
        case Format::WEBP:
            ok = initWithWebpData(bytes, length);
            break;
        case Format::PVR:
            ok = initWithPVRData(bytes, length);
            break;
        case Format::ETC:
            ok = initWithETCData(bytes, length);
            break;
        case Format::S3TC:
            ok = initWithS3TCData(bytes, length);
            break;
        case Format::ATITC:
            ok = initWithATITCData(bytes, length);
            break;
        // No signature matched. TGA is tried last because detectFormat has no test for it; on
        // success initWithTGAData changes _fileType from UNKNOWN to TGA.
        default: {
            TgaImage* tga = loadTgaBuffer(bytes, size_t(length));
            if (tga && tga->status == TGA_OK) {
                ok = initWithTGAData(tga);
            }
            // By now initWithTGAData has set imageData to null if it ran, so the pixels that _data
            // took over are not released with the struct.
            freeTgaImage(tga);
            break;
        }
    }
    std::free(inflated);
    // The decoder's own words end up in brackets, so they are copied before _fault is overwritten.
    // A CMYK JPEG gives "a JPEG picture of a kind this program does not read (its colours are
    // CMYK, for print)". Any buffer a failed decoder left in _data is released by the next
    // resetPixels or the destructor.
    if (!ok) {
        const std::string detail = _fault;
        if (_fileType == Format::UNKNOWN)
            _fault = "not a picture of any kind this program reads";
        else if (_unreadKind)
            _fault = std::string("a ") + formatName(_fileType) + " picture of a kind this program does not read";
        else
            _fault = std::string("a ") + formatName(_fileType) + " picture that is cut short or damaged";
        if (!detail.empty()) _fault += " (" + detail + ")";
    }
    return ok;
}

bool Image::isPng(const unsigned char* data, ssize_t dataLen) {
    static const unsigned char kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return dataLen >= 9 && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

bool Image::isJpg(const unsigned char* data, ssize_t dataLen) {
    return dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8;
}

bool Image::isTiff(const unsigned char* data, ssize_t dataLen) {
    // "II" marks little-endian and "MM" big-endian files, each followed by 42 in that byte order.
    // One of the four bytes is zero, hence memcmp and not a string compare.
    return dataLen >= 5 && (std::memcmp(data, "II\x2A\x00", 4) == 0 || std::memcmp(data, "MM\x00\x2A", 4) == 0);
}

bool Image::isWebp(const unsigned char* data, ssize_t dataLen) {
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    return dataLen >= 13 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool Image::isPvr(const unsigned char* data, ssize_t dataLen) {
    // Version 2 headers carry their mark at offset 44, version 3 files begin with theirs. The
    // 52-byte minimum covers both reads.
    return dataLen >= 52 && (std::memcmp(data + 44, "PVR!", 4) == 0 || std::memcmp(data, "PVR\x03", 4) == 0);
}

bool Image::isEtc(const unsigned char* data, ssize_t dataLen) {
    // The length test must come first, as isValidPkmHeader is not told how many bytes it may read.
    return dataLen >= PKM_HEADER_SIZE && isValidPkmHeader(data);
}

bool Image::isS3TC(const unsigned char* data, ssize_t dataLen) {
    return dataLen >= 3 && std::memcmp(data, "DDS", 3) == 0;
}

bool Image::isATITC(const unsigned char* data, ssize_t dataLen) {
    return dataLen >= 4 && std::memcmp(data + 1, "KTX", 3) == 0;
}

Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLen) {
    if (isPng(data, dataLen)) return Format::PNG;
    if (isJpg(data, dataLen)) return Format::JPG;
    if (isTiff(data, dataLen)) return Format::TIFF;
    if (isWebp(data, dataLen)) return Format::WEBP;
    if (isPvr(data, dataLen)) return Format::PVR;
    if (isEtc(data, dataLen)) return Format::ETC;
    if (isS3TC(data, dataLen)) return Format::S3TC;
    if (isATITC(data, dataLen)) return Format::ATITC;
    return Format::UNKNOWN;
}

bool Image::initWithTGAData(TgaImage* tgaData) {
    using PF = PixelFormat;
    const int depth = tgaData->pixelDepth;
    // In the TGA standard type 2 is plain true colour, type 10 the same run-length encoded, and
    // type 3 greyscale.
    if (tgaData->type == 2 || tgaData->type == 10) {
        if (depth == 32) {
            _renderFormat = PF::RGBA8888;
        } else if (depth == 24) {
            _renderFormat = PF::RGB888;
        } else if (depth == 16) {
            _renderFormat = PF::RGB5A1;
        } else {
            std::free(tgaData->imageData);
            tgaData->imageData = nullptr;
            _data = nullptr;
            return false;
        }
    } else if (tgaData->type == 3) {
        if (depth != 8) {
            std::free(tgaData->imageData);
            tgaData->imageData = nullptr;
            return false;
        }
        _renderFormat = PF::I8;
    }
    _width = tgaData->width;
    _height = tgaData->height;
    // Ownership moves to the image here; clearing the source pointer keeps a single owner.
    _data = tgaData->imageData;
    tgaData->imageData = nullptr;
    // The cast makes the product ssize_t from the start. A 100 x 50 picture at 24 bits gives 100 *
    // 50 * 24 / 8 = 15000 bytes.
    _dataLen = ssize_t(_width) * _height * depth / 8;
    _fileType = Format::TGA;
    return true;
}

bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                            bool preMulti) {
    if (width <= 0 || height <= 0 || !data) {
        return false;
    }
    // Four bytes a pixel: 64 x 32 needs 8192. Bytes beyond that are ignored, fewer are refused
    // below.
    const ssize_t length = ssize_t(width) * height * 4;
    // Never read past what the caller handed over.
    if (dataLen < length) {
        return false;
    }
    _width = width;
    _height = height;
    _hasPremultipliedAlpha = preMulti;
    _renderFormat = PixelFormat::RGBA8888;
    _dataLen = length;
    _data = static_cast<unsigned char*>(std::malloc(size_t(length)));
    if (!_data) {
        _dataLen = 0;
        return false;
    }
    std::memcpy(_data, data, size_t(length));
    return true;
}

int Image::getBitPerPixel() const { return getPixelFormatInfoMap().at(_renderFormat).bpp; }

bool Image::hasAlpha() const { return getPixelFormatInfoMap().at(_renderFormat).alpha; }

bool Image::isCompressed() const { return getPixelFormatInfoMap().at(_renderFormat).compressed; }

// The fallback for PVRTC keeps an alpha channel, while ETC falls back to three bytes a pixel.
// Other formats, S3TC and ATITC among them, come back unchanged without a device check.
PixelFormat Image::getDevicePixelFormat(PixelFormat format) {
    using PF = PixelFormat;
    switch (format) {
        case PF::PVRTC4:
        case PF::PVRTC4A:
        case PF::PVRTC2:
        case PF::PVRTC2A:
            return Configuration::getInstance()->supportsPVRTC() ? format : PF::RGBA8888;
        case PF::ETC:
            return Configuration::getInstance()->supportsETC() ? format : PF::RGB888;
        default:
            return format;
    }
}

void Image::premultiplyAlpha() {
    unsigned char* p = _data;
    unsigned char* const end = _data + _dataLen;
    for (; p + 4 <= end; p += 4) {
        // Adding 1 lets a shift by 8 stand in for a division by 255. Alpha 255 becomes 256 and
        // leaves colours as they are; alpha 128 turns 200 into 200 * 129 >> 8 = 100; alpha 0 gives
        // 0 for any colour. The flag is not consulted, so a second call would darken the pixels
        // again.
        const unsigned int a = p[3] + 1u;
        p[0] = static_cast<unsigned char>((p[0] * a) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * a) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * a) >> 8);
    }
    _hasPremultipliedAlpha = true;
}

} // namespace ember
