/*
 * Copies position, radius and height between an owner node and a cylinder held by a Detour tile
 * cache. The sync flags decide the direction: preUpdate() pushes the node's state to the obstacle,
 * and postUpdate() pulls the obstacle's state back. Both do nothing until setTileCache() has
 * supplied the cache and the component has an owner.
 */
#include "ember/models3d/NavMeshObstacle.h"

#include <new>

#include "ember/scene/Node.h"

namespace ember {

NavMeshObstacle* NavMeshObstacle::create(float radius, float height) {
    auto* obstacle = new (std::nothrow) NavMeshObstacle();
    if (!obstacle) return nullptr;
    obstacle->_radius = radius;
    obstacle->_height = height;
    obstacle->setName("___NavMeshObstacleComponent___");
    obstacle->autorelease();
    return obstacle;
}

void NavMeshObstacle::setTileCache(dtTileCache* tileCache, dtObstacleRef obstacleRef) {
    _tileCache = tileCache;
    _obstacleID = obstacleRef;
}

void NavMeshObstacle::preUpdate(float delta) {
    if (_syncFlag & NODE_TO_OBSTACLE) syncToObstacle();
}

void NavMeshObstacle::postUpdate(float delta) {
    if (_syncFlag & OBSTACLE_TO_NODE) syncToNode();
}

void NavMeshObstacle::syncToObstacle() {
    if (!_tileCache || !_owner) return;
    const dtTileCacheObstacle* obstacle = _tileCache->getObstacleByRef(_obstacleID);
    if (!obstacle) return;
    // Elements 12 to 14 hold the translation of the column-major matrix, here the node's world
    // position.
    const Mat4 world = _owner->getNodeToWorldTransform();
    const float position[3] = {world.m[12], world.m[13], world.m[14]};
    const bool moved = position[0] != obstacle->cylinder.pos[0] || position[1] != obstacle->cylinder.pos[1] ||
                       position[2] != obstacle->cylinder.pos[2];
    // Exact comparison is enough, because the cylinder holds the values passed in earlier; an
    // unchanged node causes no tile rebuild.
    if (moved || _radius != obstacle->cylinder.radius || _height != obstacle->cylinder.height) {
        // The obstacle is replaced rather than moved. addObstacle() writes a new reference into
        // _obstacleID, so a reference fetched earlier through getObstacleRef() no longer names it.
        _tileCache->removeObstacle(_obstacleID);
        _tileCache->addObstacle(position, _radius, _height, &_obstacleID);
    }
}

void NavMeshObstacle::syncToNode() {
    if (!_tileCache || !_owner) return;
    const dtTileCacheObstacle* obstacle = _tileCache->getObstacleByRef(_obstacleID);
    if (!obstacle) return;
    Mat4 toParent;
    if (Node* parent = _owner->getParent()) toParent = parent->getWorldToNodeTransform();
    Vec3 position;
    // The cylinder is in world space while the node's position is relative to its parent. The
    // fourth component of 1 makes the parent's translation count.
    toParent.transformVector(obstacle->cylinder.pos[0], obstacle->cylinder.pos[1], obstacle->cylinder.pos[2], 1.0f,
                             &position);
    _owner->setPosition3D(position);
    _radius = obstacle->cylinder.radius;
    _height = obstacle->cylinder.height;
}

} // namespace ember
