/*
 * Follows material scripts into blend, depth and texture settings, and renderer blocks into
 * configured render objects. Materials are compiled from files into one shared cache and found
 * there by name, so a test that needs one loads it before the technique that refers to it. Tests
 * that build renderers or draw run on the offscreen stage, because they need GL; the pure material
 * tests use the plain script fixture. The two tests at the end run a complete system from the
 * fixture files until particles are alive, once from a script path and once from a binary layout
 * built in memory.
 */
#include <GLES2/gl2.h>
#include <tinyxml2.h>

#include <filesystem>
#include <functional>

#include "ScriptFixture.h"
#include "ember/particles3d/runtime/PSBeamRender.h"
#include "ember/particles3d/runtime/PSEmitter.h"
#include "ember/particles3d/runtime/PSParticle3DBoxRender.h"
#include "ember/particles3d/runtime/PSParticle3DEntityRender.h"
#include "ember/particles3d/runtime/PSParticle3DModelRender.h"
#include "ember/particles3d/runtime/PSRibbonTrail.h"
#include "ember/particles3d/script/PSMaterial.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/particles3d/runtime/Particle3DReader.h"
#include "ember/scene/Scene.h"
#include "support/BuildPaths.h"
#include "support/ImageFixtures.h"
#include "support/OffscreenStage.h"

using namespace ember;
using script_test::ScriptFixture;

namespace {

const std::string kFixtures = std::string(EMBER_SOURCE_DIR) + "/tests/particles3d/script/fixtures";

// The fixture tree copied to a fresh folder, with the flare texture written beside it.
std::string copyFixtures(const std::string& name) {
    // Tests work on a copy because they change the tree: a texture is added here, and the drawing
    // test deletes its script.
    const std::string root = testing_support::makeTempDir(name);
    std::filesystem::copy(kFixtures, root, std::filesystem::copy_options::recursive);
    // An output stream makes no folders and would fail without a word, so the folder must exist
    // before the file is opened.
    std::filesystem::create_directories(root + "/fx/textures");
    // Four by four pixels of four bytes each make 64 bytes, all 255: opaque white.
    const image_fixtures::Bytes white(4 * 4 * 4, 255);
    const image_fixtures::Bytes png = image_fixtures::png(4, 4, 6, 8, white);
    // The stream is a temporary that dies at the end of this statement. That flushes and closes
    // the file before the path goes back to a test that loads the texture.
    std::ofstream(root + "/fx/textures/flare.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return root;
}

// A protected member named through a derived struct passes the access check, while the resulting
// pointer still belongs to the base class. It therefore works on the render objects that the
// translator makes.
struct ModelProbe : PSParticle3DModelRender {
    static std::string PSParticle3DModelRender::*model() { return &ModelProbe::_modelFile; }
};
struct TrailProbe : PSRibbonTrailRender {
    static Vec4 PSRibbonTrailRender::*initial() { return &TrailProbe::_initialColor; }
    static size_t PSRibbonTrailRender::*elements() { return &TrailProbe::_maxChainElements; }
};

} // namespace

class MaterialTest : public ScriptFixture {
protected:
    // Wraps the given lines in a material with one technique and one pass, loads the file and
    // returns the cached material. The name serves as both file name and cache key, so a caller
    // needs a new one each time: a path that was already compiled is not translated again.
    PSMaterial* loadMaterial(const std::string& name, const std::string& pass) {
        const std::string path = dir + "/" + name + ".material";
        std::ofstream(path) << "material " << name << " {\ntechnique {\npass {\n" << pass << "\n}\n}\n}\n";
        EXPECT_TRUE(PSMaterialCache::getInstance()->loadMaterials(path));
        return PSMaterialCache::getInstance()->getMaterial(name);
    }
};

TEST_F(MaterialTest, SearchWalksTheTreeByExtension) {
    const std::string root = copyFixtures("pscript-materials");
    PSMaterialCache* cache = PSMaterialCache::getInstance();
    // The result is false although materials are loaded, and it is false for a missing folder as
    // well. It does not tell the two apart, so the test looks the materials up by name.
    EXPECT_FALSE(cache->loadMaterialsFromSearchPaths(root + "/fx/materials"));
    PSMaterial* flare = cache->getMaterial("Flare");
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->blendFunc, (BlendFunc{GL_ONE, GL_ONE}));
    EXPECT_FALSE(flare->depthWrite);
    EXPECT_FALSE(flare->lightingEnabled);
    // The material keeps the bare file name from the script. The folder is added when a renderer
    // takes over the texture, as a later test checks.
    EXPECT_EQ(flare->textureFile, "flare.png");
    EXPECT_EQ(flare->wrapMode, static_cast<uint32_t>(GL_REPEAT));
    // The extension of this file is in capitals, so the search has to match it without regard to
    // case.
    EXPECT_NE(flare->fileName.find("Fire.MATERIAL"), std::string::npos);
    ASSERT_NE(cache->getMaterial("Extra"), nullptr);
    EXPECT_FALSE(cache->getMaterial("Extra")->depthTest);
    EXPECT_EQ(cache->getMaterial("Backup"), nullptr);
    // A missing folder loads nothing and does not fail.
    EXPECT_FALSE(cache->loadMaterialsFromSearchPaths(root + "/nowhere"));
}

