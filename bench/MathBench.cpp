/*
 * Times four small math operations: matrix product, matrix inverse, quaternion interpolation and
 * the bounding rectangle of a transformed rectangle. Inputs are set up before each loop, and
 * results go through DoNotOptimize so the work is not dropped.
 */
#include <benchmark/benchmark.h>

#include "ember/core/AffineTransform.h"
#include "ember/core/math/Mat4.h"
#include "ember/core/math/Quaternion.h"

using namespace ember;

static void BM_Mat4Multiply(benchmark::State& state) {
    Mat4 a, b;
    Mat4::createRotation(Vec3(1, 2, 3), 0.5f, &a);
    Mat4::createTranslation(1, 2, 3, &b);
    for (auto _ : state) {
        // The result is also an input, so each product has to wait for the one before.
        Mat4::multiply(a, b, &a);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_Mat4Multiply);

static void BM_Mat4Inverse(benchmark::State& state) {
    Mat4 m;
    Mat4::createRotation(Vec3(1, 2, 3), 0.5f, &m);
    m.translate(4, 5, 6);
    for (auto _ : state) {
        Mat4 copy = m;
        benchmark::DoNotOptimize(copy.inverse());
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_Mat4Inverse);

static void BM_QuaternionSlerp(benchmark::State& state) {
    const Quaternion a(Vec3(1, 0, 0), 0.3f), b(Vec3(0, 1, 0), 1.2f);
    Quaternion out;
    float t = 0.0f;
    for (auto _ : state) {
        // Steps t from 0.01 up to 1 and starts again, staying in the valid range.
        t = t > 0.99f ? 0.01f : t + 0.01f;
        Quaternion::slerp(a, b, t, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_QuaternionSlerp);

static void BM_RectApplyAffineTransform(benchmark::State& state) {
    // 0.8 and 0.6 are a cosine and a sine, so this is a pure rotation plus a shift.
    const AffineTransform t{0.8f, 0.6f, -0.6f, 0.8f, 100, 50};
    const Rect r(10, 20, 30, 40);
    for (auto _ : state) benchmark::DoNotOptimize(rectApplyAffineTransform(r, t));
}
BENCHMARK(BM_RectApplyAffineTransform);
BENCHMARK_MAIN();
