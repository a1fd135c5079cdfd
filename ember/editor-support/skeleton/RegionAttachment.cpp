/*
 * Turns a trimmed atlas region into a textured quad. The size, scale, rotation and trim are first
 * baked into four corners in bone space, and those corners are then carried through a bone's world
 * matrix into a vertex buffer. Creation does not compute the corners, so updateOffset has to run
 * before vertices are computed, and again after one of its inputs changes.
 */
#include "ember/editor-support/skeleton/RegionAttachment.h"

#include <cmath>

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Extension.h"

namespace skel {
namespace {
enum { BLX = 0, BLY, ULX, ULY, URX, URY, BRX, BRY };

void disposeRegion(Attachment* attachment) {
    RegionAttachment* self = static_cast<RegionAttachment*>(attachment);
    Attachment::deinit(self);
    SKEL_FREE(self->path);
    SKEL_FREE(self);
}
} // namespace

RegionAttachment* RegionAttachment::create(const char* name) {
    RegionAttachment* self = SKEL_NEW(RegionAttachment);
    self->scaleX = 1;
    self->scaleY = 1;
    Color::setFromFloats(&self->color, 1, 1, 1, 1);
    Attachment::init(self, name, AttachmentType::REGION, disposeRegion);
    return self;
}

// Pairs follow the vertex order bottom right, bottom left, upper left, upper right. For a rotated
// region the same four pairs move on by one place: pair 0 becomes (u2, v), which is pair 3 of the
// upright case.
void RegionAttachment::setUVs(RegionAttachment* self, float u, float v, float u2, float v2, int rotate) {
    if (rotate) {
        self->uvs[0] = u2;
        self->uvs[1] = v;
        self->uvs[2] = u2;
        self->uvs[3] = v2;
        self->uvs[4] = u;
        self->uvs[5] = v2;
        self->uvs[6] = u;
        self->uvs[7] = v;
    } else {
        self->uvs[0] = u2;
        self->uvs[1] = v2;
        self->uvs[2] = u;
        self->uvs[3] = v2;
        self->uvs[4] = u;
        self->uvs[5] = v;
        self->uvs[6] = u2;
        self->uvs[7] = v;
    }
}

void RegionAttachment::updateOffset(RegionAttachment* self) {
    // A region without pixel size (not bound to an atlas yet) keeps its corners at 0
    // rather than dividing by zero.
    const float origWidth = static_cast<float>(self->regionOrigWidth);
    const float origHeight = static_cast<float>(self->regionOrigHeight);
    // Ratio of drawn units to original pixels. With width 100, original width 50 and scale 1 it is
    // 2; a trim offset of 5 and a region width of 40 then give localX = -50 + 10 = -40 and localX2
    // = -40 + 80 = 40.
    const float regionScaleX = origWidth != 0 ? self->width / origWidth * self->scaleX : 0;
    const float regionScaleY = origHeight != 0 ? self->height / origHeight * self->scaleY : 0;
    const float localX = -self->width / 2 * self->scaleX + static_cast<float>(self->regionOffsetX) * regionScaleX;
    const float localY = -self->height / 2 * self->scaleY + static_cast<float>(self->regionOffsetY) * regionScaleY;
    const float localX2 = localX + static_cast<float>(self->regionWidth) * regionScaleX;
    const float localY2 = localY + static_cast<float>(self->regionHeight) * regionScaleY;
    const float radians = self->rotation * 0.017453292f;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float x = self->x, y = self->y;
    // Must keep the order of the BLX to BRY enum, since computeWorldVertices picks corners through
    // it.
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (int i = 0; i < 8; i += 2) {
        self->offset[i] = corners[i] * cosine - corners[i + 1] * sine + x;
        self->offset[i + 1] = corners[i] * sine + corners[i + 1] * cosine + y;
    }
}

void RegionAttachment::computeWorldVertices(const RegionAttachment* self, const Bone* bone, float* worldVertices,
                                            int offset, int stride) {
    const float* corners = self->offset;
    const float x = bone->worldX, y = bone->worldY;
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    // Pairs 3, 0, 1, 2 so that the output lines up with uvs pairs 0 to 3.
    const int order[4] = {BRX, BLX, ULX, URX};
    for (int k = 0; k < 4; ++k) {
        const float ox = corners[order[k]], oy = corners[order[k] + 1];
        // Two floats are written per vertex and the rest of the stride is left alone: offset 0
        // with stride 5 fills 0, 1, 5, 6, 10, 11, 15 and 16.
        worldVertices[offset] = ox * a + oy * b + x;
        worldVertices[offset + 1] = ox * c + oy * d + y;
        offset += stride;
    }
}

} // namespace skel