TEST_F(MaterialTest, PassProperties) {
    struct Case {
        std::string pass;
        std::function<bool(PSMaterial*)> holds;
    };
    // ambient needs four numbers: with three it is refused and the first component stays 1, with
    // four it becomes 0.5. specular is less strict: three numbers are accepted, and the fourth
    // component and the shininess then read 0.
    const std::vector<Case> cases = {
        {"ambient 0.5 0.5 0.5", [](PSMaterial* m) { return m->ambientColor.x == 1; }},
        {"ambient 0.5 0.5 0.5 1", [](PSMaterial* m) { return m->ambientColor.x == 0.5f; }},
        {"diffuse 0 1 0 1\nemissive 0 0 1 1",
         [](PSMaterial* m) { return m->diffuseColor.y == 1 && m->emissiveColor.z == 1; }},
        {"specular 1 x 1 1 20",
         [](PSMaterial* m) {
             // The x is not a number and reads as 0 without shifting what follows: the fourth
             // value is still the 1 of the colour and the fifth the shininess 20.
             return m->specularColor.x == 1 && m->specularColor.y == 0 && m->specularColor.w == 1 && m->shininess == 20;
         }},
        {"specular 1 0.5 0.5",
         [](PSMaterial* m) { return m->specularColor.y == 0.5f && m->specularColor.w == 0 && m->shininess == 0; }},
        {"scene_blend zero one",
         [](PSMaterial* m) {
             return m->blendFunc == BlendFunc{GL_ZERO, GL_ONE};
         }},
        {"scene_blend add zero",
         [](PSMaterial* m) {
             // Of two words, the first gives the source factor and the second the destination
             // factor. Here add means the single factor GL_ONE; alone, it sets both factors to
             // GL_ONE, as the Glow material shows further down.
             return m->blendFunc == BlendFunc{GL_ONE, GL_ZERO};
         }},
        {"scene_blend src_colour one",
         [](PSMaterial* m) {
             return m->blendFunc == BlendFunc{GL_SRC_COLOR, GL_ONE};
         }},
        {"scene_blend alpha_blend",
         [](PSMaterial* m) {
             return m->blendFunc == BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
         }},
        {"scene_blend colour_blend",
         [](PSMaterial* m) {
             return m->blendFunc == BlendFunc{GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR};
         }},
        {"scene_blend modulate",
         [](PSMaterial* m) {
             // One word stands for a pair of factors. modulate gives source times destination,
             // because the zero drops the second term of the blend sum.
             return m->blendFunc == BlendFunc{GL_DST_COLOR, GL_ZERO};
         }},
        {"scene_blend add\nscene_blend replace",
         [](PSMaterial* m) {
             // A repeated property overwrites the earlier one. Had add won, the destination factor
             // would be GL_ONE.
             return m->blendFunc == BlendFunc{GL_ONE, GL_ZERO};
         }},
        {"depth_check On", [](PSMaterial* m) { return m->depthTest; }},
        {"depth_check off\ndepth_write off", [](PSMaterial* m) { return !m->depthTest && !m->depthWrite; }},
        {"lighting sometimes", [](PSMaterial* m) { return m->lightingEnabled; }},
        {"texture_unit {\ntexture a.png\ntex_address_mode mirror\n}\ntexture_unit {\ntexture b.png\n}",
         [](PSMaterial* m) { return m->textureFile == "b.png" && m->wrapMode == GL_MIRRORED_REPEAT; }},
    };
    int index = 0;
    // In the last row both texture units write to the same material. The second replaces a.png
    // with b.png, and as it names no address mode, the mirror of the first stays. In the row
    // before it, sometimes is neither on nor off and lighting stays enabled.
    for (const Case& c : cases) {
        PSMaterial* material = loadMaterial("pass" + std::to_string(index++), c.pass);
        ASSERT_NE(material, nullptr) << c.pass;
        EXPECT_TRUE(c.holds(material)) << c.pass;
    }
}

