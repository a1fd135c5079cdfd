/*
 * Sorts queued commands into five lists by global order and, at zero, by whether they are 3D and
 * transparent. Commands are pushed first, sorted once and then read list by list; the queue stores
 * bare pointers and frees none of them. It also keeps the GL settings that were active before it
 * was drawn.
 */
#include "ember/renderer/RenderQueue.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/RenderCommand.h"
#include "ember/renderer/RenderState.h"

namespace ember {

RenderQueue::RenderQueue() = default;

void RenderQueue::push(RenderCommand* command) {
    const float z = command->getGlobalOrder();
    if (z < 0) {
        _commands[GlobalZNegative].push_back(command);
    } else if (z > 0) {
        _commands[GlobalZPositive].push_back(command);
    } else if (command->is3D()) {
        _commands[command->isTransparent() ? Transparent3D : Opaque3D].push_back(command);
    } else {
        _commands[GlobalZZero].push_back(command);
    }
}

size_t RenderQueue::size() const {
    size_t result = 0;
    for (const auto& list : _commands) result += list.size();
    return result;
}

void RenderQueue::sort() {
    // Larger depths come first, so 4, 9, 7 becomes 9, 7, 4. Equal depths keep their push order, as
    // do the two lists that are not sorted at all.
    std::stable_sort(_commands[Transparent3D].begin(), _commands[Transparent3D].end(),
                     [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    const auto byGlobalOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::stable_sort(_commands[GlobalZNegative].begin(), _commands[GlobalZNegative].end(), byGlobalOrder);
    std::stable_sort(_commands[GlobalZPositive].begin(), _commands[GlobalZPositive].end(), byGlobalOrder);
}

void RenderQueue::clear() {
    for (auto& list : _commands) list.clear();
}

void RenderQueue::realloc(size_t reserveSize) {
    for (auto& list : _commands) {
        list.clear();
        list.reserve(reserveSize);
    }
}

void RenderQueue::saveGLState() {
    _isCullEnabled = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    const GLDepthState depth = glStateGetDepth();
    _isDepthEnabled = depth.test;
    _isDepthWrite = depth.write;
}

void RenderQueue::restoreGLState() {
    // Null before RenderState::initialize; then only GL is restored.
    RenderState::StateBlock* state = RenderState::StateBlock::defaultState;
    if (_isCullEnabled) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glStateEnableDepthTest(_isDepthEnabled);
    glStateDepthMask(_isDepthWrite);
    if (state) {
        state->setCullFace(_isCullEnabled);
        state->setDepthTest(_isDepthEnabled);
        state->setDepthWrite(_isDepthWrite);
    }
}

} // namespace ember
