#pragma once

#include <vector>

#include "ember/scene/SceneSimulation.h"
#include "ember/core/math/Vec3.h"
#include "ember/models3d/NavMeshDebugDraw.h"

class dtCrowd;
class dtNavMesh;
class dtNavMeshQuery;
class dtTileCache;

namespace ember {

class NavMeshAgent;
class NavMeshObstacle;
class Renderer;

// A navigation mesh with its query, a crowd of agents and an optional tile cache of
// obstacles; the scene steps it once per frame and may draw its debug geometry.
class NavMesh : public SceneSimulation {
public:
    static constexpr int kMaxOffMeshConnections = 256;

    // Takes ownership of the mesh and the tile cache (null for none); makes the query and a
    // crowd of up to maxAgents agents of at most maxAgentRadius.
    static NavMesh* create(dtNavMesh* navMesh, dtTileCache* tileCache, int maxAgents = 128,
                           float maxAgentRadius = 2.0f);

    ~NavMesh() override;

    // Adds a crowd agent at the owner's world position; false when the crowd is full.
    bool addNavMeshAgent(NavMeshAgent* agent);
    // Adds a tile-cache obstacle at the owner's world position.
    bool addNavMeshObstacle(NavMeshObstacle* obstacle);
    void removeNavMeshAgent(NavMeshAgent* agent);
    void removeNavMeshObstacle(NavMeshObstacle* obstacle);
    // At most kMaxOffMeshConnections; bidirectional sets bit 0 of the flags.
    bool addOffMeshConnection(const Vec3& start, const Vec3& end, float radius, bool bidirectional);

    void update(float dt);
    void stepSimulation(float deltaTime) override { update(deltaTime); }
    void debugDraw(Renderer* renderer) override;
    void setDebugDrawEnable(bool enable) { _isDebugDrawEnabled = enable; }
    bool isDebugDrawEnabled() const override { return _isDebugDrawEnabled; }

    dtNavMesh* getNavMesh() const { return _navMesh; }
    dtNavMeshQuery* getNavMeshQuery() const { return _navMeshQuery; }
    dtCrowd* getCrowd() const { return _crowd; }
    dtTileCache* getTileCache() const { return _tileCache; }
    NavMeshDebugDraw& getDebugDrawer() { return _debugDraw; }

protected:
    NavMesh() = default;

    void drawDebugGeometry();
    void drawObstacles();
    void drawAgents();
    void drawOffMeshConnections();

    dtNavMesh* _navMesh = nullptr;
    dtNavMeshQuery* _navMeshQuery = nullptr;
    dtCrowd* _crowd = nullptr;
    dtTileCache* _tileCache = nullptr;
    float _offMeshConVerts[kMaxOffMeshConnections * 6] = {};
    float _offMeshConRads[kMaxOffMeshConnections] = {};
    unsigned char _offMeshConDirs[kMaxOffMeshConnections] = {};
    int _offMeshConCount = 0;
    std::vector<NavMeshAgent*> _agentList;
    std::vector<NavMeshObstacle*> _obstacleList;
    NavMeshDebugDraw _debugDraw;
    bool _isDebugDrawEnabled = false;
};

} // namespace ember
