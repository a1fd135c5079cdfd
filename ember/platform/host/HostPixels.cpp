/*
 * Turns the bound frame buffer into top-row-first RGBA bytes and stores such bytes as a PNG. Both
 * functions share one layout, four bytes a pixel with no gap between rows, so the result of the
 * read can go straight to the writer. An empty read makes the writer fail before it opens a file.
 */
#include "ember/platform/host/HostPixels.h"

#include <GLES2/gl2.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ember/core/Log.h"

namespace ember {
namespace host {

std::vector<uint8_t> readFramebufferPixels(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Alignment 1 packs rows without padding, as the buffer is sized; at 8, a row of 3 pixels (12
    // bytes) would take 16 and overrun it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows start at the bottom.
    size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> row(stride);
    // Half the rows suffice, as a pass swaps two: at height 5, rows 0 and 4, then 1 and 3, while
    // row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = pixels.data() + y * stride;
        uint8_t* bottom = pixels.data() + (height - 1 - y) * stride;
        std::memcpy(row.data(), top, stride);
        std::memcpy(top, bottom, stride);
        std::memcpy(bottom, row.data(), stride);
    }
    return pixels;
}

bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
        ember::log("writePNG: no pixels for %s", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        ember::log("writePNG: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so this cleanup serves both failed
    // creation and errors in the png calls below.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        ember::log("writePNG: cannot write %s", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show here.
    if (std::fclose(file) != 0) {
        ember::log("writePNG: cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace host
} // namespace ember
