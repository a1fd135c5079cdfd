/*
 * Drops a Bullet sphere onto a static slab and checks what reaches the nodes, the collision
 * callbacks and the debug drawer. Each test builds its own Drop, which ties two bodies to two
 * nodes through components and adds those to one world. The tests then advance time either by
 * calling stepSimulate directly or by running frames of a scene that holds the world, and read the
 * result back from the ball's node.
 */
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include "Sprite3DFixture.h"
#include "ember/models3d/Physics3DComponent.h"
#include "ember/models3d/Physics3DDebugDrawer.h"
#include "ember/models3d/Physics3DObject.h"
#include "ember/models3d/Physics3DWorld.h"

using namespace ember;
using namespace models3dtest;

namespace {

// A static slab whose top face is y = 0, and a ball of radius 0.5 on a node at height 5.
struct Drop {
    Physics3DWorld* world = Physics3DWorld::create();
    // Mass 0 makes the body static in Bullet. The box takes half extents, so the slab is 1 thick
    // and its centre has to sit at y = -0.5 for the top to be at 0.
    Physics3DRigidBody* ground = Physics3DRigidBody::create(0, new btBoxShape(btVector3(10, 0.5f, 10)));
    Physics3DRigidBody* ball = Physics3DRigidBody::create(1, new btSphereShape(0.5f));
    Node* ballNode = Node::create();
    Node* groundNode = Node::create();

    Drop() {
        groundNode->setPosition3D(Vec3(0, -0.5f, 0));
        groundNode->addComponent(Physics3DComponent::create(ground));
        ballNode->setPosition3D(Vec3(0, 5, 0));
        auto* component = Physics3DComponent::create(ball);
        ballNode->addComponent(component);
        world->addPhysics3DComponent(
            static_cast<Physics3DComponent*>(groundNode->getComponent("___Physics3DComponent___")));
        world->addPhysics3DComponent(component);
    }
};

} // namespace

class Physics3DTest : public Sprite3DStage {};

TEST_F(Physics3DTest, ABallFallsOntoTheGroundAndReportsContacts) {
    Drop drop;
    int contacts = 0;
    Physics3DObject* first = nullptr;
    float normalY = 0;
    drop.ball->setCollisionCallback([&](const Physics3DCollisionInfo& info) {
        ++contacts;
        first = info.objA;
        if (!info.collisionPointList.empty()) normalY = info.collisionPointList[0].worldNormalOnB.y;
    });
    // Three seconds of time: falling 4.5 from rest takes about 0.96 s, which leaves two seconds to
    // settle at the radius, 0.5.
    for (int i = 0; i < 180; ++i) drop.world->stepSimulate(1.0f / 60);
    EXPECT_NEAR(drop.ballNode->getPosition3D().y, 0.5f, 0.05f) << "resting on the ground";
    EXPECT_GT(contacts, 0);
    EXPECT_TRUE(first == drop.ball || first == drop.ground);
    // The normal may point up or down, depending on which body is reported as B, so only its size
    // is checked.
    EXPECT_NEAR(std::fabs(normalY), 1.0f, 1e-3f);
}

TEST_F(Physics3DTest, ALongFrameStepsAtMostThreeSubSteps) {
    Drop drop;
    drop.world->stepSimulate(1.0f);
    // 3 steps of 1/60 s from rest: about 9.8 * 0.05^2 / 2 = 0.012 fallen, not 4.9.
    EXPECT_GT(drop.ballNode->getPosition3D().y, 4.9f);
    EXPECT_LT(drop.ballNode->getPosition3D().y, 5.0f);
}

TEST_F(Physics3DTest, ScaledNodesDriveUnscaledBodies) {
    Drop drop;
    drop.ballNode->setScale(2);
    drop.world->stepSimulate(1.0f / 60);
    const Mat4 pose = drop.ball->getWorldTransform();
    EXPECT_NEAR(pose.m[0], 1.0f, 1e-5f) << "the body has no scale";
    EXPECT_FLOAT_EQ(drop.ballNode->getScaleX(), 2.0f) << "the node keeps its scale";
    EXPECT_LT(drop.ballNode->getPosition3D().y, 5.0f);
}

TEST_F(Physics3DTest, OnlyTheCallbackOfBIsCalledWithAFirst) {
    Drop drop;
    int groundCalls = 0;
    Physics3DObject* a = nullptr;
    Physics3DObject* b = nullptr;
    drop.ground->setCollisionCallback([&](const Physics3DCollisionInfo& info) {
        ++groundCalls;
        a = info.objA;
        b = info.objB;
    });
    // Two seconds are enough for the ball to land, since contact comes after roughly one.
    for (int i = 0; i < 120; ++i) drop.world->stepSimulate(1.0f / 60);
    ASSERT_GT(groundCalls, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE((a == drop.ball && b == drop.ground) || (a == drop.ground && b == drop.ball));
}

TEST_F(Physics3DTest, DebugDrawingCollectsTheWorldsLines) {
    Drop drop;
    EXPECT_FALSE(drop.world->isDebugDrawEnabled());
    drop.world->setDebugDrawEnable(true);
    EXPECT_TRUE(drop.world->isDebugDrawEnabled());
    drop.world->debugDraw(director->getRenderer());
    EXPECT_GT(drop.world->getDebugDrawer()->getVertexCount(), 20u);
    frame();
}

TEST_F(Physics3DTest, TheSceneStepsItsWorldEveryFrameAndDrawsItsDebugLines) {
    Drop drop;
    scene->addChild(drop.ballNode);
    scene->setPhysics3DWorld(drop.world);
    drop.world->setDebugDrawEnable(true);
    // Free fall for 0.5 s covers about 9.8 * 0.25 / 2 = 1.2, so the ball is near 3.8, still well
    // above the slab.
    for (int i = 0; i < 30; ++i) frame(1.0f / 60);
    EXPECT_LT(drop.ballNode->getPosition3D().y, 4.0f) << "half a second of falling";
    EXPECT_GT(drop.world->getDebugDrawer()->getVertexCount(), 20u) << "drawn with the default camera";
    // Detaches the world from the scene before the fixture tears the scene down.
    scene->setPhysics3DWorld(nullptr);
}
