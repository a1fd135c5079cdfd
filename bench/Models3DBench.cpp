/*
 * Measures loading of generated 3D models, a frame of skeletal animation and frustum culling.
 * bigModel builds a skinned model in memory and the fixture writer saves it to a scratch folder,
 * in binary or in text form. The load benchmarks read such a file back through Bundle3D, and
 * beside them stand plain reads and parses of the same files as lower bounds. The frame benchmark
 * writes a smaller model of its own, makes 100 rigs from it and poses them each pass. Files and
 * rigs are prepared before the timed loops.
 */
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/ScratchDir.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/core/math/AABB.h"
#include "ember/core/math/Frustum.h"
#include "ember/models3d/Animation3D.h"
#include "ember/models3d/Bone3D.h"
#include "ember/models3d/Bundle3D.h"
#include "ember/models3d/MeshSkin.h"
#include "ember/models3d/Skeleton3D.h"
#include "ember/platform/FileUtils.h"
#include "tools/model-fixtures/ModelFixtureWriter.h"

using namespace ember;
namespace mf = modelfixtures;

namespace {

// 65,536 vertices of 12 floats, a chain of `bones` bones skinning them, and two animations
// with ten keys on every bone.
mf::Model bigModel(int bones) {
    mf::Model model;
    mf::Mesh mesh;
    mesh.attributes = {{3, "GL_FLOAT", "VERTEX_ATTRIB_POSITION", 0},
                       {3, "GL_FLOAT", "VERTEX_ATTRIB_NORMAL", 3},
                       {2, "GL_FLOAT", "VERTEX_ATTRIB_TEX_COORD", 2},
                       {2, "GL_FLOAT", "VERTEX_ATTRIB_BLEND_WEIGHT", 4},
                       {2, "GL_FLOAT", "VERTEX_ATTRIB_BLEND_INDEX", 5}};
    // A 256 by 256 grid, and the most vertices that 16-bit indices can address.
    const int vertices = 65536;
    mesh.vertices.reserve(vertices * 12);
    for (int v = 0; v < vertices; ++v) {
        // Vertex 257 lands at (1, 1).
        const float x = static_cast<float>(v % 256), y = static_cast<float>(v / 256);
        // In attribute order: position, normal, texture coordinate, two weights, two bone indices.
        // The weights 1 and 0 tie each vertex to a single bone: with 100 bones, vertex 257 follows
        // bone 57.
        const float vertex[12] = {x, y, 0, 0, 0, 1, x / 256, y / 256, 1, 0, static_cast<float>(v % bones), 0};
        mesh.vertices.insert(mesh.vertices.end(), vertex, vertex + 12);
    }
    // The box from (0, 0, 0) to (255, 255, 0) encloses the grid exactly, so it has to change along
    // with the positions.
    mf::Part part{"all", {}, {0, 0, 0, 255, 255, 0}};
    // Triangles share no vertices. The last one starts at 65,532, which makes 21,845 triangles and
    // leaves vertex 65,535 unused.
    for (int t = 0; t + 2 < vertices; t += 3)
        part.indices.insert(part.indices.end(), {uint16_t(t), uint16_t(t + 1), uint16_t(t + 2)});
    mesh.parts.push_back(part);
    model.meshes.push_back(mesh);
    model.materials.push_back({"m", {{"d", "big.png", "DIFFUSE", "REPEAT", "REPEAT"}}});

    mf::Node chain{"bone0", true, mf::identity(), {}, {}};
    mf::ModelPart skinned{"all", "m", {}};
    model.hasSkin = true;
    model.skin.root = {"bone0", mf::identity()};
    for (int b = 0; b < bones; ++b) {
        // Each link below lifts a bone by 1 over its parent, so bone b rests at height b and its
        // inverse bind pose moves down by b: bone 3 gets -3.
        skinned.bones.push_back({"bone" + std::to_string(b), mf::translation(0, -b, 0)});
        model.skin.bones.push_back(skinned.bones.back());
        if (b > 0)
            model.skin.links.push_back(
                {"bone" + std::to_string(b), "bone" + std::to_string(b - 1), mf::translation(0, 1, 0)});
    }
    // The bone chain as nested nodes, deepest last.
    std::vector<mf::Node> levels;
    for (int b = 0; b < bones; ++b)
        levels.push_back({"bone" + std::to_string(b), false, mf::translation(0, b ? 1.0f : 0.0f, 0), {}, {}});
    // Children are stored as copies, so this must run from the deepest bone up. With three bones,
    // 2 is copied into 1, and then 1, already holding 2, into 0. The other way round, the copies
    // would lack their descendants.
    for (int b = bones - 1; b > 0; --b) levels[b - 1].children.push_back(levels[b]);
    // Has to be set before levels[0] is copied into model.nodes.
    levels[0].skeleton = true;
    mf::Node body{"body", false, mf::identity(), {skinned}, {}};
    model.nodes = {levels[0], body};
    // loadEverything and the frame benchmark ask for these animations by name.
    for (const char* name : {"walk", "run"}) {
        mf::Animation animation{name, 1.0f, {}};
        for (int b = 0; b < bones; ++b) {
            mf::Track track{"bone" + std::to_string(b), {}};
            for (int k = 0; k < 10; ++k) {
                // Ten keys spread over 0 to 1 with both ends included: key 3 is at a third.
                const float t = k / 9.0f;
                // (0, 0, sin t, cos t) is a unit quaternion, a turn of 2t about z, so the last key
                // stands at 2 radians.
                track.keys.push_back({t, true, true, true, {0, 0, std::sin(t), std::cos(t)}, {1, 1, 1}, {0, 1, t}});
            }
            animation.tracks.push_back(track);
        }
        model.animations.push_back(animation);
    }
    return model;
}

std::string benchDir() {
    static const std::string dir = benchsupport::scratchDir("models3d-bench");
    return dir;
}

// Writes the 100-bone model on the first request for an extension and hands back the remembered
// path afterwards. The path is empty when there is no scratch folder.
const std::string& bigFile(const char* extension) {
    static std::string e3b, e3t;
    std::string& path = std::string(extension) == ".e3b" ? e3b : e3t;
    if (path.empty() && !benchDir().empty()) {
        const mf::Model model = bigModel(100);
        path = benchDir() + "/big" + extension;
        mf::writeFile(path, std::string(extension) == ".e3b" ? mf::e3b(model, 7) : mf::e3t(model, "0.7"));
    }
    return path;
}

// One full load as the benchmarks time it, from creating the bundle to destroying it. load() comes
// first, since the other calls read from the file it opened.
void loadEverything(const std::string& path) {
    Bundle3D* bundle = Bundle3D::createBundle();
    MeshDatas meshes;
    MaterialDatas materials;
    NodeDatas nodes;
    SkinData skin;
    Animation3DData walk, run;
    bundle->load(path);
    bundle->loadMeshDatas(meshes);
    bundle->loadMaterials(materials);
    bundle->loadNodes(nodes);
    bundle->loadSkinData("", &skin);
    bundle->loadAnimationData("walk", &walk);
    bundle->loadAnimationData("run", &run);
    benchmark::DoNotOptimize(meshes.meshDatas.data());
    Bundle3D::destroyBundle(bundle);
}

} // namespace

