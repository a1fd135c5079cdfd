/*
 * Declares four script translators, each overriding translate for one kind of node: material,
 * technique, pass and texture unit. Only the material translator declares data of its own, so the
 * other three must take what they need from the compiler and the node.
 */
#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

class PSMaterial;
class PSMaterialCache;

// "material" blocks of a material script; each becomes one cached material.
class EMPSMaterialTranslator : public PSScriptTranslator {
public:
    void setMaterialCache(PSMaterialCache* cache) { _materialCache = cache; }
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    PSMaterial* _material = nullptr;
    // Starts null; setMaterialCache stores the caller's pointer and makes no copy of the cache.
    PSMaterialCache* _materialCache = nullptr;
};

class PSMaterialTechniqueTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

class PSMaterialPassTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

class PSMaterialTextureUnitTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

} // namespace ember
