#pragma once

#include "ember/editor-support/skeleton/AttachmentLoader.h"

namespace skel {

struct Atlas;
struct AtlasAttachmentLoader;

// The engine's loader: atlas images plus a ready AttachmentVertices template for
// every region and mesh, so the skeleton node draws without further lookups.
// Creation failures stay on the wrapped loader: a region missing from the atlas
// makes the reader skip the attachment instead of failing the whole skeleton.
struct EngineAttachmentLoader : AttachmentLoader {
    AtlasAttachmentLoader* atlasAttachmentLoader; // owned

    static EngineAttachmentLoader* create(Atlas* atlas);
};

} // namespace skel
