/*
 * Loads small generated models as sprites and checks the drawing, the materials and the structure
 * that result. Most tests write a strip with two bones and a one-colour texture, place it at a
 * known spot in the 64 by 64 target, run a frame and then look at pixels or at the mesh's material
 * and command. Changes to opacity, lights or bones are followed by another frame, or by an
 * explicit bone update, before they are checked. Other tests cover shared buffers, child sprites,
 * attach nodes and rejected models.
 */
#include <gtest/gtest.h>

#include "Sprite3DFixture.h"
#include "ember/models3d/AttachNode.h"
#include "ember/models3d/Bone3D.h"
#include "ember/models3d/MeshSkin.h"
#include "ember/models3d/Skeleton3D.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/models3d/Sprite3DMaterial.h"
#include "ember/renderer/Material.h"
#include "ember/renderer/MeshIndexData.h"
#include "ember/renderer/Technique.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/GLProgramCache.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/scene/Light.h"

using namespace ember;
using namespace models3dtest;
namespace mf = modelfixtures;

namespace {

// The strip, 8 pixels per unit, with its bottom centre at (32, 24): x 24..40, y 24..40.
Sprite3D* placed(Sprite3D* sprite) {
    // The strip spans 2 units each way, so a scale of 8 makes it 16 pixels wide and high. The
    // pixel positions in the tests rely on these numbers.
    sprite->setPosition3D(Vec3(32, 24, 0));
    sprite->setScale(8);
    return sprite;
}

} // namespace

class Sprite3DTest : public Sprite3DStage {};

TEST_F(Sprite3DTest, SkinnedStripDrawsAndFollowsItsBones) {
    writeTexture("strip.png", {255, 0, 0, 255});
    files->write("strip.e3b", mf::e3b(mf::skinnedStrip(), 7));
    Sprite3D* sprite = Sprite3D::create("strip.e3b");
    ASSERT_NE(sprite, nullptr);
    scene->addChild(placed(sprite));
    ASSERT_EQ(sprite->getMeshCount(), 1u);
    Mesh* mesh = sprite->getMeshByIndex(0);
    ASSERT_NE(mesh->getSkin(), nullptr);
    EXPECT_EQ(mesh->getSkin()->getBoneCount(), 2u);
    ASSERT_NE(sprite->getSkeleton(), nullptr);
    EXPECT_EQ(static_cast<Sprite3DMaterial*>(mesh->getMaterial())->getMaterialType(),
              Sprite3DMaterial::MaterialType::UNLIT);

    frame();
    // Two points inside the strip, then one to the right of x = 40 and one above y = 40.
    EXPECT_TRUE(isRed(pixelAt(32, 30)));
    EXPECT_TRUE(isRed(pixelAt(26, 38)));
    EXPECT_TRUE(isBackground(pixelAt(44, 38)));
    EXPECT_TRUE(isBackground(pixelAt(32, 44)));

    // Moving the tip one unit right shears the strip's top edge by 8 pixels.
    Bone3D* tip = sprite->getSkeleton()->getBoneByName("tip");
    // The tip rests at height 1, so keeping y at 1 makes this a pure sideways move. The top edge
    // goes from x 24..40 to 32..48, which uncovers x = 26 near the top and covers x = 44.
    const float moved[3] = {1, 1, 0};
    tip->setAnimationValue(moved, nullptr, nullptr);
    frame();
    EXPECT_TRUE(isBackground(pixelAt(26, 38)));
    EXPECT_TRUE(isRed(pixelAt(44, 38)));
    EXPECT_TRUE(isRed(pixelAt(32, 26))) << "the root's vertices stay";
}

