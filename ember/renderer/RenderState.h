#pragma once

#include <cstdint>

#include "ember/core/Ref.h"

namespace ember {

// Fixed-function GL settings (blending, culling, depth) shared by materials;
// the process-wide default block mirrors what GL currently has.
class RenderState : public Ref {
public:
    class StateBlock : public Ref {
    public:
        static StateBlock* create();
        // Lives from RenderState::initialize to RenderState::finalize.
        static StateBlock* defaultState;

        void setBlend(bool enabled);
        void setBlendFunc(uint32_t source, uint32_t destination);
        void setCullFace(bool enabled);
        void setDepthTest(bool enabled);
        void setDepthWrite(bool enabled);
        void setDepthFunction(uint32_t func);

        bool isBlend() const { return _blendEnabled; }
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
        };

    protected:
        StateBlock() = default;
        void setBit(uint64_t bit, bool on) { _bits = on ? (_bits | bit) : (_bits & ~bit); }

        bool _cullFaceEnabled = false;
        bool _depthTestEnabled = true;
        bool _depthWriteEnabled = false;
        uint32_t _depthFunction = 0x0201;  // GL_LESS
        bool _blendEnabled = true;
        uint32_t _blendSrc = 1;  // GL_ONE
        uint32_t _blendDst = 0;  // GL_ZERO
        uint64_t _bits = 0;
    };

    static void initialize();
    static void finalize();
};

} // namespace ember
