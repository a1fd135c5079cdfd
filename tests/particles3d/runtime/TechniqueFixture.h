/*
 * Shared ground for the runtime particle tests: a system with one technique, helpers to give it a
 * predictable emitter and step it, and an affector that logs its calls. A test adds emitters or
 * affectors, calls start() and then step(), and reads the result through live() or the probe's
 * lists.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/particles3d/runtime/PSAffector.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/EMPSBoxEmitter.h"
#include "ember/particles3d/runtime/PSCircleEmitter.h"
#include "ember/particles3d/runtime/PSLineEmitter.h"
#include "ember/particles3d/runtime/PSMeshSurfaceEmitter.h"
#include "ember/particles3d/runtime/PSPointEmitter.h"
#include "ember/particles3d/runtime/PSPositionEmitter.h"
#include "ember/particles3d/runtime/PSSlaveEmitter.h"
#include "ember/particles3d/runtime/PSSphereSurfaceEmitter.h"
#include "ember/particles3d/runtime/PSParticle3D.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"

namespace particles_test {

inline ember::PSDynamicAttributeFixed* fixed(float value) { return new ember::PSDynamicAttributeFixed(value); }

// A system holding one technique, stepped by hand (the scheduler is not run).
class TechniqueFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ember::Director::getInstance();
        // A fixed seed makes values drawn from std::rand repeat from run to run.
        std::srand(7);
        system = ember::PSParticleSystem3D::create();
        system->retain();
        technique = ember::PSParticleSystem3D::create();
        technique->setName("tech");
        system->addChild(technique);
    }
    void TearDown() override {
        // Gives back the reference taken in SetUp; clearing the pool then drops the autoreleased
        // objects the test left there.
        system->release();
        ember::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // A point emitter sending particles along +x at the given speed, without spread.
    ember::PSPointEmitter* pointEmitter(float rate, float speed = 10.0f, float timeToLive = 10.0f) {
        auto* emitter = ember::PSPointEmitter::create();
        emitter->setName("point");
        emitter->setDynEmissionRate(fixed(rate));
        emitter->setDynVelocity(fixed(speed));
        emitter->setDynAngle(fixed(0.0f));
        emitter->setDynTotalTimeToLive(fixed(timeToLive));
        emitter->setParticleDirection(ember::Vec3(1.0f, 0.0f, 0.0f));
        technique->addEmitter(emitter);
        return emitter;
    }
    void start() { system->startParticleSystem(); }
    void step(float dt, int frames = 1) {
        // Updates the technique directly, not through the system, and each frame gets the full dt:
        // step(0.1f, 5) advances it by 0.5 seconds.
        for (int i = 0; i < frames; ++i) technique->update(dt);
    }
    // A snapshot of pointers still held by the technique's pool, so take a new one after each
    // step.
    std::vector<ember::PSParticle3D*> live() const {
        std::vector<ember::PSParticle3D*> particles;
        for (ember::Particle3D* p : technique->getParticlePool().getActiveDataList())
            particles.push_back(static_cast<ember::PSParticle3D*>(p));
        return particles;
    }

    ember::PSParticleSystem3D* system = nullptr;
    ember::PSParticleSystem3D* technique = nullptr;
};

// Records what the technique asks of an affector.
class ProbeAffector : public ember::PSAffector {
public:
    static ProbeAffector* create() {
        auto* affector = new ProbeAffector();
        // The caller holds no reference of its own; whoever needs the probe past the next pool
        // clear must retain it.
        affector->autorelease();
        return affector;
    }
    // Adds an entry per call, so a particle visited in three updates appears three times.
    void updatePSAffector(ember::PSParticle3D* particle, float deltaTime) override { visited.push_back(particle); }
    void notifyStart() override { calls.push_back("start"); }
    void notifyStop() override { calls.push_back("stop"); }
    std::vector<ember::PSParticle3D*> visited;
    std::vector<std::string> calls;
};

} // namespace particles_test
