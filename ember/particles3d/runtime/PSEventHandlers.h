/*
 * Declares event handlers, each performing one action through handle when an event fires for a
 * particle, and the lookups by which some of them find their target. Handlers are made with
 * create, set up through setters and duplicated through copyAttributesTo. Targets are stored by
 * name and resolved when handle runs, so a handler can be configured before its target exists. The
 * placement handler is also a listener, since it finishes its work in particleEmitted, called back
 * while handle forces an emission.
 */
#pragma once

#include <string>

#include "ember/particles3d/runtime/PSBehaviour.h"
#include "ember/particles3d/runtime/PSObserver.h"

namespace ember {

// Only pointers to affectors and emitters appear below, so declarations are enough and their
// headers are left to the source file.
class PSAffector;
class PSEmitter;
class PSObserver;

class PSDoAffectorEventHandler : public PSEventHandler {
public:
    static PSDoAffectorEventHandler* create();
    PSDoAffectorEventHandler() = default;

    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSEventHandler* eventHandler) override;
    void setAffectorName(const std::string& name) { _affectorName = name; }
    const std::string& getAffectorName() const { return _affectorName; }
    void setPrePost(bool prePost) { _prePost = prePost; }
    bool getPrePost() const { return _prePost; }

protected:
    std::string _affectorName;
    // Off by default, so the affector's pre and post steps are skipped unless asked for.
    bool _prePost = false;
};

class PSDoEnableComponentEventHandler : public PSEventHandler {
public:
    // The values start at 2 and are kept as an int, so setComponentType accepts 0 or 1 as well,
    // but handle does nothing for them.
    enum ComponentType { CT_TECHNIQUE = 2, CT_EMITTER = 3, CT_AFFECTOR = 4, CT_OBSERVER = 5 };

    static PSDoEnableComponentEventHandler* create();
    PSDoEnableComponentEventHandler() = default;

    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSEventHandler* eventHandler) override;
    void setComponentName(const std::string& name) { _componentName = name; }
    const std::string& getComponentName() const { return _componentName; }
    void setComponentType(int type) { _componentType = type; }
    int getComponentType() const { return _componentType; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

protected:
    std::string _componentName;
    // With only a name set, the handler enables an emitter of that name.
    int _componentType = CT_EMITTER;
    bool _enabled = true;
};

// Has no settings, so it needs no copyAttributesTo of its own; the freeze and stop handlers below
// are alike in this.
class PSDoExpireEventHandler : public PSEventHandler {
public:
    static PSDoExpireEventHandler* create();
    PSDoExpireEventHandler() = default;
    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
};

class PSDoFreezeEventHandler : public PSEventHandler {
public:
    static PSDoFreezeEventHandler* create();
    PSDoFreezeEventHandler() = default;
    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
};

class PSDoStopSystemEventHandler : public PSEventHandler {
public:
    static PSDoStopSystemEventHandler* create();
    PSDoStopSystemEventHandler() = default;
    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
};

class PSDoScaleEventHandler : public PSEventHandler {
public:
    // Values follow the order of the entries, 0 and 1. As the type is passed around as an int,
    // reordering them would change what stored numbers mean.
    enum ScaleType { ST_TIME_TO_LIVE, ST_VELOCITY };

    static PSDoScaleEventHandler* create();
    PSDoScaleEventHandler() = default;

    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSEventHandler* eventHandler) override;
    void setScaleType(int type) { _scaleType = type; }
    int getScaleType() const { return _scaleType; }
    void setScaleFraction(float fraction) { _scaleFraction = fraction; }
    float getScaleFraction() const { return _scaleFraction; }

protected:
    // A rate per unit of elapsed time rather than a fixed factor: handle multiplies it by
    // timeElapsed before applying it.
    float _scaleFraction = 0.2f;
    int _scaleType = ST_TIME_TO_LIVE;
};

// Forces an emitter to emit at the place of the observed particle; the new particles
// inherit what the flags say from it.
class PSDoPlacementParticleEventHandler : public PSEventHandler, public PSListener {
public:
    static PSDoPlacementParticleEventHandler* create();
    PSDoPlacementParticleEventHandler() = default;
    ~PSDoPlacementParticleEventHandler() override;

    void handle(PSParticleSystem3D* particleSystem, PSParticle3D* particle, float timeElapsed) override;
    void copyAttributesTo(PSEventHandler* eventHandler) override;
    void particleEmitted(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override;
    // Only new particles matter to this handler, so expiry is ignored.
    void particleExpired(PSParticleSystem3D* particleSystem, PSParticle3D* particle) override {}
    void listenedSystemDestroyed(PSParticleSystem3D* particleSystem) override;

    void setForceEmitterName(const std::string& name) { _forceEmitterName = name; }
    const std::string& getForceEmitterName() const { return _forceEmitterName; }
    void setNumberOfParticles(unsigned int n) { _numberOfParticles = n; }
    unsigned int getNumberOfParticles() const { return _numberOfParticles; }
    // Null until handle has first found the emitter, and null again once the technique that holds
    // it is destroyed.
    PSEmitter* getForceEmitter() const { return _forceEmitter; }

    // By default a new particle takes over only the position. The orientation, texture, colour and
    // size flags take effect only when both particles are visual ones.
    bool inheritPosition = true;
    bool inheritDirection = false;
    bool inheritOrientation = false;
    bool inheritTimeToLive = false;
    bool inheritMass = false;
    bool inheritTextureCoordinate = false;
    bool inheritColour = false;
    bool inheritParticleWidth = false;
    bool inheritParticleHeight = false;
    bool inheritParticleDepth = false;

protected:
    std::string _forceEmitterName;
    unsigned int _numberOfParticles = 1;
    // Not owned. While it is set, this handler is registered as a listener there, so it must not
    // be changed without removing that registration.
    PSParticleSystem3D* _system = nullptr;
    PSEmitter* _forceEmitter = nullptr;
    bool _found = false;
    // Set only while handle forces an emission. Null tells particleEmitted that the particle isn't
    // one of its own.
    PSParticle3D* _baseParticle = nullptr;
    bool _alwaysEnabled = true;
};

// Finds a component by name: in the technique first, then in every technique of its system.
PSAffector* findAffectorForEvent(PSParticleSystem3D* technique, const std::string& name);
// holder is optional and is left untouched when nothing is found, so check the returned pointer
// before using it.
PSEmitter* findEmitterForEvent(PSParticleSystem3D* technique, const std::string& name,
                               PSParticleSystem3D** holder = nullptr);
PSObserver* findObserverForEvent(PSParticleSystem3D* technique, const std::string& name);

} // namespace ember