TEST_F(MaterialTest, CompiledFilesAreNotTranslatedAgain) {
    const std::string path = dir + "/again.material";
    std::ofstream(path) << "material Again {\n}\n";
    PSMaterialCache* cache = PSMaterialCache::getInstance();
    EXPECT_TRUE(cache->loadMaterials(path));
    PSMaterial* first = cache->getMaterial("Again");
    // The second call still reports success, and the unchanged pointer below shows that the first
    // material was kept and not built anew.
    EXPECT_TRUE(cache->loadMaterials(path));
    EXPECT_EQ(cache->getMaterial("Again"), first);
    EXPECT_FALSE(cache->loadMaterials(dir + "/missing.material"));
}

TEST_F(MaterialTest, TechniqueTakesTheMaterialBlend) {
    // Loaded first, so that the name is known when the technique asks for its blend.
    loadMaterial("Glow", "scene_blend add");
    PSParticleSystem3D* t = loadTechnique("material Glow");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getBlendFunc(), (BlendFunc{GL_ONE, GL_ONE}));
}

// Renderers build their GL programs, so these run on the offscreen stage.
class RendererTranslatorTest : public script_test::ScriptFixtureOn<testing_support::OffscreenStage> {
protected:
    // Returns the render object of a technique with one renderer block, or null if either the
    // technique or the renderer was refused. Text passed as extra goes directly in front of the
    // word renderer, so it has to end with a line break.
    PSRender* renderer(const std::string& type, const std::string& body, const std::string& extra = "") {
        PSParticleSystem3D* t = loadTechnique(extra + "renderer " + type + " {\n" + body + "\n}");
        return t ? static_cast<PSRender*>(t->getRender()) : nullptr;
    }
};

