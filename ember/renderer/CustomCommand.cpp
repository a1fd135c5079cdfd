/*
 * Holds a callback for the renderer: invoke does nothing while func is empty, and the one-argument
 * init changes just the order.
 */
#include "ember/renderer/CustomCommand.h"

namespace ember {

CustomCommand::CustomCommand() { _type = Type::Custom; }
CustomCommand::~CustomCommand() = default;

void CustomCommand::init(float globalOrder, const Mat4& transform, uint32_t flags) {
    RenderCommand::init(globalOrder, transform, flags);
}

void CustomCommand::init(float globalOrder) { _globalOrder = globalOrder; }

void CustomCommand::invoke() {
    if (func) func();
}

} // namespace ember