TEST_F(Sprite3DTest, HalfOpaqueMeshesDrawTransparent) {
    writeTexture("strip.png", {255, 0, 0, 255});
    files->write("strip.e3b", mf::e3b(mf::skinnedStrip(), 7));
    Sprite3D* sprite = Sprite3D::create("strip.e3b");
    scene->addChild(placed(sprite));
    // A non-zero order makes the later change visible: the opaque command keeps 5, whereas the
    // transparent one is queued with 0.
    sprite->setGlobalZOrder(5);
    frame();
    Mesh* mesh = sprite->getMeshByIndex(0);
    EXPECT_FALSE(mesh->getMeshCommand().isTransparent());
    EXPECT_EQ(mesh->getMeshCommand().getGlobalOrder(), 5.0f);
    EXPECT_TRUE(mesh->getMaterial()->getStateBlock()->isDepthWrite());
    // The material and command are looked at only after the next frame, as that is when the new
    // opacity reaches them.
    sprite->setOpacity(128);
    frame();
    EXPECT_TRUE(mesh->getMeshCommand().isTransparent());
    EXPECT_EQ(mesh->getMeshCommand().getGlobalOrder(), 0.0f);
    EXPECT_TRUE(mesh->getMaterial()->getStateBlock()->isBlend());
    EXPECT_FALSE(mesh->getMaterial()->getStateBlock()->isDepthWrite());
    const auto pixel = pixelAt(32, 30);
    // Red 255 at opacity 128 over black gives 255 * 128 / 255 = 128; the tolerance allows for
    // rounding.
    EXPECT_NEAR(pixel[0], 128, 8) << "blended over black";
    // Transparent meshes normally do not write depth, and this setting overrides that without
    // touching the opacity.
    sprite->setForceDepthWrite(true);
    frame();
    EXPECT_TRUE(mesh->getMaterial()->getStateBlock()->isDepthWrite()) << "forced";
}

TEST_F(Sprite3DTest, TheCacheSharesBuffersAndTheBoxFollowsTheNode) {
    writeTexture("strip.png", {255, 0, 0, 255});
    // The upper-case extension is deliberate: it must load like the lower-case one, while the
    // cut-off "e3" below must not.
    files->write("strip.E3B", mf::e3b(mf::skinnedStrip(), 7));
    Sprite3D* first = Sprite3D::create("strip.E3B");
    Sprite3D* second = Sprite3D::create("strip.E3B");
    ASSERT_TRUE(first && second);
    // Vertex data is one shared object, but material and program state are separate, so changing
    // one sprite's look leaves the other alone.
    EXPECT_EQ(first->getMeshVertexDatas().at(0), second->getMeshVertexDatas().at(0));
    EXPECT_NE(first->getMeshByIndex(0)->getMaterial(), second->getMeshByIndex(0)->getMaterial());
    EXPECT_NE(first->getMeshByIndex(0)->getGLProgramState(), second->getMeshByIndex(0)->getGLProgramState());
    EXPECT_EQ(Sprite3D::create("strip.e3"), nullptr);

    const AABB& box = placed(first)->getAABB();
    EXPECT_NEAR(box._min.x, 24, 1e-3f);
    EXPECT_NEAR(box._max.y, 40, 1e-3f);
    // With the origin at 0 the left edge is at -1 * 8 = -8. The box is asked for again, since it
    // is the call that has to notice the move.
    first->setPosition3D(Vec3(0, 0, 0));
    EXPECT_NEAR(first->getAABB()._min.x, -8, 1e-3f) << "recomputed when the node moves";

    Sprite3D* empty = Sprite3D::create();
    // A sprite without meshes has an inverted box, with its maximum below its minimum, so the
    // width is negative and not 0.
    EXPECT_FLOAT_EQ(empty->getBoundingBox().size.width, -199998);
}

