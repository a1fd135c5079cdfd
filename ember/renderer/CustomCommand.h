#pragma once

#include <functional>

#include "ember/renderer/RenderCommand.h"

namespace ember {

// Runs its callback when the renderer reaches it, after whatever was batched before it.
class CustomCommand : public RenderCommand {
public:
    CustomCommand();
    ~CustomCommand() override;

    void init(float globalOrder, const Mat4& transform, uint32_t flags);
    void init(float globalOrder);

    void invoke();

    std::function<void()> func;
};

} // namespace ember
