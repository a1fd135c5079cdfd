/*
 * Turns images, raw pixels and rendered text into GL textures and manages their sampling
 * parameters. The init methods all end in initWithMipmaps, which creates the GL texture, uploads
 * each level and then records size and format. Images with a single uncompressed level and text
 * first pass through convertDataToFormat, which may allocate a new buffer that the init method
 * frees after the upload. Premultiplied alpha is cleared by the upload, so callers set it
 * afterwards. The default alpha format is shared by all textures and affects only later loads.
 */
#include "ember/renderer/Texture2D.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ember/platform/Configuration.h"
#include "ember/core/EngineBootstrap.h"
#include "ember/core/Log.h"
#include "ember/platform/Device.h"
#include "ember/platform/Image.h"
#include "ember/renderer/GLProgram.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/platform/FontDefinition.h"

namespace ember {

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap() { return ember::getPixelFormatInfoMap(); }

namespace {

using PF = Texture2D::PixelFormat;

// AUTO leaves an image in its own render format, while text falls back to RGBA8888.
Texture2D::PixelFormat s_defaultAlphaPixelFormat = Texture2D::PixelFormat::AUTO;

using Bytes = unsigned char;

// The weights add up to 1000 and the 500 rounds to nearest: pure red (255, 0, 0) gives 76745 /
// 1000 = 76, and white stays 255.
uint8_t grayOf(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Keeps the top 5, 6 and 5 bits by truncation: (255, 128, 0) becomes 31, 32 and 0, packed as
// 0xFC00.
uint16_t to565(unsigned r, unsigned g, unsigned b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Keeps the high four bits of each channel, red uppermost: (255, 128, 0, 255) packs to 0xF80F.
uint16_t to4444(unsigned r, unsigned g, unsigned b, unsigned a) {
    return static_cast<uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
}

// Alpha shrinks to its top bit, so 127 becomes transparent and 128 opaque.
uint16_t to5551(unsigned r, unsigned g, unsigned b, unsigned a) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
}

// Zero marks a format the converter cannot write; conversionHandled relies on that to refuse it.
int bytesPerPixelOf(PF format) {
    switch (format) {
        case PF::RGBA8888:
            return 4;
        case PF::RGB888:
            return 3;
        case PF::RGB565:
        case PF::AI88:
        case PF::RGBA4444:
        case PF::RGB5A1:
            return 2;
        case PF::A8:
        case PF::I8:
            return 1;
        default:
            return 0;
    }
}

// Writes one pixel given as r, g, b, a in the target format; false for targets not handled.
bool writePixel(PF to, unsigned r, unsigned g, unsigned b, unsigned a, unsigned gray, Bytes* out) {
    uint16_t packed = 0;
    switch (to) {
        case PF::RGBA8888:
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = a;
            return true;
        case PF::RGB888:
            out[0] = r;
            out[1] = g;
            out[2] = b;
            return true;
        case PF::A8:
            out[0] = a;
            return true;
        case PF::I8:
            out[0] = gray;
            return true;
        case PF::AI88:
            out[0] = gray;
            out[1] = a;
            return true;
        case PF::RGB565:
            packed = to565(r, g, b);
            break;
        case PF::RGBA4444:
            packed = to4444(r, g, b, a);
            break;
        case PF::RGB5A1:
            packed = to5551(r, g, b, a);
            break;
        default:
            return false;
    }
    // The 16-bit value goes out in the machine's own byte order, which is how GL reads packed
    // unsigned short pixels; memcpy also asks no alignment of out.
    std::memcpy(out, &packed, sizeof(packed));
    return true;
}

// How one source pixel reads as r, g, b, a and gray, per source format.
struct SourcePixel {
    // alphaForA8 is kept apart from a because a source without alpha can be opaque for most
    // targets and still supply something useful to an A8 target.
    unsigned r, g, b, a, gray, alphaForA8;
};

SourcePixel readPixel(PF from, const Bytes* in) {
    switch (from) {
        case PF::RGBA8888:
            return {in[0], in[1], in[2], in[3], grayOf(in[0], in[1], in[2]), in[3]};
        case PF::RGB888: {
            const unsigned gray = grayOf(in[0], in[1], in[2]);
            // Converted to A8, an RGB pixel gives its brightness as coverage; for targets that
            // have both colour and alpha it is opaque.
            return {in[0], in[1], in[2], 255, gray, gray};
        }
        case PF::I8:
            return {in[0], in[0], in[0], 255, in[0], 255};
        default:
            // Takes whatever the cases above don't, so the caller must have limited the source
            // formats first, as convertDataToFormat does.
            return {in[0], in[0], in[0], in[1], in[0], in[1]}; // AI88
    }
}

bool conversionHandled(PF from, PF to) {
    if (bytesPerPixelOf(to) == 0) return false;
    // An intensity has no alpha to give.
    return !(from == PF::I8 && to == PF::A8);
}

} // namespace

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { s_defaultAlphaPixelFormat = format; }

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return s_defaultAlphaPixelFormat; }

// Returns the format that *outData really holds, which is originFormat whenever no conversion was
// done. In that case *outData is the input pointer itself; otherwise it is a new array that the
// caller must delete[]. Callers tell the two apart by comparing pointers. An unsupported pair or a
// failed allocation falls back to the unconverted input, so the returned format has to be used for
// the upload, not the requested one.
Texture2D::PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                                      PixelFormat originFormat, PixelFormat format,
                                                      unsigned char** outData, ssize_t* outDataLen) {
    *outData = const_cast<unsigned char*>(data);
    *outDataLen = dataLen;
    if (format == originFormat || format == PF::AUTO) return originFormat;
    const bool knownSource = originFormat == PF::RGBA8888 || originFormat == PF::RGB888 || originFormat == PF::I8 ||
                             originFormat == PF::AI88;
    if (!knownSource || !conversionHandled(originFormat, format)) return originFormat;

    const int inBytes = bytesPerPixelOf(originFormat);
    const int outBytes = bytesPerPixelOf(format);
    // The division drops a trailing partial pixel: 10 bytes of RGB888 are 3 pixels, which take 6
    // bytes as RGB565.
    const ssize_t pixels = dataLen / inBytes;
    auto* converted = new (std::nothrow) unsigned char[static_cast<size_t>(pixels * outBytes)];
    if (!converted) return originFormat;
    for (ssize_t i = 0; i < pixels; ++i) {
        const SourcePixel p = readPixel(originFormat, data + i * inBytes);
        // The result can be ignored because conversionHandled has already refused the targets
        // writePixel cannot write.
        writePixel(format, p.r, p.g, p.b, format == PF::A8 ? p.alphaForA8 : p.a, p.gray, converted + i * outBytes);
    }
    *outData = converted;
    *outDataLen = pixels * outBytes;
    return format;
}

