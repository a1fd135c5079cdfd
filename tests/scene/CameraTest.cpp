/*
 * Checks camera projection, frustum tests, view depth, creation defaults and the order of a
 * scene's cameras. A camera made with create takes its projection from the director's current mode
 * and window size, so the tests that depend on the mode set it before creating the camera.
 * Expected values come from the fixed window size, the director's eye distance or simple geometry.
 * The last test uses a live scene to follow cameras as their depth changes or they leave.
 */
#include "ember/scene/Camera.h"

#include <gtest/gtest.h>

#include "ember/core/math/Vec4.h"
#include "ember/scene/CameraBackgroundBrush.h"
#include "ember/scene/Scene.h"
#include "tests/scene/SceneFixture.h"

using namespace ember;

namespace {

// Runs with a 2368 x 1334 window and the given projection, restoring the director after.
class CameraTest : public scene_test::SceneFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SceneFixture::SetUp());
        director = Director::getInstance();
        // Size and projection are saved before the window is changed, so TearDown can put both
        // back.
        oldSize = director->getWinSize();
        oldProjection = director->getProjection();
        director->onDesignResolutionChanged(Size(2368, 1334));
    }
    void TearDown() override {
        // The size goes back first, so the old projection is set with the old window size already
        // in place.
        director->onDesignResolutionChanged(oldSize);
        director->setProjection(oldProjection);
        SceneFixture::TearDown();
    }

    Director* director = nullptr;
    Size oldSize;
    Director::Projection oldProjection = Director::Projection::DEFAULT;
};

} // namespace

TEST_F(CameraTest, DefaultCamerasMapTheWindowPlaneToTheWindow) {
    struct Case {
        Director::Projection projection;
        float tolerance;
    };
    // The perspective mode gets a wider tolerance, 0.5 instead of 0.01.
    for (const Case& c : {Case{Director::Projection::TWO_D, 0.01f}, Case{Director::Projection::THREE_D, 0.5f}}) {
        director->setProjection(c.projection);
        Camera* camera = Camera::create();
        // All the points have z 0, the plane on which world and window coordinates agree in both
        // modes: two opposite corners and one point inside.
        for (Vec3 point : {Vec3(0, 0, 0), Vec3(2368, 1334, 0), Vec3(1000, 300, 0)}) {
            Vec2 window = camera->projectGL(point);
            EXPECT_NEAR(window.x, point.x, c.tolerance) << int(c.projection);
            EXPECT_NEAR(window.y, point.y, c.tolerance) << int(c.projection);
            // Back from the window with the depth the point projects to.
            Vec4 clip;
            // The full four-part result is needed, because the depth is found by dividing z by w.
            camera->getViewProjectionMatrix().transformVector(Vec4(point.x, point.y, point.z, 1), &clip);
            // Unprojecting expects a depth from 0 to 1, so the -1 to 1 range is shifted and
            // halved: 0 becomes 0.5. With any other depth the perspective camera would return a
            // different x and y.
            Vec3 back = camera->unprojectGL(Vec3(window.x, window.y, (clip.z / clip.w + 1) * 0.5f));
            EXPECT_NEAR(back.x, point.x, c.tolerance * 4) << int(c.projection);
            EXPECT_NEAR(back.y, point.y, c.tolerance * 4) << int(c.projection);
        }
    }
}

TEST_F(CameraTest, CreationDefaults) {
    Camera* made = Camera::create();
    EXPECT_EQ(made->getDepth(), 0);
    EXPECT_EQ(made->getRenderOrder(), 32512);
    EXPECT_EQ(made->getCameraFlag(), 1);
    ASSERT_NE(made->getBackgroundBrush(), nullptr);
    EXPECT_EQ(made->getBackgroundBrush()->getBrushType(), CameraBackgroundBrush::BrushType::DEPTH);
    // The brush type checked above is what makes this cast valid. Depth 1 is the far plane.
    EXPECT_EQ(static_cast<CameraBackgroundDepthBrush*>(made->getBackgroundBrush())->getDepth(), 1.0f);

    Camera* perspective = Camera::createPerspective(60, 1.5f, 1, 1000);
    // One below the default depth of 0, so such a camera sorts ahead of one made with create.
    EXPECT_EQ(perspective->getDepth(), -1);
    EXPECT_EQ(perspective->getType(), Camera::Type::PERSPECTIVE);
    Mat4 expected;
    Mat4::createPerspective(60, 1.5f, 1, 1000, &expected);
    // Exact equality is expected because both sides come from the same arguments, with the angle
    // in degrees.
    EXPECT_EQ(perspective->getProjectionMatrix(), expected);

    // Brushes are retained and swapped; null leaves nothing to clear.
    auto* brush = CameraBackgroundBrush::createDepthBrush(0.5f);
    made->setBackgroundBrush(brush);
    EXPECT_EQ(made->getBackgroundBrush(), brush);
    made->setBackgroundBrush(nullptr);
    // Must cope with having no brush at all.
    made->clearBackground();
    EXPECT_EQ(made->getBackgroundBrush(), nullptr);
}

