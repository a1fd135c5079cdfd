/*
 * Draws an animated skeleton as a scene node: each update advances the skeleton's time, and each
 * draw turns its slots, in draw order, into triangle commands. World positions are computed
 * straight into vertex storage borrowed from a shared batch, cut by the clipper while a clipping
 * attachment is in force, then coloured. The program state set on the node selects between a plain
 * and a two-colour path, which run the same steps with different vertex layouts. Without a loaded
 * skeleton the node stays usable and draws nothing. Debug drawing and the bounds share one scratch
 * buffer of world positions.
 */
#include "ember/renderer/GLStateCache.h"
#include "ember/editor-support/skeleton/SkeletonRenderer.h"

#include <GLES2/gl2.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "ember/director/Director.h"
#include "ember/core/Log.h"
#include "ember/platform/FileUtils.h"
#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/editor-support/skeleton/AttachmentVertices.h"
#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/EngineAttachmentLoader.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/SkeletonBatch.h"
#include "ember/editor-support/skeleton/SkeletonClipping.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/SkeletonTwoColorBatch.h"
#include "ember/editor-support/skeleton/SkeletonJson.h"
#include "ember/editor-support/skeleton/Slot.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/renderer/GLProgramState.h"
#include "ember/renderer/Renderer.h"
#include "ember/renderer/Texture2D.h"
#include "ember/scene/DrawNode.h"

