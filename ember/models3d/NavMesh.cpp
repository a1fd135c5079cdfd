/*
 * Owns the Detour objects of one navigation mesh and runs crowd agents and tile-cache obstacles on
 * them. Adding a component registers it at its owner's world position, gives it the resulting
 * handle and retains it; removing it undoes those steps. update() calls the components both before
 * and after the simulation step. When debug drawing is on, debugDraw() rebuilds its geometry from
 * the current state.
 */
#include "ember/models3d/NavMesh.h"

#include <algorithm>
#include <new>

#include <DebugDraw.h>
#include <DetourCrowd.h>
#include <DetourDebugDraw.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>

#include "ember/models3d/NavMeshAgent.h"
#include "ember/models3d/NavMeshObstacle.h"
#include "ember/models3d/internal/WorldPosition.h"
#include "ember/scene/Node.h"

namespace ember {

namespace {

// Maps states 1 to 6 to entries 0 to 5. State 0, which is Detour's value for no move target, and
// anything above 6 take the fallback colour.
unsigned int byMoveState(unsigned char state, const unsigned int (&colours)[6], unsigned int otherwise) {
    return state >= 1 && state <= 6 ? colours[state - 1] : otherwise;
}

} // namespace

NavMesh* NavMesh::create(dtNavMesh* navMesh, dtTileCache* tileCache, int maxAgents, float maxAgentRadius) {
    auto* mesh = new (std::nothrow) NavMesh();
    if (!mesh) {
        // Ownership passes to create() even when it fails, so both objects are freed here. The
        // caller must not free them after a null result.
        dtFreeNavMesh(navMesh);
        dtFreeTileCache(tileCache);
        return nullptr;
    }
    // Stored before the steps that can fail, so that deleting the half-built object below frees
    // them through the destructor.
    mesh->_navMesh = navMesh;
    mesh->_tileCache = tileCache;
    // Without a navigation mesh the query and crowd stay null, and addNavMeshAgent() then refuses
    // every agent.
    if (navMesh) {
        mesh->_navMeshQuery = dtAllocNavMeshQuery();
        mesh->_crowd = dtAllocCrowd();
        // 2048 is the query's limit on search nodes, which bounds how far one path search can
        // spread.
        if (!mesh->_navMeshQuery || dtStatusFailed(mesh->_navMeshQuery->init(navMesh, 2048)) || !mesh->_crowd ||
            !mesh->_crowd->init(maxAgents, maxAgentRadius, navMesh)) {
            delete mesh;
            return nullptr;
        }
    }
    mesh->autorelease();
    return mesh;
}

NavMesh::~NavMesh() {
    // The crowd and the query hold pointers to the navigation mesh, so they go before it. The free
    // functions accept null, which a partly built object relies on.
    dtFreeCrowd(_crowd);
    dtFreeNavMeshQuery(_navMeshQuery);
    dtFreeTileCache(_tileCache);
    dtFreeNavMesh(_navMesh);
    for (NavMeshAgent* agent : _agentList) agent->release();
    for (NavMeshObstacle* obstacle : _obstacleList) obstacle->release();
}

bool NavMesh::addNavMeshAgent(NavMeshAgent* agent) {
    if (!agent || !_crowd || !agent->getOwner()) return false;
    const Vec3 position = worldPosition(agent->getOwner());
    // Detour reads three floats from this address, so x, y and z must lie next to each other in
    // Vec3. A full crowd returns -1.
    const int index = _crowd->addAgent(&position.x, &agent->getParams());
    if (index < 0) return false;
    agent->setCrowd(_crowd, _navMeshQuery, index);
    // The list holds raw pointers, so this reference keeps the agent alive until
    // removeNavMeshAgent() or the destructor drops it.
    agent->retain();
    _agentList.push_back(agent);
    return true;
}

void NavMesh::removeNavMeshAgent(NavMeshAgent* agent) {
    auto it = std::find(_agentList.begin(), _agentList.end(), agent);
    if (it == _agentList.end()) return;
    // Must come before setCrowd(), which overwrites the index with -1.
    if (_crowd) _crowd->removeAgent(agent->getAgentIndex());
    agent->setCrowd(nullptr, nullptr, -1);
    _agentList.erase(it);
    // Comes last because it may destroy the agent.
    agent->release();
}

bool NavMesh::addNavMeshObstacle(NavMeshObstacle* obstacle) {
    if (!obstacle || !_tileCache || !obstacle->getOwner()) return false;
    const Vec3 position = worldPosition(obstacle->getOwner());
    dtObstacleRef ref = 0;
    // Detour only queues the obstacle here; the affected tiles are rebuilt by later
    // _tileCache->update() calls. A full queue or obstacle pool makes this fail, and the component
    // is then left untouched.
    if (dtStatusFailed(_tileCache->addObstacle(&position.x, obstacle->getRadius(), obstacle->getHeight(), &ref)))
        return false;
    obstacle->setTileCache(_tileCache, ref);
    obstacle->retain();
    _obstacleList.push_back(obstacle);
    return true;
}

void NavMesh::removeNavMeshObstacle(NavMeshObstacle* obstacle) {
    auto it = std::find(_obstacleList.begin(), _obstacleList.end(), obstacle);
    if (it == _obstacleList.end()) return;
    // Needs the reference that the next line resets to 0. The removal is queued as well, so the
    // tiles change in a later update.
    if (_tileCache) _tileCache->removeObstacle(obstacle->getObstacleRef());
    obstacle->setTileCache(nullptr, 0);
    _obstacleList.erase(it);
    obstacle->release();
}

bool NavMesh::addOffMeshConnection(const Vec3& start, const Vec3& end, float radius, bool bidirectional) {
    if (_offMeshConCount >= kMaxOffMeshConnections) return false;
    // Each connection takes six floats, start then end: connection 2 begins at index 12. The count
    // check above keeps all three arrays in bounds.
    float* verts = &_offMeshConVerts[_offMeshConCount * 6];
    verts[0] = start.x;
    verts[1] = start.y;
    verts[2] = start.z;
    verts[3] = end.x;
    verts[4] = end.y;
    verts[5] = end.z;
    _offMeshConRads[_offMeshConCount] = radius;
    _offMeshConDirs[_offMeshConCount] = bidirectional ? 1 : 0;
    ++_offMeshConCount;
    return true;
}

void NavMesh::update(float dt) {
    // Agents copy node positions and send pending move requests here, so the crowd step below
    // already works with them.
    for (NavMeshAgent* agent : _agentList) {
        if (agent) agent->preUpdate(dt);
    }
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (obstacle) obstacle->preUpdate(dt);
    }
    if (_crowd) _crowd->update(dt, nullptr);
    // Runs after the crowd, so tiles rebuilt here affect agent movement from the next update on.
    if (_tileCache) _tileCache->update(dt, _navMesh);
    // Only now do the crowd's new positions exist to be copied back to the nodes.
    for (NavMeshAgent* agent : _agentList) {
        if (agent) agent->postUpdate(dt);
    }
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (obstacle) obstacle->postUpdate(dt);
    }
}

