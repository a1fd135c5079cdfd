#pragma once

#include <cstdint>
#include <vector>

#include "ember/core/BlendProtocol.h"
#include "ember/scene/Node.h"

namespace skel {

class AttachmentVertices;
struct Atlas;
struct AttachmentLoader;
struct MeshAttachment;
struct RegionAttachment;
struct Skeleton;
struct SkeletonClipping;

// Scene node owning one posed skeleton; each visible attachment becomes one triangles
// command of the shared skeleton batch. World transforms are left to the caller.
class SkeletonRenderer : public ember::Node, public ember::BlendProtocol {
public:
    SkeletonRenderer();
    ~SkeletonRenderer() override;

    // Takes ownership of atlas. False (logged) when the atlas or the skeleton file cannot be read;
    // the node then draws nothing.
    bool initWithJsonFile(const char* skeletonDataFile, Atlas* atlas, float scale);

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t transformFlags) override;
    ember::Rect getBoundingBox() const override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override;

    virtual void drawDebug(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t transformFlags);
    void setBlendFunc(const ember::BlendFunc& blendFunc) override;
    const ember::BlendFunc& getBlendFunc() const override;
    virtual void initialize();
    virtual AttachmentVertices* getAttachmentVertices(RegionAttachment* attachment) const;
    virtual AttachmentVertices* getAttachmentVertices(MeshAttachment* attachment) const;

    // False when the skeleton data has no skin of that name; null removes the skin.
    bool setSkin(const char* skinName);

    Skeleton* getSkeleton() const { return _skeleton; }
    float getTimeScale() const { return _timeScale; }

protected:
    bool _ownsSkeletonData = false;
    Atlas* _atlas = nullptr;
    AttachmentLoader* _attachmentLoader = nullptr;
    ember::BlendFunc _blendFunc{1, 0x0303}; // GL_ONE, GL_ONE_MINUS_SRC_ALPHA
    // Scratch for bounding box and debug drawing; grows to the largest mesh.
    mutable std::vector<float> _worldVertices;
    bool _premultipliedAlpha = false;
    Skeleton* _skeleton = nullptr;
    float _timeScale = 1;
    bool _debugSlots = false;
    bool _debugBones = false;
    bool _debugMeshes = false;
    SkeletonClipping* _clipper = nullptr;

private:
    float* worldVertices(size_t floats) const;
    // Box of the attached regions and meshes in skeleton space, scaled; false when none is attached.
    bool attachmentBounds(float scaleX, float scaleY, ember::Rect* bounds) const;
    // False when the attachments lie wholly outside the visible rect of the camera being drawn.
    bool isOnScreen(ember::Renderer* renderer, const ember::Mat4& transform) const;
    // The node draws with a second colour per vertex when its program state is the
    // two-colour batch's tint state.
    bool drawsTwoColor() const;
    void drawTwoColor(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t transformFlags);
};

} // namespace skel
