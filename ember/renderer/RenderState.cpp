/*
 * Applies blocks of GL settings while one default block records what was last sent to GL. In each
 * block a bit in _bits means that the setting differs from its built-in default. Binding a pass
 * gathers the bits of its whole parent chain, puts back changed settings that no level claims,
 * then applies the levels from the top down. The default block must exist for this: without it,
 * both restoring and applying return at once.
 */
#include "ember/renderer/RenderState.h"

#include <GLES2/gl2.h>

#include <new>

#include "ember/renderer/GLStateCache.h"
#include "ember/renderer/Pass.h"
#include "ember/renderer/Texture2D.h"

namespace ember {

RenderState::StateBlock* RenderState::StateBlock::defaultState = nullptr;

void RenderState::initialize() {
    if (!StateBlock::defaultState) {
        StateBlock::defaultState = StateBlock::create();
        // create returns an autoreleased block, so this retain is what keeps it alive until
        // finalize.
        if (StateBlock::defaultState) StateBlock::defaultState->retain();
    }
}

void RenderState::finalize() { safeRelease(StateBlock::defaultState); }

RenderState::RenderState() {
    _state = StateBlock::create();
    safeRetain(_state);
}

RenderState::~RenderState() {
    safeRelease(_state);
    safeRelease(_texture);
}

void RenderState::setTexture(Texture2D* texture) { assignRetained(_texture, texture); }

void RenderState::setStateBlock(StateBlock* state) { assignRetained(_state, state); }

void RenderState::cloneInto(RenderState* other) const {
    // The block is copied by value, so later changes to one state leave the other alone; the
    // texture, in contrast, is the same object in both.
    if (_state) {
        if (!other->_state) {
            other->_state = StateBlock::create();
            safeRetain(other->_state);
        }
        if (other->_state) _state->cloneInto(other->_state);
    }
    other->_name = _name;
    other->setTexture(_texture);
    other->_parent = _parent;
}

void RenderState::bind(Pass* pass) {
    if (!pass) return;
    if (Texture2D* texture = pass->getTexture()) glStateBindTexture2DN(0, texture->getName());

    // Settings that some level will set are left alone, which saves a change to the default and
    // back. A pass with RS_BLEND (0x01) under a parent with RS_DEPTH_WRITE (0x10) gives 0x11, and
    // only bits outside that are restored.
    uint64_t overrideBits = 0;
    for (RenderState* level = pass; level; level = level->_parent) {
        if (level->_state) overrideBits |= level->_state->_bits;
    }
    StateBlock::restoreGlobalState(overrideBits);

    // Top-most ancestor first so the pass has the last word.
    RenderState* levels[8];
    int count = 0;
    for (RenderState* level = pass; level && count < 8; level = level->_parent) levels[count++] = level;
    for (int i = count - 1; i >= 0; --i) {
        if (levels[i]->_state) levels[i]->_state->applyOverDefaults();
    }
}

RenderState::StateBlock* RenderState::StateBlock::create() {
    auto* block = new (std::nothrow) StateBlock();
    if (block) block->autorelease();
    return block;
}

void RenderState::StateBlock::bind() {
    // Restoring comes first: a setting that an earlier block changed and this one does not name
    // would otherwise leak into this block's draws.
    restoreGlobalState(_bits);
    applyOverDefaults();
}

void RenderState::StateBlock::restoreGlobalState(uint64_t overrideBits) {
    StateBlock* d = defaultState;
    if (!d) return;
    if ((d->_bits & ~overrideBits) == 0) return;
    // True only for a setting that is marked as changed and not about to be overridden; it also
    // clears the mark. With bits 0x14 and overrideBits 0x10, only RS_CULL_FACE is restored and
    // 0x10 stays marked.
    auto restore = [&](uint64_t bit) {
        if ((d->_bits & bit) == 0 || (overrideBits & bit) != 0) return false;
        d->_bits &= ~bit;
        return true;
    };
    if (restore(RS_BLEND)) {
        glEnable(GL_BLEND);
        d->_blendEnabled = true;
    }
    if (restore(RS_BLEND_FUNC)) {
        // The cache may record blend off (and set the bit again) when the pair differs.
        glStateBlendFunc(GL_ONE, GL_ZERO);
        d->_blendSrc = GL_ONE;
        d->_blendDst = GL_ZERO;
        d->_bits &= ~RS_BLEND_FUNC;
    }
    if (restore(RS_CULL_FACE)) {
        glDisable(GL_CULL_FACE);
        d->_cullFaceEnabled = false;
    }
    if (restore(RS_CULL_FACE_SIDE)) {
        glCullFace(GL_BACK);
        d->_cullFaceSide = GL_BACK;
    }
    if (restore(RS_FRONT_FACE)) {
        glFrontFace(GL_CCW);
        d->_frontFace = GL_CCW;
    }
    if (restore(RS_DEPTH_TEST)) {
        // The defaults are not all "off": depth test and blending go back to on, culling and depth
        // writes to off. They must match the initial values of the StateBlock fields.
        glStateEnableDepthTest(true);
        d->_depthTestEnabled = true;
    }
    if (restore(RS_DEPTH_WRITE)) {
        glStateDepthMask(false);
        d->_depthWriteEnabled = false;
    }
    if (restore(RS_DEPTH_FUNC)) {
        glStateDepthFunc(GL_LESS);
        d->_depthFunction = GL_LESS;
    }
}

void RenderState::StateBlock::applyOverDefaults() const {
    StateBlock* d = defaultState;
    // The default block is the record being compared against, so applying it to itself would have
    // nothing to change.
    if (!d || d == this) return;
    // Two conditions for each setting: the bit says that this block departs from the default, and
    // the comparison skips the GL call if GL already has the value. Each change is written to the
    // default block too, or later comparisons would go by stale values.
    if ((_bits & RS_BLEND) && _blendEnabled != d->_blendEnabled) {
        if (_blendEnabled)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        d->_blendEnabled = _blendEnabled;
    }
    if ((_bits & RS_BLEND_FUNC) && (_blendSrc != d->_blendSrc || _blendDst != d->_blendDst)) {
        glStateBlendFunc(_blendSrc, _blendDst);
        d->_blendSrc = _blendSrc;
        d->_blendDst = _blendDst;
    }
    if ((_bits & RS_CULL_FACE) && _cullFaceEnabled != d->_cullFaceEnabled) {
        if (_cullFaceEnabled)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        d->_cullFaceEnabled = _cullFaceEnabled;
    }
    if ((_bits & RS_CULL_FACE_SIDE) && _cullFaceSide != d->_cullFaceSide) {
        glCullFace(_cullFaceSide);
        d->_cullFaceSide = _cullFaceSide;
    }
    if ((_bits & RS_FRONT_FACE) && _frontFace != d->_frontFace) {
        glFrontFace(_frontFace);
        d->_frontFace = _frontFace;
    }
    if ((_bits & RS_DEPTH_TEST) && _depthTestEnabled != d->_depthTestEnabled) {
        glStateEnableDepthTest(_depthTestEnabled);
        d->_depthTestEnabled = _depthTestEnabled;
    }
    if ((_bits & RS_DEPTH_WRITE) && _depthWriteEnabled != d->_depthWriteEnabled) {
        glStateDepthMask(_depthWriteEnabled);
        d->_depthWriteEnabled = _depthWriteEnabled;
    }
    if ((_bits & RS_DEPTH_FUNC) && _depthFunction != d->_depthFunction) {
        glStateDepthFunc(_depthFunction);
        d->_depthFunction = _depthFunction;
    }
    // Marks these settings as changed, so that the next restoreGlobalState knows to undo them.
    d->_bits |= _bits;
}

void RenderState::StateBlock::cloneInto(StateBlock* other) const {
    if (!other || other == this) return;
    other->_cullFaceEnabled = _cullFaceEnabled;
    other->_depthTestEnabled = _depthTestEnabled;
    other->_depthWriteEnabled = _depthWriteEnabled;
    other->_depthFunction = _depthFunction;
    other->_blendEnabled = _blendEnabled;
    other->_blendSrc = _blendSrc;
    other->_blendDst = _blendDst;
    other->_cullFaceSide = _cullFaceSide;
    other->_frontFace = _frontFace;
    other->_stencilTestEnabled = _stencilTestEnabled;
    other->_stencilWrite = _stencilWrite;
    other->_stencilFunction = _stencilFunction;
    other->_stencilFunctionRef = _stencilFunctionRef;
    other->_stencilFunctionMask = _stencilFunctionMask;
    other->_stencilOpSfail = _stencilOpSfail;
    other->_stencilOpDpfail = _stencilOpDpfail;
    other->_stencilOpDppass = _stencilOpDppass;
    // The bits go along with the values; without them the copy would hold the settings but apply
    // none.
    other->_bits = _bits;
}

void RenderState::StateBlock::setBlend(bool enabled) {
    _blendEnabled = enabled;
    // Blending is on by default, so the bit is set when it is turned off. The setters change only
    // the block, never GL; code that uses them on the default block has to make the matching GL
    // call itself.
    setBit(RS_BLEND, !enabled);
}

// Goes through setBlendFunc because the bit depends on the pair: source GL_SRC_ALPHA with GL_ZERO
// sets it, and going back to GL_ONE clears it.
void RenderState::StateBlock::setBlendSrc(uint32_t source) { setBlendFunc(source, _blendDst); }

void RenderState::StateBlock::setBlendDst(uint32_t destination) { setBlendFunc(_blendSrc, destination); }

void RenderState::StateBlock::setBlendFunc(uint32_t source, uint32_t destination) {
    _blendSrc = source;
    _blendDst = destination;
    setBit(RS_BLEND_FUNC, !(source == GL_ONE && destination == GL_ZERO));
}

void RenderState::StateBlock::setCullFace(bool enabled) {
    _cullFaceEnabled = enabled;
    // Culling is off by default, so here enabling sets the bit, the reverse of setBlend and
    // setDepthTest.
    setBit(RS_CULL_FACE, enabled);
}

void RenderState::StateBlock::setCullFaceSide(uint32_t side) {
    _cullFaceSide = side;
    setBit(RS_CULL_FACE_SIDE, side != GL_BACK);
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
    // GL_LEQUAL sets the bit; GL_LESS, the default, clears it and leaves the setting to
    // restoreGlobalState.
    setBit(RS_DEPTH_FUNC, func != GL_LESS);
}

} // namespace ember