TEST_F(RendererTranslatorTest, EveryKeywordSetsItsProperty) {
    struct Case {
        const char* type;
        std::string body;
        std::function<bool(PSRender*)> holds;
    };
    using Quad = PSParticle3DQuadRender;
    // mesh_name replaces the extension with e3b: ship.mesh becomes ship.e3b, while ship has no dot
    // and becomes just e3b.
    const std::vector<Case> cases = {
        {"Billboard", "billboard_type perpendicular_self\nbillboard_origin bottom_center",
         [](PSRender* r) {
             auto* q = dynamic_cast<Quad*>(r);
             return q->getType() == Quad::PERPENDICULAR_SELF && q->getOrigin() == Quad::BOTTOM_CENTER;
         }},
        {"Billboard",
         "billboard_origin center_right\nbillboard_rotation_type vertex\ncommon_direction 1 0 0\ncommon_up_vector 0 0 "
         "1",
         [](PSRender* r) {
             auto* q = dynamic_cast<Quad*>(r);
             return q->getOrigin() == Quad::CENTER_RIGHT && q->getRotateType() == Quad::VERTEX &&
                    q->getCommonDirection().x == 1 && q->getCommonUp().z == 1;
         }},
        {"Billboard", "texture_coords_rows 2\ntexture_coords_columns 3\ncommon_direction 1 0",
         [](PSRender* r) {
             auto* q = dynamic_cast<Quad*>(r);
             // common_direction is given two numbers in this row and needs three, so it is refused
             // and its Z still reads 1.
             return q->getTextureCoordsRows() == 2 && q->getTextureCoordsColumns() == 3 &&
                    q->getCommonDirection().z == 1;
         }},
        {"Box", "", [](PSRender* r) { return dynamic_cast<PSParticle3DBoxRender*>(r) != nullptr; }},
        {"Sphere", "", [](PSRender* r) { return dynamic_cast<PSSphereRender*>(r) != nullptr; }},
        {"Entity", "mesh_name ship.mesh",
         [](PSRender* r) { return dynamic_cast<PSParticle3DModelRender*>(r)->*ModelProbe::model() == "ship.e3b"; }},
        {"Entity", "mesh_name ship",
         [](PSRender* r) { return dynamic_cast<PSParticle3DModelRender*>(r)->*ModelProbe::model() == "e3b"; }},
        {"Beam",
         "beam_update_interval 0.5\nbeam_deviation 2\nnumber_of_segments 7\nbeam_jump_segments true\nbeam_max_elements "
         "12",
         [](PSRender* r) {
             auto* b = dynamic_cast<PSBeamRender*>(r);
             return b->getUpdateInterval() == 0.5f && b->getDeviation() == 2 && b->getNumberOfSegments() == 7 &&
                    b->isJump() && b->getMaxChainElements() == 12;
         }},
        {"Beam", "beam_vertex_colours true",
         [](PSRender* r) { return dynamic_cast<PSBeamRender*>(r)->isUseVertexColors(); }},
        {"RibbonTrail", "initial_colour 1 0 0",
         [](PSRender* r) { return (dynamic_cast<PSRibbonTrailRender*>(r)->*TrailProbe::initial()).y == 1; }},
        {"RibbonTrail", "ribbontrail_initial_colour 1 0 0 1\nribbontrail_max_elements 20",
         [](PSRender* r) {
             auto* t = dynamic_cast<PSRibbonTrailRender*>(r);
             // Green is the telling component. The row above gives three numbers and is refused,
             // leaving green at 1; the four numbers here bring it to 0. The parentheses are needed
             // because the dot binds tighter than ->*.
             return (t->*TrailProbe::initial()).y == 0 && t->*TrailProbe::elements() == 20;
         }},
    };
    for (const Case& c : cases) {
        PSRender* r = renderer(c.type, c.body);
        ASSERT_NE(r, nullptr) << c.type << ": " << c.body;
        // Without a material the render type stays empty.
        EXPECT_TRUE(r->getRenderType().empty());
        EXPECT_TRUE(c.holds(r)) << c.type << ": " << c.body;
    }
    // An Entity without a mesh_name yields no renderer at all, and Ribbon is not a known type: the
    // full name is RibbonTrail.
    EXPECT_EQ(renderer("Entity", ""), nullptr);
    EXPECT_EQ(renderer("Ribbon", ""), nullptr);
}

