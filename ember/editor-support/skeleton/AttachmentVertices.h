#pragma once

#include "ember/core/Ref.h"
#include "ember/renderer/TrianglesCommand.h"

namespace ember {
class Texture2D;
}

namespace skel {

// Engine-side vertex template of a region or mesh attachment: the page texture and
// the triangles the skeleton node draws. The renderer rewrites positions and colours
// every frame; only the texture coordinates are set up front.
class AttachmentVertices : public ember::Ref {
public:
    // Every vertex starts zeroed; indices are borrowed and must outlive this object.
    AttachmentVertices(ember::Texture2D* texture, int vertexCount, unsigned short* indices, int indexCount);
    ~AttachmentVertices() override;

    ember::Texture2D* texture; // not retained: the atlas page keeps it alive
    ember::TrianglesCommand::Triangles* triangles;

    // 0, 1, 2, 2, 3, 0: shared by every region attachment.
    static unsigned short quadIndices[6];
};

} // namespace skel
