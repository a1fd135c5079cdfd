// Bone animation against the in-project skeleton runtime, and the armature readers
// against the parsers they stand on.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <rapidjson/document.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/HeadlessSurface.h"
#include "bench/support/ScratchDir.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/core/Value.h"
#include "ember/director/Director.h"
#include "ember/editor-support/armature/Armature.h"
#include "ember/editor-support/armature/ArmatureAnimation.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/DataReaderHelper.h"
#include "ember/editor-support/skeleton/SkeletonAnimation.h"
#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Renderer.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"
#include "ember/scene/Node.h"
#include "ember/scene/SpriteFrameCache.h"

using namespace ember;

namespace {

// Side of the square render target in pixels. pixelRoot derives its scale from it, and the 16 x 16
// grid of 16-pixel cells in both animation benchmarks fills exactly 256.
constexpr int kSurface = 256;
// Both animation fixtures build this many animated bones, and the items-processed counts multiply
// by it, so the two rates stay comparable per bone.
constexpr int kBones = 30;

// Built on the first call and kept for the life of the process, since a GL context is shared by
// all runs. Every call binds it again, so a caller can draw right after asking for it.
benchsupport::HeadlessSurface& surface() {
    static benchsupport::HeadlessSurface* s = [] {
        benchsupport::keepAllocatorMemory();
        return new benchsupport::HeadlessSurface(kSurface, kSurface);
    }();
    s->bind();
    return *s;
}

// The folder is requested once and its name reused. An empty result means there is none, which
// BM_SkeletonsPlaying checks before writing.
std::string scratchDir() {
    static const std::string dir = benchsupport::scratchDir("armature-bench");
    return dir;
}

// Two 4 x 4 frames, "p0.png" and "p1.png", on one white texture.
void registerFrames() {
    // The library may call a benchmark function several times to settle the iteration count, so
    // the frames must go into the shared cache only on the first call.
    static bool done = false;
    if (done) return;
    done = true;
    // 8 x 4 pixels of 4 bytes each, 128 bytes, all 255 for opaque white.
    std::vector<uint8_t> pixels(8 * 4 * 4, 255);
    auto* texture = new Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), Texture2D::PixelFormat::RGBA8888, 8, 4, Size(8, 4));
    ValueMap frames;
    for (int i = 0; i < 2; ++i) {
        ValueMap frame;
        // Frame i starts at x = 4 * i: p1.png becomes "{{4,0},{4,4}}", the right half of the
        // texture.
        frame["frame"] = Value("{{" + std::to_string(i * 4) + ",0},{4,4}}");
        frame["offset"] = Value("{0,0}");
        frame["rotated"] = Value(false);
        frame["sourceSize"] = Value("{4,4}");
        frames["p" + std::to_string(i) + ".png"] = Value(frame);
    }
    ValueMap metadata;
    metadata["format"] = Value(2);
    ValueMap sheet;
    sheet["frames"] = Value(frames);
    sheet["metadata"] = Value(metadata);
    SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture);
}

