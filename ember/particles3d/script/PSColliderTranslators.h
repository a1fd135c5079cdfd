/*
 * Declares one translator per collider kind, each given a single property node at a time. They are
 * siblings under PSScriptTranslator, not a hierarchy, so the shared keywords reach plane, box and
 * sphere colliders only because their translateChildProperty delegates explicitly. A new collider
 * kind has to make that call itself if it is to accept friction, bouncyness and the like.
 */
#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

// The keywords every plane, box and sphere collider shares.
class PSBaseColliderTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    // Nested objects are declined by every collider translator here, which leaves them to the
    // caller.
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSPlaneColliderTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSBoxColliderTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSSphereColliderTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes none of the shared collider keywords.
class PSInterParticleColliderTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

} // namespace ember
