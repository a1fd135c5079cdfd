/*
 * Checks how a scene works with its cameras: the default one it is created with, the list that
 * cameras join on entering, and the render pass made for each of them. Most tests enter, render
 * and leave a scene by hand, and probe nodes note which camera is visiting whenever they draw. The
 * projection test changes settings of the shared director and puts them back. The last test
 * renders real frames offscreen and compares pixels, to show how the passes lie over each other.
 */
#include "ember/scene/Scene.h"

#include <gtest/gtest.h>

#include "ember/core/EventDispatcher.h"
#include "ember/scene/Camera.h"
#include "ember/scene/Layer.h"
#include "support/OffscreenStage.h"
#include "tests/scene/SceneFixture.h"

using namespace ember;

namespace {
class SceneTest : public scene_test::SceneFixture {};
} // namespace

TEST_F(SceneTest, KeepsItsDefaultCameraThroughRemoveAllChildren) {
    Scene* scene = Scene::create();
    // The one child of a new scene is its default camera, so child counts start at 1.
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(camera->getDepth(), 0);
    EXPECT_EQ(camera->getRenderOrder(), 32512);

    scene->addChild(Node::create());
    scene->addChild(Node::create());
    // Three children go in and the camera alone comes out, still the same object and still
    // attached.
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(camera->getParent(), scene);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
}

TEST_F(SceneTest, CamerasJoinOnEnterAndSortByRenderOrder) {
    Scene* scene = Scene::create();
    Camera* early = Camera::createPerspective(60, 1, 1, 100);
    // One below the default camera's 32512, so this camera sorts before it.
    EXPECT_EQ(early->getRenderOrder(), 32511);
    scene->addChild(early);
    EXPECT_TRUE(scene->getCameras().empty()); // cameras join when they enter

    scene->onEnter();
    ASSERT_EQ(scene->getCameras().size(), 2u);
    EXPECT_EQ(scene->getCameras()[0], early);
    EXPECT_EQ(scene->getCameras()[1], scene->getDefaultCamera());
    scene->onExit();
    // Leaving empties the list, the default camera included, though that camera remains a child.
    EXPECT_TRUE(scene->getCameras().empty());
    // The scene was never run by the director, so the test ends its life cycle itself.
    scene->cleanup();
}

namespace {
// Notes which camera is visiting each time it draws.
class CameraProbe : public Node {
public:
    // The vector is borrowed and must stay alive for as long as the probe can be drawn.
    static CameraProbe* create(std::vector<Camera*>* seen) {
        auto* probe = new CameraProbe();
        probe->_seen = seen;
        probe->autorelease();
        return probe;
    }
    // The visiting camera is only set while a pass is running, so it has to be noted here and not
    // after the render.
    void draw(Renderer*, const Mat4&, uint32_t) override { _seen->push_back(Camera::getVisitingCamera()); }

private:
    std::vector<Camera*>* _seen = nullptr;
};
} // namespace

TEST_F(SceneTest, RendersOncePerVisibleCameraInRenderOrder) {
    Scene* scene = Scene::create();
    std::vector<Camera*> seen;
    scene->addChild(CameraProbe::create(&seen));
    Camera* late = Camera::create();
    Camera* early = Camera::createPerspective(60, 1, 1, 100);
    Camera* hidden = Camera::create();
    hidden->setVisible(false);
    // Added out of render order, so the sequence seen below cannot simply be the order of
    // insertion.
    for (Camera* camera : {late, early, hidden}) scene->addChild(camera);
    scene->onEnter();
    late->setDepth(3); // re-sorts lazily after joining

    scene->render(Director::getInstance()->getRenderer(), Mat4::IDENTITY);
    // The probe draws once per pass: the early camera, the default at depth 0, then the late one
    // at depth 3. The hidden camera makes no pass.
    EXPECT_EQ(seen, (std::vector<Camera*>{early, scene->getDefaultCamera(), late}));
    // The visiting camera is cleared after the last pass, so no stale pointer remains.
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);

    scene->onExit();
    scene->cleanup();
}

