// The library-backed decoders of Image: PNG, JPEG, TIFF and WebP.
#include <png.h>
#include <setjmp.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "ember/platform/Image.h"

namespace ember {

namespace {

using PF = PixelFormat;

// The wide parameter keeps unsigned 32-bit sizes from turning negative: 4294967295 stays large and
// is refused, as is 0, while 16384 passes. With both sides checked, four bytes a pixel come to at
// most 16384 * 16384 * 4 = 1073741824 bytes.
bool sideAllowed(long long side) { return side > 0 && side <= Image::MAX_SIDE; }

// Everything the PNG decoder must still reach after a long jump lives here, in memory.
struct PngReadState {
    // Borrowed from the caller, and must stay valid until the decode returns.
    const unsigned char* data;
    size_t size;
    // Never passes size, which keeps the subtraction in pngReadCallback from wrapping.
    size_t offset;
    // Null until the row table is allocated, so the recovery branch can free it wherever the error
    // struck.
    png_bytep* rows;
    // libpng's word for what went wrong, for the image's fault.
    char message[128];
};

// libpng's errors become the image's fault, not lines of its own on the terminal; its warnings
// (a colour profile it does not like) change nothing.
void pngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    // Copied before the jump, cut to 127 characters and a terminator if longer.
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    // libpng requires that an error handler does not return to it; control resumes at the setjmp
    // in initWithPngData.
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Out of line: a function that calls setjmp keeps no string of its own across the jump.
__attribute__((noinline)) void noteFault(std::string& fault, const char* library, const char* message) {
    fault = std::string(library) + ": " + message;
}

void pngReadCallback(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to the offset, so a huge length cannot
    // overflow. With 100 bytes and offset 90, a request for 20 exceeds the remaining 10. png_error
    // does not return, so the copy below is not reached then.
    if (length > state->size - state->offset) {
        png_error(png, "the file ends before the picture does");
    }
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

// libjpeg knows only the address of pub. It must stay the first member, because jpegErrorExit
// casts that address back to the whole struct to find the jump buffer.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. It must not return, so it
// stores the text and jumps to the recovery branch of initWithJpgData.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    longjmp(manager->recovery, 1);
}

// Corrupt-data warnings are not worth a line on the console each.
void jpegSilentMessage(j_common_ptr) {}

struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t offset;
};

// Reads all or nothing: with 100 bytes and offset 90, a request for 20 returns 0 and leaves the
// offset at 90 instead of handing over the last 10.
tsize_t tiffRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    if (size < 0) {
        return 0;
    }
    const toff_t request = std::min<toff_t>(toff_t(size), toff_t(1) << 31);
    // The first test guards the second, whose unsigned subtraction would wrap if the offset lay
    // past the end.
    if (source->offset > source->size || request > source->size - source->offset) {
        return 0;
    }
    std::memcpy(buffer, source->data + source->offset, size_t(request));
    source->offset += request;
    return tsize_t(request);
}

tsize_t tiffWrite(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    switch (whence) {
        case SEEK_SET:
            // A seek must land on an existing byte: of 100 bytes, 99 is accepted and 100 refused.
            // A refused seek leaves the offset as it was.
            if (offset >= source->size) return toff_t(-1);
            source->offset = offset;
            break;
        case SEEK_CUR:
            if (source->offset + offset >= source->size) return toff_t(-1);
            source->offset += offset;
            break;
        case SEEK_END:
            if (offset >= source->size) return toff_t(-1);
            source->offset = source->size - 1 - offset;
            break;
        default:
            return toff_t(-1);
    }
    return source->offset;
}

