/*
 * Links a scene node to one crowd agent, in either direction or both. Before the crowd step,
 * preUpdate() copies the node's position to the agent and sends a waiting destination; after it,
 * postUpdate() writes the agent's position and heading back to the node. Setters only store values
 * and raise flags, which these calls pick up later. setCrowd() must have supplied a crowd and a
 * valid index before anything is exchanged.
 */
#include "ember/models3d/NavMeshAgent.h"

#include <cmath>
#include <new>

#include <DetourNavMeshQuery.h>

#include "ember/core/math/Quaternion.h"
#include "ember/scene/Node.h"

namespace ember {

NavMeshAgent* NavMeshAgent::create(const dtCrowdAgentParams& params) {
    auto* agent = new (std::nothrow) NavMeshAgent();
    if (!agent) return nullptr;
    agent->_params = params;
    agent->setName("___NavMeshAgentComponent___");
    agent->autorelease();
    return agent;
}

void NavMeshAgent::setCrowd(dtCrowd* crowd, dtNavMeshQuery* query, int agentIndex) {
    _crowd = crowd;
    _navMeshQuery = query;
    _agentID = agentIndex;
    // The crowd placed the agent with this component's parameters: start from its state.
    const dtCrowdAgent* agent = crowd ? crowd->getAgent(agentIndex) : nullptr;
    _state = agent ? agent->state : static_cast<uint8_t>(DT_CROWDAGENT_STATE_INVALID);
    _needUpdateAgent = false;
}

void NavMeshAgent::setDestination(const Vec3& destination) {
    _destination = destination;
    // Only marks the request. A second call before the next preUpdate() replaces the first
    // destination.
    _needMove = true;
}

void NavMeshAgent::setParams(const dtCrowdAgentParams& params) {
    _params = params;
    // The crowd gets these in syncToAgent(), so they wait as long as NODE_TO_AGENT is off.
    _needUpdateAgent = true;
}

void NavMeshAgent::preUpdate(float delta) {
    if (_state != DT_CROWDAGENT_STATE_INVALID) {
        _totalTimeAfterMove += delta;
        // Runs before the request below, so a destination set inside the callback can go out in
        // this same update.
        if (_moveCallback) _moveCallback(this, _totalTimeAfterMove);
    }
    if (_syncFlag & NODE_TO_AGENT) syncToAgent();
    // While on an off-mesh connection the request waits.
    if (_needMove && _crowd && _navMeshQuery && _state != DT_CROWDAGENT_STATE_OFFMESH) {
        _state = DT_CROWDAGENT_STATE_WALKING;
        _totalTimeAfterMove = 0;
        dtPolyRef polyRef = 0;
        float nearest[3];
        // Snaps the destination to the nearest polygon within the crowd's search extents, because
        // a move request takes a polygon and a point on it.
        _navMeshQuery->findNearestPoly(&_destination.x, _crowd->getQueryExtents(), _crowd->getFilter(0), &polyRef,
                                       nearest);
        _crowd->requestMoveTarget(_agentID, polyRef, nearest);
        _needMove = false;
    }
}

void NavMeshAgent::postUpdate(float delta) {
    if (_syncFlag & AGENT_TO_NODE) syncToNode();
}

void NavMeshAgent::syncToAgent() {
    if (!_crowd || !_owner) return;
    dtCrowdAgent* agent = _crowd->getEditableAgent(_agentID);
    if (!agent || !agent->active) return;
    const Mat4 world = _owner->getNodeToWorldTransform();
    // Elements 12 to 14 of the column-major matrix are the translation, here the node's world
    // position.
    agent->npos[0] = world.m[12];
    agent->npos[1] = world.m[13];
    agent->npos[2] = world.m[14];
    if (_needUpdateAgent) {
        agent->params = _params;
        agent->params.userData = nullptr;
        agent->state = _state;
        _needUpdateAgent = false;
    }
}

void NavMeshAgent::syncToNode() {
    if (!_crowd || !_owner) return;
    const dtCrowdAgent* agent = _crowd->getAgent(_agentID);
    if (!agent || !agent->active) return;
    Mat4 toParent;
    // The crowd works in world space but a node's position is relative to its parent. With an
    // unrotated, unscaled parent at x = 10, an agent at x = 12 puts the node at x = 2.
    if (Node* parent = _owner->getParent()) toParent = parent->getWorldToNodeTransform();
    Vec3 position;
    toParent.transformVector(agent->npos[0], agent->npos[1], agent->npos[2], 1.0f, &position);
    _owner->setPosition3D(position);
    _state = agent->state;
    const float* velocity = agent->vel;
    // Slow drift doesn't turn the node. The limit applies to each axis, so a velocity of (0.25, 0,
    // 0.25) is ignored although its length is about 0.35.
    if (_needAutoOrientation &&
        (std::fabs(velocity[0]) > 0.3f || std::fabs(velocity[1]) > 0.3f || std::fabs(velocity[2]) > 0.3f)) {
        Vec3 axis = _rotRefAxes;
        axis.normalize();
        Vec3 direction;
        // A w of 0 leaves out the parent's translation, since a velocity is a direction and not a
        // point.
        toParent.transformVector(velocity[0], velocity[1], velocity[2], 0.0f, &direction);
        direction.normalize();
        // Rounding can push the dot product slightly beyond 1, where acos returns NaN.
        const float angle = std::acos(std::max(-1.0f, std::min(1.0f, axis.dot(direction))));
        Vec3 turnAxis;
        // With the default axis (0, 0, 1) and movement along +x, the angle is 90 degrees and the
        // cross product is (0, 1, 0), a quarter turn about y.
        Vec3::cross(axis, direction, &turnAxis);
        _owner->setRotationQuat(Quaternion(turnAxis, angle));
    }
}

} // namespace ember
