/*
 * Turns an attachment's vertices into world positions and hands out attachment ids. Plain vertices
 * go through the slot's bone alone, while weighted ones are summed over several skeleton bones,
 * with the bone list and the vertex data read in step. Both paths use the bones' world transforms
 * as they stand, so these must be up to date before the call.
 */
#include "ember/editor-support/skeleton/VertexAttachment.h"

#include "ember/editor-support/skeleton/Bone.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/Skeleton.h"
#include "ember/editor-support/skeleton/Slot.h"

namespace skel {
namespace {
int nextId = 0;
}

// The low 11 bits stay zero, so ids step by 2048: a counter of 2 gives 4096. The 16-bit mask keeps
// the shifted value inside an int.
void VertexAttachment::init(VertexAttachment* attachment) { attachment->id = (nextId++ & 65535) << 11; }

void VertexAttachment::deinit(VertexAttachment* attachment) {
    Attachment::deinit(attachment);
    SKEL_FREE(attachment->bones);
    SKEL_FREE(attachment->vertices);
    attachment->bones = nullptr;
    attachment->vertices = nullptr;
}

void VertexAttachment::computeWorldVertices(const VertexAttachment* attachment, const Slot* slot, int start, int count,
                                            float* worldVertices, int offset, int stride) {
    // With a stride of zero the output index would not advance and the loops below would not end.
    if (stride <= 0) return;
    // From here count is an end index into worldVertices: offset 4 and count 6 stop the loop at
    // index 10.
    count += offset;
    const float* deform = slot->attachmentVertices;
    const int deformCount = slot->attachmentVerticesCount;

    if (!attachment->bones) {
        const float* vertices = deformCount > 0 ? deform : attachment->vertices;
        const int available = deformCount > 0 ? deformCount : attachment->verticesCount;
        const Bone* bone = slot->bone;
        const float x = bone->worldX, y = bone->worldY;
        const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
        for (int v = start, w = offset; w < count && v + 1 < available; v += 2, w += stride) {
            const float vx = vertices[v], vy = vertices[v + 1];
            worldVertices[w] = vx * a + vy * b + x;
            worldVertices[w + 1] = vx * c + vy * d + y;
        }
        return;
    }

    const Skeleton* skeleton = slot->bone->skeleton;
    Bone* const* skeletonBones = skeleton->bones;
    const int* bones = attachment->bones;
    const int bonesCount = attachment->bonesCount;
    const float* vertices = attachment->vertices;
    int v = 0, skip = 0;
    // Weighted vertices vary in length, so start is reached by walking the counts. With bones {2,
    // 5, 6, 1, 3} and start 2, one vertex is passed: v is 3, skip is 2, b is 6 and f is 4.
    for (int i = 0; i < start && v < bonesCount; i += 2) {
        const int n = bones[v];
        v += n + 1;
        skip += n;
    }
    int b = skip * 3, f = skip << 1;
    for (int w = offset; w < count && v < bonesCount; w += stride) {
        float wx = 0, wy = 0;
        int n = bones[v++];
        n += v;
        if (n > bonesCount) n = bonesCount;
        for (; v < n; ++v, b += 3, f += 2) {
            // Skipping an influence still runs the loop's increments, which keeps b and f in step
            // with v.
            if (b + 2 >= attachment->verticesCount) continue;
            const int boneIndex = bones[v];
            if (boneIndex < 0 || boneIndex >= skeleton->bonesCount) continue;
            const Bone* bone = skeletonBones[boneIndex];
            float vx = vertices[b], vy = vertices[b + 1];
            const float weight = vertices[b + 2];
            // The deform buffer holds one x, y pair per bone influence, not per vertex, so f
            // advances with b.
            if (deformCount > 0 && f + 1 < deformCount) {
                vx += deform[f];
                vy += deform[f + 1];
            }
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        worldVertices[w] = wx;
        worldVertices[w + 1] = wy;
    }
}

} // namespace skel
