/*
 * Builds and copies techniques and their pass lists. Both create methods and clone hand back
 * autoreleased objects, so a caller that keeps one must retain it, and a null result means that
 * creation failed.
 */
#include "ember/renderer/Technique.h"

#include <new>

#include "ember/renderer/Material.h"
#include "ember/renderer/Pass.h"

namespace ember {

Technique* Technique::create(Material* material) {
    auto* technique = new (std::nothrow) Technique();
    if (!technique) return nullptr;
    technique->_parent = material;
    technique->autorelease();
    return technique;
}

Technique* Technique::createWithGLProgramState(Material* material, GLProgramState* programState) {
    Technique* technique = create(material);
    if (!technique) return nullptr;
    Pass* pass = Pass::createWithGLProgramState(technique, programState);
    if (!pass) return nullptr;
    technique->addPass(pass);
    return technique;
}

Technique::~Technique() = default;

void Technique::addPass(Pass* pass) {
    if (pass) _passes.pushBack(pass);
}

// An index past the end gives null instead of reaching at().
Pass* Technique::getPassByIndex(size_t index) const { return index < _passes.size() ? _passes.at(index) : nullptr; }

Technique* Technique::clone() const {
    auto* technique = new (std::nothrow) Technique();
    if (!technique) return nullptr;
    technique->_name = _name;
    RenderState::cloneInto(technique);
    for (Pass* pass : _passes) {
        Pass* copy = pass->clone();
        // A pass that fails to clone is left out, so the later ones move down an index.
        if (!copy) continue;
        // The copy has to refer to the new technique, not to its source's.
        copy->_parent = technique;
        technique->_passes.pushBack(copy);
    }
    technique->autorelease();
    return technique;
}

} // namespace ember