void NavMesh::debugDraw(Renderer* renderer) {
    if (!_isDebugDrawEnabled) return;
    _debugDraw.clear();
    drawDebugGeometry();
    _debugDraw.draw(renderer);
}

void NavMesh::drawDebugGeometry() {
    drawObstacles();
    // Obstacles are drawn with depth writes on. The translucent layers that follow leave depth
    // alone so they don't hide one another, and the mask is restored at the end.
    _debugDraw.depthMask(false);
    if (_navMesh && _navMeshQuery)
        duDebugDrawNavMeshWithClosedList(&_debugDraw, *_navMesh, *_navMeshQuery,
                                         DU_DRAWNAVMESH_OFFMESHCONS | DU_DRAWNAVMESH_CLOSEDLIST);
    drawAgents();
    drawOffMeshConnections();
    _debugDraw.depthMask(true);
}

void NavMesh::drawObstacles() {
    if (!_tileCache) return;
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (!obstacle) continue;
        const dtTileCacheObstacle* ob = _tileCache->getObstacleByRef(obstacle->getObstacleRef());
        // The reference can outlive its obstacle, so a stale or empty slot is skipped.
        if (!ob || ob->state == DT_OBSTACLE_EMPTY) continue;
        float bmin[3], bmax[3];
        _tileCache->getObstacleBounds(ob, bmin, bmax);
        unsigned int colour = 0;
        if (ob->state == DT_OBSTACLE_PROCESSING)
            colour = 0x8000ffffu;
        else if (ob->state == DT_OBSTACLE_PROCESSED)
            colour = 0xc000c0ffu;
        else if (ob->state == DT_OBSTACLE_REMOVING)
            colour = 0x800000dcu;
        duDebugDrawCylinder(&_debugDraw, bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2], colour);
        duDebugDrawCylinderWire(&_debugDraw, bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2], duDarkenCol(colour),
                                2);
    }
}