// GL assumes each row starts at a multiple of the unpack alignment, so for tightly packed data the
// value must divide the row length. A row of 100 RGB565 pixels is 200 bytes and allows 8; 101
// pixels are 202 bytes and allow only 2. With several levels the row length changes from one to
// the next, so 1 is used, which fits them all.
int Texture2D::unpackAlignmentFor(PixelFormat format, int pixelsWide, int mipmapCount) {
    const auto& map = getPixelFormatInfoMap();
    auto it = map.find(format);
    if (it == map.end() || it->second.compressed || mipmapCount != 1) return 1;
    const unsigned int bytesPerRow = static_cast<unsigned int>(pixelsWide) * it->second.bpp / 8;
    if (bytesPerRow % 8 == 0) return 8;
    if (bytesPerRow % 4 == 0) return 4;
    if (bytesPerRow % 2 == 0) return 2;
    return 1;
}

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
    safeRelease(_alphaTexture);
    safeRelease(_shaderProgram);
    delete _ninePatchInfo;
    _ninePatchInfo = nullptr;
    if (getName()) glStateDeleteTexture(_name);
}

// Expects the levels from largest to smallest, the first being pixelsWide by pixelsHigh. The
// arguments and format are checked before the old GL texture is deleted, so a call refused there
// leaves the existing texture in place. Size, format and flags are stored only after every level
// has uploaded.
bool Texture2D::initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                                int pixelsHigh) {
    if (mipmapsNum <= 0 || !mipmaps) return false;
    const auto& map = getPixelFormatInfoMap();
    auto it = map.find(pixelFormat);
    if (it == map.end()) return false;
    const PixelFormatInfo& info = it->second;
    const Configuration* conf = Configuration::getInstance();
    // Refuses a compressed format only when the device supports none of the four families. A
    // format from another family than the supported one is caught by the GL error check after its
    // upload.
    if (info.compressed && !conf->supportsPVRTC() && !conf->supportsETC() && !conf->supportsS3TC() &&
        !conf->supportsATITC()) {
        return false;
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(pixelFormat, pixelsWide, mipmapsNum));

    if (getName() != 0) glStateDeleteTexture(_name);
    _name = 0;
    glGenTextures(1, &_name);
    _context.markCurrent();
    glStateBindTexture2D(_name);

    // A mipmap filter on a texture with just one level would make it incomplete, and GL would
    // sample it as black, so the filter follows the level count.
    if (mipmapsNum == 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        _antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    // OpenGL ES 2.0 needs clamping on both axes to sample textures whose sides are not powers of
    // two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Fetches an error left by earlier calls, so that the check in the loop does not blame the
    // first upload for it.
    const GLenum pending = glGetError();
    if (pending != GL_NO_ERROR) {
        log("OpenGL error 0x%04X in %s %s %d\n", pending, __FILE__, "initWithMipmaps", __LINE__);
    }

    int width = pixelsWide;
    int height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        unsigned char* data = mipmaps[i].address;
        const GLsizei dataLen = mipmaps[i].len;
        if (info.compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info.internalFormat, width, height, 0, dataLen, data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info.internalFormat), width, height, 0, info.format,
                         info.type, data);
        }
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            log("Texture2D: failed to upload level %d (%dx%d) of format %d: GL error 0x%04X", i, width, height,
                static_cast<int>(pixelFormat), error);
            return false;
        }
        // Each level halves, rounding down but never below 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
    }

    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = pixelFormat;
    _maxS = 1.0f;
    _maxT = 1.0f;
    // Raw data says nothing about its alpha, so the flag starts false; initWithImage and
    // initWithString set it once this returns.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapsNum > 1;
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgramCache::SHADER_NAME_POSITION_TEXTURE));
    return true;
}

