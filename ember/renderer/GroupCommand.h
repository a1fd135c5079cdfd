#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ember/core/Ref.h"
#include "ember/renderer/RenderCommand.h"

namespace ember {

class Renderer;

// Hands out render-queue ids to group commands. Queues are never destroyed:
// a released id goes on a stack and is handed to the next group command.
class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer);
    ~GroupCommandManager() override;

    bool init();
    int32_t acquireQueueId();
    void releaseQueueId(int32_t queueId);
    // The renderer detaches itself when it goes; group commands that outlive it keep
    // the manager alive but get no new queues.
    void detachRenderer() { _renderer = nullptr; }

protected:
    Renderer* _renderer;
    std::unordered_map<int32_t, bool> _groupMapping;
    std::vector<int32_t> _unusedIDs;
};

// Draws a render queue of its own where it stands in its parent's queue. The owner adds
// it, then pushGroup(getRenderQueueID()), queues its children and popGroup().
class GroupCommand : public RenderCommand {
public:
    GroupCommand();
    ~GroupCommand() override;

    void init(float globalOrder);
    int32_t getRenderQueueID() const { return _renderQueueID; }

protected:
    GroupCommandManager* _manager = nullptr;
    int32_t _renderQueueID = 0;
};

} // namespace ember