void NavMesh::drawAgents() {
    if (!_crowd) return;
    static const unsigned int kBody[6] = {0x801020ffu, 0x80dcdcdcu, 0x80e0c0d0u, 0x80e0c0d0u, 0x80ed6dadu, 0x806ded8du};
    // Same colours as kBody with a higher alpha byte, 0xc0 instead of 0x80, so the top rings stand
    // out from the bodies.
    static const unsigned int kTop[6] = {0xc01020ffu, 0xc0dcdcdcu, 0xc0e0c0d0u, 0xc0e0c0d0u, 0xc0ed6dadu, 0xc06ded8du};
    for (NavMeshAgent* agent : _agentList) {
        if (!agent) continue;
        const dtCrowdAgent* ag = _crowd->getAgent(agent->getAgentIndex());
        if (!ag || !ag->active) continue;
        const float r = agent->getRadius(), h = agent->getHeight();
        const float* pos = ag->npos;
        duDebugDrawCircle(&_debugDraw, pos[0], pos[1], pos[2], r, 0x20000000u, 2.0f);
        // The body starts a tenth of the radius above the ground, 0.05 for a radius of 0.5, which
        // keeps it clear of the circle drawn at the feet.
        duDebugDrawCylinder(&_debugDraw, pos[0] - r, pos[1] + r * 0.1f, pos[2] - r, pos[0] + r, pos[1] + h, pos[2] + r,
                            byMoveState(ag->targetState, kBody, 0x80dcdcdcu));
    }
    // A second pass puts rings and arrows after all the bodies. It takes its sizes from the
    // crowd's copy of the parameters, which can lag behind the component's until the next sync.
    for (NavMeshAgent* agent : _agentList) {
        if (!agent) continue;
        const dtCrowdAgent* ag = _crowd->getAgent(agent->getAgentIndex());
        if (!ag || !ag->active) continue;
        const float height = ag->params.height, radius = ag->params.radius;
        const float* pos = ag->npos;
        const float* vel = ag->vel;
        duDebugDrawCircle(&_debugDraw, pos[0], pos[1] + height, pos[2], radius,
                          byMoveState(ag->targetState, kTop, 0xc0dcdcdcu), 2.0f);
        // The arrow spans the velocity vector, so its length is the distance covered in one second
        // at the current speed.
        duDebugDrawArrow(&_debugDraw, pos[0], pos[1] + height, pos[2], pos[0] + vel[0], pos[1] + height + vel[1],
                         pos[2] + vel[2], 0.0f, 0.4f, 0xa0000000u, 2.0f);
    }
}

void NavMesh::drawOffMeshConnections() {
    const unsigned int baseColour = 0x40000000u;
    // The duAppend calls below only add line vertices, so they must stay between begin() and
    // end().
    _debugDraw.begin(DU_DRAW_LINES, 2.0f);
    for (int i = 0; i < _offMeshConCount; ++i) {
        const float* v = &_offMeshConVerts[i * 6];
        // Vertices pair up into lines: a short upright mark at the start point, then one at the
        // end point.
        _debugDraw.vertex(v[0], v[1], v[2], baseColour);
        _debugDraw.vertex(v[0], v[1] + 0.2f, v[2], baseColour);
        _debugDraw.vertex(v[3], v[4], v[5], baseColour);
        _debugDraw.vertex(v[3], v[4] + 0.2f, v[5], baseColour);
        duAppendCircle(&_debugDraw, v[0], v[1] + 0.1f, v[2], _offMeshConRads[i], baseColour);
        duAppendCircle(&_debugDraw, v[3], v[4] + 0.1f, v[5], _offMeshConRads[i], baseColour);
        // The two sizes after the arc height are the arrowheads at the start and the end. A
        // one-way link gets 0 at the start, so only its end shows a head.
        duAppendArc(&_debugDraw, v[0], v[1], v[2], v[3], v[4], v[5], 0.25f, (_offMeshConDirs[i] & 1) ? 0.6f : 0.0f,
                    0.6f, 0xc08000c0u);
    }
    _debugDraw.end();
}

} // namespace ember
