/*
 * Declares the translators that carry emitter objects of a particle script over to PSEmitter
 * instances. PSEmitterTranslator handles the emitter object as a whole, while a small translator
 * for each kind takes the properties that belong to that kind alone. PSEmitterManager holds one
 * instance of each kind translator and, given a type string, offers both the translator and an
 * emitter of that type. The kind translators accept no nested objects: their translateChildObject
 * returns false.
 */
#pragma once

#include <string>

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

// PSEmitter is used here only through pointers, so a forward declaration is enough; code that
// calls into an emitter needs its full definition.
class PSEmitter;

// The translators of each emitter kind; they read the kind's own keywords.
class EMPSBoxEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSCircleEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSLineEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSMeshSurfaceEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Both hooks return false, so a point emitter adds no properties of its own and whatever its block
// contains is left to the caller.
class PSPointEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSPositionEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSSlaveEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSSphereSurfaceEmitterTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// The private constructor leaves getInstance as the way to reach a manager. A further emitter kind
// needs a translator class like those above, a member here, and support for its type string in
// both getTranslator and createEmitter.
class PSEmitterManager {
public:
    static PSEmitterManager* getInstance();
    PSScriptTranslator* getTranslator(const std::string& type);
    PSEmitter* createEmitter(const std::string& type);

private:
    PSEmitterManager() = default;
    EMPSBoxEmitterTranslator _boxEmitterTranslator;
    PSCircleEmitterTranslator _circleEmitterTranslator;
    PSLineEmitterTranslator _lineEmitterTranslator;
    PSMeshSurfaceEmitterTranslator _meshSurfaceEmitterTranslator;
    PSPointEmitterTranslator _pointEmitterTranslator;
    PSPositionEmitterTranslator _positionEmitterTranslator;
    PSSlaveEmitterTranslator _slaveEmitterTranslator;
    PSSphereSurfaceEmitterTranslator _sphereSurfaceEmitterTranslator;
};

class PSEmitterTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    // Takes a node already narrowed to a property, unlike the virtual hooks, which receive a bare
    // abstract node.
    bool translateCommonProperty(PSScriptCompiler* compiler, PSPropertyAbstractNode* prop);

    PSEmitter* _emitter = nullptr;
};

} // namespace ember
