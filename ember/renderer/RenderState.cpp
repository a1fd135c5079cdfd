#include "ember/renderer/RenderState.h"

#include <new>

namespace ember {

namespace {
constexpr uint32_t kLess = 0x0201;
constexpr uint32_t kOne = 1;
constexpr uint32_t kZero = 0;
}

RenderState::StateBlock* RenderState::StateBlock::defaultState = nullptr;

void RenderState::initialize() {
    if (!StateBlock::defaultState) {
        StateBlock::defaultState = StateBlock::create();
        if (StateBlock::defaultState) StateBlock::defaultState->retain();
    }
}

void RenderState::finalize() { safeRelease(StateBlock::defaultState); }

RenderState::StateBlock* RenderState::StateBlock::create() {
    auto* block = new (std::nothrow) StateBlock();
    if (block) block->autorelease();
    return block;
}

void RenderState::StateBlock::setBlend(bool enabled) {
    _blendEnabled = enabled;
    setBit(RS_BLEND, !enabled);
}

void RenderState::StateBlock::setBlendFunc(uint32_t source, uint32_t destination) {
    _blendSrc = source;
    _blendDst = destination;
    setBit(RS_BLEND_FUNC, !(source == kOne && destination == kZero));
}

void RenderState::StateBlock::setCullFace(bool enabled) {
    _cullFaceEnabled = enabled;
    setBit(RS_CULL_FACE, enabled);
}

void RenderState::StateBlock::setDepthTest(bool enabled) {
    _depthTestEnabled = enabled;
    setBit(RS_DEPTH_TEST, !enabled);
}

void RenderState::StateBlock::setDepthWrite(bool enabled) {
    _depthWriteEnabled = enabled;
    setBit(RS_DEPTH_WRITE, enabled);
}

void RenderState::StateBlock::setDepthFunction(uint32_t func) {
    _depthFunction = func;
    setBit(RS_DEPTH_FUNC, func != kLess);
}

} // namespace ember
