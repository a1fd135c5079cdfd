#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Ref.h"

namespace ember {

class Pass;
class Texture2D;

// Fixed-function GL settings (blending, culling, depth) shared by materials;
// the process-wide default block mirrors what GL currently has.
class RenderState : public Ref {
public:
    class StateBlock : public Ref {
    public:
        static StateBlock* create();
        // Lives from RenderState::initialize to RenderState::finalize.
        static StateBlock* defaultState;

        ~StateBlock() override = default;

        // Puts back the defaults for every setting some block changed, except those
        // named in overrideBits (which the caller is about to set itself).
        static void restoreGlobalState(uint64_t overrideBits);

        void bind();
        void cloneInto(StateBlock* other) const;

        void setBlend(bool enabled);
        void setBlendSrc(uint32_t source);
        void setBlendDst(uint32_t destination);
        void setBlendFunc(uint32_t source, uint32_t destination);
        void setCullFace(bool enabled);
        void setCullFaceSide(uint32_t side);
        void setDepthTest(bool enabled);
        void setDepthWrite(bool enabled);
        void setDepthFunction(uint32_t func);

        bool isBlend() const { return _blendEnabled; }
        bool isCullFace() const { return _cullFaceEnabled; }
        uint32_t getCullFaceSide() const { return _cullFaceSide; }
        uint32_t getFrontFace() const { return _frontFace; }
        bool isDepthTest() const { return _depthTestEnabled; }
        bool isDepthWrite() const { return _depthWriteEnabled; }
        uint32_t getDepthFunction() const { return _depthFunction; }
        uint32_t getBlendSrc() const { return _blendSrc; }
        uint32_t getBlendDst() const { return _blendDst; }
        uint64_t getBits() const { return _bits; }

        enum : uint64_t {
            RS_BLEND = 0x01,
            RS_BLEND_FUNC = 0x02,
            RS_CULL_FACE = 0x04,
            RS_DEPTH_TEST = 0x08,
            RS_DEPTH_WRITE = 0x10,
            RS_DEPTH_FUNC = 0x20,
            RS_CULL_FACE_SIDE = 0x40,
            RS_FRONT_FACE = 0x800,
        };

    protected:
        StateBlock() = default;
        void setBit(uint64_t bit, bool on) { _bits = on ? (_bits | bit) : (_bits & ~bit); }
        void applyOverDefaults() const;

        bool _cullFaceEnabled = false;
        bool _depthTestEnabled = true;
        bool _depthWriteEnabled = false;
        uint32_t _depthFunction = 0x0201; // GL_LESS
        bool _blendEnabled = true;
        uint32_t _blendSrc = 1;          // GL_ONE
        uint32_t _blendDst = 0;          // GL_ZERO
        uint32_t _cullFaceSide = 0x0405; // GL_BACK
        uint32_t _frontFace = 0x0901;    // GL_CCW
        // Stored and copied only: stencil clipping owns the GL stencil state.
        bool _stencilTestEnabled = false;
        uint32_t _stencilWrite = 0xFFFFFFFFu;
        uint32_t _stencilFunction = 0x0207; // GL_ALWAYS
        int32_t _stencilFunctionRef = 0;
        uint32_t _stencilFunctionMask = 0xFFFFFFFFu;
        uint32_t _stencilOpSfail = 0x1E00; // GL_KEEP
        uint32_t _stencilOpDpfail = 0x1E00;
        uint32_t _stencilOpDppass = 0x1E00;
        uint64_t _bits = 0;

        friend class RenderState;
    };

    static void initialize();
    static void finalize();

    ~RenderState() override;

    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }
    void setStateBlock(StateBlock* state);
    StateBlock* getStateBlock() const { return _state; }
    const std::string& getRenderStateName() const { return _name; }
    RenderState* getParent() const { return _parent; }

    // Binds the pass's texture and the state of the pass and its ancestors, a lower
    // level overriding a higher one.
    void bind(Pass* pass);

protected:
    RenderState();
    void cloneInto(RenderState* other) const;
    void setParent(RenderState* parent) { _parent = parent; }

    StateBlock* _state = nullptr;
    RenderState* _parent = nullptr; // not owned
    std::string _name;
    Texture2D* _texture = nullptr;
};

} // namespace ember
