// Compressed-texture containers read by Image: PVR (versions 2 and 3), PKM, DDS and KTX.
// Every size, offset and level count in a header is checked against the bytes present.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ember/platform/Configuration.h"
#include "ember/core/ByteOrder.h"
#include "ember/platform/AtitcDecoder.h"
#include "ember/platform/EtcDecoder.h"
#include "ember/platform/Image.h"
#include "ember/platform/PvrtcDecoder.h"
#include "ember/platform/S3tcDecoder.h"

namespace ember {

namespace {

using PF = PixelFormat;

// Fixed header lengths in bytes. Both PVR versions use the same 52, but version 3 and KTX may put
// variable-length data between the header and the first level, and its length is added separately.
constexpr size_t kPvrHeaderSize = 52;
constexpr size_t kDdsHeaderSize = 128;
constexpr size_t kKtxHeaderSize = 64;

// Zero is refused as well as oversized sides. The size arithmetic and the casts to int further
// down rely on this check having run first.
inline bool sideAllowed(uint32_t side) { return side > 0 && side <= uint32_t(Image::MAX_SIDE); }

// Leaves format unset when it returns false, so callers must stop there instead of reading it.
bool mapPvrV2Format(uint32_t code, PF& format) {
    switch (code) {
        case 0x10:
            format = PF::RGBA4444;
            return true;
        case 0x11:
            format = PF::RGB5A1;
            return true;
        case 0x12:
            format = PF::RGBA8888;
            return true;
        case 0x13:
            format = PF::RGB565;
            return true;
        case 0x15:
            format = PF::RGB888;
            return true;
        case 0x16:
            format = PF::I8;
            return true;
        case 0x17:
            format = PF::AI88;
            return true;
        case 0x18:
            format = PF::PVRTC2A;
            return true;
        case 0x19:
            format = PF::PVRTC4A;
            return true;
        case 0x1A:
            format = PF::BGRA8888;
            return true;
        case 0x1B:
            format = PF::A8;
            return true;
        default:
            return false;
    }
}

// The 8-byte version-3 pixel format: a compressed-format number, or channel letters and
// their bit counts.
bool mapPvrV3Format(const unsigned char* field, PF& format) {
    // A zero second word means the first word is a format number. Channel layouts cannot be
    // mistaken for this, because their bit counts fill the second word: r, g, b, a with 8 bits
    // each gives 0x08080808 there.
    if (readLe32(field + 4) == 0) {
        switch (readLe32(field)) {
            case 0:
                format = PF::PVRTC2;
                return true;
            case 1:
                format = PF::PVRTC2A;
                return true;
            case 2:
                format = PF::PVRTC4;
                return true;
            case 3:
                format = PF::PVRTC4A;
                return true;
            case 6:
                format = PF::ETC;
                return true;
            default:
                return false; // DXT data and the rest have no pixel format here
        }
    }
    // Unused channels hold 0 in both arrays, so all four bytes of each half can be compared
    // whatever the channel count.
    struct Layout {
        char channels[4];
        unsigned char bits[4];
        PF format;
    };
    static const Layout kLayouts[] = {
        {{'r', 'g', 'b', 'a'}, {8, 8, 8, 8}, PF::RGBA8888},
        {{'b', 'g', 'r', 'a'}, {8, 8, 8, 8}, PF::BGRA8888},
        {{'r', 'g', 'b', 'a'}, {4, 4, 4, 4}, PF::RGBA4444},
        {{'r', 'g', 'b', 'a'}, {5, 5, 5, 1}, PF::RGB5A1},
        {{'r', 'g', 'b', 0}, {5, 6, 5, 0}, PF::RGB565},
        {{'r', 'g', 'b', 0}, {8, 8, 8, 0}, PF::RGB888},
        {{'a', 0, 0, 0}, {8, 0, 0, 0}, PF::A8},
        {{'l', 0, 0, 0}, {8, 0, 0, 0}, PF::I8},
        {{'l', 'a', 0, 0}, {8, 8, 0, 0}, PF::AI88},
    };
    // Letters and bit counts must both match. RGBA8888, RGBA4444 and RGB5A1 share the same letters
    // and differ only in the counts, while RGBA8888 and BGRA8888 differ only in the letters.
    for (const Layout& layout : kLayouts) {
        if (std::memcmp(field, layout.channels, 4) == 0 && std::memcmp(field + 4, layout.bits, 4) == 0) {
            format = layout.format;
            return true;
        }
    }
    return false;
}

// The callers pass the format returned by getDevicePixelFormat, not the one in the file. The table
// has no ETC entry, so an ETC file gets past this test only if that call returns a listed format.
bool inPixelFormatTable(PF format) { return getPixelFormatInfoMap().count(format) != 0; }

// Block geometry of one PVR level: bytes it occupies and what software decoding it needs.
struct PvrLevel {
    // Bytes from the start of this level to the start of the next, including the padding up to the
    // two-block minimum on each side.
    size_t size;
    bool decodePvrtc;
    bool twoBit;
    bool decodeEtc;
};

// Uncompressed formats count as 1x1 blocks, so the size is pixels times bytes per pixel.
// Compressed formats set bpp here instead of using tableBpp, which is 0 for ETC. A 16x16 PVRTC4
// level has 4 x 4 blocks of 16 * 4 / 8 = 8 bytes, 128 in all; the same level in PVRTC2 has 2 x 4
// blocks, 64 bytes.
PvrLevel pvrLevel(PF format, uint32_t w, uint32_t h, int tableBpp) {
    const Configuration* conf = Configuration::getInstance();
    uint64_t blockSize = 1, blocksWide = w, blocksHigh = h;
    int bpp = tableBpp;
    PvrLevel level{0, false, false, false};
    if (format == PF::PVRTC2 || format == PF::PVRTC2A) {
        level.decodePvrtc = !conf->supportsPVRTC();
        level.twoBit = true;
        bpp = 2;
        blockSize = 8 * 4;
        blocksWide = w / 8;
        blocksHigh = h / 4;
    } else if (format == PF::PVRTC4 || format == PF::PVRTC4A) {
        level.decodePvrtc = !conf->supportsPVRTC();
        bpp = 4;
        blockSize = 4 * 4;
        blocksWide = w / 4;
        blocksHigh = h / 4;
    } else if (format == PF::ETC) {
        level.decodeEtc = !conf->supportsETC();
        bpp = 4;
        blockSize = 4 * 4;
        blocksWide = w / 4;
        blocksHigh = h / 4;
    }
    // The PVRTC decoder applies the same minimum of two blocks each way and reads all of them, so
    // the size compared with the input has to include them. A 4x4 PVRTC4 level therefore takes 2 *
    // 2 * 8 = 32 bytes, not 8.
    blocksWide = std::max<uint64_t>(blocksWide, 2);
    blocksHigh = std::max<uint64_t>(blocksHigh, 2);
    level.size = size_t(blocksWide * blocksHigh * (blockSize * uint64_t(bpp) / 8));
    return level;
}

// Stops at 1, so the short side of an oblong image stays at 1 while the long side goes on
// shrinking: 8x2, 4x1, 2x1, 1x1.
uint32_t halve(uint32_t side) { return std::max<uint32_t>(side >> 1, 1); }

} // namespace

bool Image::initWithPVRData(const unsigned char* data, ssize_t dataLen) {
    if (initWithPVRv2Data(data, dataLen)) {
        return true;
    }
    // The version 2 attempt can fail late, with _data allocated and some levels already recorded.
    // That state must be cleared before version 3 allocates its own buffer and counts levels from
    // zero.
    resetPixels();
    return initWithPVRv3Data(data, dataLen);
}

bool Image::initWithPVRv2Data(const unsigned char* data, ssize_t dataLen) {
    // The length test comes first because the tag sits at offset 44, near the end of the header.
    // The fixed-offset reads that follow depend on the same test.
    if (dataLen < ssize_t(kPvrHeaderSize) || std::memcmp(data + 44, "PVR!", 4) != 0) {
        return false;
    }
    // Version 2 takes this from a static setting shared by its images, whereas version 3 looks at
    // a flag bit in the file.
    _hasPremultipliedAlpha = s_pvrImagesHavePremultipliedAlpha;

    PF format;
    // Only the low byte of the flags word selects the format; the other bits are masked off.
    if (!mapPvrV2Format(readLe32(data + 16) & 0xFF, format)) {
        return false;
    }
    // BGRA data has no conversion path in this loader, so without device support the file is
    // refused before anything is allocated.
    if (format == PF::BGRA8888 && !Configuration::getInstance()->supportsBGRA8888()) {
        return false;
    }
    _renderFormat = getDevicePixelFormat(format);
    if (!inPixelFormatTable(_renderFormat)) {
        return false;
    }
    uint32_t w = readLe32(data + 8);
    uint32_t h = readLe32(data + 4);
    const size_t dataLength = readLe32(data + 20);
    const size_t available = size_t(dataLen) - kPvrHeaderSize;
    // The level walk is bounded by dataLength, so this comparison with the bytes present keeps it
    // inside the copy made below. A zero length would end the walk without producing a level.
    if (!sideAllowed(w) || !sideAllowed(h) || dataLength == 0 || dataLength > available) {
        return false;
    }
    _width = int(w);
    _height = int(h);
    const int tableBpp = inPixelFormatTable(format) ? getPixelFormatInfoMap().at(format).bpp : 0;

    // The copy takes everything after the header, even bytes past dataLength. Levels that need no
    // decoding point straight into it, so _data has to live as long as they are used.
    _dataLen = ssize_t(available);
    _data = static_cast<unsigned char*>(std::malloc(available));
    if (!_data) {
        _dataLen = 0;
        return false;
    }
    std::memcpy(_data, data + kPvrHeaderSize, available);
    _numberOfMipmaps = 0;

    // Levels are taken until dataLength is used up, with no level count read from the header. With
    // PVRTC4A at 8x8 and 64 bytes, the 8x8 and 4x4 levels take 32 bytes each and the loop ends
    // with two levels. Each format accepted here has a non-zero level size, so offset always
    // advances.
    for (size_t offset = 0; offset < dataLength;) {
        // Tested before the level is stored, because _mipmaps has room for MIPMAP_MAX entries and
        // the data length alone does not limit the count.
        if (_numberOfMipmaps == MIPMAP_MAX) {
            return false;
        }
        const PvrLevel level = pvrLevel(format, w, h, tableBpp);
        // The last level may be cut short by the end of the data. An undecoded level is then
        // recorded with its shorter length, but a PVRTC level is refused, since the decoder reads
        // the full block grid.
        const size_t packetLength = std::min(dataLength - offset, level.size);
        if (level.decodePvrtc) {
            if (packetLength < level.size) {
                return false;
            }
            const size_t decodedSize = size_t(w) * h * 4;
            auto* pixels = new (std::nothrow) unsigned char[decodedSize];
            if (!pixels) {
                return false;
            }
            decompressPvrtc(_data + offset, int(w), int(h), pixels, level.twoBit);
            // The pixel buffer is handed over here, and this method does not free it afterwards.
            adoptDecodedLevel(pixels, int(decodedSize));
        } else {
            _mipmaps[_numberOfMipmaps].address = _data + offset;
            _mipmaps[_numberOfMipmaps].len = int(packetLength);
            ++_numberOfMipmaps;
        }
        offset += packetLength;
        w = halve(w);
        h = halve(h);
    }
    finishDecodedLevels();
    return true;
}

bool Image::initWithPVRv3Data(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < ssize_t(kPvrHeaderSize) || std::memcmp(data, "PVR\x03", 4) != 0) {
        return false;
    }
    PF format;
    if (!mapPvrV3Format(data + 8, format)) {
        return false;
    }
    if (format == PF::BGRA8888 && !Configuration::getInstance()->supportsBGRA8888()) {
        return false;
    }
    _renderFormat = getDevicePixelFormat(format);
    if (!inPixelFormatTable(_renderFormat)) {
        return false;
    }
    // The flag can only switch the setting on; when the bit is clear the member keeps the value it
    // had.
    if (readLe32(data + 4) & 2) {
        _hasPremultipliedAlpha = true;
    }
    uint32_t w = readLe32(data + 28);
    uint32_t h = readLe32(data + 24);
    const uint32_t mipmapCount = readLe32(data + 44);
    const size_t metadataLength = readLe32(data + 48);
    const size_t afterHeader = size_t(dataLen) - kPvrHeaderSize;
    // The metadata must leave at least one byte for pixels, which also keeps the subtraction below
    // from wrapping round. The limit on mipmapCount keeps the writes to _mipmaps in range, as the
    // loop has no check of its own.
    if (!sideAllowed(w) || !sideAllowed(h) || mipmapCount == 0 || mipmapCount > uint32_t(MIPMAP_MAX) ||
        metadataLength >= afterHeader) {
        return false;
    }
    _width = int(w);
    _height = int(h);
    const int tableBpp = inPixelFormatTable(format) ? getPixelFormatInfoMap().at(format).bpp : 0;

