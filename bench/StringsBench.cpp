// Text and buffer utilities on the paths that labels, property lists and image loading hit.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ember/core/StringUtils.h"
#include "ember/core/Utils.h"
#include "ember/core/ZipUtils.h"

namespace {

using namespace ember;

// One short literal format with an integer and a string, built afresh on each pass.
void BM_FormatStringShort(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(StringUtils::formatString("unit_%d_%s.png", 42, "idle"));
}
BENCHMARK(BM_FormatStringShort);

void BM_Utf8ToUtf32(benchmark::State& state) {
    std::string text;
    // Every third step adds one three-byte character, the others two ASCII letters, so the
    // argument counts steps, not bytes. For 64 there are 22 wide characters and 84 letters: 150
    // bytes, 106 code points.
    for (int i = 0; i < state.range(0); ++i) text += (i % 3 == 0) ? "\xE4\xB8\xAD" : "ab";
    std::u32string out;
    for (auto _ : state) benchmark::DoNotOptimize(StringUtils::utf8ToUtf32(text, out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf32)->Arg(64)->Arg(4096);

void BM_RectFromString(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(utils::rectFromString("{{128.5,64},{32,48.25}}"));
}
BENCHMARK(BM_RectFromString);

void BM_InflateMemory(benchmark::State& state) {
    std::vector<unsigned char> content(static_cast<size_t>(state.range(0)));
    // 251 is prime, so the bytes run through all 251 values and then repeat, which gives the
    // compressor long matches to find.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>((i * 31) % 251);
    // The worst-case size must be reserved first; compress2 then overwrites length with the real
    // size, and the vector is cut to it.
    uLongf length = compressBound(content.size());
    std::vector<unsigned char> compressed(length);
    compress2(compressed.data(), &length, content.data(), content.size(), 6);
    compressed.resize(length);
    for (auto _ : state) {
        unsigned char* out = nullptr;
        benchmark::DoNotOptimize(utils::inflateMemory(compressed.data(), compressed.size(), &out));
        // Each pass gets a buffer of its own and must give it back here, so the timing includes
        // the release.
        free(out);
    }
    // Throughput is counted in inflated bytes, not in compressed input.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InflateMemory)->Arg(64 * 1024)->Arg(1024 * 1024);

} // namespace

BENCHMARK_MAIN();
