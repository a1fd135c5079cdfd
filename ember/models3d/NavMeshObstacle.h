#pragma once

#include <cstdint>

#include <DetourTileCache.h>

#include "ember/scene/Component.h"

namespace ember {

// Keeps one tile-cache obstacle in step with its owner node.
class NavMeshObstacle : public Component {
public:
    enum SyncFlag : uint8_t { NODE_TO_OBSTACLE = 1, OBSTACLE_TO_NODE = 2, NODE_AND_OBSTACLE = 3 };

    static NavMeshObstacle* create(float radius, float height);

    // Filled by the navigation mesh when it takes the obstacle.
    void setTileCache(dtTileCache* tileCache, dtObstacleRef obstacleRef);
    dtObstacleRef getObstacleRef() const { return _obstacleID; }
    void setRadius(float radius) { _radius = radius; }
    void setHeight(float height) { _height = height; }
    float getRadius() const { return _radius; }
    float getHeight() const { return _height; }
    void setSyncFlag(uint8_t flags) { _syncFlag = flags; }

    void preUpdate(float delta);
    void postUpdate(float delta);
    void syncToObstacle();
    void syncToNode();

protected:
    NavMeshObstacle() = default;

    uint8_t _syncFlag = NODE_TO_OBSTACLE;
    float _radius = 0;
    float _height = 0;
    dtObstacleRef _obstacleID = 0;
    dtTileCache* _tileCache = nullptr;
};

} // namespace ember
