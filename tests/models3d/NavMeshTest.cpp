/*
 * Runs NavMesh, its agents and its obstacles against real Detour data: a one-polygon mesh built in
 * memory, plus an empty tile cache where obstacles need one. In each case a component is attached
 * to a positioned node, registered with the mesh, and then moved on by mesh->update or, in the
 * last test, by whole scene frames. Results are read back from the node, from the Detour objects
 * behind the wrapper, or from the debug drawer's vertex and primitive lists. Simulated time is
 * passed in explicitly, so distances and move times can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include "Sprite3DFixture.h"
#include "ember/models3d/NavMesh.h"
#include "ember/models3d/NavMeshAgent.h"
#include "ember/models3d/NavMeshObstacle.h"
#include "ember/renderer/Renderer.h"

using namespace ember;
using namespace models3dtest;

namespace {

// One square polygon, 20 x 20 world units on the plane y = 0.
dtNavMesh* squareMesh() {
    // Vertices are in cells, not world units: 40 cells times the cell size of 0.5 gives the
    // 20-unit side.
    unsigned short verts[] = {0, 0, 0, 0, 0, 40, 40, 0, 40, 40, 0, 0};
    const int nvp = 6;
    // Each polygon takes two runs of nvp entries: vertex indices, then edge neighbours. 0xffff
    // marks an unused vertex slot in the first run and an edge with no neighbour in the second, so
    // only the first four entries need filling.
    unsigned short polys[nvp * 2];
    for (unsigned short& p : polys) p = 0xffff;
    for (unsigned short i = 0; i < 4; ++i) polys[i] = i;
    // Detour's default query filter skips a polygon whose flags are all zero, so at least one bit
    // must be set for agents to find this one.
    unsigned short flags = 1;
    unsigned char areas = 0;
    dtNavMeshCreateParams params = {};
    params.verts = verts;
    params.vertCount = 4;
    params.polys = polys;
    params.polyFlags = &flags;
    params.polyAreas = &areas;
    params.polyCount = 1;
    params.nvp = nvp;
    params.walkableHeight = 2;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.5f;
    params.bmin[0] = params.bmin[1] = params.bmin[2] = 0;
    params.bmax[0] = 20;
    params.bmax[1] = 1;
    params.bmax[2] = 20;
    params.cs = 0.5f;
    params.ch = 0.5f;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return nullptr;
    dtNavMesh* mesh = dtAllocNavMesh();
    // DT_TILE_FREE_DATA hands the data block to the mesh, which frees it with the tile; freeing it
    // here as well would be a double free.
    if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFreeNavMesh(mesh);
        return nullptr;
    }
    return mesh;
}

// The tile cache stores tiles as they are.
struct PlainCompressor : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    // The capacity argument is not read: a plain copy fits as long as the caller sized the target
    // with maxCompressedSize.
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed, const int,
                      int* compressedSize) override {
        std::memcpy(compressed, buffer, bufferSize);
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer, const int,
                        int* bufferSize) override {
        std::memcpy(buffer, compressed, compressedSize);
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

dtCrowdAgentParams walker() {
    dtCrowdAgentParams params = {};
    params.radius = 0.5f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 3.5f;
    params.collisionQueryRange = 2.5f;
    params.pathOptimizationRange = 30.0f;
    params.separationWeight = 2.0f;
    // Neither separation nor obstacle avoidance is switched on, so separationWeight has no effect
    // and the agent steers along its path alone.
    params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    return params;
}

} // namespace

class NavMeshTest : public Sprite3DStage {};

TEST_F(NavMeshTest, ACrowdAgentWalksItsNodeToTheDestination) {
    NavMesh* mesh = NavMesh::create(squareMesh(), nullptr);
    ASSERT_NE(mesh, nullptr);
    Node* walkerNode = Node::create();
    walkerNode->setPosition3D(Vec3(2, 0, 2));
    scene->addChild(walkerNode);
    NavMeshAgent* agent = NavMeshAgent::create(walker());
    walkerNode->addComponent(agent);
    ASSERT_TRUE(mesh->addNavMeshAgent(agent));
    int calls = 0;
    // The counter is captured by reference, so the callback must not run after this test body
    // ends.
    agent->setMoveCallback([&](NavMeshAgent*, float) { ++calls; });

    // An agent off the mesh has state 0 and hears nothing.
    Node* lostNode = Node::create();
    // The mesh covers 0 to 20 on x and z, so there is no polygon near this position for the crowd
    // to place the agent on.
    lostNode->setPosition3D(Vec3(100, 0, 100));
    NavMeshAgent* lost = NavMeshAgent::create(walker());
    lostNode->addComponent(lost);
    ASSERT_TRUE(mesh->addNavMeshAgent(lost));
    int lostCalls = 0;
    lost->setMoveCallback([&](NavMeshAgent*, float) { ++lostCalls; });
    mesh->update(0.1f);
    EXPECT_EQ(lost->getState(), 0);
    EXPECT_EQ(lostCalls, 0);
    mesh->removeNavMeshAgent(lost);

    agent->setDestination(Vec3(15, 0, 12));
    // Ten simulated seconds. The way from (2, 2) to (15, 12) is about 16.4 units, under five
    // seconds at the top speed of 3.5, which leaves ample time to speed up and settle.
    for (int i = 0; i < 100; ++i) mesh->update(0.1f);
    const Vec3 at = walkerNode->getPosition3D();
    EXPECT_NEAR(at.x, 15, 0.3f);
    EXPECT_NEAR(at.z, 12, 0.3f);
    EXPECT_GT(calls, 90);
    // The first update after a request leaves the move time at 0 and the other 99 add 0.1 each,
    // giving 9.9. The single update after the next request shows the same 0.
    EXPECT_NEAR(agent->getMoveTime(), 9.9f, 0.05f) << "counted from the request";
    agent->setDestination(Vec3(5, 0, 5));
    mesh->update(0.1f);
    EXPECT_NEAR(agent->getMoveTime(), 0.0f, 1e-6f) << "a new request restarts the move time";
    mesh->removeNavMeshAgent(agent);
}

TEST_F(NavMeshTest, OrientationFollowsFastEnoughVelocity) {
    NavMesh* mesh = NavMesh::create(squareMesh(), nullptr);
    ASSERT_NE(mesh, nullptr);
    Node* node = Node::create();
    node->setPosition3D(Vec3(5, 0, 5));
    NavMeshAgent* agent = NavMeshAgent::create(walker());
    node->addComponent(agent);
    ASSERT_TRUE(mesh->addNavMeshAgent(agent));
    // With +x as the reference axis, a velocity along +z calls for a quarter turn, which has |w|
    // of about 0.71, well under the 0.99 limit below.
    agent->setOrientationRefAxes(Vec3(1, 0, 0));
    agent->setSyncFlag(NavMeshAgent::AGENT_TO_NODE);
    struct Case {
        float velocity[3];
        bool turns;
    } cases[] = {{{0.2f, 0, 0.25f}, false}, {{0, 0, 0.31f}, true}};
    for (const Case& c : cases) {
        node->setRotationQuat(Quaternion());
        // The velocity is written straight into the crowd's agent and synced without mesh->update,
        // since a crowd step would compute a new velocity over it.
        dtCrowdAgent* crowdAgent = mesh->getCrowd()->getEditableAgent(agent->getAgentIndex());
        std::memcpy(crowdAgent->vel, c.velocity, sizeof c.velocity);
        agent->syncToNode();
        const Quaternion q = node->getRotationQuat();
        // The identity has w = 1. The absolute value is taken because q and -q are the same
        // rotation.
        EXPECT_EQ(std::fabs(q.w) < 0.99f, c.turns) << c.velocity[0] << "," << c.velocity[2];
    }
}

TEST_F(NavMeshTest, ObstaclesFollowTheirNodes) {
    dtTileCacheParams params = {};
    params.cs = 0.5f;
    params.ch = 0.5f;
    // 40 cells of 0.5 match the 20-unit square.
    params.width = 40;
    params.height = 40;
    params.walkableHeight = 2;
    params.walkableRadius = 0.5f;
    params.walkableClimb = 0.5f;
    params.maxSimplificationError = 1.3f;
    params.maxTiles = 4;
    params.maxObstacles = 8;
    // The tile cache keeps plain pointers to both helpers, so they are static to outlive it.
    static dtTileCacheAlloc allocator;
    static PlainCompressor compressor;
    dtTileCache* tileCache = dtAllocTileCache();
    ASSERT_FALSE(dtStatusFailed(tileCache->init(&params, &allocator, &compressor, nullptr)));
    NavMesh* mesh = NavMesh::create(squareMesh(), tileCache);
    ASSERT_NE(mesh, nullptr);
    Node* node = Node::create();
    node->setPosition3D(Vec3(4, 0, 4));
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1, 2);
    node->addComponent(obstacle);
    ASSERT_TRUE(mesh->addNavMeshObstacle(obstacle));
    mesh->update(0.1f);
    const dtObstacleRef first = obstacle->getObstacleRef();
    // Only x changes, so a check that overlooked that axis would be caught. Detour's tile cache
    // has no call to move an obstacle; a move means removing it and adding another, which yields a
    // new reference.
    node->setPosition3D(Vec3(6, 0, 4));
    mesh->update(0.1f);
    EXPECT_NE(obstacle->getObstacleRef(), first) << "moved along x: a new obstacle";
    const dtTileCacheObstacle* moved = tileCache->getObstacleByRef(obstacle->getObstacleRef());
    ASSERT_NE(moved, nullptr);
    EXPECT_FLOAT_EQ(moved->cylinder.pos[0], 6.0f);
    const dtObstacleRef settled = obstacle->getObstacleRef();
    mesh->update(0.1f);
    EXPECT_EQ(obstacle->getObstacleRef(), settled) << "an obstacle in place is left alone";
}

TEST_F(NavMeshTest, DebugDrawerCollectsPrimitives) {
    NavMeshDebugDraw draw;
    draw.vertex(1, 2, 3, 0xff0000ffu);
    EXPECT_TRUE(draw.getVertices().empty()) << "no open primitive";
    draw.begin(DU_DRAW_LINES, 3);
    draw.vertex(0, 0, 0, 0xff0000ffu);
    // A primitive is still open, so this begin changes nothing and the next vertex joins the
    // lines: one primitive of type 1 (GL_LINES) ending at vertex 2.
    draw.begin(DU_DRAW_TRIS);
    draw.vertex(1, 0, 0, 0x80000000u);
    draw.end();
    ASSERT_EQ(draw.getPrimitives().size(), 1u);
    EXPECT_EQ(draw.getPrimitives()[0]->type, 1u) << "the second begin was ignored";
    EXPECT_EQ(draw.getPrimitives()[0]->end, 2u);
    // Colours are packed with red in the lowest byte and alpha in the highest, so 0x80000000 has
    // alpha 128 / 255.
    EXPECT_FLOAT_EQ(draw.getVertices()[0].color[0], 1.0f);
    EXPECT_NEAR(draw.getVertices()[1].color[3], 128 / 255.0f, 1e-6f);
    // Ranges past 65,535 vertices keep their true ends.
    draw.begin(DU_DRAW_LINES);
    for (int i = 0; i < 70000; ++i) draw.vertex(0, 0, 0, 0);
    draw.end();
    // All primitives share one vertex list, so this range starts at 2 and ends at 2 + 70000. A
    // 16-bit end would wrap to 4466.
    EXPECT_EQ(draw.getPrimitives().back()->end, 70002u);
    EXPECT_EQ(draw.getPrimitives().back()->start, 2u);
    draw.clear();
    EXPECT_TRUE(draw.getVertices().empty() && draw.getPrimitives().empty());

    NavMesh* mesh = NavMesh::create(squareMesh(), nullptr);
    ASSERT_NE(mesh, nullptr);
    Node* node = Node::create();
    node->setPosition3D(Vec3(3, 0, 3));
    NavMeshAgent* agent = NavMeshAgent::create(walker());
    node->addComponent(agent);
    mesh->addNavMeshAgent(agent);
    mesh->addOffMeshConnection(Vec3(1, 0, 1), Vec3(4, 0, 4), 0.5f, true);
    mesh->setDebugDrawEnable(true);
    Renderer* renderer = director->getRenderer();
    mesh->debugDraw(renderer);
    EXPECT_GT(mesh->getDebugDrawer().getVertices().size(), 100u);
    // Type 4 is GL_TRIANGLES.
    bool anyTriangles = false;
    for (const auto& primitive : mesh->getDebugDrawer().getPrimitives()) anyTriangles |= primitive->type == 4;
    EXPECT_TRUE(anyTriangles) << "the mesh's polygons";
    frame();
}

TEST_F(NavMeshTest, TheSceneUpdatesItsNavigationMeshEveryFrame) {
    NavMesh* mesh = NavMesh::create(squareMesh(), nullptr);
    ASSERT_NE(mesh, nullptr);
    Node* node = Node::create();
    node->setPosition3D(Vec3(2, 0, 2));
    scene->addChild(node);
    NavMeshAgent* agent = NavMeshAgent::create(walker());
    node->addComponent(agent);
    ASSERT_TRUE(mesh->addNavMeshAgent(agent));
    scene->setNavMesh(mesh);
    scene->setNavMeshDebugCamera(scene->getDefaultCamera());
    mesh->setDebugDrawEnable(true);
    agent->setDestination(Vec3(12, 0, 2));
    // No direct mesh->update here: the frames alone must drive it. Six seconds is enough for the
    // 10 units to x = 12, and the limit of 10 leaves some slack.
    for (int i = 0; i < 60; ++i) frame(0.1f);
    EXPECT_GT(node->getPosition3D().x, 10.0f);
    EXPECT_FALSE(mesh->getDebugDrawer().getVertices().empty()) << "drawn in the debug camera's pass";
    scene->setNavMesh(nullptr);
}
