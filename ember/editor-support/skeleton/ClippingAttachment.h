#pragma once

#include "ember/editor-support/skeleton/VertexAttachment.h"

namespace skel {

struct SlotData;
// A polygon that clips the slots drawn after it up to endSlot.
struct ClippingAttachment : VertexAttachment {
    // The slot after which clipping ends; none clips to the end of the draw order.
    SlotData* endSlot;

    static ClippingAttachment* create(const char* name);
};

} // namespace skel
