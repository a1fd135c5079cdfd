// Decoding a 2048 x 2048 RGBA PNG through Image against a bare libpng read of the same file:
// Image should cost at most 1.3 times the bare loop.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ember/platform/Image.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Called by libpng for each chunk of output; the pointer given to png_set_write_fn comes back
// through png_get_io_ptr.
void writeToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A noisy gradient, so the file is not trivially compressible.
const Bytes& largePng() {
    // Encoded once, on the first call. Both benchmarks call this ahead of their loops, so the
    // encoding is not timed and both decode the same bytes.
    static const Bytes file = [] {
        const int side = 2048;
        Bytes out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(png, &out, writeToVector, nullptr);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        Bytes row(side * 4);
        // A fixed seed and wrapping 32-bit arithmetic give the same image in each run.
        uint32_t seed = 1;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits add noise of 0 to 15, and the sum wraps at 256: x = 250 with
                // noise 10 is stored as 4.
                row[x * 4 + 0] = uint8_t(x + (seed >> 28));
                row[x * 4 + 1] = uint8_t(y);
                row[x * 4 + 2] = uint8_t(x ^ y);
                // Alpha lies between 128 and 135, so no pixel is fully opaque or fully
                // transparent.
                row[x * 4 + 3] = uint8_t(128 + (seed >> 29));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

// A read cursor over the encoded file; readFromMemory moves offset forward by each length libpng
// asks for.
struct Source {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

void BM_BareLibpngRead(benchmark::State& state) {
    const Bytes& file = largePng();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Built anew in each pass, because the previous decode left its offset advanced.
        Source source{file.data(), file.size(), 0};
        png_set_read_fn(png, &source, readFromMemory);
        png_read_info(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        // 8192 bytes a row times 2048 rows is 16 MiB. malloc does not clear it, so the bare loop
        // pays for no zero fill.
        auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * height));
        std::vector<png_bytep> rows(height);
        // libpng writes through one pointer per row into the single block: row 3 starts at byte
        // 24,576.
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
    }
}
BENCHMARK(BM_BareLibpngRead)->Unit(benchmark::kMillisecond);

void BM_ImageDecodePng(benchmark::State& state) {
    const Bytes& file = largePng();
    for (auto _ : state) {
        // Creating and releasing the image is timed too, as the bare loop times its own malloc and
        // free.
        auto* image = new ember::Image();
        benchmark::DoNotOptimize(image->initWithImageData(file.data(), ssize_t(file.size())));
        image->release();
    }
}
BENCHMARK(BM_ImageDecodePng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
