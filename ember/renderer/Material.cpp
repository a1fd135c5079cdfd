/*
 * Builds a material around a list of techniques, selects the current one by name and deep-copies
 * the whole set. Creation from a program state makes one technique, which becomes current; others
 * are appended later. The current technique is a plain pointer into the list, so it has to name a
 * technique that the list still holds. Cloning runs through copyInto, which gives each copied
 * technique the new material as its parent.
 */
#include "ember/renderer/Material.h"

#include <new>

#include "ember/renderer/Technique.h"

namespace ember {

Material* Material::createWithProgramState(GLProgramState* programState) {
    auto* material = new (std::nothrow) Material();
    if (!material) return nullptr;
    if (!material->initWithProgramState(programState)) {
        delete material;
        return nullptr;
    }
    material->autorelease();
    return material;
}

bool Material::initWithProgramState(GLProgramState* programState) {
    Technique* technique = Technique::createWithGLProgramState(this, programState);
    if (!technique) return false;
    _techniques.pushBack(technique);
    _currentTechnique = technique;
    return true;
}

Material::~Material() = default;

Technique* Material::getTechniqueByName(const std::string& name) const {
    for (Technique* technique : _techniques) {
        if (technique->getName() == name) return technique;
    }
    return nullptr;
}

void Material::setTechnique(const std::string& name) {
    // An unknown name leaves the current technique unchanged.
    if (Technique* technique = getTechniqueByName(name)) _currentTechnique = technique;
}

void Material::addTechnique(Technique* technique) {
    if (!technique) return;
    // Pass::bind climbs from the pass through its technique to this parent when it looks for a
    // fallback program state.
    technique->_parent = this;
    _techniques.pushBack(technique);
    if (!_currentTechnique) _currentTechnique = technique;
}

Material* Material::clone() const {
    auto* material = new (std::nothrow) Material();
    if (!material) return nullptr;
    copyInto(material);
    material->autorelease();
    return material;
}

void Material::copyInto(Material* material) const {
    RenderState::cloneInto(material);
    for (Technique* technique : _techniques) {
        Technique* copy = technique->clone();
        // A technique that cannot be cloned is left out, so the copy may hold fewer techniques
        // than the source.
        if (!copy) continue;
        copy->_parent = material;
        material->_techniques.pushBack(copy);
        if (technique == _currentTechnique) material->_currentTechnique = copy;
    }
    // Matched by name, as the current technique is known by it.
    if (_currentTechnique) {
        if (Technique* byName = material->getTechniqueByName(_currentTechnique->getName()))
            material->_currentTechnique = byName;
    }
}

} // namespace ember
