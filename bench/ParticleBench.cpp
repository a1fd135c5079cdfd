/*
 * Times whole frames of twenty quad particle systems under one node: update, visit, render and
 * glFinish on a headless GL surface. The benchmark builds its scene and warms it up before the
 * timed loop, so set-up work stays out of the result. The surface and the dot texture are function
 * statics shared by the runs in the process, while the renderer, root node and systems belong to
 * one run. surface() has to be called first, because the renderer and the texture need a bound GL
 * context.
 */
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/director/Director.h"
#include "ember/core/Value.h"
#include "ember/core/math/Mat4.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"

using namespace ember;

namespace {

constexpr int kSurface = 256;
constexpr float kStep = 1.0f / 60.0f;

// Built on first use and never deleted, so no GL teardown runs from a static destructor at exit.
// The bind is repeated on each call, not just the first.
benchsupport::HeadlessSurface& surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(kSurface, kSurface);
    }();
    s->bind();
    return *s;
}

// 8 x 8 texels of 4 bytes make 256 bytes, all 255: opaque white. The first call needs a bound
// surface.
Texture2D* dot() {
    static Texture2D* texture = [] {
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        auto* t = new Texture2D();
        t->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, 8, 8, Size(8, 8));
        return t;
    }();
    return texture;
}

// A fountain that keeps about `total` particles alive once it has run for a life.
ValueMap fountain(int total, int emitterType) {
    return ValueMap{
        {"maxParticles", Value(total)},
        {"angle", Value(90.0f)},
        {"angleVariance", Value(30.0f)},
        {"duration", Value(-1.0f)},
        {"blendFuncSource", Value(770)},
        {"blendFuncDestination", Value(1)},
        {"startColorRed", Value(1.0f)},
        {"startColorGreen", Value(0.5f)},
        {"startColorAlpha", Value(1.0f)},
        {"startColorVarianceAlpha", Value(0.2f)},
        {"finishColorBlue", Value(1.0f)},
        {"startParticleSize", Value(6.0f)},
        {"startParticleSizeVariance", Value(2.0f)},
        {"finishParticleSize", Value(2.0f)},
        {"rotationStart", Value(0.0f)},
        {"rotationEnd", Value(180.0f)},
        {"emitterType", Value(emitterType)},
        {"gravityx", Value(0.0f)},
        {"gravityy", Value(-60.0f)},
        {"speed", Value(80.0f)},
        {"speedVariance", Value(20.0f)},
        {"radialAcceleration", Value(-3.0f)},
        {"tangentialAcceleration", Value(5.0f)},
        {"maxRadius", Value(100.0f)},
        {"maxRadiusVariance", Value(10.0f)},
        {"minRadius", Value(5.0f)},
        {"rotatePerSecond", Value(90.0f)},
        {"particleLifespan", Value(1.0f)},
        {"particleLifespanVariance", Value(0.2f)},
    };
}

// 20 systems of 1,000 particles each step, write their quads and draw; the time is per frame,
// the counter gives the time per live particle.
void BM_ParticleSystems(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    const int systems = 20;
    const int perSystem = static_cast<int>(state.range(0));
    const int emitterType = static_cast<int>(state.range(1));
    Renderer renderer;
    renderer.initGLView();
    glStateInvalidateCache();

    Node* root = Node::create();
    // `all` holds plain pointers, so the systems must stay alive through the root until its
    // release at the end.
    root->retain();
    // Maps surface pixels to clip space: a scale of 2/256 and an offset of -1 send x = 0 to -1 and
    // x = 256 to 1. The last system, at 12 * 19 + 8 = 236, still lies inside.
    root->setScale(2.f / kSurface);
    root->setPosition(-1.f, -1.f);
    std::vector<ParticleSystemQuad*> all;
    for (int i = 0; i < systems; ++i) {
        auto* system = ParticleSystemQuad::create();
        system->initWithDictionary(fountain(perSystem, emitterType), "");
        system->setTexture(dot());
        system->setPosition(Vec2(12.f * i + 8.f, 40.f));
        root->addChild(system);
        all.push_back(system);
    }
    // Warm up past one life so that the systems are full.
    for (int frame = 0; frame < 90; ++frame)
        for (auto* system : all) system->update(kStep);

    int64_t particleFrames = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Reset in each frame, so that draw_calls reports the last frame and not a sum.
        renderer.clearDrawStats();
        for (auto* system : all) {
            system->update(kStep);
            particleFrames += system->getParticleCount();
        }
        root->visit(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        // Waits for GL to finish, so that a frame's drawing falls inside its own time.
        glFinish();
    }
    state.counters["draw_calls"] = static_cast<double>(renderer.getDrawnBatches());
    // A rate of particles per second, inverted to seconds per particle: a 2 ms frame with 20,000
    // live particles reads as 100 ns.
    state.counters["time_per_particle"] = benchmark::Counter(static_cast<double>(particleFrames),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    root->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

// Arguments: particles per system, emitter mode (0 gravity, 1 radius).
BENCHMARK(BM_ParticleSystems)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
