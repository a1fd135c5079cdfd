/*
 * Checks that lights read back what they were created with and that a scene lists the lights in
 * its running tree. Directions are given as plain vectors but stored as the node's rotation, so
 * they return through the world transform with rounding and are compared by tolerance. The list
 * test works through enter and exit, because joining the list depends on the scene running.
 */
#include <cmath>

#include "SceneFixture.h"
#include "ember/scene/Light.h"
#include "ember/scene/Scene.h"

using namespace ember;

namespace {

::testing::AssertionResult near(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

} // namespace

class LightTest : public scene_test::SceneFixture {};

TEST_F(LightTest, DirectionBecomesTheNodesNegativeZAxis) {
    struct Case {
        Vec3 direction;
    };
    // Apart from the axis vectors these are not unit length: (1, 2, -3) has length 3.742 and
    // should come back as about (0.267, 0.535, -0.802).
    for (const Case& c : {Case{Vec3(0, 0, -1)}, Case{Vec3(1, 0, 0)}, Case{Vec3(0, -1, 0)}, Case{Vec3(1, 2, -3)},
                          Case{Vec3(-2, 0.5f, 4)}}) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        DirectionLight* light = DirectionLight::create(c.direction, Color3B(10, 20, 30));
        ASSERT_NE(light, nullptr);
        Vec3 expected = c.direction;
        expected.normalize();
        EXPECT_TRUE(near(light->getDirectionInWorld(), expected));
        EXPECT_EQ(light->getLightType(), LightType::DIRECTIONAL);
        EXPECT_EQ(light->getColor(), Color3B(10, 20, 30));
    }
    // An unrotated light already points down -Z, so all angles must be zero here.
    DirectionLight* straight = DirectionLight::create(Vec3(0, 0, -1), Color3B::WHITE);
    EXPECT_TRUE(near(straight->getRotation3D(), Vec3(0, 0, 0)));
    EXPECT_FLOAT_EQ(straight->getIntensity(), 1.0f);
    EXPECT_EQ(straight->getLightFlag(), 1u);
    EXPECT_TRUE(straight->isEnabled());
}

TEST_F(LightTest, KindsStoreTheirParameters) {
    // Direction comes before position. Both are Vec3, so swapping them would still compile. The
    // angles are in radians: cos(0.5) is 0.87758.
    SpotLight* spot = SpotLight::create(Vec3(0, -1, 0), Vec3(1, 2, 3), Color3B(1, 2, 3), 0.5f, 1.0f, 40.0f);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->getLightType(), LightType::SPOT);
    EXPECT_NEAR(spot->getCosInnerAngle(), 0.87758f, 1e-5);
    EXPECT_NEAR(spot->getCosOuterAngle(), std::cos(1.0f), 1e-6);
    EXPECT_FLOAT_EQ(spot->getRange(), 40.0f);
    EXPECT_TRUE(near(spot->getPosition3D(), Vec3(1, 2, 3)));
    EXPECT_TRUE(near(spot->getDirectionInWorld(), Vec3(0, -1, 0)));

    PointLight* point = PointLight::create(Vec3(4, 5, 6), Color3B(7, 8, 9), 12.0f);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getLightType(), LightType::POINT);
    EXPECT_FLOAT_EQ(point->getRange(), 12.0f);
    EXPECT_TRUE(near(point->getPosition3D(), Vec3(4, 5, 6)));

    AmbientLight* ambient = AmbientLight::create(Color3B(50, 60, 70));
    ASSERT_NE(ambient, nullptr);
    EXPECT_EQ(ambient->getLightType(), LightType::AMBIENT);
    EXPECT_EQ(ambient->getColor(), Color3B(50, 60, 70));
}

TEST_F(LightTest, LightsJoinTheRunningSceneListWhileInItsTree) {
    Scene* scene = Scene::create();
    Node* branch = Node::create();
    PointLight* light = PointLight::create(Vec3(), Color3B::WHITE, 1.0f);
    branch->addChild(light);
    EXPECT_TRUE(scene->getLights().empty());

    scene->onEnter();
    // The scene is already running, so adding the branch enters its whole subtree, and that is
    // what lists the light.
    scene->addChild(branch);
    ASSERT_EQ(scene->getLights().size(), 1u);
    EXPECT_EQ(scene->getLights()[0], light);

    // A second enter without an exit does not list the light twice.
    light->onEnter();
    EXPECT_EQ(scene->getLights().size(), 1u);

    branch->removeFromParent();
    EXPECT_TRUE(scene->getLights().empty());
    scene->onExit();
}
