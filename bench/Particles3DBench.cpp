/*
 * Measures the 3D particle runtime: a billboard technique, a ribbon trail technique and the noise
 * function, the last against a plain reference version. The two technique benchmarks share a
 * pattern: build, start, run warm-up frames of update, draw and render, then time the same three
 * calls. Replaced global allocation functions bump one counter, and the difference across the
 * timed loop gives the allocations per frame. A memcpy benchmark supplies the bandwidth to set
 * beside the billboard's vertex byte rate. The technique benchmarks need a bound GL surface and
 * skip themselves without one.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/core/math/Mat4.h"
#include "ember/director/Director.h"
#include "ember/particles3d/runtime/PSDynamicAttribute.h"
#include "ember/particles3d/runtime/EMPSBoxEmitter.h"
#include "ember/particles3d/runtime/PSCircleEmitter.h"
#include "ember/particles3d/runtime/PSLineEmitter.h"
#include "ember/particles3d/runtime/PSMeshSurfaceEmitter.h"
#include "ember/particles3d/runtime/PSPointEmitter.h"
#include "ember/particles3d/runtime/PSPositionEmitter.h"
#include "ember/particles3d/runtime/PSSlaveEmitter.h"
#include "ember/particles3d/runtime/PSSphereSurfaceEmitter.h"
#include "ember/particles3d/runtime/PSLookAffectors.h"
#include "ember/particles3d/runtime/PSMotionAffectors.h"
#include "ember/particles3d/runtime/PSNoise3D.h"
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/particles3d/runtime/PSRibbonTrail.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/scene/Node.h"

// Every allocation of the process is counted, so that a benchmark can report what its
// steady state allocates.
namespace {
// Constant-initialised, so it is ready for allocations made by static constructors before main.
std::atomic<long> g_allocations{0};
} // namespace

// Replacement allocation functions must be in the global namespace, which is why the unnamed one
// closes above. Relaxed order is enough, as the counter guards no other data. A size of 0 becomes
// 1 because malloc(0) may return null, which would look like a failure here.
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array counts once.
void* operator new[](size_t size) { return operator new(size); }
// Reports failure by returning null, as callers of the nothrow form expect, and counts the attempt
// either way.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Kept out of line: inlined at a delete of what `new` gave, the free reads to the compiler as a
// mismatched deallocation (-Wmismatched-new-delete).
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms drop the size, since free needs just the pointer. All the forms must stay paired
// with the malloc above.
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }

using namespace ember;

namespace {

constexpr float kStep = 1.0f / 60.0f;

// The surface lives until the process ends; later calls just bind it again.
benchsupport::HeadlessSurface& surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(256, 256);
    }();
    s->bind();
    return *s;
}

// Gives a new object on each call, so no two setters are handed the same attribute.
PSDynamicAttributeFixed* fixed(float v) { return new PSDynamicAttributeFixed(v); }

// The technique of the issue: a box emitter, gravity, colour, scale and texture rotation,
// billboards; about `live` particles alive once it has run for a life.
PSParticleSystem3D* busyTechnique(int live) {
    auto* technique = PSParticleSystem3D::create();
    // This reference passes to the caller, who has to release the technique.
    technique->retain();
    // A tenth of headroom keeps the quota from cutting the population short: 15,000 live gives
    // 16,500.
    technique->setParticleQuota(static_cast<unsigned int>(live + live / 10));
    auto* box = EMPSBoxEmitter::create();
    // Rate times life gives the population: for 15,000 live, 7,500 a second over 2 s. Changing the
    // life below means changing this divisor too.
    box->setDynEmissionRate(fixed(static_cast<float>(live) / 2.0f));
    box->setDynTotalTimeToLive(fixed(2.0f));
    box->setDynVelocity(fixed(20.0f));
    technique->addEmitter(box);
    auto* gravity = PSGravityAffector::create();
    gravity->setGravity(1000.0f);
    technique->addAffector(gravity);
    auto* colour = PSColorAffector::create();
    // The two keys run from opaque yellow at 0 to red with zero alpha at 1.
    colour->addColor(0.0f, Vec4(1, 1, 0, 1));
    colour->addColor(1.0f, Vec4(1, 0, 0, 0));
    technique->addAffector(colour);
    auto* scale = PSScaleAffector::create();
    scale->setDynScaleXYZ(fixed(4.0f));
    technique->addAffector(scale);
    auto* rotator = PSTextureRotator::create();
    technique->addAffector(rotator);
    technique->setRender(PSParticle3DQuadRender::create());
    return technique;
}

// Update and vertex fill of one technique per frame; nothing is drawn (the renderer has no
// view, so its queue is dropped), the vertices are uploaded.
void BM_BillboardTechnique(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    glStateInvalidateCache();
    Renderer renderer;
    PSParticleSystem3D* technique = busyTechnique(static_cast<int>(state.range(0)));
    technique->startParticleSystem();
    // 150 steps of 1/60 s are 2.5 s, past the life of 2 s, so births and deaths balance before
    // timing starts. The warm-up also draws, so that storage set up by the first draws isn't
    // charged to the timed frames.
    for (int frame = 0; frame < 150; ++frame) {
        technique->update(kStep);
        technique->draw(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
    }
    int64_t particleFrames = 0;
    // Taken after the warm-up, so that building the scene isn't counted.
    long allocationsBefore = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        technique->update(kStep);
        technique->draw(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        particleFrames += technique->getAliveParticleCount();
        ++frames;
    }
    // Read before the counters are stored, because adding entries to the counter map allocates as
    // well.
    long allocations = g_allocations.load() - allocationsBefore;
    state.counters["live"] = technique->getAliveParticleCount();
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["time_per_particle"] = benchmark::Counter(static_cast<double>(particleFrames),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Counts 4 * 36 = 144 bytes per live particle, so 15,000 particles make 2,160,000 bytes a
    // frame. BM_MemcpyBandwidth is registered with the same product; change both together.
    state.counters["vertex_bytes"] =
        benchmark::Counter(static_cast<double>(particleFrames) * 4 * 36, benchmark::Counter::kIsRate);
    // The reference from busyTechnique goes first, then those still held by the autorelease pool,
    // so that one run leaves nothing in the pool for the next.
    technique->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// The bandwidth that the vertex bytes compare with: a plain copy of a buffer of that size.
void BM_MemcpyBandwidth(benchmark::State& state) {
    std::vector<char> from(static_cast<size_t>(state.range(0)), 1);
    // Both buffers are filled here, so their pages have been touched before the timing begins.
    std::vector<char> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Together with the clobber, this makes the compiler treat the copied bytes as used;
        // otherwise it could drop the copy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The 2002 improved noise, written plainly, as the reference for the engine's noise.
struct ReferenceNoise {
    // The 256 entries are stored twice so that lookups need no wrap. An entry and a masked
    // coordinate are each at most 255, so their sum is at most 510, and the + 1 neighbour at most
    // 511.
    int p[512];
    ReferenceNoise() {
        static const int permutation[256] = {
            151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
            69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
            94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
            171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
            60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
            1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
            164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
            255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
            119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
            19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
            238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
            181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
            222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
        for (int i = 0; i < 256; ++i) p[256 + i] = p[i] = permutation[i];
    }
    // Eases 0..1 with zero slope at both ends, so that neighbouring cells join smoothly: 0 gives
    // 0, 0.5 gives 0.125 * (0.5 * -12 + 10) = 0.5, and 1 gives 1.
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double lerp(double t, double a, double b) { return a + t * (b - a); }
    // The low four bits pick two of the three offsets and their signs, which equals a dot product
    // with a gradient and needs no table of vectors. For hash 5, u is x and v is z; bit 0 is set
    // and bit 1 clear, so the result is z - x.
    static double grad(int hash, double x, double y, double z) {
        int h = hash & 15;
        double u = h < 8 ? x : y, v = h < 4 ? y : h == 12 || h == 14 ? x : z;
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    }
    double noise(double x, double y, double z) const {
        // floor and not a cast, so that negative input lands in the cell below: -0.25 gives cell
        // -1, masked to 255, and the fraction 0.75. The cells must be taken before the lines below
        // reduce x, y and z to fractions.
        int X = static_cast<int>(std::floor(x)) & 255, Y = static_cast<int>(std::floor(y)) & 255,
            Z = static_cast<int>(std::floor(z)) & 255;
        x -= std::floor(x);
        y -= std::floor(y);
        z -= std::floor(z);
        double u = fade(x), v = fade(y), w = fade(z);
        // Chains the table through X, Y and Z, so that each corner of the cell gets its own hash;
        // the corners at z + 1 are the same indices plus 1.
        int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
        // Blends the eight corners along x, then y, then z. The absolute value folds the signed
        // result, so the noise is never negative.
        return std::fabs(lerp(w,
                              lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
                                   lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
                              lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
                                   lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1)))));
    }
    // Two octaves: the second samples at double the coordinates and weighs 3 against 1.
    double octaves(double x, double y, double z) const { return noise(x, y, z) + 3.0 * noise(2 * x, 2 * y, 2 * z); }
};

void BM_NoiseEngine(benchmark::State& state) {
    PSNoise3D noise;
    noise.initialise(2, 1.0, 1.0, 3.0);
    double x = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise.noise3D(x, 0.37, 0.71));
        // A small step changes the argument in each iteration, so that no result can be reused;
        // 10,000 iterations cross one unit cell.
        x += 0.0001;
    }
    state.SetItemsProcessed(state.iterations());
}

// Uses the same start, step and fixed y and z as BM_NoiseEngine, so that the two figures compare;
// keep them equal.
void BM_NoiseReference(benchmark::State& state) {
    ReferenceNoise noise;
    double x = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(noise.octaves(x, 0.37, 0.71));
        x += 0.0001;
    }
    state.SetItemsProcessed(state.iterations());
}

// A ribbon trail behind every particle of a technique filled to its quota.
void BM_RibbonTrail(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    glStateInvalidateCache();
    Renderer renderer;
    const auto quota = static_cast<unsigned int>(state.range(0));
    Node* holder = Node::create();
    holder->retain();
    auto* technique = PSParticleSystem3D::create();
    // The technique has no retain of its own here: it lives as a child of the holder, whose
    // release at the end lets it go.
    holder->addChild(technique);
    technique->setParticleQuota(quota);
    auto* box = EMPSBoxEmitter::create();
    // One quota's worth a second fills the technique in about 1 s, and a life of 100 s keeps those
    // particles alive well beyond the warm-up.
    box->setDynEmissionRate(fixed(static_cast<float>(quota)));
    box->setDynTotalTimeToLive(fixed(100.0f));
    technique->addEmitter(box);
    auto* ribbon = PSRibbonTrailRender::create();
    technique->setRender(ribbon);
    technique->startParticleSystem();
    // 90 steps are 1.5 s, enough to reach the quota and give the trails some length before
    // counting starts.
    for (int frame = 0; frame < 90; ++frame) {
        technique->update(kStep);
        technique->draw(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
    }
    long allocationsBefore = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        technique->update(kStep);
        technique->draw(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        ++frames;
    }
    state.counters["live"] = technique->getAliveParticleCount();
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations.load() - allocationsBefore) / static_cast<double>(frames);
    // Stopped while the holder still keeps the technique alive.
    technique->stopParticleSystem();
    holder->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK(BM_BillboardTechnique)->Arg(15000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyBandwidth)->Arg(15000 * 4 * 36);
BENCHMARK(BM_NoiseEngine);
BENCHMARK(BM_NoiseReference);
BENCHMARK(BM_RibbonTrail)->Arg(100)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