// Wraps the data as a single level; the Size argument is ignored. The const_cast only satisfies
// MipmapInfo, since the upload just reads the bytes. Null data with an uncompressed format
// reserves storage whose contents are undefined until updateWithData fills it.
bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                             const Size&) {
    MipmapInfo mipmap;
    mipmap.address = static_cast<unsigned char*>(const_cast<void*>(data));
    mipmap.len = static_cast<int>(dataLen);
    return initWithMipmaps(&mipmap, 1, pixelFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithImage(Image* image) { return initWithImage(image, getDefaultAlphaPixelFormat()); }

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image) return false;
    _filePath = image->getFilePath();
    const int width = image->getWidth();
    const int height = image->getHeight();
    const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    // Checked before any GL call, so an oversized image leaves an existing texture in place.
    if (width > maxTextureSize || height > maxTextureSize) {
        log("Texture2D: image (%d x %d) is bigger than the supported %d x %d", width, height, maxTextureSize,
            maxTextureSize);
        return false;
    }

    const PixelFormat renderFormat = image->getRenderFormat();
    bool uploaded = false;
    // Images with several levels, like compressed ones, go up in their own format, and the
    // requested format has no effect on them.
    if (image->getNumberOfMipmaps() > 1) {
        uploaded = initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat, width, height);
    } else if (image->isCompressed()) {
        uploaded = initWithData(image->getData(), image->getDataLen(), renderFormat, width, height,
                                Size(static_cast<float>(width), static_cast<float>(height)));
    } else {
        const PixelFormat wanted = (format == PixelFormat::AUTO || format == PixelFormat::NONE) ? renderFormat : format;
        unsigned char* converted = nullptr;
        ssize_t convertedLen = 0;
        const PixelFormat uploadFormat =
            convertDataToFormat(image->getData(), image->getDataLen(), renderFormat, wanted, &converted, &convertedLen);
        uploaded = initWithData(converted, convertedLen, uploadFormat, width, height,
                                Size(static_cast<float>(width), static_cast<float>(height)));
        // GL has copied the pixels by now. Only a buffer made by the conversion is ours to free;
        // the image still owns its own data.
        if (converted != image->getData()) delete[] converted;
    }
    // A texture whose pixels never reached GL must not pass for a loaded one.
    if (!uploaded) return false;
    _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return true;
}

