#pragma once

#include <sys/types.h>

#include <string>

#include "ember/core/Ref.h"
#include "ember/platform/PixelFormat.h"

namespace ember {

struct TgaImage;

// The pixels of one image file, decoded for upload as a texture (or the compressed payload the
// GPU samples itself), with the pixel format the texture must use and its mipmap levels.
class Image : public Ref {
public:
    enum class Format {
        JPG,
        PNG,
        TIFF,
        WEBP,
        PVR,
        ETC,
        S3TC,
        ATITC,
        TGA,
        RAW_DATA,
        UNKNOWN,
    };

    using MipmapInfo = ember::MipmapInfo;
    static constexpr int MIPMAP_MAX = 16;

    // Larger sides are refused before any pixel buffer is allocated; no device samples them.
    static constexpr int MAX_SIDE = 16384;

    Image();
    ~Image() override;

    // Colours in PVR version 2 files are taken as already multiplied by alpha when set.
    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);

    bool initWithImageFile(const std::string& path);
    // Reads the path as given, without the search-path lookup.
    bool initWithFullPath(const std::string& fullPath);
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // width x height RGBA8888 pixels; dataLen must cover them.
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    unsigned char* getData() const { return _data; }
    ssize_t getDataLen() const { return _dataLen; }
    Format getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    MipmapInfo* getMipmaps() { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

    // From the pixel-format table; the render format must have a row there.
    int getBitPerPixel() const;
    bool hasAlpha() const;
    bool isCompressed() const;

    // The format a texture of the given format gets on this device: compressed formats the GPU
    // cannot sample are decoded to plain pixels.
    static PixelFormat getDevicePixelFormat(PixelFormat format);

    static Format detectFormat(const unsigned char* data, ssize_t dataLen);

    bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLen);
    bool initWithTGAData(TgaImage* tgaData);

    // Compressed texture containers.
    bool initWithPVRData(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, ssize_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, ssize_t dataLen);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    bool initWithATITCData(const unsigned char* data, ssize_t dataLen);

    // Multiplies the colour bytes of RGBA8888 data by their alpha.
    void premultiplyAlpha();

    // Why the last decode failed, in words ("" after a success); a file that cannot be used is
    // also named once in the log with it.
    const std::string& getFault() const { return _fault; }

protected:
    static bool isPng(const unsigned char* data, ssize_t dataLen);
    static bool isJpg(const unsigned char* data, ssize_t dataLen);
    static bool isTiff(const unsigned char* data, ssize_t dataLen);
    static bool isWebp(const unsigned char* data, ssize_t dataLen);
    static bool isPvr(const unsigned char* data, ssize_t dataLen);
    static bool isEtc(const unsigned char* data, ssize_t dataLen);
    static bool isS3TC(const unsigned char* data, ssize_t dataLen);
    static bool isATITC(const unsigned char* data, ssize_t dataLen);

    // Takes ownership of a decoded level array (new[]) as the next mipmap slot.
    void adoptDecodedLevel(unsigned char* pixels, int length);
    // After software decoding: level 0's array replaces the compressed copy.
    void finishDecodedLevels();
    void releaseDecodedLevels();
    // Drops whatever pixels an earlier or failed decode left behind.
    void resetPixels();

    static bool s_pvrImagesHavePremultipliedAlpha;

    unsigned char* _data = nullptr;
    ssize_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::NONE;
    MipmapInfo _mipmaps[MIPMAP_MAX];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
    std::string _fault;
    // The picture is whole but of a kind the decoders do not read; _fault says which.
    bool _unreadKind = false;

private:
    // Reads the file's bytes and decodes them; a file that gives no picture is logged once.
    bool initWithFileBytes(const std::string& asked);
};

} // namespace ember
