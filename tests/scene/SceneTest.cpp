#include "ember/scene/Scene.h"

#include <gtest/gtest.h>

#include "ember/scene/Camera.h"
#include "tests/scene/SceneFixture.h"

using namespace ember;

namespace {
class SceneTest : public scene_test::SceneFixture {};
}  // namespace

TEST_F(SceneTest, KeepsItsDefaultCameraThroughRemoveAllChildren) {
    Scene* scene = Scene::create();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    Camera* camera = scene->getDefaultCamera();
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(camera->getDepth(), 0);
    EXPECT_EQ(camera->getRenderOrder(), 32512);

    scene->addChild(Node::create());
    scene->addChild(Node::create());
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(camera->getParent(), scene);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
}

TEST_F(SceneTest, CamerasJoinOnEnterAndSortByRenderOrder) {
    Scene* scene = Scene::create();
    Camera* early = Camera::createPerspective(60, 1, 1, 100);
    EXPECT_EQ(early->getRenderOrder(), 32511);
    scene->addChild(early);
    EXPECT_TRUE(scene->getCameras().empty());  // cameras join when they enter

    scene->onEnter();
    ASSERT_EQ(scene->getCameras().size(), 2u);
    EXPECT_EQ(scene->getCameras()[0], early);
    EXPECT_EQ(scene->getCameras()[1], scene->getDefaultCamera());
    scene->onExit();
    EXPECT_TRUE(scene->getCameras().empty());
    scene->cleanup();
}