// 30 bones in a chain, two displays each, every bone turning back and forth over 60 frames.
std::string armatureJson(const std::string& name, int movements = 1) {
    // The tracks are gathered once beside the bones and then pasted into every movement, so extra
    // movements lengthen the text without changing the armature itself.
    std::string bones, tracks;
    for (int b = 0; b < kBones; ++b) {
        const std::string bone = "b" + std::to_string(b);
        // The comma goes in front of every entry but the first, because JSON allows none after the
        // last.
        if (b) bones += ",", tracks += ",";
        // Each bone hangs on the one before it: b0 gets an empty parent and b7 gets "b6". A turn
        // near the root therefore moves everything below it.
        bones += R"({"name": ")" + bone + R"(", "parent": ")" + (b ? "b" + std::to_string(b - 1) : "") +
                 R"(", "x": 3, "z": )" + std::to_string(b) +
                 R"(, "display_data": [{"name": "p0.png", "displayType": 0, "skin_data": [{}]},
                                      {"name": "p1.png", "displayType": 0, "skin_data": [{}]}]})";
        // Two key frames of 30 add up to the movement's "dr" of 60. The skew changes sign between
        // them, and the second also carries "dI": 1, so both displays get used.
        tracks += R"({"name": ")" + bone + R"(", "frame_data": [{"x": 3, "kX": 0.1, "kY": -0.1, "dr": 30},
                                                                 {"x": 3, "kX": -0.1, "kY": 0.1, "dr": 30, "dI": 1}]})";
    }
    std::string moves;
    for (int m = 0; m < movements; ++m) {
        if (m) moves += ",";
        // Movements are named m0, m1 and so on. BM_ArmaturesPlaying plays "m0", so the first name
        // has to stay.
        moves += R"({"name": "m)" + std::to_string(m) + R"(", "dr": 60, "to": 0, "lp": true, "mov_bone_data": [)" +
                 tracks + "]}";
    }
    return R"({"armature_data": [{"name": ")" + name + R"(", "bone_data": [)" + bones +
           R"(]}], "animation_data": [{"name": ")" + name + R"(", "mov_data": [)" + moves + "]}]}";
}

// The same movements in the editor's XML.
std::string armatureXml(const std::string& name, int movements) {
    // The armature and the animation carry the same name, as they do in the JSON text.
    std::string out = R"(<skeleton version="1.9"><armatures><armature name=")" + name + "\">";
    for (int b = 0; b < kBones; ++b)
        out += "<b name=\"b" + std::to_string(b) + "\" parent=\"" + (b ? "b" + std::to_string(b - 1) : "") + "\" z=\"" +
               std::to_string(b) + "\"><d name=\"p0.png\"/><d name=\"p1.png\"/></b>";
    out += "</armature></armatures><animations><animation name=\"" + name + "\">";
    for (int m = 0; m < movements; ++m) {
        out += "<mov name=\"m" + std::to_string(m) + "\" dr=\"60\" to=\"0\" lp=\"1\">";
        // Here x is 3 * b, growing along the chain (b5 gets 15), while the JSON text gives every
        // bone the same 3.
        for (int b = 0; b < kBones; ++b)
            out += "<b name=\"b" + std::to_string(b) + "\"><f x=\"" + std::to_string(3 * b) +
                   "\" y=\"0\" kX=\"5\" kY=\"-5\" dr=\"30\"/><f x=\"" + std::to_string(3 * b) +
                   "\" y=\"0\" kX=\"-5\" kY=\"5\" dr=\"30\" dI=\"1\"/></b>";
        out += "</mov>";
    }
    return out + "</animation></animations></skeleton>";
}

// Movements enough for about 5 MB.
int movementsFor5MB(size_t perMovement) { return int(5 * 1024 * 1024 / perMovement) + 1; }

// Maps pixels to the -1 to 1 range: with scale 2 / 256, pixel 0 lands on -1, 128 on 0 and 256 on
// 1. The node is retained because nothing else owns it, so the caller must release it.
Node* pixelRoot() {
    Node* root = Node::create();
    root->retain();
    root->setScale(2.f / kSurface);
    root->setPosition(-1.f, -1.f);
    return root;
}

