#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/script/PSScriptCompiler.h"
#include "ember/particles3d/script/PSScriptLayer.h"
#include "ember/particles3d/script/PSTranslateManager.h"
#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"

namespace script_test {

// A system filled from script text; each text gets a file of its own so the compiler's
// cache never answers for another test.
// Shared by every fixture so that no two scripts of a run share a path.
inline int& nextScriptNumber() {
    static int number = 0;
    return number;
}

template <typename Base = ::testing::Test>
class ScriptFixtureOn : public Base {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Base::SetUp());
        ember::Director::getInstance();
        ember::psInstallScriptLayer();
        dir = testing_support::makeTempDir("pscript-translators");
        system = ember::PSParticleSystem3D::create();
        system->retain();
    }
    void TearDown() override {
        system->release();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
        Base::TearDown();
    }

    std::string writeScript(const std::string& text) {
        const std::string path = dir + "/t" + std::to_string(nextScriptNumber()++) + ".pu";
        std::ofstream(path, std::ios::binary) << text;
        testing_support::recordFuzzSeed("ParticleScriptFuzz", text);
        return path;
    }

    // Translates text into the fixture's system; the technique named t, or null.
    ember::PSParticleSystem3D* load(const std::string& text) {
        fresh();
        bool isNew = false;
        const ember::PSAbstractNodeList* nodes =
            ember::PSScriptCompiler::getInstance()->compile(writeScript(text), isNew);
        ember::PSTranslateManager::getInstance()->translateParticleSystem(system, nodes);
        return technique("t");
    }

    // A technique of the system holding the given body.
    ember::PSParticleSystem3D* loadTechnique(const std::string& body) {
        return load("system s {\ntechnique t {\n" + body + "\n}\n}\n");
    }

    ember::PSParticleSystem3D* technique(const std::string& name) {
        for (ember::Node* child : system->getChildren()) {
            auto* technique = dynamic_cast<ember::PSParticleSystem3D*>(child);
            if (technique && technique->getName() == name) return technique;
        }
        return nullptr;
    }

    // A new, empty system in place of the fixture's.
    void fresh() {
        system->release();
        system = ember::PSParticleSystem3D::create();
        system->retain();
    }

    std::string dir;
    ember::PSParticleSystem3D* system = nullptr;
};

using ScriptFixture = ScriptFixtureOn<>;

// A fixed attribute's value; -999 for none or another kind.
inline float fixedValue(ember::PSDynamicAttribute* attribute) {
    return attribute && attribute->getType() == ember::PSDynamicAttribute::DAT_FIXED ? attribute->getValue() : -999.0f;
}

} // namespace script_test
