/*
 * Declares a component that ties its owner node to a crowd agent through an index into a borrowed
 * crowd. Callers set parameters, destination and sync direction at any time; the preUpdate() and
 * postUpdate() pair around each crowd step does the exchange.
 */
#pragma once

#include <cstdint>
#include <functional>

#include <DetourCrowd.h>

#include "ember/core/math/Vec3.h"
#include "ember/scene/Component.h"

namespace ember {

// Moves its owner node with one crowd agent of a navigation mesh.
class NavMeshAgent : public Component {
public:
    // Bits that combine: 3 is 1 | 2. A flag value of 0 stops position syncing both ways, while
    // move requests are still sent.
    enum SyncFlag : uint8_t { NODE_TO_AGENT = 1, AGENT_TO_NODE = 2, NODE_AND_AGENT = 3 };
    using MoveCallback = std::function<void(NavMeshAgent* agent, float totalTimeAfterMove)>;

    static NavMeshAgent* create(const dtCrowdAgentParams& params);

    // Filled by the navigation mesh when it takes the agent.
    void setCrowd(dtCrowd* crowd, dtNavMeshQuery* query, int agentIndex);
    int getAgentIndex() const { return _agentID; }
    void setDestination(const Vec3& destination);
    const Vec3& getDestination() const { return _destination; }
    void setMoveCallback(const MoveCallback& callback) { _moveCallback = callback; }
    void setSyncFlag(uint8_t flags) { _syncFlag = flags; }
    void setAutoOrientation(bool on) { _needAutoOrientation = on; }
    void setOrientationRefAxes(const Vec3& axis) { _rotRefAxes = axis; }
    void setParams(const dtCrowdAgentParams& params);
    // Reads the component's own parameters, which may be newer than those the crowd is using.
    float getRadius() const { return _params.radius; }
    float getHeight() const { return _params.height; }
    uint8_t getState() const { return _state; }
    float getMoveTime() const { return _totalTimeAfterMove; }
    const dtCrowdAgentParams& getParams() const { return _params; }

    void preUpdate(float delta);
    void postUpdate(float delta);
    void syncToAgent();
    void syncToNode();

protected:
    NavMeshAgent() = default;

    MoveCallback _moveCallback;
    uint8_t _syncFlag = NODE_AND_AGENT;
    dtCrowdAgentParams _params = {};
    Vec3 _destination;
    // The node's forward direction in its unrotated state; auto orientation turns this axis
    // towards the velocity.
    Vec3 _rotRefAxes = Vec3(0, 0, 1);
    uint8_t _state = DT_CROWDAGENT_STATE_INVALID;
    bool _needAutoOrientation = true;
    // -1 while the agent belongs to no crowd.
    int _agentID = -1;
    // Seconds since the last move request was sent, and the value passed to the callback.
    float _totalTimeAfterMove = 0;
    bool _needUpdateAgent = true;
    // Stays set while the agent crosses an off-mesh connection, so the request is delayed and not
    // lost.
    bool _needMove = false;
    dtCrowd* _crowd = nullptr;
    dtNavMeshQuery* _navMeshQuery = nullptr;
};

} // namespace ember