// Renders the text through the platform and uploads the result. Null or empty text, an unlisted
// vertical alignment or a null pixel result gives false before the existing GL texture is touched.
bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition) {
    if (!text || !*text) return false;

    int vertical = 0;
    switch (textDefinition._vertAlignment) {
        case 0:
            vertical = 0x10;
            break;
        case 1:
            vertical = 0x30;
            break;
        case 2:
            vertical = 0x20;
            break;
        default:
            return false;
    }
    int horizontal = 0x2;
    if (textDefinition._alignment == 0)
        horizontal = 0x1;
    else if (textDefinition._alignment == 1)
        horizontal = 0x3;
    // The vertical part fills the high hex digit and the horizontal part the low one, so they
    // combine without overlap: _vertAlignment 1 with _alignment 0 gives 0x31. Unlisted horizontal
    // values keep 0x2.
    const auto align = static_cast<Device::TextAlign>(vertical | horizontal);

    const float scale = kContentScaleFactor;
    // Works on a copy, so scaling to pixels leaves the caller's definition alone. The font size is
    // cut to a whole number: 15 at a scale of 1.5 becomes 22.
    FontDefinition definition = textDefinition;
    definition._fontSize = static_cast<int32_t>(definition._fontSize * scale);
    definition._dimensions.width *= scale;
    definition._dimensions.height *= scale;
    definition._stroke._strokeSize *= scale;
    definition._shadow._shadowEnabled = false;

    int width = 0;
    int height = 0;
    bool premultiplied = false;
    Data pixels = Device::getTextureDataForText(text, definition, align, width, height, premultiplied);
    if (pixels.isNull()) return false;

    PixelFormat format = getDefaultAlphaPixelFormat();
    if (format == PixelFormat::AUTO) format = PixelFormat::RGBA8888;
    unsigned char* converted = nullptr;
    ssize_t convertedLen = 0;
    // The renderer's output is taken as four bytes per pixel. Widening width first makes the whole
    // product ssize_t, so it cannot overflow int.
    const PixelFormat uploadFormat = convertDataToFormat(pixels.getBytes(), static_cast<ssize_t>(width) * height * 4,
                                                         PixelFormat::RGBA8888, format, &converted, &convertedLen);
    const bool ok = initWithData(converted, convertedLen, uploadFormat, width, height,
                                 Size(static_cast<float>(width), static_cast<float>(height)));
    if (converted != pixels.getBytes()) delete[] converted;
    // Has to follow initWithData, which clears the flag.
    _hasPremultipliedAlpha = premultiplied;
    return ok;
}

// Replaces a rectangle of level 0 only. The data must already be in the texture's stored format,
// as nothing is converted here, and the rectangle must lie inside the texture or GL rejects the
// call.
bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
    if (getName() == 0) return false;
    const auto& map = getPixelFormatInfoMap();
    auto it = map.find(_pixelFormat);
    if (it == map.end()) return false;
    glStateBindTexture2D(_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, it->second.format, it->second.type, data);
    return true;
}