// libtiff's errors become the image's fault, its first one kept; its warnings (a tag it does not
// know, as many tools write) change nothing. Neither is a line of its own on the terminal.
int tiffError(TIFF*, void* userData, const char*, const char* format, va_list args) {
    auto* message = static_cast<std::string*>(userData);
    if (message->empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        *message = text;
    }
    // Nonzero tells libtiff the message has been dealt with, so it does not go on to its global
    // handler.
    return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Nothing to close: the source struct and its bytes belong to the caller of the decoder.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
// Zero means the data cannot be mapped, which makes libtiff fetch everything through tiffRead.
int tiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

} // namespace

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return false;
    }
    PngReadState state{data, size_t(dataLen), 0, nullptr, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngError, pngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Returns 0 the first time; a later libpng error comes back here with a nonzero value. _data
    // is not freed in this branch, because the image still owns it and resetPixels or the
    // destructor will release it.
    if (setjmp(png_jmpbuf(png))) {
        std::free(state.rows);
        png_destroy_read_struct(&png, &info, nullptr);
        noteFault(_fault, "libpng", state.message);
        return false;
    }
    // Set before the header is read, so an oversized picture fails in png_read_info, ahead of any
    // pixel allocation here.
    png_set_user_limits(png, MAX_SIDE, MAX_SIDE);
    png_set_read_fn(png, &state, pngReadCallback);
    png_read_info(png, info);

    _width = int(png_get_image_width(png, info));
    _height = int(png_get_image_height(png, info));
    png_byte bitDepth = png_get_bit_depth(png, info);
    const png_byte colorType = png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
        // Kept in step with the expansion just requested, so the packing test further down does
        // not fire for grey pictures.
        bitDepth = 8;
    }
    // Transparency stored apart from the pixels becomes a real alpha channel, so a palette picture
    // can come out as RGBA.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
    }
    // The render formats chosen below hold 8 bits a channel, so the low byte of 16-bit samples is
    // dropped.
    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    if (bitDepth < 8) {
        png_set_packing(png);
    }
    // Brings info in line with the conversions requested above; the colour type and row size read
    // after this describe the output, not the file. An 8-bit palette picture 100 pixels wide with
    // transparency goes from 100 to 400 bytes a row.
    png_read_update_info(png, info);

    switch (png_get_color_type(png, info)) {
        case PNG_COLOR_TYPE_GRAY:
            _renderFormat = PF::I8;
            break;
        case PNG_COLOR_TYPE_RGB:
            _renderFormat = PF::RGB888;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            _renderFormat = PF::AI88;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            _renderFormat = PF::RGBA8888;
            break;
        default:
            break;
    }

    const size_t rowBytes = png_get_rowbytes(png, info);
    _dataLen = ssize_t(rowBytes * size_t(_height));
    _data = static_cast<unsigned char*>(std::malloc(size_t(_dataLen)));
    // png_read_image needs a pointer for each row at once, as interlaced files return to the same
    // rows in several passes.
    state.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(_height)));
    if (!_data || !state.rows) {
        std::free(state.rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int y = 0; y < _height; ++y) {
        state.rows[y] = _data + size_t(y) * rowBytes;
    }
    // Rows are read straight into the image's buffer: no intermediate copy.
    png_read_image(png, state.rows);
    // Reads on to the end marker, so a file cut off after its last row still fails through the
    // recovery branch.
    png_read_end(png, nullptr);

    // Grey with alpha is left unmultiplied: it has two bytes a pixel, while premultiplyAlpha walks
    // in steps of four.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA) {
        premultiplyAlpha();
    }
    std::free(state.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    // The handlers must be in place before jpeg_create_decompress, which can itself report an
    // error. jpeg_std_error fills in every handler, so the replacements come after it.
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = jpegErrorExit;
    error.pub.output_message = jpegSilentMessage;
    error.message[0] = '\0';
    if (setjmp(error.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        noteFault(_fault, "libjpeg", error.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataLen));
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg does not convert these two to RGB. Setting _unreadKind makes the final message speak
    // of an unsupported kind rather than of damage.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&cinfo);
        _fault = "its colours are CMYK, for print";
        _unreadKind = true;
        return false;
    }
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        // The output colours must be chosen between jpeg_read_header, which sets defaults, and
        // jpeg_start_decompress, which acts on them.
        cinfo.out_color_space = JCS_GRAYSCALE;
        _renderFormat = PF::I8;
    } else {
        cinfo.out_color_space = JCS_RGB;
        _renderFormat = PF::RGB888;
    }
    if (!sideAllowed(cinfo.image_width) || !sideAllowed(cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    _width = int(cinfo.output_width);
    _height = int(cinfo.output_height);
    // The output fields are valid only once decompression has started. A 640 x 480 RGB picture has
    // rows of 1920 bytes, 921600 in all.
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    _dataLen = ssize_t(rowBytes * cinfo.output_height);
    _data = static_cast<unsigned char*>(std::malloc(size_t(_dataLen)));
    if (!_data) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline itself, so the row address is worked out
        // afresh each time round.
        JSAMPROW row = _data + size_t(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen) {
    TiffSource source{data, toff_t(dataLen), 0};
    std::string message;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    // libtiff keeps the address of message for as long as the file is open, so the string must
    // outlive TIFFClose.
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt("TIFF", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                  tiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        if (!message.empty()) noteFault(_fault, "libtiff", message.c_str());
        return false;
    }
    // A tag that is absent leaves its variable at zero, and a zero width or height is then refused
    // by sideAllowed.
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, planarConfig = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
    if (!sideAllowed(width) || !sideAllowed(height)) {
        TIFFClose(tif);
        return false;
    }
    // TIFFRGBAImageOK writes its reason here and expects room for 1024 characters.
    char unread[1024] = "";
    if (!TIFFRGBAImageOK(tif, unread)) {
        TIFFClose(tif);
        noteFault(_fault, "libtiff", unread);
        _unreadKind = true;
        return false;
    }
    _renderFormat = PF::RGBA8888;
    _width = int(width);
    _height = int(height);
    const size_t pixels = size_t(width) * height;
    _dataLen = ssize_t(pixels * 4);
    _data = static_cast<unsigned char*>(std::malloc(size_t(_dataLen)));
    // libtiff fills a raster of packed 32-bit words, top row first as asked below. On a
    // little-endian machine each word lies in memory as R, G, B, A, so a plain copy yields
    // RGBA8888.
    auto* raster = static_cast<uint32_t*>(_TIFFmalloc(tmsize_t(pixels * sizeof(uint32_t))));
    // A raster the library could not fill is a failed decode, not an image of garbage.
    const bool ok =
        _data && raster && TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 0) != 0;
    if (ok) {
        // libtiff's RGBA reader delivers colours already multiplied by alpha, so premultiplyAlpha
        // must not run on them.
        _hasPremultipliedAlpha = true;
        std::memcpy(_data, raster, size_t(_dataLen));
    }
    if (raster) {
        _TIFFfree(raster);
    }
    TIFFClose(tif);
    // Errors noted during a decode that still succeeded are dropped, which keeps the fault empty
    // after a success.
    if (!ok && !message.empty()) noteFault(_fault, "libtiff", message.c_str());
    return ok;
}

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        return false;
    }
    if (WebPGetFeatures(data, size_t(dataLen), &config.input) != VP8_STATUS_OK || config.input.width == 0 ||
        config.input.height == 0) {
        return false;
    }
    if (config.input.has_animation) {
        _fault = "it is animated";
        _unreadKind = true;
        return false;
    }
    if (!sideAllowed(config.input.width) || !sideAllowed(config.input.height)) {
        return false;
    }
    const int bytesPerPixel = config.input.has_alpha ? 4 : 3;
    if (config.input.has_alpha) {
        // The lower-case letters in MODE_rgbA mean colours already multiplied by alpha, so libwebp
        // does that work and the flag is set without a pass of our own.
        config.output.colorspace = MODE_rgbA;
        _renderFormat = PF::RGBA8888;
        _hasPremultipliedAlpha = true;
    } else {
        config.output.colorspace = MODE_RGB;
        _renderFormat = PF::RGB888;
    }
    _width = config.input.width;
    _height = config.input.height;
    _dataLen = ssize_t(_width) * _height * bytesPerPixel;
    _data = static_cast<unsigned char*>(std::malloc(size_t(_dataLen)));
    if (!_data) {
        _dataLen = 0;
        return false;
    }
    // Decodes straight into the image's buffer. For 100 x 50 with alpha the stride is 400 and the
    // size 20000 bytes.
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = _width * bytesPerPixel;
    config.output.u.RGBA.size = size_t(_dataLen);
    // Marks the buffer as ours, so WebPFreeDecBuffer below leaves _data alone.
    config.output.is_external_memory = 1;
    if (WebPDecode(data, size_t(dataLen), &config) != VP8_STATUS_OK) {
        // The pointer is cleared along with the free, or resetPixels would release the same block
        // again.
        std::free(_data);
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    WebPFreeDecBuffer(&config.output);
    return true;
}

} // namespace ember
