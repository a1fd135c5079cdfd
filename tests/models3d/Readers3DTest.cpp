/*
 * Feeds small pieces of editor XML to the 3D node readers and checks both the FlatBuffers options
 * they write and the nodes they build from them. Table does the first half: it parses the XML,
 * lets a reader serialise it, verifies the buffer and exposes raw fields by number. The tests then
 * pass its options to the same reader to create a node. The scene sky box, the sprite sheet list
 * and the animation cache live outside the fixture, so tests that touch them reset them.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>

#include "Sprite3DFixture.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/SceneLoader.h"
#include "ember/editor-support/layout-loader/schema/Layout_generated.h"
#include "ember/models3d/Animation3D.h"
#include "ember/models3d/GameNode3DReader.h"
#include "ember/models3d/Light3DReader.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/models3d/Sprite3DReader.h"
#include "ember/models3d/UserCameraReader.h"
#include "ember/renderer/Material.h"
#include "ember/scene/Camera.h"
#include "ember/scene/CameraBackgroundBrush.h"
#include "ember/scene/Light.h"

using namespace ember;
using namespace models3dtest;
namespace mf = modelfixtures;

namespace {

// One element of editor XML through a reader into a finished table.
struct Table {
    // Owns the bytes that options points into, so a Table must stay alive for as long as its
    // options are read.
    flatbuffers::FlatBufferBuilder builder;
    const flatbuffers::Table* options = nullptr;

    Table(studio::NodeReaderProtocol* reader, const std::string& xml) {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        // The XML document is local to the constructor; after Finish everything the tests read
        // comes from the buffer.
        builder.Finish(reader->createOptionsWithFlatBuffers(document.RootElement(), &builder));
        options = flatbuffers::GetRoot<flatbuffers::Table>(builder.GetBufferPointer());
        // Checks offsets and sizes against the real buffer length before a test reads any field.
        flatbuffers::Verifier verifier(builder.GetBufferPointer(), builder.GetSize());
        EXPECT_TRUE(reader->verifyOptions(verifier, options)) << xml;
    }
    template <typename T>
    T field(int number, T otherwise) const {
        // A FlatBuffers vtable starts with two 16-bit sizes, followed by one 16-bit entry for each
        // field. Field 2 is therefore found at 4 + 2 * 2 = 8. If the field was not stored, the
        // caller's fallback comes back, so the fallback should match the schema default when a
        // test expects that default.
        return options->GetField<T>(static_cast<flatbuffers::voffset_t>(4 + 2 * number), otherwise);
    }
    bool has(int number) const {
        // An entry of 0 means the field is absent. The builder normally leaves out values equal to
        // their default, which lets the tests tell a stored value from an implied one.
        return options->GetOptionalFieldOffset(static_cast<flatbuffers::voffset_t>(4 + 2 * number)) != 0;
    }
};

} // namespace

class Readers3DTest : public Sprite3DStage {
protected:
    void TearDown() override {
        // The sky box is static state of the reader and would otherwise reach cameras built in the
        // next test. It is dropped before the stage goes away.
        studio::GameNode3DReader::setSceneSkyBox(nullptr);
        Sprite3DStage::TearDown();
    }
};

TEST_F(Readers3DTest, Node3DOptionsFromXml) {
    Table table(
        studio::Node3DReader::getInstance(),
        R"(<NodeObjectData Name="n" VisibleForFrame="true" Tag="7"><Position3D Z="5"/><Rotation3D X="90"/></NodeObjectData>)");
    // Creation and property setting are both covered: here the reader makes the node itself, while
    // further down it applies the same options to an existing parent.
    Node* node = studio::Node3DReader::getInstance()->createNodeWithFlatBuffers(table.options);
    EXPECT_EQ(node->getName(), "n");
    EXPECT_EQ(node->getTag(), 7);
    EXPECT_FALSE(node->isVisible()) << "only exactly True is visible";
    EXPECT_EQ(node->getPosition3D(), Vec3(0, 0, 5));
    EXPECT_EQ(node->getScaleX(), 0.0f) << "no Scale3D element: scale 0";
    EXPECT_EQ(node->getScaleZ(), 0.0f);
    EXPECT_EQ(node->getCameraMask(), 0);
    EXPECT_EQ(node->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(node->getRotation3D().x, 90.0f);
    EXPECT_FALSE(table.has(4)) << "a camera flag mode of 0 is not stored";
    Node* parent = Node::create();
    Node* child = Node::create();
    // The child is attached before the properties are set, because the mask is passed on to the
    // children present at that moment.
    parent->addChild(child);
    studio::Node3DReader::getInstance()->setPropsWithFlatBuffers(parent, table.options);
    EXPECT_EQ(child->getCameraMask(), 0) << "the mask reaches the children";
}

TEST_F(Readers3DTest, Sprite3DOptionsAndTheSpriteTheyBuild) {
    writeTexture("strip.png", {255, 0, 0, 255});
    const std::string model = files->write("strip.e3b", mf::e3b(mf::skinnedStrip(), 7));
    // LIGHTn selects bit n, so LIGHT3 gives 1 << 3 = 8 and LIGHT2 gives 4. A missing flag, the
    // unknown name LIGHT13 and the lower-case spelling all end at mask 1. The extra LightFlag2
    // attribute does not disturb the result.
    struct Case {
        const char* attributes;
        unsigned int mask;
    } cases[] = {{"", 1},
                 {R"(LightFlag="LIGHT0")", 1},
                 {R"(LightFlag="LIGHT3")", 8},
                 {R"(LightFlag="LIGHT13")", 1},
                 {R"(LightFlag="light3")", 1},
                 {R"(LightFlag="LIGHT2" LightFlag2="x")", 4}};
    for (const Case& c : cases) {
        Table table(studio::Sprite3DReader::getInstance(),
                    std::string("<Sprite3DObjectData ") + c.attributes + R"(><FileData Type="Normal" Path=")" + model +
                        R"("/><Scale3D X="1" Y="1" Z="1"/></Sprite3DObjectData>)");
        auto* sprite =
            static_cast<Sprite3D*>(studio::Sprite3DReader::getInstance()->createNodeWithFlatBuffers(table.options));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getLightMask(), c.mask) << c.attributes;
        EXPECT_EQ(sprite->getMeshCount(), 1u);
    }
    // One element covers the flip, the animation and the colour together. The flip is checked
    // twice, as a stored field and as the culled face side of the mesh's material.
    Table flipped(studio::Sprite3DReader::getInstance(),
                  R"(<Sprite3DObjectData IsFlipped="True" RunAction3D="True"><FileData Path=")" + model +
                      R"("/><CColor A="128" R="255" G="0" B="255"/></Sprite3DObjectData>)");
    EXPECT_EQ(flipped.field<uint8_t>(2, 0), 1);
    auto* sprite =
        static_cast<Sprite3D*>(studio::Sprite3DReader::getInstance()->createNodeWithFlatBuffers(flipped.options));
    EXPECT_EQ(sprite->getMeshByIndex(0)->getMaterial()->getStateBlock()->getCullFaceSide(), 0x0404u);
    EXPECT_TRUE(sprite->isForceDepthWrite()) << "the file's animation runs";
    // The A attribute of CColor becomes the node's opacity, while R, G and B become its colour.
    EXPECT_EQ(sprite->getOpacity(), 128);
    EXPECT_EQ(sprite->getColor(), Color3B(255, 0, 255));

    mf::Model still = mf::skinnedStrip();
    // The same strip without its animations, so the only difference from the sprite above that
    // matters for RunAction3D is that there is nothing to play.
    still.animations.clear();
    const std::string stillPath = files->write("still.e3b", mf::e3b(still, 7));
    Table noAnimation(
        studio::Sprite3DReader::getInstance(),
        R"(<Sprite3DObjectData RunAction3D="True"><FileData Path=")" + stillPath + R"("/></Sprite3DObjectData>)");
    auto* stillSprite =
        static_cast<Sprite3D*>(studio::Sprite3DReader::getInstance()->createNodeWithFlatBuffers(noAnimation.options));
    EXPECT_FALSE(stillSprite->isForceDepthWrite()) << "a model without animation runs no action";

    Table missing(studio::Sprite3DReader::getInstance(),
                  R"(<Sprite3DObjectData RunAction3D="true"><FileData Path="nowhere.e3b"/></Sprite3DObjectData>)");
    auto* empty =
        static_cast<Sprite3D*>(studio::Sprite3DReader::getInstance()->createNodeWithFlatBuffers(missing.options));
    // A model file that cannot be found still yields a sprite, only without meshes, so a layout
    // keeps its node.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getMeshCount(), 0u);
    // Empties the shared cache so that animations loaded from this test's files do not stay behind
    // for later tests.
    Animation3DCache::getInstance()->removeAllAnimations();
}

TEST_F(Readers3DTest, CameraOptions) {
    struct Case {
        const char* xml;
        float nearClip, farClip, fov;
        unsigned short flag;
    } cases[] = {
        {R"(<C/>)", 1, 1000, 60, 0},
        {R"(<C Fov="45"><ClipPlane/></C>)", 0, 0, 45, 0},
        {R"(<C UserCameraFlagMode="USER2" CameraFlagData="12"><ClipPlane X="2" Y="50"/></C>)", 2, 50, 60, 12},
        {R"(<C CameraFlagData="12" UserCameraFlagMode="USER2"/>)", 1, 1000, 60, 12},
        {R"(<C CameraFlagData="0" UserCameraFlagMode="USER2"/>)", 1, 1000, 60, 4},
    };
    for (const Case& c : cases) {
        Table table(studio::UserCameraReader::getInstance(), c.xml);
        // The condition can fail only for rows with a field of view of 60; the 45 row passes
        // whether or not the field is stored.
        EXPECT_FALSE(table.has(1) && c.fov == 60) << "the default field of view is not stored";
        EXPECT_EQ(table.field<float>(2, 1), c.nearClip) << c.xml;
        EXPECT_EQ(table.field<float>(3, 1000), c.farClip) << c.xml;
        auto* camera =
            static_cast<Camera*>(studio::UserCameraReader::getInstance()->createNodeWithFlatBuffers(table.options));
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->getCameraFlag(), c.flag) << c.xml;
        // Element 5 of a perspective matrix is 1 / tan(fov / 2). Dividing by 360 instead of 180
        // halves the angle while turning degrees into radians: 60 degrees gives 1 / tan(30
        // degrees), about 1.732. The clip planes play no part in it, so the row with both planes
        // at 0 can be checked too.
        EXPECT_NEAR(camera->getProjectionMatrix().m[5], 1 / std::tan(c.fov * 3.14159265f / 360), 1e-4f) << c.xml;
    }
    // An enabled sky box that is marked as not valid is stored as disabled.
    Table noSky(studio::UserCameraReader::getInstance(), R"(<C SkyBoxEnabled="True" SkyBoxValid="False"/>)");
    EXPECT_EQ(noSky.field<uint8_t>(5, 0), 0);
    // The converter is shared, so the list is emptied first to make the count of 1 come from this
    // element alone, and again afterwards.
    studio::LayoutXmlConverter::getInstance()->clearSpriteSheets();
    Table sheet(studio::UserCameraReader::getInstance(),
                R"(<C><LeftImage Path="a.png" Plist="sky.plist" Type="PlistSubImage"/></C>)");
    EXPECT_EQ(studio::LayoutXmlConverter::getInstance()->getSpriteSheets().size(), 1u);
    studio::LayoutXmlConverter::getInstance()->clearSpriteSheets();
}

TEST_F(Readers3DTest, LightOptions) {
    struct Case {
        const char* xml;
        LightType type;
        bool enabled;
        unsigned int flag;
    } cases[] = {
        {R"(<L/>)", LightType::DIRECTIONAL, true, 0},
        {R"(<L Type="point" Enable="true"/>)", LightType::DIRECTIONAL, false, 0},
        {R"(<L Type="POINT" Flag="LIGHT2"/>)", LightType::POINT, true, 4},
        {R"(<L Type="SPOT" OuterAngle="60" Range="9"/>)", LightType::SPOT, true, 0},
        {R"(<L Type="AMBIENT" Intensity="0.5"/>)", LightType::AMBIENT, true, 0},
    };
    for (const Case& c : cases) {
        Table table(studio::Light3DReader::getInstance(), c.xml);
        // The expected value is derived from the XML text itself: only the ambient row contains
        // 0.5 and only the spot row contains Range. The other rows must show the defaults,
        // intensity 1 and range 5.
        EXPECT_FLOAT_EQ(table.field<float>(4, 0), std::string(c.xml).find("0.5") != std::string::npos ? 0.5f : 1.0f);
        EXPECT_FLOAT_EQ(table.field<float>(5, 0), std::string(c.xml).find("Range") != std::string::npos ? 9.0f : 5.0f);
        Node* carrier = studio::Light3DReader::getInstance()->createNodeWithFlatBuffers(table.options);
        ASSERT_EQ(carrier->getChildrenCount(), 1u) << c.xml;
        // The reader returns a plain carrier node and puts the light beneath it as its single
        // child, so the light has to be fetched from there.
        auto* light = static_cast<BaseLight*>(carrier->getChildren().at(0));
        EXPECT_EQ(light->getLightType(), c.type) << c.xml;
        EXPECT_EQ(light->isEnabled(), c.enabled) << c.xml;
        EXPECT_EQ(light->getLightFlag(), c.flag) << c.xml;
        if (c.type == LightType::SPOT) {
            // The angle in the file is the full cone. An OuterAngle of 60 becomes a half angle of
            // 30 degrees, or 0.5236 radians. With no inner angle given, the inner cone closes to
            // 0, whose cosine is 1.
            EXPECT_NEAR(std::acos(static_cast<SpotLight*>(light)->getCosOuterAngle()), 0.5236f, 1e-3f);
            EXPECT_FLOAT_EQ(static_cast<SpotLight*>(light)->getCosInnerAngle(), 1.0f);
        }
    }
}

TEST_F(Readers3DTest, RootSkyBoxReachesCamerasWithoutTheirOwn) {
    const char* faces[] = {"l.png", "r.png", "u.png", "d.png", "f.png", "b.png"};
    std::string xml = R"(<G Name="root" UserData="prop" SkyBoxEnabled="True">)";
    const char* elements[] = {"LeftImage", "RightImage", "UpImage", "DownImage", "ForwardImage", "BackImage"};
    // The six face images are really written to disk and named by path, so the sky box can load
    // them when the root node is created.
    for (int i = 0; i < 6; ++i) {
        const std::string path = writeTexture(faces[i], {0, 0, 255, 255});
        xml += std::string("<") + elements[i] + R"( Type="Normal" Path=")" + path + R"("/>)";
    }
    xml += "</G>";
    Table root(studio::GameNode3DReader::getInstance(), xml);
    EXPECT_EQ(root.field<int32_t>(1, 0), 1) << "the mask of 1 is stored";
    Node* node = studio::GameNode3DReader::getInstance()->createNodeWithFlatBuffers(root.options);
    EXPECT_EQ(node->getName(), "root");
    ASSERT_NE(studio::GameNode3DReader::getSceneSkyBox(), nullptr);
    // UserData is carried by a ComExtensionData component, which is looked up only after the
    // properties have been set.
    studio::GameNode3DReader::getInstance()->setPropsWithFlatBuffers(node, root.options);
    auto* extension = static_cast<studio::ComExtensionData*>(node->getComponent("ComExtensionData"));
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->getCustomProperty(), "prop");

    // The camera has to be created after the root, since it picks up the scene sky box that the
    // root's creation published. The comparison is by pointer: the brush is shared with the scene.
    Table camera(studio::UserCameraReader::getInstance(), "<C/>");
    auto* withSky =
        static_cast<Camera*>(studio::UserCameraReader::getInstance()->createNodeWithFlatBuffers(camera.options));
    EXPECT_EQ(withSky->getBackgroundBrush(), studio::GameNode3DReader::getSceneSkyBox());

    Table bare(studio::GameNode3DReader::getInstance(), "<G/>");
    studio::GameNode3DReader::getInstance()->createNodeWithFlatBuffers(bare.options);
    EXPECT_EQ(studio::GameNode3DReader::getSceneSkyBox(), nullptr) << "a root without a sky box clears it";
}

TEST_F(Readers3DTest, BinaryLayoutBuildsThe3DNodes) {
    // Registered before the loader is used, as the loader has to find the reader for a node from
    // its class name, here "Light3D".
    studio::registerReaders3D();
    SceneLoader::getInstance();
    flatbuffers::FlatBufferBuilder builder;
    tinyxml2::XMLDocument document;
    document.Parse(R"(<L Type="AMBIENT"><Position3D X="1" Y="2" Z="3"/></L>)");
    // FlatBuffers does not allow one table to be built inside another, so the light's options are
    // finished before the tree node that refers to them is started.
    auto options = studio::Light3DReader::getInstance()->createOptionsWithFlatBuffers(document.RootElement(), &builder);
    auto tree = studio::CreateLybNodeTree(
        builder, builder.CreateString("Light3D"), 0,
        studio::CreateLybOptions(builder, flatbuffers::Offset<studio::LybOptionsData>(options.o)));
    builder.Finish(tree);
    Node* node = SceneLoader::getInstance()->nodeWithFlatBuffers(
        flatbuffers::GetRoot<studio::LybNodeTree>(builder.GetBufferPointer()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getPosition3D(), Vec3(1, 2, 3));
    ASSERT_EQ(node->getChildrenCount(), 1u);
    EXPECT_EQ(static_cast<BaseLight*>(node->getChildren().at(0))->getLightType(), LightType::AMBIENT);
}
