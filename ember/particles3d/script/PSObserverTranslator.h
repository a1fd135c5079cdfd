/*
 * Declares a translator for each kind of observer, the manager that holds one instance of each,
 * and the translator that builds an observer from a script object. PSObserverTranslator gets both
 * the kind's translator and a new observer from the manager by type name. The kind translators add
 * no fields; they find the observer to fill through the script node, which lets one instance serve
 * every observer of its kind.
 */
#pragma once

#include <string>

#include "ember/particles3d/script/PSScriptTranslator.h"

namespace ember {

// A forward declaration is enough here because the header uses only pointers to it.
class PSObserver;

// The translators of each observer kind; those without keywords of their own take none.
class PSOnClearObserverTranslator : public PSScriptTranslator {
public:
    // False means the property was not taken. The settings shared by the kinds, such as the
    // interval, are still read for this observer, by PSObserverTranslator::translate.
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSOnCollisionObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes one property, made up of a comparison word and an unsigned count.
class PSOnCountObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSOnEmissionObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes one property holding a single unsigned number.
class PSOnEventFlagObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSOnExpireObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes up to three properties, one for each axis, each with a comparison word and a float.
class PSOnPositionObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSOnQuotaObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes one property holding a single float.
class PSOnRandomObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes a time with its comparison word, and a separate boolean.
class PSOnTimeObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

// Takes one property, a comparison word and a float.
class PSOnVelocityObserverTranslator : public PSScriptTranslator {
public:
    bool translateChildProperty(PSScriptCompiler* compiler, PSAbstractNode* node) override;
    bool translateChildObject(PSScriptCompiler* compiler, PSAbstractNode* node) override { return false; }
};

class PSObserverManager {
public:
    static PSObserverManager* getInstance();
    // The result points at a member of the manager, so callers must not delete it. Null means the
    // type is unknown.
    PSScriptTranslator* getTranslator(const std::string& type);
    // Makes a new observer on each call, or returns null for an unknown type; the manager keeps no
    // pointer to it.
    PSObserver* createObserver(const std::string& type);

private:
    // Private so that outside code goes through getInstance rather than constructing its own.
    PSObserverManager() = default;
    // Held by value, so these translators live exactly as long as the manager. A new kind needs a
    // member here as well as its lines in getTranslator and createObserver.
    PSOnClearObserverTranslator _onClearObserverTranslator;
    PSOnCollisionObserverTranslator _onCollisionObserverTranslator;
    PSOnCountObserverTranslator _onCountObserverTranslator;
    PSOnEmissionObserverTranslator _onEmissionObserverTranslator;
    PSOnEventFlagObserverTranslator _onEventFlagObserverTranslator;
    PSOnExpireObserverTranslator _onExpireObserverTranslator;
    PSOnPositionObserverTranslator _onPositionObserverTranslator;
    PSOnQuotaObserverTranslator _onQuotaObserverTranslator;
    PSOnRandomObserverTranslator _onRandomObserverTranslator;
    PSOnTimeObserverTranslator _onTimeObserverTranslator;
    PSOnVelocityObserverTranslator _onVelocityObserverTranslator;
};

class PSObserverTranslator : public PSScriptTranslator {
public:
    void translate(PSScriptCompiler* compiler, PSAbstractNode* node) override;

private:
    // The observer made by the latest translate call that got as far as creating one; the property
    // lambda in translate writes through it.
    PSObserver* _observer = nullptr;
};

} // namespace ember
