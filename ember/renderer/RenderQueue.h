#pragma once

#include <cstddef>
#include <vector>

namespace ember {

class RenderCommand;

// The commands of one queue, split into the five lists that are drawn one after another.
class RenderQueue {
public:
    enum Group {
        GlobalZNegative = 0,
        Opaque3D = 1,
        Transparent3D = 2,
        GlobalZZero = 3,
        GlobalZPositive = 4,
        QueueCount = 5,
    };

    RenderQueue();

    void push(RenderCommand* command);
    size_t size() const;
    void sort();
    void clear();
    void realloc(size_t reserveSize);

    std::vector<RenderCommand*>& getSubQueue(Group group) { return _commands[group]; }
    const std::vector<RenderCommand*>& getSubQueue(Group group) const { return _commands[group]; }
    size_t getSubQueueSize(Group group) const { return _commands[group].size(); }

    // Remembers and puts back depth test, face culling and the depth-write mask (GL and the
    // default state block alike) around the drawing of the queue.
    void saveGLState();
    void restoreGLState();

protected:
    std::vector<RenderCommand*> _commands[QueueCount];
    bool _isCullEnabled = false;
    bool _isDepthEnabled = false;
    bool _isDepthWrite = false;
};

} // namespace ember
