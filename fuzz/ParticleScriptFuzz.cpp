// Any text through the particle-script lexer, parser and compiler, and the compiled nodes
// through every translator into a system and a material cache. Seeds: the script tests'
// fixture scripts and material scripts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzEngine.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSScriptLexer.h"
#include "ember/particles3d/script/PSScriptParser.h"
#include "ember/particles3d/script/PSTranslateManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (fuzz_support::startEngine(), true);
    (void)started;
    if (size > 1 << 20) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ember::PSScriptTokenList tokens;
    ember::PSScriptLexer().tokenize(text, "fuzz.pu", tokens);
    ember::PSConcreteNodeList concrete;
    ember::PSScriptParser().parse(concrete, tokens);
    ember::PSScriptCompiler* compiler = ember::PSScriptCompiler::getInstance();
    // One cache entry, replaced by every input.
    if (compiler->convertToAbstractNodes(concrete, "fuzz.pu")) {
        bool isNew = false;
        const ember::PSAbstractNodeList* nodes = compiler->compile("fuzz.pu", isNew);
        ember::PSParticleSystem3D* system = ember::PSParticleSystem3D::create();
        ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
        ember::PSTranslateManager::getInstance()->translateMaterialSystem(ember::PSMaterialCache::getInstance(), nodes);
        system->startParticleSystem();
        for (int i = 0; i < 3; ++i) system->update(0.1f);
    }
    for (ember::PSConcreteNode* node : concrete) delete node;
    for (ember::PSScriptToken* token : tokens) delete token;
    fuzz_support::drainAutoreleased();
    return 0;
}