TEST_F(Sprite3DTest, RigidPartsOfSeveralNodesBecomeChildSprites) {
    // Both objects use the same three vertices, with opposite winding. With two nodes the parent
    // keeps no mesh of its own, and each part gets a child sprite named after its object.
    files->write("two.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no left\nf 1 2 3\no right\nf 1 3 2\n");
    Sprite3D* two = Sprite3D::create("two.obj");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->getMeshCount(), 0u);
    ASSERT_EQ(two->getChildrenCount(), 2u);
    EXPECT_EQ(two->getChildren().at(0)->getName(), "left");
    auto* left = dynamic_cast<Sprite3D*>(two->getChildren().at(0));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->getMeshCount(), 1u);
    // The file names no material, so the part ends up with the type that has no texture.
    EXPECT_EQ(static_cast<Sprite3DMaterial*>(left->getMeshByIndex(0)->getMaterial())->getMaterialType(),
              Sprite3DMaterial::MaterialType::UNLIT_NO_TEXTURE);

    files->write("one.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no only\nf 1 2 3\n");
    Sprite3D* one = Sprite3D::create("one.obj");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getMeshCount(), 1u) << "a single node's part goes into the sprite itself";
    EXPECT_EQ(one->getName(), "only");
    EXPECT_EQ(one->getChildrenCount(), 0u);
}

TEST_F(Sprite3DTest, AttachNodesFollowTheirBone) {
    writeTexture("strip.png", {255, 0, 0, 255});
    files->write("strip.e3t", mf::e3t(mf::skinnedStrip(), "0.7"));
    Sprite3D* sprite = Sprite3D::create("strip.e3t");
    ASSERT_NE(sprite, nullptr);
    // An unknown bone name gives null rather than a node that would not follow anything.
    EXPECT_EQ(sprite->getAttachNode("nose"), nullptr);
    AttachNode* tip = sprite->getAttachNode("tip");
    ASSERT_NE(tip, nullptr);
    // Asking twice for the same bone must return the same node, so things attached through
    // separate calls end up together.
    EXPECT_EQ(sprite->getAttachNode("tip"), tip);
    // The sprite is not in the scene, so no frame updates its bones and the test has to do it.
    sprite->getSkeleton()->updateBoneMatrix();
    EXPECT_FLOAT_EQ(tip->getNodeToWorldTransform().m[13], 1.0f);
    const float moved[3] = {2, 3, 0};
    sprite->getSkeleton()->getBoneByName("tip")->setAnimationValue(moved, nullptr, nullptr);
    sprite->getSkeleton()->updateBoneMatrix();
    EXPECT_FLOAT_EQ(tip->getNodeToWorldTransform().m[12], 2.0f);
    // This is not the inverse of the matrix above, which would have -2 here; code that uses it has
    // to expect the bone's own offset.
    EXPECT_FLOAT_EQ(tip->getWorldToNodeTransform().m[12], 2.0f) << "bone world times the own transform";
    Sprite3D* bare = Sprite3D::create();
    EXPECT_EQ(bare->getAttachNode("tip"), nullptr);
}

TEST_F(Sprite3DTest, LightsSwitchToLitMaterialsByMask) {
    writeTexture("strip.png", {255, 255, 255, 255});
    files->write("strip.e3b", mf::e3b(mf::skinnedStrip(), 7));
    Sprite3D* sprite = Sprite3D::create("strip.e3b");
    scene->addChild(placed(sprite));
    AmbientLight* light = AmbientLight::create(Color3B(255, 0, 0));
    light->setLightFlag(2);
    scene->addChild(light);
    sprite->setLightMask(1);
    frame();
    // Fetches the material from the mesh on every call, so a material that was swapped during the
    // frame is seen.
    auto type = [&] {
        return static_cast<Sprite3DMaterial*>(sprite->getMeshByIndex(0)->getMaterial())->getMaterialType();
    };
    // A light counts only if its flag and the sprite's mask have a bit in common: 2 & 1 is 0, so
    // the sprite stays unlit. With mask 2 the result is non-zero and the lit type is chosen, and a
    // flag of 0 takes the light away again.
    EXPECT_EQ(type(), Sprite3DMaterial::MaterialType::UNLIT) << "no light shares a bit with the mask";
    sprite->setLightMask(2);
    frame();
    EXPECT_EQ(type(), Sprite3DMaterial::MaterialType::DIFFUSE);
    EXPECT_TRUE(isRed(pixelAt(32, 30))) << "a red ambient light on a white strip";
    light->setLightFlag(0);
    frame();
    EXPECT_EQ(type(), Sprite3DMaterial::MaterialType::UNLIT);
}

