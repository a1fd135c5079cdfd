// Skeleton JSON from anywhere gives skeleton data or null with an error text; never a
// crash. Every attachment kind is made without an atlas. Seeds: the skeleton JSON tests' texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ember/editor-support/skeleton/AttachmentLoader.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PointAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/SkeletonJson.h"

using namespace skel;

namespace {

// Callback the skeleton reader uses to make attachments. It goes by type and name alone and
// ignores the loader, skin and last text argument, so no atlas lookup can fail and stop the
// reading early.
Attachment* createAny(AttachmentLoader*, Skin*, AttachmentType type, const char* name, const char*) {
    switch (type) {
        case AttachmentType::REGION: {
            RegionAttachment* region = RegionAttachment::create(name);
            // No atlas supplies a size here, so packed and original sizes are both set to a
            // nonzero 32.
            region->regionWidth = region->regionOrigWidth = 32;
            region->regionHeight = region->regionOrigHeight = 32;
            return region;
        }
        case AttachmentType::MESH:
        case AttachmentType::LINKED_MESH: {
            MeshAttachment* mesh = MeshAttachment::create(name);
            mesh->regionU2 = mesh->regionV2 = 1;
            return mesh;
        }
        case AttachmentType::BOUNDING_BOX:
            return BoundingBoxAttachment::create(name);
        case AttachmentType::PATH:
            return PathAttachment::create(name);
        case AttachmentType::POINT:
            return PointAttachment::create(name);
        case AttachmentType::CLIPPING:
            return ClippingAttachment::create(name);
    }
    // The switch has no default; a type value outside its cases ends here and yields null.
    return nullptr;
}

void disposeLoader(AttachmentLoader* loader) { AttachmentLoader::deinit(loader); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and shared by all later ones. The memory is zeroed before init
    // fills in the callbacks, so fields init leaves alone start as zero.
    static AttachmentLoader* loader = [] {
        auto* raw = static_cast<AttachmentLoader*>(skelCalloc(1, sizeof(AttachmentLoader), "fuzz", __LINE__));
        AttachmentLoader::init(raw, disposeLoader, createAny, nullptr, nullptr);
        return raw;
    }();
    SkeletonJson* reader = SkeletonJson::createWithLoader(loader);
    // The fuzzer's bytes carry no terminating zero, so they are copied into a string that adds
    // one. The reader gets only a pointer, so a zero byte inside the input ends the text there.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (SkeletonData* skeleton = SkeletonJson::readSkeletonData(reader, text.c_str())) SkeletonData::dispose(skeleton);
    // Disposed on every run, whether or not the text was accepted, while the static loader has to
    // outlive it for the next input.
    SkeletonJson::dispose(reader);
    return 0;
}