TEST_F(CameraTest, FrustumFollowsTheCamera) {
    // In this mode the visible volume is a plain box, 0 to 2368 across and 0 to 1334 up, so the
    // cases can be worked out by hand.
    director->setProjection(Director::Projection::TWO_D);
    Camera* camera = Camera::create();
    struct Box {
        Vec3 min, max;
        bool visible;
    };
    const Box boxes[] = {
        {{10, 10, 0}, {20, 20, 0}, true},        {{-50, -50, 0}, {5, 5, 0}, true}, // straddles a corner
        {{2400, 10, 0}, {2500, 20, 0}, false},                                     // right of the window
        {{10, -200, 0}, {20, -100, 0}, false},                                     // below it
        {{10, 10, 2000}, {20, 20, 2100}, false},                                   // beyond the far plane
    };
    // A box counts as visible as soon as part of it is inside, as the one reaching from -50 to 5
    // shows.
    for (const Box& box : boxes) EXPECT_EQ(camera->isVisibleInFrustum(box.min, box.max), box.visible);

    // Moved right by a window: the view projection changes and the frustum follows.
    camera->setPosition(2368, 0);
    // Called for its effect, with the result dropped: the matrix is brought up to date after the
    // move, before the frustum is asked.
    camera->getViewProjectionMatrix();
    // The view now spans x 2368 to 4736, so the two boxes swap their answers.
    EXPECT_FALSE(camera->isVisibleInFrustum(Vec3(10, 10, 0), Vec3(20, 20, 0)));
    EXPECT_TRUE(camera->isVisibleInFrustum(Vec3(2400, 10, 0), Vec3(2500, 20, 0)));
}

TEST_F(CameraTest, DepthInViewAndLookAt) {
    director->setProjection(Director::Projection::THREE_D);
    Camera* camera = Camera::create();
    Mat4 atOrigin;
    // The camera stands at the eye distance on the z axis and looks at the window plane, so an
    // untransformed node is exactly that far away.
    EXPECT_NEAR(camera->getDepthInView(atOrigin), director->getZEye(), 0.01);
    Mat4 nearer;
    Mat4::createTranslation(100, 50, 200, &nearer);
    // Only the 200 along the view direction shortens the depth. The shift of 100 and 50 sideways
    // has no effect, so this is not a straight-line distance.
    EXPECT_NEAR(camera->getDepthInView(nearer), director->getZEye() - 200, 0.01);

    // Looking along +x from the origin: the target lies straight ahead (negative z in view).
    Camera* side = Camera::createPerspective(60, 1, 1, 100);
    side->lookAt(Vec3(10, 0, 0), Vec3(0, 1, 0));
    Vec3 ahead;
    side->getViewMatrix().transformVector(10, 0, 0, 1, &ahead);
    EXPECT_NEAR(ahead.x, 0, 1e-4);
    EXPECT_NEAR(ahead.y, 0, 1e-4);
    EXPECT_NEAR(ahead.z, -10, 1e-4);
    // Looking at a target turns the camera but must not move it.
    EXPECT_EQ(side->getPosition3D(), Vec3(0, 0, 0));
}

TEST_F(CameraTest, DepthChangeReordersTheScenesCameras) {
    Scene* scene = Scene::create();
    Camera* a = Camera::create();
    Camera* b = Camera::create();
    scene->addChild(a);
    scene->addChild(b);
    scene->onEnter();
    // The two added cameras share depth 0, so they stay in the order in which they were added.
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{scene->getDefaultCamera(), a, b}));
    a->setDepth(2);
    b->setDepth(-3);
    // Cameras sort by rising depth, and setDepth alone must reorder the list, with no frame drawn
    // in between.
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{b, scene->getDefaultCamera(), a}));
    EXPECT_EQ(a->getOwnerScene(), scene);
    scene->removeChild(a);
    // Leaving the scene must clear the back pointer as well as the list entry, or a later depth
    // change would reach a scene that no longer holds the camera.
    EXPECT_EQ(a->getOwnerScene(), nullptr);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{b, scene->getDefaultCamera()}));
    scene->onExit();
    scene->cleanup();
}