void Texture2D::setTexParameters(const TexParams& texParams) {
    if (getName() == 0) return;
    // glTexParameteri changes whichever texture is bound, so this one has to be bound first.
    glStateBindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams.wrapT));
}

// Switches to nearest sampling. The choice is remembered even before a GL texture exists, and
// initWithMipmaps applies it on creation.
void Texture2D::setAliasTexParameters() {
    if (!_antialiasEnabled) return;
    _antialiasEnabled = false;
    if (getName() == 0) return;
    glStateBindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters() {
    if (_antialiasEnabled) return;
    _antialiasEnabled = true;
    if (getName() == 0) return;
    glStateBindTexture2D(_name);
    // The minifying filter has to match whether mipmaps were uploaded, as in initWithMipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// _contentSize is in pixels; dividing by the scale gives points, so 256 pixels at a scale of 2
// report 128.
Size Texture2D::getContentSize() const {
    const float scale = kContentScaleFactor;
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

unsigned int Texture2D::getBitsPerPixelForFormat() const { return getBitsPerPixelForFormat(_pixelFormat); }

// Gives 0 for AUTO, NONE and formats missing from the table, so check before dividing by it.
unsigned int Texture2D::getBitsPerPixelForFormat(PixelFormat format) const {
    if (format == PixelFormat::NONE || format == PixelFormat::AUTO) return 0;
    const auto& map = getPixelFormatInfoMap();
    auto it = map.find(format);
    return it == map.end() ? 0 : static_cast<unsigned int>(it->second.bpp);
}

// A successful initWithMipmaps sets the position-texture program again, so a custom program must
// be set after loading.
void Texture2D::setGLProgram(GLProgram* program) {
    if (program == _shaderProgram) return;
    assignRetained(_shaderProgram, program);
}

void Texture2D::setAlphaTexture(Texture2D* alphaTexture) {
    if (!alphaTexture) return;
    // Retained before the old one is released, so passing the texture already held cannot destroy
    // it in between.
    alphaTexture->retain();
    safeRelease(_alphaTexture);
    _alphaTexture = alphaTexture;
    // Attaching an alpha texture marks this one as premultiplied, whatever its loader had set;
    // null returns earlier and changes nothing.
    _hasPremultipliedAlpha = true;
}

uint32_t Texture2D::getAlphaTextureName() const { return _alphaTexture ? _alphaTexture->getName() : 0; }

// Without a frame, the insets become the texture-wide default that getSpriteFrameCapInset falls
// back to. The info is allocated on first use, so textures without insets carry only a null
// pointer.
void Texture2D::addSpriteFrameCapInset(SpriteFrame* spritframe, const Rect& capInsets) {
    if (!_ninePatchInfo) _ninePatchInfo = new NinePatchInfo;
    if (spritframe)
        _ninePatchInfo->capInsetMap[spritframe] = capInsets;
    else
        _ninePatchInfo->capInsetSize = capInsets;
}

// Looks for the frame's own insets first, then the texture-wide ones; a texture that was never
// given insets returns a default Rect.
Rect Texture2D::getSpriteFrameCapInset(SpriteFrame* spriteFrame) const {
    if (!_ninePatchInfo) return Rect();
    if (spriteFrame) {
        auto it = _ninePatchInfo->capInsetMap.find(spriteFrame);
        if (it != _ninePatchInfo->capInsetMap.end()) return it->second;
    }
    return _ninePatchInfo->capInsetSize;
}

std::string Texture2D::getDescription() const {
    char text[160];
    // snprintf cuts the text to fit the buffer and still ends it with a zero.
    std::snprintf(text, sizeof(text), "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                  getName(), static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), _maxS, _maxT);
    return text;
}

} // namespace ember