static void BM_E3bLoad(benchmark::State& state) {
    const std::string& path = bigFile(".e3b");
    for (auto _ : state) loadEverything(path);
}
BENCHMARK(BM_E3bLoad)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read and copied once.
static void BM_E3bReadAndCopy(benchmark::State& state) {
    const std::string& path = bigFile(".e3b");
    for (auto _ : state) {
        Data data = FileUtils::getInstance()->getDataFromFile(path);
        std::vector<unsigned char> copy(static_cast<size_t>(data.getSize()));
        std::memcpy(copy.data(), data.getBytes(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_E3bReadAndCopy)->Unit(benchmark::kMillisecond);

static void BM_E3tLoad(benchmark::State& state) {
    const std::string& path = bigFile(".e3t");
    for (auto _ : state) loadEverything(path);
}
BENCHMARK(BM_E3tLoad)->Unit(benchmark::kMillisecond);

// The floor: rapidjson's own in-place parse of the same text.
static void BM_E3tParseInPlace(benchmark::State& state) {
    const std::string& path = bigFile(".e3t");
    for (auto _ : state) {
        // Parsing in place overwrites the text, so each pass needs a fresh copy. The document may
        // point into that text, which is declared first and therefore destroyed last.
        std::string text = FileUtils::getInstance()->getStringFromFile(path);
        rapidjson::Document document;
        document.ParseInsitu(&text[0]);
        benchmark::DoNotOptimize(document.IsObject());
    }
}
BENCHMARK(BM_E3tParseInPlace)->Unit(benchmark::kMillisecond);

// The reader parses iteratively, so that nesting depth cannot exhaust the stack.
static void BM_E3tParseInPlaceIterative(benchmark::State& state) {
    const std::string& path = bigFile(".e3t");
    for (auto _ : state) {
        std::string text = FileUtils::getInstance()->getStringFromFile(path);
        rapidjson::Document document;
        // This flag makes rapidjson keep its parse state on its own heap stack instead of
        // recursing.
        document.ParseInsitu<rapidjson::kParseIterativeFlag>(&text[0]);
        benchmark::DoNotOptimize(document.IsObject());
    }
}
BENCHMARK(BM_E3tParseInPlaceIterative)->Unit(benchmark::kMillisecond);

// One frame of 100 skinned models of 60 bones: curves evaluated and queued on every bone,
// the skeletons blended and the palettes built.
static void BM_SkinnedFrame100x60(benchmark::State& state) {
    if (benchDir().empty()) {
        state.SkipWithError("no folder for the model");
        return;
    }
    const std::string path = benchDir() + "/skinned60.e3b";
    mf::writeFile(path, mf::e3b(bigModel(60), 7));
    Bundle3D* bundle = Bundle3D::createBundle();
    NodeDatas nodes;
    bundle->load(path);
    bundle->loadNodes(nodes);
    Bundle3D::destroyBundle(bundle);
    Animation3D* animation = Animation3D::create(path, "walk");
    // The pool is cleared before the loop, which would otherwise drop the animation while the rigs
    // still point at its curves.
    animation->retain();
    // The bone chain is reached through nodes.skeleton, so the first ordinary node is "body" with
    // its one skinned part.
    const ModelData* model = nodes.nodes.at(0)->models.at(0);
    // One animated model. It holds a reference to its skeleton and skin, taken by hand below,
    // while the bones and curves in bound are borrowed from the skeleton and the animation.
    struct Rig {
        Skeleton3D* skeleton;
        MeshSkin* skin;
        std::vector<std::pair<Bone3D*, Animation3D::Curves*>> bound;
    };
    std::vector<Rig> rigs;
    for (int i = 0; i < 100; ++i) {
        Rig rig{Skeleton3D::create(nodes.skeleton), nullptr, {}};
        rig.skeleton->retain();
        rig.skin = MeshSkin::create(rig.skeleton, model->bones, model->inverseBindPoses);
        rig.skin->retain();
        // Pairs bones with curves by name once, so the timed loop does no lookups. A curve whose
        // bone is not in the skeleton is left out.
        for (const auto& entry : animation->getBoneCurves())
            if (Bone3D* bone = rig.skeleton->getBoneByName(entry.first)) rig.bound.push_back({bone, entry.second});
        rigs.push_back(rig);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    float time = 0;
    for (auto _ : state) {
        // Advances by a 60th of a second and restarts after passing 1, so one step may fall
        // slightly beyond the last key.
        time = time > 1 ? 0 : time + 1.0f / 60;
        float t[3], r[4], s[3];
        for (Rig& rig : rigs) {
            for (auto& bound : rig.bound) {
                bound.second->translateCurve->evaluate(time, t, EvaluateType::LINEAR);
                bound.second->rotCurve->evaluate(time, r, EvaluateType::QUAT_SLERP);
                bound.second->scaleCurve->evaluate(time, s, EvaluateType::LINEAR);
                // The rig's address tells whose value this is. It stays the same from pass to pass
                // because the vector no longer grows.
                bound.first->setAnimationValue(t, r, s, &rig, 1.0f);
            }
            // Must follow the values of all the rig's bones and precede the palette, which is
            // built from the updated matrices.
            rig.skeleton->updateBoneMatrix();
            benchmark::DoNotOptimize(rig.skin->getMatrixPalette());
        }
    }
    for (Rig& rig : rigs) {
        rig.skin->release();
        rig.skeleton->release();
    }
    animation->release();
    // The function may run several times and rewrites the file each time; emptying the cache makes
    // the next run load the animation anew.
    Animation3DCache::getInstance()->removeAllAnimations();
}
BENCHMARK(BM_SkinnedFrame100x60)->Unit(benchmark::kMicrosecond);

static void BM_AABBFrustum10000(benchmark::State& state) {
    Mat4 projection, view, viewProjection;
    Mat4::createPerspective(60, 1.5f, 1, 1000, &projection);
    Mat4::createLookAt(Vec3(0, 50, 100), Vec3(0, 0, 0), Vec3(0, 1, 0), &view);
    // The view matrix is applied to a point first, then the projection.
    viewProjection = projection * view;
    Frustum frustum;
    frustum.initFrustum(viewProjection);
    std::vector<AABB> boxes;
    for (int i = 0; i < 10000; ++i) {
        // A 100 by 100 grid with steps of 4, from -200 to 196 on x and z; box 5150 is centred at
        // (0, 0, 4). The camera stands at z = 100 and looks at the origin, so some boxes are in
        // view and others lie behind it.
        const Vec3 at(static_cast<float>(i % 100 - 50) * 4, 0, static_cast<float>(i / 100 - 50) * 4);
        boxes.emplace_back(at - Vec3(1, 1, 1), at + Vec3(1, 1, 1));
    }
    for (auto _ : state) {
        int outside = 0;
        for (const AABB& box : boxes) outside += frustum.isOutOfFrustum(box) ? 1 : 0;
        benchmark::DoNotOptimize(outside);
    }
}
BENCHMARK(BM_AABBFrustum10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
