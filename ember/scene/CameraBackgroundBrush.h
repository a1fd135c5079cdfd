#pragma once

#include <cstdint>
#include <string>

#include "ember/core/Ref.h"
#include "ember/renderer/GeometryBuffer.h"
#include "ember/core/Types.h"

namespace ember {

class Camera;
class CameraBackgroundDepthBrush;
class GLProgramState;
class TextureCube;

// Clears what lies behind a camera's pass before the scene tree draws.
// The base brush clears nothing.
class CameraBackgroundBrush : public Ref {
public:
    enum class BrushType : uint32_t {
        NONE = 0,
        DEPTH = 1,
        SKYBOX = 3,
    };

    // Null when the brush's GL objects cannot be made.
    static CameraBackgroundDepthBrush* createDepthBrush(float depth = 0.f);

    ~CameraBackgroundBrush() override;

    virtual BrushType getBrushType() const { return BrushType::NONE; }
    virtual void drawBackground(Camera* camera) {}
    virtual bool isValid() { return true; }
    virtual bool init() { return true; }

    GLProgramState* getGLProgramState() const { return _glProgramState; }

protected:
    CameraBackgroundBrush() = default;

    GLProgramState* _glProgramState = nullptr;
};

// Resets the depth buffer over the whole viewport, leaving the colours alone,
// so that depth written by an earlier camera does not hide a later one's content.
class CameraBackgroundDepthBrush : public CameraBackgroundBrush {
public:
    ~CameraBackgroundDepthBrush() override;

    BrushType getBrushType() const override { return BrushType::DEPTH; }
    void drawBackground(Camera* camera) override;
    bool init() override;

    float getDepth() const { return _depth; }

protected:
    friend class CameraBackgroundBrush;
    CameraBackgroundDepthBrush() = default;
    bool setupGL();

    float _depth = 0.f;
    bool _clearColor = false;
    TexturedQuad _quad;
    GeometryBuffer _geometry;
};

// Draws a cube-map texture around the camera; only the camera's rotation matters.
class CameraBackgroundSkyBoxBrush : public CameraBackgroundBrush {
public:
    // Null when a face image cannot be loaded.
    static CameraBackgroundSkyBoxBrush* create(const std::string& positiveX, const std::string& negativeX,
                                               const std::string& positiveY, const std::string& negativeY,
                                               const std::string& positiveZ, const std::string& negativeZ);

    ~CameraBackgroundSkyBoxBrush() override;

    BrushType getBrushType() const override { return BrushType::SKYBOX; }
    void drawBackground(Camera* camera) override;
    bool isValid() override { return _actived; }
    bool init() override;
    virtual void setTextureValid(bool valid) { _textureValid = valid; }

    void setTexture(TextureCube* texture);
    TextureCube* getTexture() const { return _texture; }
    void setActived(bool actived) { _actived = actived; }
    bool isActived() const { return _actived; }

protected:
    CameraBackgroundSkyBoxBrush() = default;
    void initBuffer();

    GeometryBuffer _geometry;
    TextureCube* _texture = nullptr;
    bool _actived = true;
    bool _textureValid = true;
};

} // namespace ember