namespace skel {

namespace {
// Starting size of the scratch buffer in floats, enough for 500 x, y points; worldVertices()
// enlarges it for bigger meshes.
constexpr size_t kInitialWorldVertices = 1000;
// Must match the size of ember::TexturedVertex, because vertex arrays are handed to the skeleton
// functions as plain floats. The texture coordinates start at float 4, the offset draw() gives the
// clipper.
constexpr int kStride = 6; // floats per engine textured vertex

// Must match the size of TwoColorVertex in the same way. The second colour takes one more float,
// which moves the texture coordinates to float 5.
constexpr int kTwoColorStride = 7; // floats per two-colour vertex

// Drops the fraction, so 127.5 becomes 127. Values are not clamped: going through int makes 256
// wrap to 0, so callers need to stay within 0 to 255.
uint8_t toByte(float value) { return static_cast<uint8_t>(static_cast<int>(value)); }

// Picks the blend factors for one slot. Only the normal and additive modes depend on
// premultipliedAlpha; multiply and screen use the same factors either way.
ember::BlendFunc blendOf(const Slot* slot, bool premultipliedAlpha) {
    // Premultiplied colours already contain their alpha, so the source factor must be one;
    // GL_SRC_ALPHA would apply alpha a second time and darken soft edges.
    const GLenum normalSource = premultipliedAlpha ? GL_ONE : GL_SRC_ALPHA;
    switch (slot->data->blendMode) {
        case BlendMode::ADDITIVE:
            return {normalSource, GL_ONE};
        case BlendMode::MULTIPLY:
            return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
        case BlendMode::SCREEN:
            return {GL_ONE, GL_ONE_MINUS_SRC_COLOR};
        default:
            return {normalSource, GL_ONE_MINUS_SRC_ALPHA};
    }
}
// Replaces the slot's triangles by what the clipper leaves of them, in new storage from the
// batch; false when nothing is left. uvOffset: floats from a vertex's start to its u.
template <class Batch, class Triangles>
bool clipTrianglesInto(SkeletonClipping* clipper, Batch* batch, Triangles& triangles, int stride, int uvOffset) {
    // The vertices are read as one flat float array, so stride has to be the exact vertex size in
    // floats.
    auto* floats = reinterpret_cast<float*>(triangles.verts);
    // Positions are read from the start of each vertex and texture coordinates from uvOffset, both
    // stepping by stride. The results go to the clipper's own arrays, which is why the source
    // vertices can be given up next.
    SkeletonClipping::clipTriangles(clipper, floats, triangles.vertCount * stride, triangles.indices,
                                    triangles.indexCount, floats + uvOffset, stride);
    // Only a count is passed, so this must hand back the block allocated last, before anything
    // else is taken from the batch. On the false return the caller therefore has no vertices left
    // to release.
    batch->deallocateVertices(triangles.vertCount);
    if (clipper->clippedTriangles->size == 0) return false;
    // The clipped positions are x, y pairs: 10 floats make 5 vertices. Cutting can change the
    // number of vertices, so the old count no longer holds.
    triangles.vertCount = clipper->clippedVertices->size / 2;
    // The new vertices are left unfilled here; the caller writes positions, texture coordinates
    // and colours from the clipper's arrays.
    triangles.verts = batch->allocateVertices(triangles.vertCount);
    triangles.indexCount = clipper->clippedTriangles->size;
    triangles.indices = batch->allocateIndices(triangles.indexCount);
    // Copied into the batch so that the command does not point into the clipper's arrays, which
    // are used again for the next clipped slot.
    std::memcpy(triangles.indices, clipper->clippedTriangles->items,
                sizeof(unsigned short) * static_cast<size_t>(triangles.indexCount));
    return true;
}
} // namespace

SkeletonRenderer::SkeletonRenderer() = default;

// Releases what initWithJsonFile() took over or created. The checks cover an init that stopped
// early: without an atlas, for example, only the clipper exists. The skeleton data is reached
// through _skeleton, so that pointer has to be read while the skeleton still exists.
SkeletonRenderer::~SkeletonRenderer() {
    if (_ownsSkeletonData && _skeleton) SkeletonData::dispose(_skeleton->data);
    if (_skeleton) Skeleton::dispose(_skeleton);
    if (_atlas) Atlas::dispose(_atlas);
    if (_attachmentLoader) AttachmentLoader::dispose(_attachmentLoader);
    if (_clipper) SkeletonClipping::dispose(_clipper);
}

// Loads the skeleton and returns whether there is one to draw. Each way out runs initialize(), so
// after a failure the node still has its clipper, buffer and program state, and the other methods
// simply find no skeleton.
bool SkeletonRenderer::initWithJsonFile(const char* skeletonDataFile, Atlas* atlas, float scale) {
    // Ownership passes to this node at once, even if reading fails later; the destructor disposes
    // of the atlas, so the caller must not.
    _atlas = atlas;
    if (!atlas) {
        // What the atlas lacked was named where it was read.
        ember::logDebug("Skeleton: no atlas for %s", skeletonDataFile ? skeletonDataFile : "(null)");
        initialize();
        return false;
    }
    // Kept in a member because disposing of the JSON reader does not free the loader; the
    // destructor does.
    _attachmentLoader = EngineAttachmentLoader::create(atlas);
    SkeletonJson* json = SkeletonJson::createWithLoader(_attachmentLoader);
    json->scale = scale;
    SkeletonData* data = SkeletonJson::readSkeletonDataFile(json, skeletonDataFile);
    if (!data) {
        // A skeleton made from nothing would crash the first draw: keep none.
        const std::string asked = skeletonDataFile ? skeletonDataFile : "(null)";
        // An empty result means the file was not found, in which case the log falls back to the
        // name that was asked for.
        const std::string full = skeletonDataFile ? ember::FileUtils::getInstance()->fullPathForFilename(asked) : "";
        const std::string& path = full.empty() ? asked : full;
        // The error text belongs to the reader, so it has to be logged before the reader is
        // disposed of.
        ember::logFileFault(path, "Skeleton: cannot read %s: %s; the skeleton is left out", path.c_str(),
                            ember::quoted(json->error ? json->error : "unknown error").c_str());
        SkeletonJson::dispose(json);
        initialize();
        return false;
    }
    SkeletonJson::dispose(json);
    _skeleton = Skeleton::create(data);
    // Set only once a skeleton exists, and tells the destructor to free the data along with it.
    _ownsSkeletonData = true;
    initialize();
    return true;
}

// Sets the drawing defaults shared by the successful and the failed init. The node moves to
// two-colour drawing when its program state is later replaced by the tint one.
void SkeletonRenderer::initialize() {
    _worldVertices.assign(kInitialWorldVertices, 0.f);
    // Creates the clipper only once, so running this again neither leaks nor replaces it.
    if (!_clipper) _clipper = SkeletonClipping::create();
    _blendFunc = ember::BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    // Goes with the GL_ONE source factor above: colours are multiplied by alpha before they reach
    // the blend.
    setOpacityModifyRGB(true);
    setGLProgramState(ember::GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP"));
}

// Updates are scheduled only between onEnter() and onExit(), so a skeleton outside the running
// scene does not advance.
void SkeletonRenderer::onEnter() {
    ember::Node::onEnter();
    scheduleUpdate();
}

void SkeletonRenderer::onExit() {
    ember::Node::onExit();
    unscheduleUpdate();
}

// The node gets the real time step and the skeleton the scaled one: with a time scale of 0.5, a
// step of 0.02 moves the skeleton on by 0.01.
void SkeletonRenderer::update(float dt) {
    ember::Node::update(dt);
    if (_skeleton) Skeleton::update(_skeleton, dt * _timeScale);
}

// Returns the shared scratch buffer with room for at least the given number of floats. It never
// shrinks and is not cleared, so callers must read only what they have just written. A later call
// may move the storage, so finish with one pointer before asking for the next.
float* SkeletonRenderer::worldVertices(size_t floats) const {
    if (_worldVertices.size() < floats) _worldVertices.resize(floats);
    return _worldVertices.data();
}

// The mode is not stored; it follows from which program state the node holds. The null check keeps
// a node without a program state from matching a tint state that does not exist.
bool SkeletonRenderer::drawsTwoColor() const {
    ember::GLProgramState* tint = SkeletonTwoColorBatch::getInstance()->getTwoColorTintProgramState();
    return tint && getGLProgramState() == tint;
}

// Adds the commands for one frame. Each slot goes through the same steps: find its vertices,
// compute world positions into batch storage, work out the colour, clip if needed, add a command.
// Any slot that drops out on the way must return the vertices it took and still be reported to the
// clipper.
void SkeletonRenderer::draw(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t transformFlags) {
    if (!_skeleton) return;
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    // A two-colour run may count on this node to flush it, so only the plain mode culls.
    if (drawsTwoColor()) {
        drawTwoColor(renderer, transform, transformFlags);
        if (_debugSlots || _debugBones || _debugMeshes) drawDebug(renderer, transform, transformFlags);
        return;
    }
    // Off screen the skeleton still animates; it only adds no commands.
    if (!isOnScreen(renderer, transform)) return;

    const ember::Color3B& displayed = getDisplayedColor();
    const float nodeR = displayed.r / 255.f, nodeG = displayed.g / 255.f, nodeB = displayed.b / 255.f;
    const float nodeA = getDisplayedOpacity() / 255.f;
    const Color& skeletonColor = _skeleton->color;

    for (int i = 0; i < _skeleton->slotsCount; ++i) {
        Slot* slot = _skeleton->drawOrder[i];
        Attachment* attachment = slot->attachment;
        if (!attachment) {
            // Even an empty slot is reported, because a clipping range may end at a slot that
            // shows nothing; leaving this out could let the clip run on over later slots.
            SkeletonClipping::clipEnd(_clipper, slot);
            continue;
        }

        AttachmentVertices* attachmentVertices = nullptr;
        ember::TrianglesCommand::Triangles triangles;
        const Color* attachmentColor = nullptr;
        switch (attachment->type) {
            case AttachmentType::CLIPPING:
                // Skips the clipEnd() at the bottom of the loop on purpose: the clip has to stay
                // open for the slots that follow.
                SkeletonClipping::clipStart(_clipper, slot, reinterpret_cast<ClippingAttachment*>(attachment));
                continue;
            case AttachmentType::REGION: {
                auto* region = reinterpret_cast<RegionAttachment*>(attachment);
                attachmentVertices = getAttachmentVertices(region);
                // Leaving the switch here keeps attachmentColor null, which the check below takes
                // as nothing to draw. No vertices have been allocated yet, so there are none to
                // return.
                if (!attachmentVertices) break;
                const auto* source = attachmentVertices->triangles;
                // The indices are shared with the attachment's template and must not be written
                // to. Clipping replaces the pointer with a copy of its own.
                triangles.indices = source->indices;
                triangles.indexCount = source->indexCount;
                triangles.vertCount = source->vertCount;
                triangles.verts = batch->allocateVertices(source->vertCount);
                // Brings in the texture coordinates from the template; the world positions then
                // overwrite the template's positions in place, stepping over the other fields by
                // kStride.
                std::memcpy(triangles.verts, source->verts, sizeof(ember::TexturedVertex) * source->vertCount);
                RegionAttachment::computeWorldVertices(region, slot->bone, reinterpret_cast<float*>(triangles.verts), 0,
                                                       kStride);
                attachmentColor = &region->color;
                break;
            }
            case AttachmentType::MESH: {
                auto* mesh = reinterpret_cast<MeshAttachment*>(attachment);
                attachmentVertices = getAttachmentVertices(mesh);
                if (!attachmentVertices) break;
                const auto* source = attachmentVertices->triangles;
                triangles.indices = source->indices;
                triangles.indexCount = source->indexCount;
                triangles.vertCount = source->vertCount;
                triangles.verts = batch->allocateVertices(source->vertCount);
                std::memcpy(triangles.verts, source->verts, sizeof(ember::TexturedVertex) * source->vertCount);
                VertexAttachment::computeWorldVertices(mesh, slot, 0, source->vertCount * kStride,
                                                       reinterpret_cast<float*>(triangles.verts), 0, kStride);
                attachmentColor = &mesh->color;
                break;
            }
            default:
                break;
        }
        // Reached with no colour by attachment types that are not drawn and by attachments without
        // renderer vertices.
        if (!attachmentColor) {
            SkeletonClipping::clipEnd(_clipper, slot);
            continue;
        }

        // The alphas are factors from 0 to 1 and the result is on the 0 to 255 scale: an
        // attachment at 0.5 with the rest at 1 gives 127.5.
        const float a = attachmentColor->a * (nodeA * skeletonColor.a * slot->color.a * 255.f);
        // An invisible slot gives its vertices back before clipping or adding a command, while
        // they are still the latest block in the batch.
        if (a == 0.f) {
            batch->deallocateVertices(triangles.vertCount);
            SkeletonClipping::clipEnd(_clipper, slot);
            continue;
        }
        // Folds alpha into the colours when they are premultiplied. With a at 127.5, a full red of
        // 1 becomes 127; without premultiplying it stays 255 and the blend applies the alpha.
        const float multiplier = _premultipliedAlpha ? a : 255.f;
        const float r = attachmentColor->r * (nodeR * skeletonColor.r * slot->color.r * multiplier);
        const float g = attachmentColor->g * (nodeG * skeletonColor.g * slot->color.g * multiplier);
        const float b = attachmentColor->b * (nodeB * skeletonColor.b * slot->color.b * multiplier);
        const ember::Color4B colour(toByte(r), toByte(g), toByte(b), toByte(a));

        const ember::BlendFunc blend = blendOf(slot, _premultipliedAlpha);

        if (SkeletonClipping::isClipping(_clipper)) {
            // When nothing is left, the helper has already returned the vertices, so only the
            // clipper needs to be told.
            if (!clipTrianglesInto(_clipper, batch, triangles, kStride, 4)) {
                SkeletonClipping::clipEnd(_clipper, slot);
                continue;
            }
            auto* command = batch->addCommand(renderer, nodeState().globalZOrder, attachmentVertices->texture,
                                              getGLProgramState(), blend, triangles, transform, transformFlags);
            // Texture coordinates are taken from the clipper too, since a cut edge creates
            // vertices that the template does not have.
            const float* positions = _clipper->clippedVertices->items;
            const float* uvs = _clipper->clippedUVs->items;
            // The command shares the batch's storage: filling the vertices now fills the command.
            auto* verts = const_cast<ember::TexturedVertex*>(command->getVertices());
            for (int v = 0; v < triangles.vertCount; ++v) {
                verts[v].position.x = positions[v * 2];
                verts[v].position.y = positions[v * 2 + 1];
                verts[v].texCoord.u = uvs[v * 2];
                verts[v].texCoord.v = uvs[v * 2 + 1];
                verts[v].color = colour;
            }
        } else {
            auto* command = batch->addCommand(renderer, nodeState().globalZOrder, attachmentVertices->texture,
                                              getGLProgramState(), blend, triangles, transform, transformFlags);
            auto* verts = const_cast<ember::TexturedVertex*>(command->getVertices());
            // Positions and texture coordinates are already in place in the batch; only the colour
            // of the template still has to be replaced.
            for (int v = 0; v < triangles.vertCount; ++v) verts[v].color = colour;
        }
        SkeletonClipping::clipEnd(_clipper, slot);
    }
    // Closes a clip that is still open after the last slot, so it cannot reach into the next
    // skeleton or frame.
    SkeletonClipping::clipEnd2(_clipper);

    if (_debugSlots || _debugBones || _debugMeshes) drawDebug(renderer, transform, transformFlags);
}

// Follows the same steps as draw() with a second, dark colour per vertex, and is called only when
// a skeleton exists. Unlike draw() it has to remember its last command, because that one may have
// to flush the buffered vertices.
void SkeletonRenderer::drawTwoColor(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t transformFlags) {
    SkeletonTwoColorBatch* batch = SkeletonTwoColorBatch::getInstance();
    const ember::Color3B& displayed = getDisplayedColor();
    const float nodeR = displayed.r / 255.f, nodeG = displayed.g / 255.f, nodeB = displayed.b / 255.f;
    const float nodeA = getDisplayedOpacity() / 255.f;
    const Color& skeletonColor = _skeleton->color;
    TwoColorTrianglesCommand* lastCommand = nullptr;

    for (int i = 0; i < _skeleton->slotsCount; ++i) {
        Slot* slot = _skeleton->drawOrder[i];
        Attachment* attachment = slot->attachment;
        if (!attachment) {
            SkeletonClipping::clipEnd(_clipper, slot);
            continue;
        }

        AttachmentVertices* attachmentVertices = nullptr;
        TwoColorTriangles triangles;
        const Color* attachmentColor = nullptr;
        if (attachment->type == AttachmentType::CLIPPING) {
            SkeletonClipping::clipStart(_clipper, slot, reinterpret_cast<ClippingAttachment*>(attachment));
            // As in draw(), the clip stays open for the following slots, so clipEnd() is left out
            // here.
            continue;
        }
        if (attachment->type == AttachmentType::REGION || attachment->type == AttachmentType::MESH) {
            const bool region = attachment->type == AttachmentType::REGION;
            attachmentVertices = region ? getAttachmentVertices(reinterpret_cast<RegionAttachment*>(attachment))
                                        : getAttachmentVertices(reinterpret_cast<MeshAttachment*>(attachment));
            if (attachmentVertices) {
                const auto* source = attachmentVertices->triangles;
                triangles.indices = source->indices;
                triangles.indexCount = source->indexCount;
                triangles.vertCount = source->vertCount;
                triangles.verts = batch->allocateVertices(source->vertCount);
                // Only the texture coordinates come from the template; the positions are computed.
                for (int v = 0; v < source->vertCount; ++v) triangles.verts[v].texCoords = source->verts[v].texCoord;
                auto* floats = reinterpret_cast<float*>(triangles.verts);
                if (region) {
                    auto* regionAttachment = reinterpret_cast<RegionAttachment*>(attachment);
                    RegionAttachment::computeWorldVertices(regionAttachment, slot->bone, floats, 0, kTwoColorStride);
                    attachmentColor = &regionAttachment->color;
                } else {
                    auto* mesh = reinterpret_cast<MeshAttachment*>(attachment);
                    VertexAttachment::computeWorldVertices(mesh, slot, 0, source->vertCount * kTwoColorStride, floats,
                                                           0, kTwoColorStride);
                    attachmentColor = &mesh->color;
                }
            }
        }
        if (!attachmentColor) {
            SkeletonClipping::clipEnd(_clipper, slot);
            continue;
        }

        const float a = attachmentColor->a * (nodeA * skeletonColor.a * slot->color.a * 255.f);
        if (a == 0.f) {
            batch->deallocateVertices(triangles.vertCount);
            SkeletonClipping::clipEnd(_clipper, slot);
            continue;
        }
        const float multiplier = _premultipliedAlpha ? a : 255.f;
        const ember::Color4B colour(toByte(attachmentColor->r * (nodeR * skeletonColor.r * slot->color.r * multiplier)),
                                    toByte(attachmentColor->g * (nodeG * skeletonColor.g * slot->color.g * multiplier)),
                                    toByte(attachmentColor->b * (nodeB * skeletonColor.b * slot->color.b * multiplier)),
                                    toByte(a));
        // Stays black for slots without a dark colour. Otherwise it comes from the slot alone,
        // untouched by the tint of the node, skeleton or attachment: a dark red of 0.5 becomes
        // 127.
        ember::Color4B dark(0, 0, 0, 1);
        if (slot->darkColor) {
            dark.r = toByte(slot->darkColor->r * 255.f);
            dark.g = toByte(slot->darkColor->g * 255.f);
            dark.b = toByte(slot->darkColor->b * 255.f);
        }
        const ember::BlendFunc blend = blendOf(slot, _premultipliedAlpha);
        // This batch takes the GL texture name, not the texture object; 0 stands for no texture.
        const uint32_t textureID = attachmentVertices->texture ? attachmentVertices->texture->getName() : 0;

        if (SkeletonClipping::isClipping(_clipper)) {
            // The offset is 5 here because a three-float position and two packed colours come
            // before the texture coordinates.
            if (!clipTrianglesInto(_clipper, batch, triangles, kTwoColorStride, 5)) {
                SkeletonClipping::clipEnd(_clipper, slot);
                continue;
            }
            lastCommand = batch->addCommand(renderer, nodeState().globalZOrder, textureID, getGLProgramState(), blend,
                                            triangles, transform, transformFlags);
            const float* positions = _clipper->clippedVertices->items;
            const float* uvs = _clipper->clippedUVs->items;
            // The command shares the batch's storage: filling the vertices now fills the command.
            TwoColorVertex* verts = lastCommand->getTriangles().verts;
            for (int v = 0; v < triangles.vertCount; ++v) {
                verts[v].position = ember::Vec3(positions[v * 2], positions[v * 2 + 1], 0);
                verts[v].texCoords.u = uvs[v * 2];
                verts[v].texCoords.v = uvs[v * 2 + 1];
                verts[v].color = colour;
                verts[v].color2 = dark;
            }
        } else {
            lastCommand = batch->addCommand(renderer, nodeState().globalZOrder, textureID, getGLProgramState(), blend,
                                            triangles, transform, transformFlags);
            TwoColorVertex* verts = lastCommand->getTriangles().verts;
            for (int v = 0; v < triangles.vertCount; ++v) {
                verts[v].color = colour;
                verts[v].color2 = dark;
            }
        }
        SkeletonClipping::clipEnd(_clipper, slot);
    }
    SkeletonClipping::clipEnd2(_clipper);

    // Buffered vertices are dropped when the frame ends: the last command of a run draws
    // them, unless the next sibling is a two-colour skeleton that carries the run on.
    if (!lastCommand) return;
    // Stays false unless each check below passes, so in doubt this node flushes its own run.
    bool carriedOn = false;
    ember::Node* parent = getParent();
    // Children of this node could draw between it and its sibling, so having any ends the run. The
    // limit of 100 bounds the search for this node's index, which would otherwise be repeated by
    // each skeleton under a crowded parent.
    if (parent && parent->getChildrenCount() <= 100 && getChildrenCount() == 0) {
        const auto& siblings = parent->getChildren();
        const ptrdiff_t index = siblings.getIndex(this);
        // Rules out both a node missing from the list (a negative index) and the last child, which
        // has no next sibling.
        if (index >= 0 && index + 1 < static_cast<ptrdiff_t>(siblings.size())) {
            auto* next = dynamic_cast<SkeletonRenderer*>(siblings.at(static_cast<size_t>(index + 1)));
            // The sibling can carry the run only if it is drawn, uses the two-colour batch and
            // sorts under the same global order; otherwise other commands could come in between.
            carriedOn = next && next->drawsTwoColor() && next->isVisible() &&
                        next->getGlobalZOrder() == nodeState().globalZOrder;
        }
    }
    if (!carriedOn) lastCommand->setForceFlush(true);
}

// Collects the outlines in a single draw node, in skeleton space, and draws them once at the end
// with the node's transform. Slots, bones and meshes are added in that order.
void SkeletonRenderer::drawDebug(ember::Renderer* renderer, const ember::Mat4& transform, uint32_t transformFlags) {
    if (!_skeleton) return;
    ember::Director* director = ember::Director::getInstance();
    director->pushMatrix(ember::MatrixStackType::MODELVIEW);
    // The matrix is replaced, not multiplied, since transform is already complete; the pop at the
    // end restores the old one.
    director->loadMatrix(ember::MatrixStackType::MODELVIEW, transform);
    ember::DrawNode* drawNode = ember::DrawNode::create(2);

    if (_debugSlots) {
        ember::glStateSetLineWidth(1);
        for (int i = 0; i < _skeleton->slotsCount; ++i) {
            Slot* slot = _skeleton->drawOrder[i];
            if (!slot->attachment || slot->attachment->type != AttachmentType::REGION) continue;
            // A region has four corners, so it needs 8 floats packed with a stride of 2.
            float* points = worldVertices(8);
            RegionAttachment::computeWorldVertices(reinterpret_cast<RegionAttachment*>(slot->attachment), slot->bone,
                                                   points, 0, 2);
            const ember::Vec2 corners[4] = {
                {points[0], points[1]}, {points[2], points[3]}, {points[4], points[5]}, {points[6], points[7]}};
            drawNode->drawPoly(corners, 4, true, ember::Color4F(0, 0, 1, 1));
        }
    }
    if (_debugBones) {
        ember::glStateSetLineWidth(2);
        for (int i = 0; i < _skeleton->bonesCount; ++i) {
            Bone* bone = _skeleton->bones[i];
            const float length = bone->data->length;
            // The bone's tip lies along its own x axis, given by a and c in world space. An
            // unrotated bone (a 1, c 0) of length 50 at (10, 20) ends at (60, 20).
            drawNode->drawLine(ember::Vec2(bone->worldX, bone->worldY),
                               ember::Vec2(bone->worldX + length * bone->a, bone->worldY + length * bone->c),
                               ember::Color4F(1, 0, 0, 1));
        }
        // A second pass, so that the joints are added after all the bone lines. The first bone is
        // marked blue, the others green.
        for (int i = 0; i < _skeleton->bonesCount; ++i) {
            Bone* bone = _skeleton->bones[i];
            drawNode->drawPoint(ember::Vec2(bone->worldX, bone->worldY), 4,
                                i == 0 ? ember::Color4F(0, 0, 1, 1) : ember::Color4F(0, 1, 0, 1));
        }
    }
    if (_debugMeshes) {
        ember::glStateSetLineWidth(1);
        for (int i = 0; i < _skeleton->slotsCount; ++i) {
            Slot* slot = _skeleton->drawOrder[i];
            if (!slot->attachment || slot->attachment->type != AttachmentType::MESH) continue;
            auto* mesh = reinterpret_cast<MeshAttachment*>(slot->attachment);
            float* points = worldVertices(static_cast<size_t>(mesh->worldVerticesLength));
            VertexAttachment::computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, points, 0, 2);
            const ember::Color4F yellow(1, 1, 0, 1);
            // Three indices make one triangle; the condition stops before an incomplete group at
            // the end.
            for (int t = 0; t + 2 < mesh->trianglesCount; t += 3) {
                // Indices count vertices while points holds x, y pairs, hence the doubling: vertex
                // 3 is found at points[6] and points[7].
                const int i1 = mesh->triangles[t] * 2, i2 = mesh->triangles[t + 1] * 2, i3 = mesh->triangles[t + 2] * 2;
                const ember::Vec2 p1(points[i1], points[i1 + 1]), p2(points[i2], points[i2 + 1]),
                    p3(points[i3], points[i3 + 1]);
                drawNode->drawLine(p1, p2, yellow);
                drawNode->drawLine(p2, p3, yellow);
                drawNode->drawLine(p3, p1, yellow);
            }
        }
    }
    drawNode->draw(renderer, transform, transformFlags);
    director->popMatrix(ember::MatrixStackType::MODELVIEW);
}

// Finds the smallest box around the region and mesh attachments, in skeleton space times the given
// scale. Callers must make sure there is a skeleton. Clipping is ignored, so the box may be larger
// than what shows. When it returns false, bounds is left untouched.
bool SkeletonRenderer::attachmentBounds(float scaleX, float scaleY, ember::Rect* bounds) const {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < _skeleton->slotsCount; ++i) {
        // Draw order does not matter for a box, so the slots are taken in their plain order.
        Slot* slot = _skeleton->slots[i];
        if (!slot->attachment) continue;
        int count = 0;
        float* points = nullptr;
        if (slot->attachment->type == AttachmentType::REGION) {
            points = worldVertices(8);
            RegionAttachment::computeWorldVertices(reinterpret_cast<RegionAttachment*>(slot->attachment), slot->bone,
                                                   points, 0, 2);
            count = 8;
        } else if (slot->attachment->type == AttachmentType::MESH) {
            auto* mesh = reinterpret_cast<MeshAttachment*>(slot->attachment);
            count = mesh->worldVerticesLength;
            if (count < 2) continue;
            points = worldVertices(static_cast<size_t>(count));
            VertexAttachment::computeWorldVertices(mesh, slot, 0, count, points, 0, 2);
        } else {
            continue;
        }
        for (int p = 0; p + 1 < count; p += 2) {
            // Scaling each point before comparing keeps a negative scale correct: x from 10 to 30
            // at a scale of -1 gives -30 to -10, still with a width of 20.
            const float x = points[p] * scaleX, y = points[p + 1] * scaleY;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
    }
    // The starting value is still there, so no point was seen.
    if (minX == FLT_MAX) return false;
    *bounds = ember::Rect(minX, minY, maxX - minX, maxY - minY);
    return true;
}

// Decides whether draw() may skip its commands. The scale passed to attachmentBounds() is 1
// because the transform already contains the node's own scale.
bool SkeletonRenderer::isOnScreen(ember::Renderer* renderer, const ember::Mat4& transform) const {
    ember::Rect bounds;
    // With nothing attached only debug drawing can show: leave it to draw.
    if (!attachmentBounds(1, 1, &bounds)) return true;
    // The renderer tests a box that starts at the transform's origin.
    ember::Mat4 boxTransform = transform;
    // Moves the origin to the corner of the box in skeleton space. A skeleton standing on its
    // origin may have a box starting at x -50, which would otherwise be tested 50 units too far
    // right.
    boxTransform.translate(bounds.origin.x, bounds.origin.y, 0);
    return renderer->checkVisibility(boxTransform, bounds.size);
}

// Gives the box in the parent's space, from the position and scale of the node only. At position
// (100, 50) and scale 2, points from (-20, 0) to (20, 80) give an origin of (60, 50) and a size of
// 80 by 160.
ember::Rect SkeletonRenderer::getBoundingBox() const {
    const ember::Vec2& position = getPosition();
    ember::Rect bounds;
    // The skeleton is tested first because attachmentBounds() uses it unchecked. With nothing to
    // measure, the result is an empty box at the node's position.
    if (!_skeleton || !attachmentBounds(getScaleX(), getScaleY(), &bounds))
        return ember::Rect(position.x, position.y, 0, 0);
    return ember::Rect(position.x + bounds.origin.x, position.y + bounds.origin.y, bounds.size.width,
                       bounds.size.height);
}

// Also false when no skeleton was loaded, so a caller cannot tell that apart from a skin that was
// refused.
bool SkeletonRenderer::setSkin(const char* skinName) {
    return _skeleton && Skeleton::setSkinByName(_skeleton, skinName);
}

void SkeletonRenderer::setBlendFunc(const ember::BlendFunc& blendFunc) { _blendFunc = blendFunc; }
const ember::BlendFunc& SkeletonRenderer::getBlendFunc() const { return _blendFunc; }
// Switches two things that must agree: whether the draw methods multiply colours by alpha, and
// which source factor blendOf() picks. It takes effect at the next draw.
void SkeletonRenderer::setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
bool SkeletonRenderer::isOpacityModifyRGB() const { return _premultipliedAlpha; }

// rendererObject is untyped, so the cast is right only if an AttachmentVertices was stored there.
// It may be null, and the draw methods then skip the slot.
AttachmentVertices* SkeletonRenderer::getAttachmentVertices(RegionAttachment* attachment) const {
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

AttachmentVertices* SkeletonRenderer::getAttachmentVertices(MeshAttachment* attachment) const {
    return static_cast<AttachmentVertices*>(attachment->rendererObject);
}

} // namespace skel
