#pragma once

#include "ember/editor-support/skeleton/AttachmentLoader.h"

namespace skel {

struct Atlas;

// Takes region and mesh images from a text atlas; the other kinds need no image.
struct AtlasAttachmentLoader : AttachmentLoader {
    Atlas* atlas; // not owned

    static AtlasAttachmentLoader* create(Atlas* atlas);
};

} // namespace skel