TEST_F(Sprite3DTest, OnlyTheFirstDirectionalLightsWithAMaximumOfOne) {
    writeTexture("strip.png", {255, 255, 255, 255});
    files->write("strip.e3b", mf::e3b(mf::skinnedStrip(), 7));
    Sprite3D* sprite = Sprite3D::create("strip.e3b");
    scene->addChild(placed(sprite));
    // Both shine straight at the strip's face; the configuration allows one directional light.
    scene->addChild(DirectionLight::create(Vec3(0, 0, -1), Color3B(255, 0, 0)));
    scene->addChild(DirectionLight::create(Vec3(0, 0, -1), Color3B(0, 255, 0)));
    frame();
    const auto pixel = pixelAt(32, 30);
    EXPECT_GT(pixel[0], 200);
    EXPECT_LT(pixel[1], 20) << "the second directional light is past the maximum";
}

TEST_F(Sprite3DTest, MalformedSkinsAreRejected) {
    mf::Model fewPoses = mf::skinnedStrip();
    // Takes the second bone off the skin but leaves the vertices as they were, so their bone index
    // no longer has a palette entry.
    fewPoses.nodes[1].parts[0].bones.pop_back();
    // Now the vertices name bone 1 of a one-bone skin.
    files->write("few.e3b", mf::e3b(fewPoses, 7));
    EXPECT_EQ(Sprite3D::create("few.e3b"), nullptr);
    mf::Model wide = mf::skinnedStrip();
    // The skin has two bones, so only the indices 0 and 1 are valid.
    wide.meshes[0].vertices[12] = 5; // first vertex names bone 5
    files->write("wide.e3b", mf::e3b(wide, 7));
    EXPECT_EQ(Sprite3D::create("wide.e3b"), nullptr);
    // A skin naming a bone the skeleton lacks has one palette entry fewer.
    mf::Model missing = mf::skinnedStrip();
    // Index 1 looks valid against the file's own bone list and fails only once the names are
    // matched with the skeleton. Checking the file alone would miss this case.
    missing.nodes[1].parts[0].bones[1].name = "nose";
    files->write("missing.e3b", mf::e3b(missing, 7));
    EXPECT_EQ(Sprite3D::create("missing.e3b"), nullptr);
}

TEST_F(Sprite3DTest, BuiltInMaterialsAreIndependentClones) {
    Sprite3DMaterial* a = Sprite3DMaterial::createBuiltInMaterial(Sprite3DMaterial::MaterialType::DIFFUSE, false);
    Sprite3DMaterial* b = Sprite3DMaterial::createBuiltInMaterial(Sprite3DMaterial::MaterialType::DIFFUSE, false);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // A count of 1 shows that no cache holds on to the returned clone.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    // The compiled program is shared between clones while the state block is not, so changing the
    // culled side on one leaves the other as it was.
    GLProgram* programA = a->getTechnique()->getPassByIndex(0)->getGLProgramState()->getGLProgram();
    EXPECT_EQ(programA, b->getTechnique()->getPassByIndex(0)->getGLProgramState()->getGLProgram());
    a->getStateBlock()->setCullFaceSide(0x0404);
    EXPECT_NE(b->getStateBlock()->getCullFaceSide(), 0x0404u);
    Sprite3DMaterial* plain =
        Sprite3DMaterial::createBuiltInMaterial(Sprite3DMaterial::MaterialType::UNLIT_NO_TEXTURE, true);
    ASSERT_NE(plain, nullptr);
    // The program is compared with the cached one by pointer; this type gets it even though the
    // second argument is true here.
    EXPECT_EQ(plain->getTechnique()->getPassByIndex(0)->getGLProgramState()->getGLProgram(),
              GLProgramCache::getInstance()->getGLProgram("Shader3DPosition"));
    // The value 2 is cast by hand because it stands for no material that can be built; the result
    // is null and not some fallback.
    EXPECT_EQ(Sprite3DMaterial::createBuiltInMaterial(static_cast<Sprite3DMaterial::MaterialType>(2), false), nullptr);
}