void BM_ArmaturesPlaying(benchmark::State& state) {
    // This comes before any other GL work, as the first call creates the context. SkipWithError
    // does not leave the function, hence the return.
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    registerFrames();
    studio::DataReadContext context;
    // This name tags what the reader loads. The clean-up at the end removes the data by the same
    // name, so the two must match.
    context.fileName = "bench.json";
    studio::DataReaderHelper::addDataFromJson(armatureJson("walker"), &context);
    const int count = int(state.range(0));
    Renderer renderer;
    renderer.initGLView();
    // The renderer is new in each run but the cached GL state is global, so what an earlier run
    // left there is dropped before drawing.
    glStateInvalidateCache();
    Node* root = pixelRoot();
    std::vector<studio::Armature*> armatures;
    for (int i = 0; i < count; ++i) {
        studio::Armature* armature = studio::Armature::create("walker");
        // Sixteen to a row, 16 pixels apart: i = 17 goes to (16, 16) and i = 63 to (240, 48). From
        // 256 on, the positions would repeat.
        armature->setPosition(float(i % 16) * 16, float(i / 16 % 16) * 16);
        armature->getAnimation()->play("m0");
        root->addChild(armature);
        armatures.push_back(armature);
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        // Cleared every frame, so draw_calls below reports the last frame and not a sum over all
        // iterations.
        renderer.clearDrawStats();
        // Armatures are stepped by hand because no scheduler runs here. The fixed step keeps the
        // animation independent of how fast the machine is.
        for (studio::Armature* armature : armatures) armature->update(1.0f / 60);
        root->visit(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        // GL calls may return before the work is done; waiting here keeps each frame's drawing
        // inside its own iteration.
        glFinish();
    }
    state.counters["draw_calls"] = double(renderer.getDrawnBatches());
    state.SetItemsProcessed(state.iterations() * count * kBones); // bones per second
    root->release();
    studio::ArmatureDataManager::getInstance()->removeArmatureFileInfo("bench.json");
    // No director loop runs to drain the pool, so the autoreleased references from the create
    // calls would pile up from run to run.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// The skeleton runtime with the same bones, one region attachment on each.
void BM_SkeletonsPlaying(benchmark::State& state) {
    if (!surface().isReady()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    Director::getInstance();
    const std::string dir = scratchDir();
    if (dir.empty()) {
        state.SkipWithError("no folder for the skeleton's files");
        return;
    }
    {
        // The atlas page is found by its file; its pixels go straight into the texture cache.
        std::ofstream(dir + "/page.png") << "stand-in";
        // The file must exist before its path is resolved. The temporary stream above closes at
        // the end of its statement, so it does by now.
        const std::string page = FileUtils::getInstance()->fullPathForFilename(dir + "/page.png");
        std::vector<uint8_t> pixels(8 * 4 * 4, 255);
        auto* image = new Image();
        image->initWithRawData(pixels.data(), ssize_t(pixels.size()), 8, 4, 8);
        Director::getInstance()->getTextureCache()->addImage(image, page);
        // The reference from new is given back once the texture cache has taken the pixels.
        image->release();
        // The page line must name the file written above, and the region "p0" is the one that the
        // slots and the skin refer to.
        std::ofstream(dir + "/sk.atlas") << "\npage.png\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                                            "p0\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n"
                                            "  offset: 0, 0\n  index: -1\n";
        // Only the bone list starts with an entry, the root, so its later entries can begin with a
        // comma unconditionally while the other three lists test b.
        std::string bones = R"({"name": "root"})", slots, skins, timeline;
        for (int b = 0; b < kBones; ++b) {
            const std::string bone = "b" + std::to_string(b);
            bones += R"(, {"name": ")" + bone + R"(", "parent": ")" + (b ? "b" + std::to_string(b - 1) : "root") +
                     R"(", "x": 3})";
            slots += std::string(b ? "," : "") + R"({"name": "s)" + std::to_string(b) + R"(", "bone": ")" + bone +
                     R"(", "attachment": "p0"})";
            skins +=
                std::string(b ? "," : "") + R"("s)" + std::to_string(b) + R"(": {"p0": {"width": 4, "height": 4}})";
            // The angle goes from 6 to -6 and back to 6 within one second. Equal ends let the loop
            // restart without a jump.
            timeline +=
                std::string(b ? "," : "") + R"(")" + bone +
                R"(": {"rotate": [{"time": 0, "angle": 6}, {"time": 0.5, "angle": -6}, {"time": 1, "angle": 6}]})";
        }
        std::ofstream(dir + "/sk.json") << R"({"bones": [)" + bones + R"(], "slots": [)" + slots +
                                               R"(], "skins": {"default": {)" + skins +
                                               R"(}}, "animations": {"m0": {"bones": {)" + timeline + "}}}}";
    }
    const int count = int(state.range(0));
    Renderer renderer;
    renderer.initGLView();
    glStateInvalidateCache();
    Node* root = pixelRoot();
    std::vector<skel::SkeletonAnimation*> skeletons;
    for (int i = 0; i < count; ++i) {
        auto* node =
            skel::SkeletonAnimation::createWithJsonFile((dir + "/sk.json").c_str(), (dir + "/sk.atlas").c_str());
        // The loader reads the files just written and yields null on failure. The root has to be
        // released here because the clean-up at the end is skipped.
        if (!node) {
            state.SkipWithError("skeleton fixture did not load");
            root->release();
            return;
        }
        node->setPosition(float(i % 16) * 16, float(i / 16 % 16) * 16);
        node->setAnimation(0, "m0", true);
        root->addChild(node);
        skeletons.push_back(node);
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.clearDrawStats();
        for (auto* node : skeletons) node->update(1.0f / 60);
        root->visit(&renderer, Mat4::IDENTITY, 0);
        renderer.render();
        glFinish();
    }
    state.counters["draw_calls"] = double(renderer.getDrawnBatches());
    // The skeleton has a root besides its 30 moving bones. It is left out so that the figure
    // matches the armature benchmark's.
    state.SetItemsProcessed(state.iterations() * count * kBones);
    root->release();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Built on first use and returned by reference, before the timed loop starts. Both JSON benchmarks