// Out-of-range counts would overrun a beam record or make chains that cannot draw.
TEST_F(RendererTranslatorTest, OutOfRangeCountsAreClampedWithAMessage) {
    // Capturing has to begin before the scripts are translated, and it ends before the first
    // ASSERT, which could leave the test with the capture still running.
    testing::internal::CaptureStderr();
    auto* beam = dynamic_cast<PSBeamRender*>(renderer("Beam", "beam_number_segments 150\nmax_elements 1"));
    auto* trail = dynamic_cast<PSRibbonTrailRender*>(renderer("RibbonTrail", "max_elements 0"));
    const std::string output = testing::internal::GetCapturedStderr();
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(trail, nullptr);
    // The limits are 100 segments at the top and 2 chain elements at the bottom: 150 becomes 100,
    // and both 1 and 0 become 2.
    EXPECT_EQ(beam->getNumberOfSegments(), 100u);
    EXPECT_EQ(beam->getMaxChainElements(), 2u);
    EXPECT_EQ(trail->*TrailProbe::elements(), 2u);
    // The message repeats the keyword as the script spells it. beam_number_segments sets the same
    // property as number_of_segments in the table above.
    EXPECT_NE(output.find("beam_number_segments 150 lowered to 100"), std::string::npos);
    EXPECT_NE(output.find("max_elements 0 raised to 2"), std::string::npos);
}

TEST_F(RendererTranslatorTest, MaterialGivesTextureDepthAndBlend) {
    const std::string root = copyFixtures("pscript-renderer");
    PSMaterialCache::getInstance()->loadMaterialsFromSearchPaths(root + "/fx/materials");
    PSParticleSystem3D* t =
        loadTechnique("material Flare\nrenderer Box {\n}\nrenderer Billboard {\n}\nrenderer Nothing {\n}");
    ASSERT_NE(t, nullptr);
    // Of the three renderers the last known one stays: Billboard takes the place of Box, and the
    // unknown Nothing does not remove it.
    auto* quad = dynamic_cast<PSParticle3DQuadRender*>(t->getRender());
    ASSERT_NE(quad, nullptr);
    // Now that a material is found, the render type is filled in; without one it stays empty, as
    // the keyword test expects.
    EXPECT_EQ(quad->getRenderType(), "Billboard");
    EXPECT_FALSE(quad->_depthWrite);
    // The script is one folder deep in the temp folder: its textures sit beside that folder.
    const std::string scriptDir = dir.substr(0, dir.rfind('/') + 1);
    // The path follows from where the script lies, not from where the material was found, which is
    // under root. With dir as /tmp/a/b, scriptDir is /tmp/a/ and the texture is expected at
    // /tmp/a/textures/flare.png.
    EXPECT_EQ(quad->getTextureFile(), scriptDir + "textures/flare.png");
}

namespace {
// Builds on the stage alone and not on the script fixture, so each test has to install the script
// layer before it loads a script.
class ScriptedSystemDrawTest : public testing_support::OffscreenStage {};
} // namespace

