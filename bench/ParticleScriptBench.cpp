/*
 * Measures the particle script front end on one generated text of about 1 MB. A plain byte scan
 * sets the lower bound, a second benchmark runs lexer, parser and node conversion in turn, and a
 * third asks the compiler again for a path it has already compiled. The first two report bytes per
 * second over the same string, so their figures compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSScriptLexer.h"
#include "ember/particles3d/script/PSScriptParser.h"

using namespace ember;

namespace {

// About 1 MB of systems, techniques, emitters and affectors with comments and quotes.
const std::string& generatedScript() {
    // The size is tested before a whole system is added, so the text ends on a complete block, a
    // little past 1 << 20 = 1,048,576 bytes. The number in each name keeps the systems distinct.
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < (1 << 20); ++i) {
            out +=
                "// system " + std::to_string(i) + "\nsystem s" + std::to_string(i) +
                "\n{\n    technique t\n    {\n"
                "        visual_particle_quota 250\n        material \"Flare Material\"\n"
                "        renderer Billboard\n        {\n            billboard_type oriented_self\n        }\n"
                "        emitter Box : base\n        {\n            emission_rate 25\n            colour 1 0.5 0.25 1\n"
                "            velocity dyn_random\n            {\n                min 1\n                max 2\n        "
                "    }\n"
                "        }\n        /* gravity pulls down */\n        affector Gravity { gravity 9.81 }\n    }\n}\n";
        }
        return out;
    }();
    return text;
}

// The floor: one pass over the bytes that looks at each.
void BM_ByteScan(benchmark::State& state) {
    const std::string& text = generatedScript();
    for (auto _ : state) {
        unsigned lines = 0;
        // Each comparison adds 0 or 1, so the sum is the number of newlines; using it afterwards
        // keeps the scan from being optimised away.
        for (char c : text) lines += c == '\n';
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ByteScan);

// Lexing, parsing and converting to abstract nodes, as a first compile does after reading.
void BM_LexParseCompile(benchmark::State& state) {
    const std::string& text = generatedScript();
    for (auto _ : state) {
        PSScriptTokenList tokens;
        PSScriptLexer().tokenize(text, "bench.pu", tokens);
        PSConcreteNodeList concrete;
        PSScriptParser().parse(concrete, tokens);
        // Called directly and not through compile(), so that the path cache can't answer and each
        // iteration does the full work.
        PSScriptCompiler::getInstance()->convertToAbstractNodes(concrete, "bench.pu");
        // Both lists hold raw pointers that have to be freed here; the deletes are part of the
        // measured time.
        for (PSConcreteNode* node : concrete) delete node;
        for (PSScriptToken* token : tokens) delete token;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LexParseCompile)->Unit(benchmark::kMillisecond);

// A path compiled once is answered from the cache, whatever the script's size.
void BM_CachedCompile(benchmark::State& state) {
    // An unset or empty TMPDIR falls back to /tmp, and the process id keeps two simultaneous runs
    // from sharing a file.
    const char* tmp = getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/script-bench-" + std::to_string(getpid()) + ".pu";
    // The temporary stream is closed at the end of this statement, so the script is written out
    // before compile() reads it.
    std::ofstream(path, std::ios::binary) << generatedScript();
    bool isNew = false;
    PSScriptCompiler::getInstance()->compile(path, isNew);
    // With the file gone, the timed loop can't be measuring a fresh read of it.
    std::remove(path.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(PSScriptCompiler::getInstance()->compile(path, isNew));
}
BENCHMARK(BM_CachedCompile);

} // namespace

BENCHMARK_MAIN();