// thus read identical bytes and neither times the generation.
const std::string& bigJson() {
    static const std::string text = [] {
        const size_t one = armatureJson("x", 1).size();
        return armatureJson("big", movementsFor5MB(one));
    }();
    return text;
}

const std::string& bigXml() {
    static const std::string text = [] {
        const size_t one = armatureXml("x", 1).size();
        return armatureXml("big", movementsFor5MB(one));
    }();
    return text;
}

void BM_ReadArmatureJson5MB(benchmark::State& state) {
    const std::string& text = bigJson();
    for (auto _ : state) {
        studio::DataReadContext context;
        context.fileName = "big.json";
        studio::DataReaderHelper::addDataFromJson(text, &context);
        // Removal sits inside the loop so that no pass finds the previous one's data. Its cost is
        // part of the measured time.
        studio::ArmatureDataManager::getInstance()->removeArmatureFileInfo("big.json");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

// Baseline for BM_ReadArmatureJson5MB: the same text parsed into a plain document, so the gap
// between the two is what the reader adds.
void BM_RapidjsonParse5MB(benchmark::State& state) {
    const std::string& text = bigJson();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        // Using a result stops the compiler from discarding the parse. The document is also
        // destroyed in each pass, so freeing the tree is timed.
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_ReadArmatureXml5MB(benchmark::State& state) {
    const std::string& text = bigXml();
    for (auto _ : state) {
        studio::DataReadContext context;
        context.fileName = "big.xml";
        studio::DataReaderHelper::addDataFromXml(text, &context);
        studio::ArmatureDataManager::getInstance()->removeArmatureFileInfo("big.xml");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

// Baseline for BM_ReadArmatureXml5MB over the same text. Parse works on its own copy, so the
// shared string stays intact for the next pass.
void BM_Tinyxml2Parse5MB(benchmark::State& state) {
    const std::string& text = bigXml();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.RootElement());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

} // namespace

BENCHMARK(BM_ArmaturesPlaying)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
// The counts must equal those of the armature benchmark for the rows to be compared; 64 fills four
// rows of the grid.
BENCHMARK(BM_SkeletonsPlaying)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadArmatureJson5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidjsonParse5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArmatureXml5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tinyxml2Parse5MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