TEST_F(SceneTest, CameraMaskHidesANodeButNotItsChildren) {
    Scene* scene = Scene::create();
    std::vector<Camera*> parentSeen, childSeen;
    auto* parent = CameraProbe::create(&parentSeen);
    auto* child = CameraProbe::create(&childSeen);
    parent->addChild(child);
    scene->addChild(parent);
    // The false keeps the mask from being handed down, so the child stays visible to the default
    // camera.
    parent->setCameraMask(2, false);
    scene->onEnter();

    scene->render(Director::getInstance()->getRenderer(), Mat4::IDENTITY);
    EXPECT_TRUE(parentSeen.empty());
    // The masked parent is still walked through; only its own draw is skipped.
    EXPECT_EQ(childSeen, (std::vector<Camera*>{scene->getDefaultCamera()}));

    scene->onExit();
    scene->cleanup();
}

TEST_F(SceneTest, ProjectionChangeRebuildsTheDefaultCameraOfEveryScene) {
    Director* director = Director::getInstance();
    // The director is shared between tests, so its size, projection and dispatcher state are saved
    // here and restored at the end.
    const Size oldSize = director->getWinSize();
    const Director::Projection oldProjection = director->getProjection();
    const bool wasEnabled = director->getEventDispatcher()->isEnabled();
    director->getEventDispatcher()->setEnabled(true); // off until a GL view is set
    director->onDesignResolutionChanged(Size(2368, 1334));
    // Two scenes exist before the projection changes, and neither is running: each must hear of
    // the change by itself.
    Scene* first = Scene::create();
    Scene* second = Scene::create();

    director->setProjection(Director::Projection::TWO_D);
    for (Scene* scene : {first, second}) {
        // If the camera matches the window, the far corner of the design size projects onto
        // itself.
        Vec2 corner = scene->getDefaultCamera()->projectGL(Vec3(2368, 1334, 0));
        EXPECT_NEAR(corner.x, 2368, 0.01);
        EXPECT_NEAR(corner.y, 1334, 0.01);
        EXPECT_EQ(scene->getDefaultCamera()->getType(), Camera::Type::ORTHOGRAPHIC);
    }
    director->setProjection(Director::Projection::THREE_D);
    for (Scene* scene : {first, second}) {
        Camera* camera = scene->getDefaultCamera();
        EXPECT_EQ(camera->getType(), Camera::Type::PERSPECTIVE);
        EXPECT_NEAR(camera->getPositionZ(), director->getZEye(), 0.01);
        // The plane z = 0 still fills the window exactly.
        Vec2 corner = camera->projectGL(Vec3(2368, 1334, 0));
        // The perspective result gets a wider tolerance than the orthographic one, half a point
        // instead of 0.01.
        EXPECT_NEAR(corner.x, 2368, 0.5);
        EXPECT_NEAR(corner.y, 1334, 0.5);
    }

    director->onDesignResolutionChanged(oldSize);
    director->setProjection(oldProjection);
    director->getEventDispatcher()->setEnabled(wasEnabled);
}

namespace {
// Uses the offscreen stage instead of the scene fixture, because it needs the director to draw
// whole frames whose pixels can be read.
class CameraPassTest : public testing_support::OffscreenStage {};
} // namespace

// A second camera sees only the green layer (mask 2) and the default camera only the
// red one: whichever renders later covers the other, and no pass clears the colours.
TEST_F(CameraPassTest, LaterCamerasDrawOverEarlierOnes) {
    struct Case {
        int8_t depth;
        std::array<uint8_t, 4> left;
    };
    // The default camera has depth 0. At depth 1 the second camera draws later and green covers
    // the left half; at -1 it draws first and red covers everything.
    for (const Case& c : {Case{1, {0, 255, 0, 255}}, Case{-1, {255, 0, 0, 255}}}) {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
        // Half as wide as the view, so the right half is never touched by green.
        LayerColor* green = LayerColor::create(Color4B(0, 255, 0, 255), width() / 2.0f, height());
        // Takes the layer from the default camera and leaves it to the one whose flag is 2.
        green->setCameraMask(2);
        scene->addChild(green);
        Camera* second = Camera::create();
        second->setCameraFlag(2);
        second->setDepth(c.depth);
        scene->addChild(second);
        // The first round may have to start the director with a scene; later rounds replace the
        // one already running.
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        frame();

        EXPECT_TRUE(testing_support::rgbaNear(pixelAt(5, 5), c.left)) << int(c.depth);
        // Red in both cases. At depth 1 it was drawn by the earlier pass, so it survives only if
        // the second camera leaves the colours in place.
        EXPECT_TRUE(testing_support::rgbaNear(pixelAt(width() - 5, 5), {255, 0, 0, 255})) << int(c.depth);
    }
}
