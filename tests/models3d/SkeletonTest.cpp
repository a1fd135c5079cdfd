/*
 * Builds a small bone tree by hand and checks bone order, world matrices, the blending of
 * animation values and the matrix palette of a skin. Animation values are queued on a bone, turned
 * into matrices by an update, and the skin then combines those with its inverse bind poses. No
 * model file, scene or GL context is needed, and each test empties the autorelease pool itself at
 * the end.
 */
#include <gtest/gtest.h>

#include "ember/core/AutoreleasePool.h"
#include "ember/models3d/Bundle3DData.h"
#include "ember/models3d/MeshSkin.h"
#include "ember/models3d/Skeleton3D.h"

using namespace ember;

namespace {

// Children are passed in already built, so a whole tree can be written as one nested expression.
NodeData* node(const std::string& id, const Mat4& transform, std::vector<NodeData*> children = {}) {
    auto* data = new NodeData();
    data->id = id;
    data->transform = transform;
    data->children = std::move(children);
    return data;
}

Mat4 moved(float x, float y, float z) {
    Mat4 m;
    Mat4::createTranslation(x, y, z, &m);
    return m;
}

// Two roots: hip -> (knee -> foot), spine; and a second root "hip" again.
struct Records {
    // At rest the world heights are hip 1, knee 0.5, foot 0 and spine 1.5; the expected values in
    // the tests come from these.
    NodeDatas nodes;
    Records() {
        nodes.skeleton.push_back(node(
            "hip", moved(0, 1, 0),
            {node("knee", moved(0, -0.5f, 0), {node("foot", moved(0, -0.5f, 0))}), node("spine", moved(0, 0.5f, 0))}));
        nodes.skeleton.push_back(node("hip", moved(5, 0, 0)));
    }
};

} // namespace

TEST(SkeletonTest, BonesInPostOrderAndWorldMatricesFromTheRoots) {
    Records records;
    Skeleton3D* skeleton = Skeleton3D::create(records.nodes.skeleton);
    ASSERT_EQ(skeleton->getBoneCount(), 5u);
    // Children come before their parent, and the first root's tree comes before the second root.
    // The repeated name shows that a lookup returns index 3 and not 4.
    const char* order[] = {"foot", "knee", "spine", "hip", "hip"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(skeleton->getBoneByIndex(i)->getName(), order[i]);
    EXPECT_EQ(skeleton->getBoneByName("hip"), skeleton->getRootBone(0)) << "first in post-order";
    EXPECT_EQ(skeleton->getBoneByName("tail"), nullptr);

    skeleton->updateBoneMatrix();
    // Elements 12, 13 and 14 hold the translation, so 13 is the height: 1 - 0.5 - 0.5 = 0 for the
    // foot.
    EXPECT_FLOAT_EQ(skeleton->getBoneByName("foot")->getWorldMat().m[13], 0.0f);
    EXPECT_FLOAT_EQ(skeleton->getRootBone(1)->getWorldMat().m[12], 5.0f) << "the second root is updated too";

    const float up[3] = {0, 3, 0};
    // Raises the hip's local height from 1 to 3 and leaves rotation and scale out. The foot
    // follows through two parents: 3 - 0.5 - 0.5 = 2.
    skeleton->getRootBone(0)->setAnimationValue(up, nullptr, nullptr);
    skeleton->updateBoneMatrix();
    EXPECT_FLOAT_EQ(skeleton->getBoneByName("foot")->getWorldMat().m[13], 2.0f);
    // An empty queue keeps the last local matrix.
    skeleton->updateBoneMatrix();
    EXPECT_FLOAT_EQ(skeleton->getBoneByName("foot")->getWorldMat().m[13], 2.0f);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(SkeletonTest, BlendStatesMixByWeight) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> states; // weight, translation x
        float x;
        float scale;
    } cases[] = {
        {"weights 1 and 3", {{1, 4}, {3, 8}}, 7, 1},
        {"one state of weight 0.2 is taken unscaled", {{0.2f, 4}}, 4, 1},
        {"all weights 0 collapse the bone", {{0, 4}, {0, 8}}, 0, 0},
    };
    for (const Case& c : cases) {
        Bone3D* bone = Bone3D::create("b");
        int tag = 0;
        for (const auto& state : c.states) {
            const float t[3] = {state.second, 0, 0};
            // Each state needs its own tag or it would overwrite the one before. The index of the
            // state in the list is added to the address of tag to get distinct keys.
            bone->setAnimationValue(t, nullptr, nullptr, &tag + (&state - c.states.data()), state.first);
        }
        EXPECT_FLOAT_EQ(bone->getWorldMat().m[12], c.x) << c.name;
        EXPECT_FLOAT_EQ(bone->getWorldMat().m[0], c.scale) << c.name;
    }
    // The same tag overwrites its state; null values keep the queued ones.
    Bone3D* bone = Bone3D::create("b");
    int tag = 0;
    const float t[3] = {1, 2, 3}, s[3] = {2, 2, 2};
    bone->setAnimationValue(t, nullptr, s, &tag, 1);
    // Only the weight changes here, from 1 to 0.5; a second entry in the list would mean the tag
    // was not recognised.
    bone->setAnimationValue(nullptr, nullptr, nullptr, &tag, 0.5f);
    ASSERT_EQ(bone->getBlendStates().size(), 1u);
    EXPECT_EQ(bone->getBlendStates()[0].localTranslate, Vec3(1, 2, 3));
    EXPECT_EQ(bone->getBlendStates()[0].localScale, Vec3(2, 2, 2));
    EXPECT_EQ(bone->getBlendStates()[0].weight, 0.5f);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(SkeletonTest, SkinPaletteAndPosesStayPaired) {
    Records records;
    Skeleton3D* skeleton = Skeleton3D::create(records.nodes.skeleton);
    // "tail" is missing: its own pose is dropped, and spine keeps pose 2.
    const std::vector<Mat4> poses = {Mat4::IDENTITY, moved(0, -10, 0), moved(0, -1.5f, 0)};
    MeshSkin* skin = MeshSkin::create(skeleton, {"hip", "tail", "spine"}, poses);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->getBoneCount(), 2u);
    EXPECT_EQ(skin->getInvBindPose(skeleton->getBoneByName("spine")).m[13], -1.5f);
    EXPECT_EQ(skin->getInvBindPose(skeleton->getBoneByName("foot")), Mat4::IDENTITY) << "not a skin bone";
    // Three rows for each bone that was found, so two bones give 6. Rows 0 to 2 belong to hip and
    // rows 3 to 5 to spine.
    EXPECT_EQ(skin->getMatrixPaletteSize(), 6);

    skeleton->updateBoneMatrix();
    // Read after the update, because the palette is made from the bones' world matrices. The w of
    // a row holds that axis's translation.
    const Vec4* palette = skin->getMatrixPalette();
    // spine world y = 1.5, times its inverse bind pose: no offset at rest.
    EXPECT_FLOAT_EQ(palette[3].w, 0.0f);
    EXPECT_FLOAT_EQ(palette[4].w, 0.0f);
    EXPECT_FLOAT_EQ(palette[1].w, 1.0f) << "hip row 1 carries its world y";
    EXPECT_FLOAT_EQ(palette[0].x, 1.0f);

    EXPECT_EQ(MeshSkin::create(skeleton, {"hip", "spine"}, {Mat4::IDENTITY}), nullptr)
        << "fewer poses than bones is a malformed model";
    PoolManager::getInstance()->getCurrentPool()->clear();
}