    const size_t available = afterHeader - metadataLength;
    _dataLen = ssize_t(available);
    _data = static_cast<unsigned char*>(std::malloc(available));
    if (!_data) {
        _dataLen = 0;
        return false;
    }
    // The metadata is skipped rather than copied, so level offsets count from the start of _data.
    std::memcpy(_data, data + kPvrHeaderSize + metadataLength, available);
    _numberOfMipmaps = 0;

    size_t offset = 0;
    for (uint32_t i = 0; i < mipmapCount; ++i) {
        const PvrLevel level = pvrLevel(format, w, h, tableBpp);
        // Rounded up to whole 4x4 blocks: a 2x2 level needs one block, 8 bytes, although pvrLevel
        // gives 32 for it.
        const size_t etcBlocks = size_t((w + 3) / 4) * ((h + 3) / 4);
        // The header promises every level: a file that holds less than its level is read from is broken.
        // The ETC decoder reads only the level's blocks, fewer than the padded level size for small levels.
        const size_t read = level.decodeEtc ? etcBlocks * 8 : level.size;
        // The subtraction cannot wrap, because the step at the end of the loop never takes offset
        // past available.
        if (available - offset < read) {
            return false;
        }
        if (level.decodePvrtc) {
            const size_t decodedSize = size_t(w) * h * 4;
            auto* pixels = new (std::nothrow) unsigned char[decodedSize];
            if (!pixels) {
                return false;
            }
            decompressPvrtc(_data + offset, int(w), int(h), pixels, level.twoBit);
            adoptDecodedLevel(pixels, int(decodedSize));
        } else if (level.decodeEtc) {
            const size_t decodedSize = size_t(w) * h * 3;
            auto* pixels = new (std::nothrow) unsigned char[decodedSize];
            if (!pixels) {
                return false;
            }
            // Handed over before decoding, unlike the PVRTC branch, because the ETC decoder can
            // report failure. The early return then leaves no buffer owned by this method.
            adoptDecodedLevel(pixels, int(decodedSize));
            if (decodeEtc1Image(_data + offset, pixels, w, h, 3, w * 3) != 0) {
                return false;
            }
        } else {
            _mipmaps[_numberOfMipmaps].address = _data + offset;
            _mipmaps[_numberOfMipmaps].len = int(level.size);
            ++_numberOfMipmaps;
        }
        // Only read bytes were checked, and a small ETC level may have a larger padded size than
        // what is left. With 8 bytes remaining, a 1x1 ETC level passes the check, its size is 32,
        // and the clamp moves offset by 8, exactly to the end.
        offset += std::min(level.size, available - offset);
        w = halve(w);
        h = halve(h);
    }
    finishDecodedLevels();
    return true;
}

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < PKM_HEADER_SIZE || !isValidPkmHeader(data)) {
        return false;
    }
    const uint32_t width = getPkmWidth(data);
    const uint32_t height = getPkmHeight(data);
    if (width == 0 || height == 0) {
        return false;
    }
    // Each started 4x4 block is stored whole in 8 bytes, so a 5x5 image needs 2 * 2 * 8 = 32
    // bytes. The check precedes the allocation, and the decoder gets no input length of its own.
    const size_t encodedSize = size_t((width + 3) / 4) * ((height + 3) / 4) * 8;
    if (size_t(dataLen) - PKM_HEADER_SIZE < encodedSize) {
        return false;
    }
    _width = int(width);
    _height = int(height);
    _renderFormat = PF::RGB888;
    // Widened before multiplying, so the product is not formed in 32 bits where ssize_t is wider.
    // Three bytes per pixel match the RGB888 format and the row stride of width * 3 given to the
    // decoder.
    _dataLen = ssize_t(width) * height * 3;
    _data = static_cast<unsigned char*>(std::malloc(size_t(_dataLen)));
    // The decoder is not called when the allocation fails. One cleanup serves both failures, since
    // freeing a null pointer does nothing.
    if (!_data || decodeEtc1Image(data + PKM_HEADER_SIZE, _data, width, height, 3, width * 3) != 0) {
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    return true;
}

