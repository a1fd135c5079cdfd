/*
 * Times the layout of a wrapped TTF label on an offscreen surface, once with the text swapped and
 * once with only the alignment changed. Each benchmark binds the shared surface, builds a label
 * from generated text and asks for its content size before the loop, so that first-time glyph work
 * stays out of the timing. Inside the loop it alternates between two inputs and reads the size
 * again. Labels are retained during the run, then released and the autorelease pool cleared.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/HeadlessSurface.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/platform/FontDefinition.h"
#include "ember/text-tilemap-particles/Label.h"

using namespace ember;

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Creates the surface on the first call and binds it on each call, so it must run before a
// benchmark makes its label. The surface is never deleted, so nothing is torn down at exit.
void surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(64, 64);
    }();
    s->bind();
}

// About 2,000 characters of words of varying length, as a mission briefing would be.
std::string paragraph(char firstLetter) {
    static const char* const words[] = {"the", "barracks", "train", "archers", "while", "lumber", "lasts",
                                        "and", "gold",     "mines", "run",     "dry",   "before", "winter"};
    std::string text;
    for (size_t i = 0; text.size() < 2000; ++i) {
        std::string word = words[i % 14];
        // Changes the letters but not the lengths: 'a' gives "ahe barracks crain", 'b' gives "bhe
        // carracks drain". The two texts thus have equal size.
        word[0] = static_cast<char>(firstLetter + static_cast<char>(i % 3));
        text += word;
        // Every 17th word ends its line; the others are followed by a space.
        text += (i % 17 == 16) ? "\n" : " ";
    }
    return text;
}

// One relayout per iteration: a changed text, wrapped by word into a 400-point box.
void BM_RelayoutWrappedParagraph(benchmark::State& state) {
    surface();
    const auto overflow = static_cast<Label::Overflow>(state.range(0));
    Label* label = Label::createWithTTF(paragraph('a'), kFont, 18, Size(400, 0));
    if (!label) {
        state.SkipWithError("no font");
        return;
    }
    label->retain();
    label->setOverflow(overflow);
    const std::string texts[2] = {paragraph('a'), paragraph('b')};
    label->setString(texts[1]);
    label->getContentSize(); // glyphs rendered once, outside the timing
    size_t flip = 0;
    for (auto _ : state) {
        label->setString(texts[flip ^= 1]);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    // Counts characters laid out; the size of the first text serves for both.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts[0].size()));
    state.SetLabel(overflow == Label::Overflow::NONE ? "none" : "resize-height");
    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_RelayoutWrappedParagraph)
    ->Arg(static_cast<int>(Label::Overflow::NONE))
    ->Arg(static_cast<int>(Label::Overflow::RESIZE_HEIGHT));

// The same text laid out again after an alignment change: layout and quads only.
void BM_RealignParagraph(benchmark::State& state) {
    surface();
    Label* label = Label::createWithTTF(paragraph('a'), kFont, 18, Size(400, 0));
    if (!label) {
        state.SkipWithError("no font");
        return;
    }
    label->retain();
    label->getContentSize();
    const TextHAlignment alignments[2] = {TextHAlignment::LEFT, TextHAlignment::CENTER};
    size_t flip = 0;
    for (auto _ : state) {
        // The text stays the same; flip becomes 1 first, so the first pass picks CENTER.
        label->setAlignment(alignments[flip ^= 1], TextVAlignment::TOP);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}
BENCHMARK(BM_RealignParagraph);

} // namespace

BENCHMARK_MAIN();
