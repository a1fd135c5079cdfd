/*
 * Feeds randomly damaged particle and material scripts through the whole script chain and runs
 * what comes out. Each round damages one of four seed texts and passes it from lexer to parser to
 * compiler. When the compiler accepts the tree, its nodes go to both the particle and the material
 * translator, and the fixture's system is started, stepped and stopped. Apart from the cache check
 * the rounds assert nothing about results: a round passes by finishing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "ScriptFixture.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/particles3d/script/PSScriptLexer.h"
#include "ember/particles3d/script/PSScriptParser.h"
#include "support/BuildPaths.h"

using namespace ember;

namespace {

// Binary mode hands the line ends on exactly as they are stored. A path that cannot be opened
// gives an empty string.
std::string readFixture(const std::string& relative) {
    std::ifstream in(std::string(EMBER_SOURCE_DIR) + "/tests/particles3d/script/fixtures/" + relative,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pieces that steer mutations into the interesting corners of the grammar.
const char* const kPieces[] = {
    "{",
    "}",
    ":",
    "\n",
    "\r",
    "\r\n",
    " ",
    "\t",
    "\"",
    "\\",
    "$",
    "/",
    "*",
    "//",
    "/*",
    "*/",
    "set",
    "import",
    "system",
    "technique",
    "emitter",
    "affector",
    "observer",
    "handler",
    "behaviour",
    "renderer",
    "alias",
    "material",
    "Box",
    "Point",
    "Slave",
    "Line",
    "Beam",
    "RibbonTrail",
    "Billboard",
    "OnCount",
    "DoEnableComponent",
    "dyn_random",
    "dyn_curved_spline",
    "emission_rate",
    "beam_number_segments",
    "max_elements",
    "time_step",
    "1e38",
    "-1",
    "0",
    "4294967295",
    "nan",
    "true",
    "emits",
    "enable_component",
    "pass",
    "texture_unit",
    "scene_blend",
};

std::string mutate(std::string text, std::mt19937& random) {
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the length, so an insertion can also append; erase accepts that
        // position too and removes nothing. For a text of 10 bytes the range is 0 to 10.
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
            case 0:
                text.insert(at, kPieces[random() % (sizeof(kPieces) / sizeof(kPieces[0]))]);
                break;
            case 1:
                if (!text.empty()) text.erase(at, 1 + random() % 16);
                break;
            case 2:
                if (at < text.size()) text[at] = static_cast<char>(random() % 256);
                break;
            default:
                text = text.substr(0, at); // cut short, as a truncated file is
                break;
        }
    }
    return text;
}

} // namespace

class ScriptFuzzTest : public script_test::ScriptFixture {};

// Mutated scripts through lexer, parser, compiler and translators, and the systems run:
// nothing may crash, leak or read out of bounds.
TEST_F(ScriptFuzzTest, MutatedScriptsAreHandledSafely) {
    const std::string seeds[] = {
        readFixture("fx/scripts/burst.pu"),
        readFixture("fx/materials/Fire.MATERIAL"),
        "system s {\ntechnique t {\nrenderer Beam {\nbeam_number_segments 7\n}\nemitter Line {\nemits emitter_particle "
        "e\n}\n"
        "affector Line {\ntime_step 0.1\n}\nobserver OnCount {\ncount_threshold greater_than 1\nhandler DoScale "
        "{\n}\n}\n}\n}\n",
        "alias a {\nemitter Box {\nvelocity dyn_oscillate {\noscillate_type square\n}\n}\n}\nset $x 1\nimport \"a\" "
        "from b\n",
    };
    // The fixed seed makes a failing round repeat on the next run. The modulus below has to match
    // the number of seed texts: 2000 rounds give each of the four 500 turns.
    std::mt19937 random(1234);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2000; ++round) {
        const std::string text = mutate(seeds[round % 4], random);
        PSScriptTokenList tokens;
        PSScriptLexer().tokenize(text, "fuzz.pu", tokens);
        PSConcreteNodeList concrete;
        PSScriptParser().parse(concrete, tokens);
        PSScriptCompiler* compiler = PSScriptCompiler::getInstance();
        if (compiler->convertToAbstractNodes(concrete, "fuzz.pu")) {
            // Starts as true so the check below proves that compile cleared it: the nodes must
            // come from the conversion just made under this name.
            bool isNew = true;
            const PSAbstractNodeList* nodes = compiler->compile("fuzz.pu", isNew);
            EXPECT_FALSE(isNew);
            fresh();
            PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
            PSTranslateManager::getInstance()->translateMaterialSystem(PSMaterialCache::getInstance(), nodes);
            system->startParticleSystem();
            for (int step = 0; step < 3; ++step) system->update(0.05f);
            system->stopParticleSystem();
        }
        // Tokens and concrete nodes belong to the test and are freed whether or not the conversion
        // succeeded.
        for (PSConcreteNode* node : concrete) delete node;
        for (PSScriptToken* token : tokens) delete token;
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    testing::internal::GetCapturedStderr();
}