namespace {

// Level sizes of a DDS or KTX chain, walked until the count is reached or both sides are 0.
struct BlockChain {
    // Number of array entries filled in; it can be lower than the header's count when the sides
    // run out first.
    uint32_t levels = 0;
    size_t decodedSizes[Image::MIPMAP_MAX] = {};
    size_t compressedSizes[Image::MIPMAP_MAX] = {};
    uint32_t widths[Image::MIPMAP_MAX] = {};
    uint32_t heights[Image::MIPMAP_MAX] = {};
    size_t decodedTotal = 0;
};

// The count must not exceed MIPMAP_MAX, which both callers check, because it bounds the array
// writes. Sides of 0 are measured as 1 while the other side is still above 0. For 8x2 with 8-byte
// blocks the levels are 8x2, 4x1, 2x1 and 1x1, taking 16, 8, 8 and 8 compressed bytes and 64, 16,
// 8 and 4 decoded ones; a count of 6 would still stop at four levels.
BlockChain blockChain(uint32_t w, uint32_t h, uint32_t count, size_t blockSize) {
    BlockChain chain;
    for (; chain.levels < count && (w || h); ++chain.levels, w >>= 1, h >>= 1) {
        const uint32_t lw = std::max<uint32_t>(w, 1);
        const uint32_t lh = std::max<uint32_t>(h, 1);
        chain.widths[chain.levels] = lw;
        chain.heights[chain.levels] = lh;
        chain.compressedSizes[chain.levels] = size_t((lw + 3) / 4) * ((lh + 3) / 4) * blockSize;
        chain.decodedSizes[chain.levels] = size_t(lw) * lh * 4;
        chain.decodedTotal += chain.decodedSizes[chain.levels];
    }
    return chain;
}

} // namespace

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < ssize_t(kDdsHeaderSize)) {
        return false;
    }
    const uint32_t height = readLe32(data + 12);
    const uint32_t width = readLe32(data + 16);
    // A count of 0 is read as one level, the base image.
    const uint32_t mipmapCount = std::max<uint32_t>(readLe32(data + 28), 1);
    if (!sideAllowed(width) || !sideAllowed(height) || mipmapCount > uint32_t(MIPMAP_MAX)) {
        return false;
    }
    const unsigned char* fourCC = data + 84;
    const bool dxt1 = std::memcmp(fourCC, "DXT1", 4) == 0;
    const bool dxt3 = std::memcmp(fourCC, "DXT3", 4) == 0;
    const bool dxt5 = std::memcmp(fourCC, "DXT5", 4) == 0;
    const BlockChain chain = blockChain(width, height, mipmapCount, dxt1 ? 8 : 16);

    const unsigned char* pixelData = data + kDdsHeaderSize;
    const size_t pixelLength = size_t(dataLen) - kDdsHeaderSize;
    size_t compressedTotal = 0;
    for (uint32_t i = 0; i < chain.levels; ++i) {
        compressedTotal += chain.compressedSizes[i];
    }
    // All levels are checked together before anything is allocated, so neither path below needs a
    // bounds test for each level.
    if (compressedTotal > pixelLength) {
        return false;
    }
    _width = int(width);
    _height = int(height);

    if (Configuration::getInstance()->supportsS3TC()) {
        _renderFormat = dxt1 ? PF::S3TC_DXT1 : dxt3 ? PF::S3TC_DXT3 : PF::S3TC_DXT5;
        _dataLen = ssize_t(pixelLength);
        _data = static_cast<unsigned char*>(std::malloc(pixelLength));
        if (!_data) {
            _dataLen = 0;
            return false;
        }
        // The blocks are kept as they are in the file, and the level addresses point into this
        // copy.
        std::memcpy(_data, pixelData, pixelLength);
        size_t offset = 0;
        for (uint32_t i = 0; i < chain.levels; ++i) {
            _mipmaps[i].address = _data + offset;
            _mipmaps[i].len = int(chain.compressedSizes[i]);
            offset += chain.compressedSizes[i];
        }
        _numberOfMipmaps = int(chain.levels);
        return true;
    }

    _renderFormat = PF::RGBA8888;
    _dataLen = ssize_t(chain.decodedTotal);
    // One buffer holds all the decoded levels back to back at 4 bytes per pixel. For an 8x8 DXT1
    // file with two levels it is 256 + 64 = 320 bytes.
    _data = static_cast<unsigned char*>(std::calloc(chain.decodedTotal, 1));
    if (!_data) {
        _dataLen = 0;
        return false;
    }
    // Two offsets advance separately because the levels shrink differently in the two forms. In
    // the 8x8 DXT1 case the second level is read from byte 32 and written at byte 256.
    size_t compressedOffset = 0;
    size_t decodedOffset = 0;
    for (uint32_t i = 0; i < chain.levels; ++i) {
        auto* out = reinterpret_cast<uint32_t*>(_data + decodedOffset);
        const int lw = int(chain.widths[i]);
        const int lh = int(chain.heights[i]);
        if (dxt1 || dxt3 || dxt5) {
            const S3tcMode mode = dxt5 ? S3tcMode::DXT5 : dxt3 ? S3tcMode::DXT3 : S3tcMode::DXT1;
            decodeS3tc(pixelData + compressedOffset, out, lw, lh, mode);
        }
        _mipmaps[i].address = _data + decodedOffset;
        _mipmaps[i].len = int(chain.decodedSizes[i]);
        compressedOffset += chain.compressedSizes[i];
        decodedOffset += chain.decodedSizes[i];
    }
    _numberOfMipmaps = int(chain.levels);
    return true;
}

