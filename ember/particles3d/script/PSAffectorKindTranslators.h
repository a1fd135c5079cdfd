/*
 * Declares one translator per affector kind, each offering a hook for properties and a hook for
 * nested objects. Both answer true when the node was applied to the affector and false when it was
 * not. None of the classes has data members, so everything a call needs comes from the compiler
 * and the node. Kinds with dynamic attributes implement the object hook, and the others refuse
 * nested objects inline.
 */
#pragma once

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

// The translators of each affector kind (colliders have their own file); the affector is
// the context of the property's parent node.
class PSAlignAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    // Resize is a plain flag, so there is nothing that a nested object could describe.
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Handles the force vector and how it is applied. The linear and sine force translators reuse it
// by creating one and forwarding to it, not by deriving from it.
class PSBaseForceAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSCollisionAvoidanceAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// May be given the same time-colour property repeatedly, one entry at a time.
class PSColorAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes no settings from the script: both hooks refuse whatever they are given.
class PSFlockCenteringAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Wraps each property in a pair of calls that suppress and restore noise generation, so a new
// setting has to be added between the two.
class PSForceFieldAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// The rotation speed is the one setting here that nested objects can supply.
class PSGeometryRotatorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

class PSGravityAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Both hooks serve the same single setting, the acceleration, in its two written forms.
class PSJetAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

// Rejects a time step that is not above zero, and says so on stderr.
class PSLineAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Adds no keywords of its own and forwards every property to the base force translator.
class PSLinearForceAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSParticleFollowerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Repeated point properties each add a point, so a path can have any number of them.
class PSPathFollowerTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSRandomiserTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Four scales can come from either hook; the flag about the system's start comes from the property
// hook alone.
class PSScaleAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

class PSScaleVelocityAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

// Tries its two frequency limits first and forwards other names to the base force translator.
class PSSineForceAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSTextureAnimatorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// The object hook distinguishes two attributes, rotation and rotation speed, by the nested
// object's class name.
class PSTextureRotatorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

class PSVelocityMatchingAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// The rotation axis is read by the property hook alone, the rotation speed by either hook.
class PSVortexAffectorTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override;
};

} // namespace ember
