/*
 * Gives each group command a render queue id and recycles ids through the manager's stack. A
 * command takes its id when constructed, gives it back when destroyed, and retains the manager so
 * that this works even after the renderer has gone.
 */
#include "ember/renderer/GroupCommand.h"

#include "ember/renderer/Renderer.h"

namespace ember {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}
GroupCommandManager::~GroupCommandManager() = default;

bool GroupCommandManager::init() { return true; }

int32_t GroupCommandManager::acquireQueueId() {
    int32_t id = 0;
    // Released ids are used first, the latest one before the others, so a queue is created only
    // when none is free.
    if (!_unusedIDs.empty()) {
        id = _unusedIDs.back();
        _unusedIDs.pop_back();
    } else if (_renderer) {
        id = _renderer->createRenderQueue();
    } else {
        return 0;
    }
    _groupMapping[id] = true;
    return id;
}

void GroupCommandManager::releaseQueueId(int32_t queueId) {
    _groupMapping[queueId] = false;
    _unusedIDs.push_back(queueId);
}

GroupCommand::GroupCommand() {
    _type = Type::Group;
    if (Renderer* renderer = Renderer::getCurrent()) {
        _manager = renderer->getGroupCommandManager();
        _manager->retain();
        _renderQueueID = _manager->acquireQueueId();
    }
}

GroupCommand::~GroupCommand() {
    if (!_manager) return;
    // Id 0 is the main queue, handed out only when no queue could be made.
    if (_renderQueueID != 0) _manager->releaseQueueId(_renderQueueID);
    _manager->release();
}

void GroupCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
    if (!_manager) return;
    // The id goes on top of the stack and is taken straight off again: a command with id 3 keeps
    // 3. A command with id 0 tries again for a queue of its own.
    if (_renderQueueID != 0) _manager->releaseQueueId(_renderQueueID);
    _renderQueueID = _manager->acquireQueueId();
}

} // namespace ember
