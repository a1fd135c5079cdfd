#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <string>

#include "bench/support/HeadlessSurface.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/FileUtils.h"
#include "ember/text-tilemap-particles/FontAtlas.h"
#include "ember/text-tilemap-particles/FontFreeType.h"

using namespace ember;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Glyph layouts: 0 plain, 1 outlined (2 pixels), 2 distance field.
enum Mode { kPlain = 0, kOutline = 1, kDistance = 2 };

const char* modeName(int mode) { return mode == kPlain ? "plain" : mode == kOutline ? "outline" : "distance"; }

void surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(64, 64);
    }();
    s->bind();
}

// The 95 characters of the basic Latin set, which an atlas of that collection pre-renders.
const std::u32string& basicLatin() {
    static const std::u32string text = [] {
        std::u32string t;
        for (char32_t c = 0x21; c <= 0x7E; ++c) t.push_back(c);
        t.push_back(U' ');
        return t;
    }();
    return text;
}

// Creating a font and its atlas, with every glyph of the set rendered and uploaded.
void BM_AtlasCreation(benchmark::State& state) {
    surface();
    const float size = static_cast<float>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    // Keeps the file's bytes cached, as a running game does after its first label.
    FontFreeType* keeper = FontFreeType::create(kFont, size, GlyphCollection::DYNAMIC, nullptr);
    keeper->retain();
    // The first atlas also starts the GL driver's texture paths; it is not timed.
    keeper->createFontAtlas()->release();
    for (auto _ : state) {
        FontFreeType* font = FontFreeType::create(kFont, size, GlyphCollection::BASIC_LATIN, nullptr, mode == kDistance,
                                                  mode == kOutline ? 2 : 0);
        FontAtlas* atlas = font->createFontAtlas();
        benchmark::DoNotOptimize(atlas->getLetterDefinitions().size());
        atlas->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    keeper->release();
    state.SetLabel(modeName(mode));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(basicLatin().size()));
}

// FreeType alone on the same glyphs: a face opened from memory at the size, every glyph
// rendered (and for the outline layout also stroked and rasterised), nothing kept.
void BM_FreeTypeReference(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const Data data = FileUtils::getInstance()->getDataFromFile(kFont);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Stroker stroker = nullptr;
    FT_Stroker_New(library, &stroker);
    FT_Stroker_Set(stroker, 2 * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT | (mode == kDistance ? FT_LOAD_NO_HINTING : 0);
    for (auto _ : state) {
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, data.getBytes(), static_cast<FT_Long>(data.getSize()), 0, &face);
        FT_Set_Char_Size(face, size * 64, size * 64, 72, 72);
        for (char32_t c : basicLatin()) {
            FT_Load_Char(face, c, flags);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            if (mode != kOutline) continue;
            FT_Load_Char(face, c, FT_LOAD_NO_BITMAP);
            FT_Glyph glyph = nullptr;
            if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || FT_Get_Glyph(face->glyph, &glyph) != 0) continue;
            FT_Glyph_Stroke(&glyph, stroker, 1);
            FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
            benchmark::DoNotOptimize(glyph);
            FT_Done_Glyph(glyph);
        }
        FT_Done_Face(face);
    }
    FT_Stroker_Done(stroker);
    FT_Done_FreeType(library);
    state.SetLabel(modeName(mode));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(basicLatin().size()));
}

void sizesAndModes(benchmark::internal::Benchmark* b) {
    for (int size : {24, 48})
        for (int mode : {kPlain, kOutline, kDistance}) b->Args({size, mode});
}

} // namespace

BENCHMARK(BM_AtlasCreation)->Apply(sizesAndModes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeReference)->Apply(sizesAndModes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