// The whole road: materials found beside the script, the script compiled and translated,
// and the system run and drawn by the director.
TEST_F(ScriptedSystemDrawTest, ASystemFromAScriptDraws) {
    psInstallScriptLayer();
    const std::string root = copyFixtures("pscript-draw");
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    PSParticleSystem3D* system = PSParticleSystem3D::create();
    // The test loads no materials itself. Starting from fx/scripts, this call has to find those
    // under fx/materials, and the blend check below depends on it.
    ASSERT_TRUE(system->initWithFilePath(root + "/fx/scripts/burst.pu"));
    scene->addChild(system);
    EXPECT_EQ(system->getName(), "burst");
    PSParticleSystem3D* flame = nullptr;
    // The loop keeps the last child and ends with null if that child is not a particle system, so
    // the technique has to come last.
    for (Node* child : system->getChildren()) flame = dynamic_cast<PSParticleSystem3D*>(child);
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(flame->getName(), "flame");
    // These values mirror the fixture script, so a change to burst.pu has to be carried over here.
    EXPECT_EQ(flame->getParticleQuota(), 4u);
    EXPECT_EQ(flame->getBlendFunc(), (BlendFunc{GL_ONE, GL_ONE}));
    ASSERT_EQ(flame->getEmitters().size(), 1u);
    EXPECT_EQ(flame->getAffectors().size(), 1u);
    EXPECT_EQ(flame->getObservers().size(), 1u);
    system->startParticleSystem();
    // Emission goes by elapsed time, so a few frames must pass before particles are alive and
    // drawn.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_GT(flame->getAliveParticleCount(), 0);
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(32, 24), {255, 0, 0, 255}));
    // This pixel lies away from the particles and must still show the black background; either
    // alpha is accepted.
    EXPECT_TRUE(testing_support::rgbaNear(pixelAt(5, 5), {0, 0, 0, 255}) ||
                testing_support::rgbaNear(pixelAt(5, 5), {0, 0, 0, 0}));
    // A second system from the same script reads no file and fills alike.
    PSParticleSystem3D* again = PSParticleSystem3D::create();
    // With the file gone, the next call can succeed only from the result compiled earlier. It has
    // to use the same path for that.
    std::filesystem::remove(root + "/fx/scripts/burst.pu");
    ASSERT_TRUE(again->initWithFilePath(root + "/fx/scripts/burst.pu"));
    EXPECT_EQ(again->getName(), "burst");
}

// The same system as a node of a binary layout: the 3D node reader places it, the particle
// reader starts it from its script.
TEST_F(ScriptedSystemDrawTest, ASystemFromABinaryLayoutRuns) {
    psInstallScriptLayer();
    studio::registerReaders3D();
    // The loader chooses a reader by the class name in the layout, here Particle3D, so both
    // readers must be registered before the tree is loaded.
    studio::registerParticle3DReader();
    const std::string root = copyFixtures("pscript-layout");
    // Building the options from XML in memory avoids a layout file and lets the script path point
    // into the fresh temp folder.
    const std::string xml =
        "<AbstractNodeData><Position3D X=\"32\" Y=\"24\" Z=\"0\"/>"
        "<FileData Type=\"Normal\" Path=\"" +
        root + "/fx/scripts/burst.pu\"/></AbstractNodeData>";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    flatbuffers::FlatBufferBuilder builder;
    auto options =
        studio::Particle3DReader::getInstance()->createOptionsWithFlatBuffers(document.RootElement(), &builder);
    // The reader returns its options under another offset type, so the raw number o is wrapped
    // anew. The options are complete before the node tree begins, as flatbuffers does not allow
    // one table to be built inside another.
    auto tree = studio::CreateLybNodeTree(
        builder, builder.CreateString("Particle3D"), 0,
        studio::CreateLybOptions(builder, flatbuffers::Offset<studio::LybOptionsData>(options.o)));
    // The buffer can be read only after Finish, and the root points into the builder's memory, so
    // the builder has to live until the node is loaded.
    builder.Finish(tree);
    Node* node = SceneLoader::getInstance()->nodeWithFlatBuffers(
        flatbuffers::GetRoot<studio::LybNodeTree>(builder.GetBufferPointer()));
    auto* system = dynamic_cast<PSParticleSystem3D*>(node);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getPosition3D(), Vec3(32, 24, 0));
    // Nothing here calls startParticleSystem, so this state shows that loading the node started
    // it.
    EXPECT_EQ(system->getState(), ParticleSystem3D::State::RUNNING);
    Scene* scene = Scene::create();
    scene->addChild(system);
    director->runWithScene(scene);
    for (int i = 0; i < 3; ++i) frame();
    PSParticleSystem3D* flame = nullptr;
    for (Node* child : system->getChildren()) flame = dynamic_cast<PSParticleSystem3D*>(child);
    ASSERT_NE(flame, nullptr);
    EXPECT_GT(flame->getAliveParticleCount(), 0);
}
