/*
 * Checks keyframe curves built from literal keys, then whole animations read from a model file and
 * shared through the cache. A path and an animation name lead to an animation, a bone name to its
 * curves, and a time and a mode to a value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModelFiles.h"
#include "ember/core/AutoreleasePool.h"
#include "ember/models3d/Animation3D.h"
#include "ember/models3d/AnimationCurve.h"
#include "ember/platform/FileUtils.h"

using namespace ember;
namespace mf = modelfixtures;

TEST(AnimationCurveTest, EvaluationModesAndClamping) {
    const float times[] = {0, 1};
    // Two keys of three floats, (0, 0, 0) and (4, 8, 12), so x runs from 0 to 4 and linear
    // evaluation at 0.25 gives 1.
    const float values[] = {0, 0, 0, 4, 8, 12};
    AnimationCurve<3>* curve = AnimationCurve<3>::create(times, values, 2);
    struct Case {
        float time;
        EvaluateType type;
        float x;
    } cases[] = {
        {0.25f, EvaluateType::LINEAR, 1}, {0.25f, EvaluateType::NEAREST, 0}, {0.75f, EvaluateType::NEAREST, 4},
        {-1, EvaluateType::LINEAR, 0},    {2, EvaluateType::LINEAR, 4},      {0.5f, EvaluateType::LINEAR, 2},
    };
    for (const Case& c : cases) {
        float out[3] = {-1, -1, -1};
        curve->evaluate(c.time, out, c.type);
        EXPECT_FLOAT_EQ(out[0], c.x) << c.time << " type " << static_cast<int>(c.type);
    }

    const float keyTimes[] = {0, 0.3f, 0.6f, 1};
    const float half = std::sqrt(0.5f);
    // Turns about z of 0, 90, 180 and 270 degrees, stored as x, y, z, w. Time 0.15 is halfway to
    // the second key, a turn of 45 degrees, whose z is sin(22.5 degrees), or sin(pi / 8).
    const float quats[] = {0, 0, 0, 1, 0, 0, half, half, 0, 0, 1, 0, 0, 0, half, -half};
    AnimationCurve<4>* rotation = AnimationCurve<4>::create(keyTimes, quats, 4);
    float q[4];
    rotation->evaluate(0.3f, q, EvaluateType::QUAT_SLERP);
    EXPECT_NEAR(q[2], half, 1e-5f);
    EXPECT_NEAR(q[3], half, 1e-5f);
    rotation->evaluate(0.15f, q, EvaluateType::QUAT_SLERP);
    EXPECT_NEAR(q[2], std::sin(3.14159265f / 8), 1e-4f) << "halfway to a quarter turn";
    PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(Animation3DTest, CurvesFromTheModelFileSharedThroughTheCache) {
    models3dtest::ModelFiles files("animation3d");
    mf::Model model = mf::skinnedStrip();
    // Adds to the second animation, idle, a track with a single rotation key and neither of the
    // other channels, to show that absent channels get no curve.
    model.animations[1].tracks.push_back({"root2", {{0, true, false, false, {0, 0, 0, 1}, {}, {}}}});
    const std::string path = files.write("strip.e3b", mf::e3b(model, 7));
    Animation3D* walk = Animation3D::create(path, "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->getDuration(), 2.0f);
    Animation3D::Curves* tip = walk->getBoneCurveByName("tip");
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->translateCurve, nullptr);
    float at[3];
    tip->translateCurve->evaluate(0.5f, at, EvaluateType::LINEAR);
    EXPECT_FLOAT_EQ(at[0], 0.5f);
    EXPECT_EQ(walk->getBoneCurveByName("root"), nullptr);

    // Another spelling of the same file finds the cached animation.
    const std::vector<std::string> searchPaths = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->addSearchPath(files.dir());
    EXPECT_EQ(Animation3D::create("strip.e3b", "walk"), walk);
    Animation3D* idle = Animation3D::create(path, "idle");
    ASSERT_NE(idle, nullptr);
    Animation3D::Curves* only = idle->getBoneCurveByName("root2");
    ASSERT_NE(only, nullptr);
    EXPECT_NE(only->rotCurve, nullptr);
    EXPECT_EQ(only->translateCurve, nullptr) << "a bone with rotation keys only";
    EXPECT_EQ(Animation3D::create(path, "run"), nullptr);
    EXPECT_EQ(Animation3D::create(files.dir() + "/missing.e3b", "walk"), nullptr);
    FileUtils::getInstance()->setSearchPaths(searchPaths);
    PoolManager::getInstance()->getCurrentPool()->clear();
    Animation3DCache::getInstance()->removeAllAnimations();
}
