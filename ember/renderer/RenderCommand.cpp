/*
 * Records what the queues sort by: global order, the 3D flag and depth in the current camera pass.
 */
#include "ember/renderer/RenderCommand.h"

#include "ember/core/math/Mat4.h"
#include "ember/renderer/CameraPass.h"

namespace ember {

RenderCommand::RenderCommand() = default;
RenderCommand::~RenderCommand() = default;

void RenderCommand::init(float globalOrder, const Mat4& modelView, uint32_t flags) {
    _globalOrder = globalOrder;
    if (flags & FLAGS_RENDER_AS_3D) {
        _is3D = true;
        // With no current pass, the depth from an earlier init stays.
        if (const CameraPass* pass = CameraPass::getCurrent()) _depth = pass->getDepthInView(modelView);
    } else {
        _is3D = false;
        _depth = 0.f;
    }
}

} // namespace ember
