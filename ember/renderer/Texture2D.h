#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "ember/core/Geometry.h"
#include "ember/core/Ref.h"
#include "ember/platform/PixelFormat.h"
#include "ember/renderer/GLContextGeneration.h"

namespace ember {

class GLProgram;
class Image;
class SpriteFrame;
struct FontDefinition;

// One GL 2D texture uploaded from an image, raw pixels or rendered text, optionally converted
// to a smaller pixel format first. Main thread only.
class Texture2D : public Ref {
public:
    using PixelFormat = ember::PixelFormat;
    using PixelFormatInfo = ember::PixelFormatInfo;
    using PixelFormatInfoMap = ember::PixelFormatInfoMap;
    using MipmapInfo = ember::MipmapInfo;

    // The formats that can be uploaded; shared with the image decoders.
    static const PixelFormatInfoMap& getPixelFormatInfoMap();

    struct TexParams {
        uint32_t minFilter;
        uint32_t magFilter;
        uint32_t wrapS;
        uint32_t wrapT;
    };

    // The format that images with alpha are uploaded in when none is asked for.
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    // Converts pixels; *outData is a new[] buffer unless it equals data (no conversion).
    // Returns the format of *outData.
    static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat originFormat,
                                           PixelFormat format, unsigned char** outData, ssize_t* outDataLen);
    // The row alignment an upload of one uncompressed level of this width uses.
    static int unpackAlignmentFor(PixelFormat format, int pixelsWide, int mipmapCount);

    Texture2D();
    ~Texture2D() override;

    bool initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh);
    bool initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithImage(Image* image);
    bool initWithImage(Image* image, PixelFormat format);
    bool initWithString(const char* text, const FontDefinition& textDefinition);
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

    void setTexParameters(const TexParams& texParams);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    // 0 once the context that made the texture has gone.
    uint32_t getName() const { return _context.isCurrent() ? _name : 0; }
    float getMaxS() const { return _maxS; }
    float getMaxT() const { return _maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    bool isAntialiased() const { return _antialiasEnabled; }
    unsigned int getBitsPerPixelForFormat() const;
    unsigned int getBitsPerPixelForFormat(PixelFormat format) const;
    const std::string& getPath() const { return _filePath; }

    GLProgram* getGLProgram() const { return _shaderProgram; }
    void setGLProgram(GLProgram* program);

    void setAlphaTexture(Texture2D* alphaTexture);
    Texture2D* getAlphaTexture() const { return _alphaTexture; }
    uint32_t getAlphaTextureName() const;

    void addSpriteFrameCapInset(SpriteFrame* spritframe, const Rect& capInsets);
    bool hasNinePatchInfo() const { return _ninePatchInfo != nullptr; }
    Rect getSpriteFrameCapInset(SpriteFrame* spriteFrame) const;

    virtual std::string getDescription() const;

    // Cap insets of a nine-patch texture: for the whole texture and per sprite frame.
    struct NinePatchInfo {
        Rect capInsetSize;
        std::unordered_map<SpriteFrame*, Rect> capInsetMap;
    };

protected:
    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    uint32_t _name = 0;
    GLContextGeneration _context; // the context _name belongs to
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    GLProgram* _shaderProgram = nullptr;
    bool _antialiasEnabled = true;
    NinePatchInfo* _ninePatchInfo = nullptr;
    std::string _filePath;
    Texture2D* _alphaTexture = nullptr;
};

} // namespace ember