bool Image::initWithATITCData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < ssize_t(kKtxHeaderSize)) {
        return false;
    }
    const uint32_t internalFormat = readLe32(data + 28);
    const uint32_t width = readLe32(data + 36);
    const uint32_t height = readLe32(data + 40);
    const uint32_t mipmapCount = std::max<uint32_t>(readLe32(data + 56), 1);
    const size_t keyValueBytes = readLe32(data + 60);
    // The key/value length is checked before it is used to move the level pointer. The header test
    // above guarantees that dataLen - kKtxHeaderSize is not negative.
    if (!sideAllowed(width) || !sideAllowed(height) || mipmapCount > uint32_t(MIPMAP_MAX) ||
        keyValueBytes > size_t(dataLen) - kKtxHeaderSize) {
        return false;
    }
    // Stays 0 for an unrecognised internal format, which the tests below use as the marker for
    // that case.
    size_t blockSize = 0;
    AtitcMode mode = AtitcMode::RGB;
    PF compressedFormat = PF::NONE;
    switch (internalFormat) {
        case 0x8C92:
            blockSize = 8;
            mode = AtitcMode::RGB;
            compressedFormat = PF::ATC_RGB;
            break;
        case 0x8C93:
            blockSize = 16;
            mode = AtitcMode::EXPLICIT_ALPHA;
            compressedFormat = PF::ATC_EXPLICIT_ALPHA;
            break;
        case 0x87EE:
            blockSize = 16;
            mode = AtitcMode::INTERPOLATED_ALPHA;
            compressedFormat = PF::ATC_INTERPOLATED_ALPHA;
            break;
        default:
            break;
    }
    const bool gpuSamplesAtc = Configuration::getInstance()->supportsATITC();
    if (gpuSamplesAtc && blockSize == 0) {
        return false;
    }
    const BlockChain chain = blockChain(width, height, mipmapCount, blockSize);

    // Each level is preceded by a 4-byte size word.
    const unsigned char* levels = data + kKtxHeaderSize + keyValueBytes;
    const size_t levelsLength = size_t(dataLen) - kKtxHeaderSize - keyValueBytes;
    size_t compressedTotal = 0;
    for (uint32_t i = 0; i < chain.levels; ++i) {
        // The 4 bytes are the size word, which is stepped over and not read; level sizes come from
        // the dimensions alone.
        compressedTotal += chain.compressedSizes[i] + 4;
    }
    if (compressedTotal > levelsLength) {
        return false;
    }
    _width = int(width);
    _height = int(height);

    if (gpuSamplesAtc) {
        _renderFormat = compressedFormat;
        // Drops the first size word so that level 0 starts at _data. The subtraction cannot wrap,
        // since the chain has at least one level and the check above counted its 4 bytes.
        const size_t copyLength = levelsLength - 4;
        _dataLen = ssize_t(copyLength);
        _data = static_cast<unsigned char*>(std::malloc(copyLength));
        if (!_data) {
            _dataLen = 0;
            return false;
        }
        std::memcpy(_data, levels + 4, copyLength);
        size_t offset = 0;
        for (uint32_t i = 0; i < chain.levels; ++i) {
            _mipmaps[i].address = _data + offset;
            _mipmaps[i].len = int(chain.compressedSizes[i]);
            // The later size words are still in the copy and have to be jumped. With 8-byte
            // blocks, an 8x8 base level fills bytes 0 to 31, and the next level starts at 36.
            offset += chain.compressedSizes[i] + 4;
        }
        _numberOfMipmaps = int(chain.levels);
        return true;
    }

    _renderFormat = PF::RGBA8888;
    _dataLen = ssize_t(chain.decodedTotal);
    _data = static_cast<unsigned char*>(std::calloc(chain.decodedTotal, 1));
    if (!_data) {
        _dataLen = 0;
        return false;
    }
    // Starts past the first size word, because this path reads the file's bytes directly instead
    // of a copy with that word removed. In the same 8x8 example the second level is read from 4 +
    // 32 + 4 = 40.
    size_t compressedOffset = 4;
    size_t decodedOffset = 0;
    for (uint32_t i = 0; i < chain.levels; ++i) {
        auto* out = reinterpret_cast<uint32_t*>(_data + decodedOffset);
        if (blockSize != 0) {
            decodeAtitc(levels + compressedOffset, out, int(chain.widths[i]), int(chain.heights[i]), mode);
        }
        _mipmaps[i].address = _data + decodedOffset;
        _mipmaps[i].len = int(chain.decodedSizes[i]);
        compressedOffset += chain.compressedSizes[i] + 4;
        decodedOffset += chain.decodedSizes[i];
    }
    _numberOfMipmaps = int(chain.levels);
    return true;
}

} // namespace ember
