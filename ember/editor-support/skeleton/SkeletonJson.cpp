/*
 * Turns the text of a skeleton file into a SkeletonData. readSkeletonData parses the text into a
 * Json tree, and a JsonReader walks the tree section by section, looking up by name what earlier
 * sections have put into the data. Bones, slots, constraints, skins, events and animations join
 * the data's lists as soon as they are made, so one dispose cleans up after a failure. Problems
 * travel back as false, and the message stays in the SkeletonJson until the next read. Distances
 * are multiplied by the scale on the way in.
 */
#include "ember/editor-support/skeleton/SkeletonJson.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "ember/core/Log.h"
#include "ember/editor-support/skeleton/Animation.h"
#include "ember/editor-support/skeleton/Array.h"
#include "ember/editor-support/skeleton/Atlas.h"
#include "ember/editor-support/skeleton/AttachmentLoader.h"
#include "ember/editor-support/skeleton/BoneData.h"
#include "ember/editor-support/skeleton/BoundingBoxAttachment.h"
#include "ember/editor-support/skeleton/ClippingAttachment.h"
#include "ember/editor-support/skeleton/Color.h"
#include "ember/editor-support/skeleton/Event.h"
#include "ember/editor-support/skeleton/EventData.h"
#include "ember/editor-support/skeleton/Extension.h"
#include "ember/editor-support/skeleton/IkConstraintData.h"
#include "ember/editor-support/skeleton/Json.h"
#include "ember/editor-support/skeleton/MeshAttachment.h"
#include "ember/editor-support/skeleton/PathAttachment.h"
#include "ember/editor-support/skeleton/PathConstraintData.h"
#include "ember/editor-support/skeleton/PointAttachment.h"
#include "ember/editor-support/skeleton/RegionAttachment.h"
#include "ember/editor-support/skeleton/SkeletonData.h"
#include "ember/editor-support/skeleton/Skin.h"
#include "ember/editor-support/skeleton/SlotData.h"
#include "ember/editor-support/skeleton/TransformConstraintData.h"

namespace skel {
namespace {
const char kInvalid[] = "Invalid skeleton JSON: ";

// Null equals nothing, not even another null, so a name that is absent falls through to the
// default or the error branch.
bool equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

template <typename T>
int indexOf(T* const* items, int count, const char* name) {
    // Serves the constraint lists, for which SkeletonData offers only lookups that return
    // pointers, while a timeline has to store an index.
    if (!name) return -1;
    for (int i = 0; i < count; ++i)
        if (equals(items[i]->name, name)) return i;
    return -1;
}

// Frees a runtime buffer on every way out of a scope.
template <typename T>
struct Buffer {
    T* items;
    // A count of zero or less leaves items null, which suits the fills and loops over it because
    // they then cover an empty range.
    explicit Buffer(int count) : items(count > 0 ? SKEL_CALLOC(T, count) : nullptr) {}
    ~Buffer() { SKEL_FREE(items); }
    // A copy would free the same memory a second time.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

void setColor(Color* color, const char* text) {
    Color::setFromFloats(color, SkeletonJson::toColor(text, 0), SkeletonJson::toColor(text, 1),
                         SkeletonJson::toColor(text, 2), SkeletonJson::toColor(text, 3));
}

void readOptionalColor(Json* map, Color* color) {
    // Without a "color" member the colour keeps the value its record was created with.
    const char* text = Json::getString(map, "color", nullptr);
    if (text) setColor(color, text);
}

// A list sized for every member of a container; records are counted in as they are made,
// so a failed read disposes exactly the records created so far.
template <typename T>
T** allocList(Json* container) {
    // An empty section yields null instead of an empty array; the loop that follows then has no
    // child to visit and never touches the list.
    return container && container->size > 0 ? SKEL_CALLOC(T*, container->size) : nullptr;
}

// frames is one flat run of floats with the time first in each frame, so the last time sits
// entries floats before the end. With 5 floats per frame and 3 frames, framesCount is 15 and the
// time is at index 10. If there is not even one full frame the result is 0.
float lastFrameTime(const float* frames, int framesCount, int entries) {
    return framesCount >= entries ? frames[framesCount - entries] : 0;
}

// Handles one read of one document. It borrows the SkeletonJson for the settings, the error and
// the linked mesh list, and the SkeletonData as the place for results, and frees neither. Each
// read method records an error before it returns false, and its caller stops there; for every
// section but the bones, absence is no error and gives true. The animation member is the one being
// filled, which add and extendDuration work on, so timelines can only be read after readAnimation
// has set it.
class JsonReader {
public:
    JsonReader(SkeletonJson* self, SkeletonData* data) : self(self), data(data), scale(self->scale) {}

    bool read(Json* root) {
        Json* skeleton = Json::getItem(root, "skeleton");
        if (skeleton) {
            data->hash = SKEL_STRDUP(Json::getString(skeleton, "hash", nullptr));
            data->version = SKEL_STRDUP(Json::getString(skeleton, "version", nullptr));
            data->width = Json::getFloat(skeleton, "width", 0);
            data->height = Json::getFloat(skeleton, "height", 0);
        }
        // The order follows the lookups: slots and constraints name bones, path constraints and
        // skins name slots, and animations name records from all the lists before them. linkMeshes
        // waits for the last skin because a parent may sit in a later one. It must also come
        // before readAnimations, because a linked mesh brings no vertices of its own and deform
        // timelines take their size from the vertices. The first false ends the chain.
        return readBones(root) && readSlots(root) && readIk(root) && readTransform(root) && readPath(root) &&
               readSkins(root) && linkMeshes() && readEvents(root) && readAnimations(root);
    }

private:
    // Lets callers record an error and return false in one expression. The text is copied at once,
    // so value may point into the document, which is freed before anyone outside reads the error.
    bool fail(const char* message, const char* value) {
        SkeletonJson::setError(self, message, value);
        return false;
    }

    bool readBones(Json* root) {
        Json* bones = Json::getItem(root, "bones");
        if (!bones) return fail(kInvalid, "no \"bones\"");
        data->bones = allocList<BoneData>(bones);
        for (Json* map = bones->child; map; map = map->next) {
            BoneData* parent = nullptr;
            const char* parentName = Json::getString(map, "parent", nullptr);
            if (parentName) {
                // Only the bones read so far are in the list, so this lookup is also what enforces
                // that a parent comes before its children; a parent that appears only later in the
                // file is not found.
                parent = SkeletonData::findBone(data, parentName);
                if (!parent) return fail("Parent bone not found: ", parentName);
            }
            const char* name = Json::getString(map, "name", nullptr);
            if (!name) return fail(kInvalid, "a bone has no \"name\"");
            // The index given to the bone is the place it takes in the list on the next line, so
            // the two have to stay in step.
            BoneData* bone = BoneData::create(data->bonesCount, name, parent);
            // The bone joins the list before its fields are read, so that disposing the data after
            // a later failure frees it as well. The other lists are filled in the same way.
            data->bones[data->bonesCount++] = bone;
            // The length and the offset from the parent are distances and take the scale; angles,
            // shear and scale factors do not.
            bone->length = Json::getFloat(map, "length", 0) * scale;
            bone->x = Json::getFloat(map, "x", 0) * scale;
            bone->y = Json::getFloat(map, "y", 0) * scale;
            bone->rotation = Json::getFloat(map, "rotation", 0);
            bone->scaleX = Json::getFloat(map, "scaleX", 1);
            bone->scaleY = Json::getFloat(map, "scaleY", 1);
            bone->shearX = Json::getFloat(map, "shearX", 0);
            bone->shearY = Json::getFloat(map, "shearY", 0);
            const char* mode = Json::getString(map, "transform", "normal");
            // An unknown mode counts as normal and is not an error. The slot blend modes work the
            // same way.
            bone->transformMode = equals(mode, "onlyTranslation")          ? TransformMode::ONLY_TRANSLATION
                                  : equals(mode, "noRotationOrReflection") ? TransformMode::NO_ROTATION_OR_REFLECTION
                                  : equals(mode, "noScale")                ? TransformMode::NO_SCALE
                                  : equals(mode, "noScaleOrReflection")    ? TransformMode::NO_SCALE_OR_REFLECTION
                                                                           : TransformMode::NORMAL;
        }
        return true;
    }

    bool readSlots(Json* root) {
        Json* slots = Json::getItem(root, "slots");
        if (!slots) return true;
        data->slots = allocList<SlotData>(slots);
        for (Json* map = slots->child; map; map = map->next) {
            const char* boneName = Json::getString(map, "bone", nullptr);
            // findBone answers null for a null name, so a slot without a "bone" ends in the same
            // error as one that names an unknown bone.
            BoneData* bone = SkeletonData::findBone(data, boneName);
            if (!bone) return fail("Slot bone not found: ", boneName);
            const char* name = Json::getString(map, "name", nullptr);
            if (!name) return fail(kInvalid, "a slot has no \"name\"");
            SlotData* slot = SlotData::create(data->slotsCount, name, bone);
            data->slots[data->slotsCount++] = slot;
            readOptionalColor(map, &slot->color);
            const char* dark = Json::getString(map, "dark", nullptr);
            if (dark) {
                // The second colour is an allocation of its own, made just for the slots that ask
                // for one.
                slot->darkColor = Color::create();
                setColor(slot->darkColor, dark);
            }
            Json* attachment = Json::getItem(map, "attachment");
            if (attachment) SlotData::setAttachmentName(slot, attachment->valueString);
            const char* blend = Json::getString(map, "blend", "normal");
            slot->blendMode = equals(blend, "additive")   ? BlendMode::ADDITIVE
                              : equals(blend, "multiply") ? BlendMode::MULTIPLY
                              : equals(blend, "screen")   ? BlendMode::SCREEN
                                                          : BlendMode::NORMAL;
        }
        return true;
    }

    // Fills a constraint's bone list; notFound names the constraint kind in the error.
    template <typename C>
    bool readConstraintBones(Json* map, C* constraint, const char* notFound) {
        // Works for all three kinds of constraint, because each has bones and bonesCount. The
        // pointers are borrowed from data->bones, so a constraint must not be used after the data
        // is gone. A failure part way leaves the bones found so far counted, in a constraint that
        // already sits in the data's list and is disposed with it.
        Json* bones = Json::getItem(map, "bones");
        if (!bones) return fail(kInvalid, "a constraint has no \"bones\"");
        constraint->bones = allocList<BoneData>(bones);
        for (Json* item = bones->child; item; item = item->next) {
            BoneData* bone = SkeletonData::findBone(data, item->valueString);
            if (!bone) return fail(notFound, item->valueString);
            constraint->bones[constraint->bonesCount++] = bone;
        }
        return true;
    }

    const char* constraintName(Json* map) { return Json::getString(map, "name", nullptr); }

    bool readIk(Json* root) {
        Json* list = Json::getItem(root, "ik");
        if (!list) return true;
        data->ikConstraints = allocList<IkConstraintData>(list);
        for (Json* map = list->child; map; map = map->next) {
            const char* name = constraintName(map);
            if (!name) return fail(kInvalid, "an IK constraint has no \"name\"");
            IkConstraintData* c = IkConstraintData::create(name);
            data->ikConstraints[data->ikConstraintsCount++] = c;
            c->order = Json::getInt(map, "order", 0);
            if (!readConstraintBones(map, c, "IK bone not found: ")) return false;
            const char* target = Json::getString(map, "target", nullptr);
            c->target = SkeletonData::findBone(data, target);
            if (!c->target) return fail("Target bone not found: ", target);
            // Any non-zero number, or none at all, is stored as 1, and zero as -1, so the field
            // holds a sign and never 0.
            c->bendDirection = Json::getInt(map, "bendPositive", 1) ? 1 : -1;
            c->mix = Json::getFloat(map, "mix", 1);
        }
        return true;
    }

    bool readTransform(Json* root) {
        Json* list = Json::getItem(root, "transform");
        if (!list) return true;
        data->transformConstraints = allocList<TransformConstraintData>(list);
        for (Json* map = list->child; map; map = map->next) {
            const char* name = constraintName(map);
            if (!name) return fail(kInvalid, "a transform constraint has no \"name\"");
            TransformConstraintData* c = TransformConstraintData::create(name);
            data->transformConstraints[data->transformConstraintsCount++] = c;
            c->order = Json::getInt(map, "order", 0);
            if (!readConstraintBones(map, c, "Transform bone not found: ")) return false;
            const char* target = Json::getString(map, "target", nullptr);
            c->target = SkeletonData::findBone(data, target);
            if (!c->target) return fail("Target bone not found: ", target);
            c->local = Json::getInt(map, "local", 0);
            c->relative = Json::getInt(map, "relative", 0);
            c->offsetRotation = Json::getFloat(map, "rotation", 0);
            c->offsetX = Json::getFloat(map, "x", 0) * scale;
            c->offsetY = Json::getFloat(map, "y", 0) * scale;
            // The scale and shear offsets default to 0, not to 1 like the scale of a bone. None of
            // them is a distance, so of all the offsets just x and y take the scale.
            c->offsetScaleX = Json::getFloat(map, "scaleX", 0);
            c->offsetScaleY = Json::getFloat(map, "scaleY", 0);
            c->offsetShearY = Json::getFloat(map, "shearY", 0);
            c->rotateMix = Json::getFloat(map, "rotateMix", 1);
            c->translateMix = Json::getFloat(map, "translateMix", 1);
            c->scaleMix = Json::getFloat(map, "scaleMix", 1);
            c->shearMix = Json::getFloat(map, "shearMix", 1);
        }
        return true;
    }

    bool readPath(Json* root) {
        Json* list = Json::getItem(root, "path");
        if (!list) return true;
        data->pathConstraints = allocList<PathConstraintData>(list);
        for (Json* map = list->child; map; map = map->next) {
            const char* name = constraintName(map);
            if (!name) return fail(kInvalid, "a path constraint has no \"name\"");
            PathConstraintData* c = PathConstraintData::create(name);
            data->pathConstraints[data->pathConstraintsCount++] = c;
            c->order = Json::getInt(map, "order", 0);
            if (!readConstraintBones(map, c, "Path bone not found: ")) return false;
            const char* target = Json::getString(map, "target", nullptr);
            // The target here is a slot, where the other two kinds name a bone, so the slots have
            // to be read before this section.
            c->target = SkeletonData::findSlot(data, target);
            if (!c->target) return fail("Target slot not found: ", target);

            const char* positionMode = Json::getString(map, "positionMode", "percent");
            // Anything but "percent" means fixed. Unknown spacing and rotate modes go the other
            // way and fall back to their defaults, length and tangent.
            c->positionMode = equals(positionMode, "percent") ? PositionMode::PERCENT : PositionMode::FIXED;
            const char* spacingMode = Json::getString(map, "spacingMode", "length");
            c->spacingMode = equals(spacingMode, "fixed")     ? SpacingMode::FIXED
                             : equals(spacingMode, "percent") ? SpacingMode::PERCENT
                                                              : SpacingMode::LENGTH;
            const char* rotateMode = Json::getString(map, "rotateMode", "tangent");
            c->rotateMode = equals(rotateMode, "chain")        ? RotateMode::CHAIN
                            : equals(rotateMode, "chainScale") ? RotateMode::CHAIN_SCALE
                                                               : RotateMode::TANGENT;
            c->offsetRotation = Json::getFloat(map, "rotation", 0);
            c->position = Json::getFloat(map, "position", 0);
            // A fixed position is a distance and is scaled, while a percentage is a ratio and must
            // stay as it is. With a scale of 0.5, a fixed 100 becomes 50, but a percent position
            // of 0.25 stays 0.25. This has to follow the reading of positionMode, and
            // readPathTimelines makes the same choice for its frames.
            if (c->positionMode == PositionMode::FIXED) c->position *= scale;
            c->spacing = Json::getFloat(map, "spacing", 0);
            if (c->spacingMode == SpacingMode::LENGTH || c->spacingMode == SpacingMode::FIXED) c->spacing *= scale;
            c->rotateMix = Json::getFloat(map, "rotateMix", 1);
            c->translateMix = Json::getFloat(map, "translateMix", 1);
        }
        return true;
    }

    bool readSkins(Json* root) {
        Json* skins = Json::getItem(root, "skins");
        if (!skins) return true;
        data->skins = allocList<Skin>(skins);
        for (Json* skinMap = skins->child; skinMap; skinMap = skinMap->next) {
            if (!skinMap->name) return fail(kInvalid, "a skin has no name");
            Skin* skin = Skin::create(skinMap->name);
            data->skins[data->skinsCount++] = skin;
            // Remembered because a linked mesh that names no skin looks for its parent in this
            // one.
            if (std::strcmp(skinMap->name, "default") == 0) data->defaultSkin = skin;
            for (Json* slotMap = skinMap->child; slotMap; slotMap = slotMap->next) {
                const int slotIndex = SkeletonData::findSlotIndex(data, slotMap->name);
                if (slotIndex < 0) {
                    // Such attachments could never be shown; leaving them out keeps index -1 out of the skin.
                    ember::log("skeleton: skin \"%s\" names an unknown slot \"%s\"; its attachments are left out",
                               skinMap->name, slotMap->name ? slotMap->name : "");
                    continue;
                }
                for (Json* attachmentMap = slotMap->child; attachmentMap; attachmentMap = attachmentMap->next)
                    if (!readAttachment(attachmentMap, skin, slotIndex)) return false;
            }
        }
        return true;
    }

    // Reads one attachment and hands it to the skin. Three names are in play: the skin files it
    // under key, which is also what deform timelines and linked meshes look up; name falls back to
    // key; and path falls back to name. An entry "head" with just "name" set to "head-a" is filed
    // as "head", with "head-a" as both name and path. Until Skin::addAttachment runs, the
    // attachment belongs to this method, which disposes it on failure.
    bool readAttachment(Json* map, Skin* skin, int slotIndex) {
        const char* key = map->name;
        if (!key) return fail(kInvalid, "an attachment has no key");
        const char* name = Json::getString(map, "name", key);
        // A member that is there but gives no string can still come back as null, so the fallback
        // is applied a second time. The path gets the same treatment.
        if (!name) name = key;
        const char* path = Json::getString(map, "path", name);
        if (!path) path = name;
        const char* typeName = Json::getString(map, "type", "region");
        AttachmentType type;
        if (equals(typeName, "region"))
            type = AttachmentType::REGION;
        else if (equals(typeName, "mesh"))
            type = AttachmentType::MESH;
        else if (equals(typeName, "linkedmesh"))
            type = AttachmentType::LINKED_MESH;
        else if (equals(typeName, "boundingbox"))
            type = AttachmentType::BOUNDING_BOX;
        else if (equals(typeName, "path"))
            type = AttachmentType::PATH;
        else if (equals(typeName, "point"))
            type = AttachmentType::POINT;
        else if (equals(typeName, "clipping"))
            type = AttachmentType::CLIPPING;
        else
            return fail("Unknown attachment type: ", typeName);

        AttachmentLoader* loader = self->attachmentLoader;
        Attachment* attachment = AttachmentLoader::createAttachment(loader, skin, type, name, path);
        if (!attachment) {
            // error1 tells a failed load from a deliberate skip, since both come back as null.
            if (loader->error1) return fail(loader->error1, loader->error2);
            return true; // the loader chose to leave it out
        }

        // Cleared for attachments that the loader is not to configure at this point: paths and
        // points not at all, linked meshes not until linkMeshes has given them their geometry.
        bool configure = true;
        bool ok = true;
        // Goes by the type of the object the loader made, not by the type asked for, because that
        // is what the casts below have to match.
        switch (attachment->type) {
            case AttachmentType::REGION: {
                RegionAttachment* region = static_cast<RegionAttachment*>(attachment);
                // The path is replaced, so a string already there is freed first.
                SKEL_FREE(region->path);
                region->path = SKEL_STRDUP(path);
                region->x = Json::getFloat(map, "x", 0) * scale;
                region->y = Json::getFloat(map, "y", 0) * scale;
                region->scaleX = Json::getFloat(map, "scaleX", 1);
                region->scaleY = Json::getFloat(map, "scaleY", 1);
                region->rotation = Json::getFloat(map, "rotation", 0);
                // The default of 32 is in the file's units, so it is scaled like a given value: at
                // a scale of 0.5 a region without a width gets 16.
                region->width = Json::getFloat(map, "width", 32) * scale;
                region->height = Json::getFloat(map, "height", 32) * scale;
                readOptionalColor(map, &region->color);
                RegionAttachment::updateOffset(region);
                break;
            }
            case AttachmentType::BOUNDING_BOX:
                ok = readVertexCountAndVertices(map, static_cast<VertexAttachment*>(attachment));
                break;
            case AttachmentType::MESH:
            case AttachmentType::LINKED_MESH: {
                MeshAttachment* mesh = static_cast<MeshAttachment*>(attachment);
                Json* parent = Json::getItem(map, "parent");
                // A "parent" member marks a mesh that borrows its geometry, whatever the type name
                // says. Without one, even a "linkedmesh" has to bring its own triangles and uvs.
                ok = parent ? readLinkedMesh(map, parent, mesh, skin, slotIndex) : readMesh(map, mesh, path);
                configure = !parent;
                if (parent && ok) {
                    SKEL_FREE(mesh->path);
                    mesh->path = SKEL_STRDUP(path);
                    readOptionalColor(map, &mesh->color);
                    mesh->width = Json::getFloat(map, "width", 32) * scale;
                    mesh->height = Json::getFloat(map, "height", 32) * scale;
                }
                break;
            }
            case AttachmentType::PATH: {
                PathAttachment* pathAttachment = static_cast<PathAttachment*>(attachment);
                configure = false;
                pathAttachment->closed = Json::getInt(map, "closed", 0);
                pathAttachment->constantSpeed = Json::getInt(map, "constantSpeed", 1);
                // Read here as well because readVertexCountAndVertices does not hand the count
                // back. It is used only after that call has accepted its range.
                const int vertexCount = Json::getInt(map, "vertexCount", 0);
                ok = readVertexCountAndVertices(map, pathAttachment);
                if (!ok) break;
                // One length for every three vertices: 9 vertices give 3 lengths, and 10 give 3 as
                // well, because the division drops the remainder. Lengths the file leaves out stay
                // 0, since the array starts cleared.
                pathAttachment->lengthsLength = vertexCount / 3;
                pathAttachment->lengths =
                    pathAttachment->lengthsLength > 0 ? SKEL_CALLOC(float, pathAttachment->lengthsLength) : nullptr;
                Json* lengths = Json::getItem(map, "lengths");
                int i = 0;
                // Extra values would run past the lengths array.
                for (Json* item = lengths ? lengths->child : nullptr; item && i < pathAttachment->lengthsLength;
                     item = item->next)
                    pathAttachment->lengths[i++] = item->valueFloat * scale;
                break;
            }
            case AttachmentType::POINT: {
                PointAttachment* point = static_cast<PointAttachment*>(attachment);
                configure = false;
                point->x = Json::getFloat(map, "x", 0) * scale;
                point->y = Json::getFloat(map, "y", 0) * scale;
                point->rotation = Json::getFloat(map, "rotation", 0);
                readOptionalColor(map, &point->color);
                break;
            }
            case AttachmentType::CLIPPING: {
                ClippingAttachment* clipping = static_cast<ClippingAttachment*>(attachment);
                const char* end = Json::getString(map, "end", nullptr);
                // An end slot that is absent or unknown gives null and no error. clipEnd then
                // finds no slot data to match, and the clip has to be stopped with clipEnd2.
                clipping->endSlot = end ? SkeletonData::findSlot(data, end) : nullptr;
                ok = readVertexCountAndVertices(map, clipping);
                break;
            }
        }
        if (!ok) {
            // The skin does not know the attachment yet, so nothing else would free it.
            Attachment::dispose(attachment);
            return false;
        }
        if (configure) AttachmentLoader::configureAttachment(loader, attachment);
        // From here on the skin holds the attachment, filed under key and not under name. A
        // dispose after this line would leave the skin with a dead pointer.
        Skin::addAttachment(skin, slotIndex, key, attachment);
        return true;
    }

    bool readVertexCountAndVertices(Json* map, VertexAttachment* attachment) {
        const int vertexCount = Json::getInt(map, "vertexCount", 0);
        // The limit keeps the sizes worked out in readVertices within an int: 16777216 vertices
        // make 33554432 floats, and nine times that, the room asked for the weights, is 301989888.
        if (vertexCount < 0 || vertexCount > (1 << 24)) return fail(kInvalid, "bad \"vertexCount\"");
        // Two floats per vertex: 4 vertices declare 8, however many numbers a weighted list takes
        // to describe them.
        return SkeletonJson::readVertices(self, map, attachment, vertexCount * 2) ||
               fail(kInvalid, "malformed \"vertices\"");
    }

    // The uvs decide the number of vertices, since no "vertexCount" is read for a mesh: 8 values
    // mean 4 vertices, so triangles may use the indices 0 to 3, and "vertices" has to agree with
    // that count. On failure the arrays made so far stay in the mesh, and readAttachment disposes
    // it.
    bool readMesh(Json* map, MeshAttachment* mesh, const char* path) {
        SKEL_FREE(mesh->path);
        mesh->path = SKEL_STRDUP(path);
        readOptionalColor(map, &mesh->color);
        mesh->width = Json::getFloat(map, "width", 32) * scale;
        mesh->height = Json::getFloat(map, "height", 32) * scale;

        Json* triangles = Json::getItem(map, "triangles");
        Json* uvs = Json::getItem(map, "uvs");
        if (!triangles || !uvs) return fail(kInvalid, "a mesh needs \"triangles\" and \"uvs\"");
        const int floatLength = uvs->size;
        if (floatLength % 2) return fail(kInvalid, "odd \"uvs\" length");
        mesh->regionUVs = floatLength > 0 ? SKEL_MALLOC(float, floatLength) : nullptr;
        int i = 0;
        for (Json* item = uvs->child; item; item = item->next) mesh->regionUVs[i++] = item->valueFloat;

        // Counts indices, not triangles: two triangles give 6.
        mesh->trianglesCount = triangles->size;
        mesh->triangles = triangles->size > 0 ? SKEL_MALLOC(uint16_t, triangles->size) : nullptr;
        i = 0;
        const int vertexCount = floatLength / 2;
        for (Json* item = triangles->child; item; item = item->next) {
            // An index past the vertices would make the renderer read outside them.
            if (item->valueInt < 0 || item->valueInt >= vertexCount)
                return fail(kInvalid, "triangle index out of range");
            mesh->triangles[i++] = static_cast<uint16_t>(item->valueInt);
        }
        if (!SkeletonJson::readVertices(self, map, mesh, floatLength)) return fail(kInvalid, "malformed \"vertices\"");
        MeshAttachment::updateUVs(mesh);
        mesh->hullLength = Json::getInt(map, "hull", 0);
        Json* edges = Json::getItem(map, "edges");
        if (edges && edges->size > 0) {
            mesh->edgesCount = edges->size;
            mesh->edges = SKEL_MALLOC(int, edges->size);
            i = 0;
            for (Json* item = edges->child; item; item = item->next) mesh->edges[i++] = item->valueInt;
        }
        return true;
    }

    // Only notes the link, because the parent may not have been read yet; linkMeshes resolves the
    // notes after the last skin. The parent and skin names are pointers into the Json tree and not
    // copies, so a note is good only while the tree lives. The mesh pointer is borrowed too, since
    // the skin is about to take the mesh.
    bool readLinkedMesh(Json* map, Json* parent, MeshAttachment* mesh, Skin* /*skin*/, int slotIndex) {
        if (!parent->valueString) return fail(kInvalid, "\"parent\" is not a name");
        mesh->inheritDeform = Json::getInt(map, "deform", 1);
        if (self->linkedMeshCount == self->linkedMeshCapacity) {
            // The capacity goes 0, 8, 16, 32 and so on. The list stays with the SkeletonJson, so
            // later reads with the same object reuse it.
            const int capacity = self->linkedMeshCapacity ? self->linkedMeshCapacity * 2 : 8;
            self->linkedMeshes = SKEL_REALLOC(self->linkedMeshes, LinkedMesh, capacity);
            self->linkedMeshCapacity = capacity;
        }
        LinkedMesh& link = self->linkedMeshes[self->linkedMeshCount++];
        link.parent = parent->valueString;
        link.skin = Json::getString(map, "skin", nullptr);
        link.slotIndex = slotIndex;
        link.mesh = mesh;
        return true;
    }

    bool linkMeshes() {
        for (int i = 0; i < self->linkedMeshCount; ++i) {
            const LinkedMesh& link = self->linkedMeshes[i];
            // No skin name means the default skin. That is null when the document has no
            // "default", and the next line turns this into an error.
            Skin* skin = link.skin ? SkeletonData::findSkin(data, link.skin) : data->defaultSkin;
            if (!skin) return fail("Skin not found: ", link.skin);
            // The slot is the linked mesh's own, so a parent can sit in another skin but not in
            // another slot.
            Attachment* parent = Skin::getAttachment(skin, link.slotIndex, link.parent);
            // Only a mesh can lend its geometry; a linked mesh may not be its own parent.
            if (!parent || parent->type != AttachmentType::MESH || parent == link.mesh)
                return fail("Parent mesh not found: ", link.parent);
            // The order counts: the mesh gets its parent first, then its texture coordinates are
            // updated, and only then is the loader told, which is the step readAttachment left out
            // for it.
            MeshAttachment::setParentMesh(link.mesh, static_cast<MeshAttachment*>(parent));
            MeshAttachment::updateUVs(link.mesh);
            AttachmentLoader::configureAttachment(self->attachmentLoader, link.mesh);
        }
        return true;
    }

    bool readEvents(Json* root) {
        Json* events = Json::getItem(root, "events");
        if (!events) return true;
        data->events = allocList<EventData>(events);
        for (Json* map = events->child; map; map = map->next) {
            if (!map->name) return fail(kInvalid, "an event has no name");
            EventData* event = EventData::create(map->name);
            data->events[data->eventsCount++] = event;
            // These values serve as defaults: readEventTimeline falls back to them for whatever a
            // frame leaves out.
            event->intValue = Json::getInt(map, "int", 0);
            event->floatValue = Json::getFloat(map, "float", 0);
            const char* text = Json::getString(map, "string", nullptr);
            // Copied because text points into the document, which is freed at the end of the read.
            if (text) event->stringValue = SKEL_STRDUP(text);
        }
        return true;
    }

    bool readAnimations(Json* root) {
        Json* animations = Json::getItem(root, "animations");
        if (!animations) return true;
        data->animations = allocList<Animation>(animations);
        for (Json* map = animations->child; map; map = map->next)
            if (!readAnimation(map)) return false;
        return true;
    }

    // Counts the members two levels down, for sections that hold owners which in turn hold
    // timelines. If one bone has "rotate" and "scale" and another has "translate", the result is 2
    // + 1 = 3. An absent section gives 0.
    static int countGrandchildren(Json* map) {
        int count = 0;
        for (Json* child = map ? map->child : nullptr; child; child = child->next) count += child->size;
        return count;
    }

    // Appends to the animation at once so that a failure later disposes it with the animation.
    template <typename T>
    T* add(T* timeline) {
        // Relies on readAnimation having asked for enough room. Counting up one by one keeps
        // timelinesCount equal to the timelines that exist, even when the read stops half way.
        animation->timelines[animation->timelinesCount++] = timeline;
        return timeline;
    }

    // Called once for each finished timeline with the time of its last frame, so the animation
    // ends up as long as its longest timeline. The frames are taken to be in time order, since
    // earlier ones are not looked at.
    void extendDuration(float time) { animation->duration = std::max(animation->duration, time); }

    static void curve(Json* frame, CurveTimeline* timeline, int frameIndex, int frameCount) {
        // The last frame starts no segment, so it has no curve to set.
        if (frameIndex < frameCount - 1) SkeletonJson::readCurve(frame, timeline, frameIndex);
    }

    static float time(Json* frame) { return Json::getFloat(frame, "time", 0); }

    bool readAnimation(Json* root) {
        if (!root->name) return fail(kInvalid, "an animation has no name");
        Json* slots = Json::getItem(root, "slots");
        Json* bones = Json::getItem(root, "bones");
        Json* ik = Json::getItem(root, "ik");
        Json* transform = Json::getItem(root, "transform");
        Json* paths = Json::getItem(root, "paths");
        Json* deform = Json::getItem(root, "deform");
        Json* drawOrder = Json::getItem(root, "drawOrder"); // lookups ignore case: also "draworder"
        Json* events = Json::getItem(root, "events");

        // An upper limit on what add will append, since timelines without frames are counted here
        // but skipped later. Draw order and events make at most one timeline each, an "ik" or
        // "transform" entry makes one per constraint, and deform nests a level deeper, as skin,
        // slot and attachment. A new kind of timeline has to be counted here too, or add would
        // write past the end of the array.
        int count = countGrandchildren(slots) + countGrandchildren(bones) + (ik ? ik->size : 0) +
                    (transform ? transform->size : 0) + countGrandchildren(paths) + (drawOrder ? 1 : 0) +
                    (events ? 1 : 0);
        for (Json* skin = deform ? deform->child : nullptr; skin; skin = skin->next) count += countGrandchildren(skin);

        animation = Animation::create(root->name, count);
        animation->timelinesCount = 0; // counts up as timelines are made
        // In the list before its timelines are read, so disposing the data after a failure frees
        // the animation with all that it holds by then.
        data->animations[data->animationsCount++] = animation;

        return readSlotTimelines(slots) && readBoneTimelines(bones) && readIkTimelines(ik) &&
               readTransformTimelines(transform) && readPathTimelines(paths) && readDeformTimelines(deform) &&
               readDrawOrderTimeline(drawOrder) && readEventTimeline(events);
    }

    bool readSlotTimelines(Json* slots) {
        for (Json* slotMap = slots ? slots->child : nullptr; slotMap; slotMap = slotMap->next) {
            const int slotIndex = SkeletonData::findSlotIndex(data, slotMap->name);
            // readSkins merely leaves out an unknown slot, but an animation that names one fails
            // the whole read.
            if (slotIndex < 0) return fail("Slot not found: ", slotMap->name);
            for (Json* timelineMap = slotMap->child; timelineMap; timelineMap = timelineMap->next) {
                const char* timelineName = timelineMap->name;
                const int frameCount = timelineMap->size;
                if (equals(timelineName, "attachment")) {
                    // With no frames there is nothing to play and no last time to take, so no
                    // timeline is made. The other kinds do the same.
                    if (frameCount == 0) continue;
                    AttachmentTimeline* timeline = add(AttachmentTimeline::create(frameCount));
                    timeline->slotIndex = slotIndex;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        Json* name = Json::getItem(frame, "name");
                        // A frame may come without a name, and the null is stored as it is. The
                        // colour frames below have no such empty state and fail instead.
                        AttachmentTimeline::setFrame(timeline, frameIndex, time(frame),
                                                     name ? name->valueString : nullptr);
                    }
                    // frames holds a single float per frame here, the time, so the last element is
                    // the one wanted.
                    extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, 1));
                } else if (equals(timelineName, "color")) {
                    if (frameCount == 0) continue;
                    ColorTimeline* timeline = add(ColorTimeline::create(frameCount));
                    timeline->slotIndex = slotIndex;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        const char* c = Json::getString(frame, "color", nullptr);
                        if (!c) return fail(kInvalid, "a colour frame has no \"color\"");
                        ColorTimeline::setFrame(timeline, frameIndex, time(frame), SkeletonJson::toColor(c, 0),
                                                SkeletonJson::toColor(c, 1), SkeletonJson::toColor(c, 2),
                                                SkeletonJson::toColor(c, 3));
                        curve(frame, timeline, frameIndex, frameCount);
                    }
                    extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, ColorTimeline::ENTRIES));
                } else if (equals(timelineName, "twoColor")) {
                    if (frameCount == 0) continue;
                    TwoColorTimeline* timeline = add(TwoColorTimeline::create(frameCount));
                    timeline->slotIndex = slotIndex;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        const char* light = Json::getString(frame, "light", nullptr);
                        const char* dark = Json::getString(frame, "dark", nullptr);
                        if (!light || !dark) return fail(kInvalid, "a two-colour frame needs \"light\" and \"dark\"");
                        // Light has four channels and dark only three: no alpha is read for the
                        // dark colour.
                        TwoColorTimeline::setFrame(timeline, frameIndex, time(frame), SkeletonJson::toColor(light, 0),
                                                   SkeletonJson::toColor(light, 1), SkeletonJson::toColor(light, 2),
                                                   SkeletonJson::toColor(light, 3), SkeletonJson::toColor(dark, 0),
                                                   SkeletonJson::toColor(dark, 1), SkeletonJson::toColor(dark, 2));
                        curve(frame, timeline, frameIndex, frameCount);
                    }
                    extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, TwoColorTimeline::ENTRIES));
                } else {
                    return fail("Invalid timeline type for a slot: ", timelineName);
                }
            }
        }
        return true;
    }

    bool readBoneTimelines(Json* bones) {
        for (Json* boneMap = bones ? bones->child : nullptr; boneMap; boneMap = boneMap->next) {
            const int boneIndex = SkeletonData::findBoneIndex(data, boneMap->name);
            if (boneIndex < 0) return fail("Bone not found: ", boneMap->name);
            for (Json* timelineMap = boneMap->child; timelineMap; timelineMap = timelineMap->next) {
                const char* timelineName = timelineMap->name;
                const int frameCount = timelineMap->size;
                if (equals(timelineName, "rotate")) {
                    if (frameCount == 0) continue;
                    RotateTimeline* timeline = add(RotateTimeline::create(frameCount));
                    timeline->boneIndex = boneIndex;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        RotateTimeline::setFrame(timeline, frameIndex, time(frame), Json::getFloat(frame, "angle", 0));
                        curve(frame, timeline, frameIndex, frameCount);
                    }
                    extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, RotateTimeline::ENTRIES));
                } else if (equals(timelineName, "translate") || equals(timelineName, "scale") ||
                           equals(timelineName, "shear")) {
                    if (frameCount == 0) continue;
                    // One variable serves three kinds, because scale and shear timelines are
                    // handled as translate timelines and share their setFrame; the create call is
                    // what tells them apart.
                    TranslateTimeline* timeline;
                    float timelineScale = 1;
                    if (equals(timelineName, "scale")) {
                        timeline = ScaleTimeline::create(frameCount);
                    } else if (equals(timelineName, "shear")) {
                        timeline = ShearTimeline::create(frameCount);
                    } else {
                        timeline = TranslateTimeline::create(frameCount);
                        // Translation is the only one of the three that is a distance, so it alone
                        // takes the skeleton scale.
                        timelineScale = scale;
                    }
                    add(timeline);
                    timeline->boneIndex = boneIndex;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        TranslateTimeline::setFrame(timeline, frameIndex, time(frame),
                                                    Json::getFloat(frame, "x", 1) * timelineScale,
                                                    Json::getFloat(frame, "y", 1) * timelineScale);
                        curve(frame, timeline, frameIndex, frameCount);
                    }
                    extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, TranslateTimeline::ENTRIES));
                } else {
                    return fail("Invalid timeline type for a bone: ", timelineName);
                }
            }
        }
        return true;
    }

    bool readIkTimelines(Json* ik) {
        for (Json* map = ik ? ik->child : nullptr; map; map = map->next) {
            const int index = indexOf(data->ikConstraints, data->ikConstraintsCount, map->name);
            // Index 0 of an unknown name would drive some other constraint, or none at all.
            if (index < 0) return fail("IK constraint not found: ", map->name);
            const int frameCount = map->size;
            if (frameCount == 0) continue;
            IkConstraintTimeline* timeline = add(IkConstraintTimeline::create(frameCount));
            timeline->ikConstraintIndex = index;
            int frameIndex = 0;
            for (Json* frame = map->child; frame; frame = frame->next, ++frameIndex) {
                // Bend direction follows the rule of readIk: non-zero or absent gives 1, zero
                // gives -1.
                IkConstraintTimeline::setFrame(timeline, frameIndex, time(frame), Json::getFloat(frame, "mix", 1),
                                               Json::getInt(frame, "bendPositive", 1) ? 1 : -1);
                curve(frame, timeline, frameIndex, frameCount);
            }
            extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, IkConstraintTimeline::ENTRIES));
        }
        return true;
    }

    bool readTransformTimelines(Json* transform) {
        for (Json* map = transform ? transform->child : nullptr; map; map = map->next) {
            const int index = indexOf(data->transformConstraints, data->transformConstraintsCount, map->name);
            if (index < 0) return fail("Transform constraint not found: ", map->name);
            const int frameCount = map->size;
            if (frameCount == 0) continue;
            TransformConstraintTimeline* timeline = add(TransformConstraintTimeline::create(frameCount));
            timeline->transformConstraintIndex = index;
            int frameIndex = 0;
            for (Json* frame = map->child; frame; frame = frame->next, ++frameIndex) {
                // Each mix that a frame leaves out counts as 1, whatever the constraint's own
                // setup mix is; the frame does not inherit it.
                TransformConstraintTimeline::setFrame(
                    timeline, frameIndex, time(frame), Json::getFloat(frame, "rotateMix", 1),
                    Json::getFloat(frame, "translateMix", 1), Json::getFloat(frame, "scaleMix", 1),
                    Json::getFloat(frame, "shearMix", 1));
                curve(frame, timeline, frameIndex, frameCount);
            }
            extendDuration(
                lastFrameTime(timeline->frames, timeline->framesCount, TransformConstraintTimeline::ENTRIES));
        }
        return true;
    }

    bool readPathTimelines(Json* paths) {
        for (Json* constraintMap = paths ? paths->child : nullptr; constraintMap; constraintMap = constraintMap->next) {
            const int index = indexOf(data->pathConstraints, data->pathConstraintsCount, constraintMap->name);
            if (index < 0) return fail("Path constraint not found: ", constraintMap->name);
            const PathConstraintData* constraint = data->pathConstraints[index];
            for (Json* timelineMap = constraintMap->child; timelineMap; timelineMap = timelineMap->next) {
                const char* timelineName = timelineMap->name;
                const int frameCount = timelineMap->size;
                if (frameCount == 0) continue;
                if (equals(timelineName, "position") || equals(timelineName, "spacing")) {
                    PathConstraintPositionTimeline* timeline;
                    float timelineScale = 1;
                    if (equals(timelineName, "spacing")) {
                        timeline = PathConstraintSpacingTimeline::create(frameCount);
                        // Lengths and fixed distances are scaled, percentages are not, as in
                        // readPath. The mode is taken from the constraint, because the timeline
                        // does not repeat it.
                        if (constraint->spacingMode == SpacingMode::LENGTH ||
                            constraint->spacingMode == SpacingMode::FIXED)
                            timelineScale = scale;
                    } else {
                        timeline = PathConstraintPositionTimeline::create(frameCount);
                        if (constraint->positionMode == PositionMode::FIXED) timelineScale = scale;
                    }
                    add(timeline);
                    timeline->pathConstraintIndex = index;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        // A frame stores its value under the timeline's own name, "position" or
                        // "spacing", so the name doubles as the key.
                        PathConstraintPositionTimeline::setFrame(
                            timeline, frameIndex, time(frame), Json::getFloat(frame, timelineName, 0) * timelineScale);
                        curve(frame, timeline, frameIndex, frameCount);
                    }
                    extendDuration(lastFrameTime(timeline->frames, timeline->framesCount,
                                                 PathConstraintPositionTimeline::ENTRIES));
                } else if (equals(timelineName, "mix")) {
                    PathConstraintMixTimeline* timeline = add(PathConstraintMixTimeline::create(frameCount));
                    timeline->pathConstraintIndex = index;
                    int frameIndex = 0;
                    for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
                        PathConstraintMixTimeline::setFrame(timeline, frameIndex, time(frame),
                                                            Json::getFloat(frame, "rotateMix", 1),
                                                            Json::getFloat(frame, "translateMix", 1));
                        curve(frame, timeline, frameIndex, frameCount);
                    }
                    extendDuration(
                        lastFrameTime(timeline->frames, timeline->framesCount, PathConstraintMixTimeline::ENTRIES));
                }
            }
        }
        return true;
    }

    static bool isVertexAttachment(const Attachment* attachment) {
        return attachment && attachment->type != AttachmentType::REGION;
    }

    // Addresses an attachment by skin, slot and key, one level deeper than the other sections. The
    // lookup can return linked meshes as well; they have their geometry by now, because linkMeshes
    // ran before the animations.
    bool readDeformTimelines(Json* deform) {
        for (Json* skinMap = deform ? deform->child : nullptr; skinMap; skinMap = skinMap->next) {
            Skin* skin = SkeletonData::findSkin(data, skinMap->name);
            if (!skin) return fail("Skin not found: ", skinMap->name);
            for (Json* slotMap = skinMap->child; slotMap; slotMap = slotMap->next) {
                const int slotIndex = SkeletonData::findSlotIndex(data, slotMap->name);
                if (slotIndex < 0) return fail("Slot not found: ", slotMap->name);
                for (Json* timelineMap = slotMap->child; timelineMap; timelineMap = timelineMap->next) {
                    Attachment* found =
                        timelineMap->name ? Skin::getAttachment(skin, slotIndex, timelineMap->name) : nullptr;
                    // A region has no vertices to deform.
                    if (!isVertexAttachment(found)) return fail("Attachment not found: ", timelineMap->name);
                    if (!readDeformTimeline(timelineMap, static_cast<VertexAttachment*>(found), slotIndex))
                        return false;
                }
            }
        }
        return true;
    }

    bool readDeformTimeline(Json* timelineMap, VertexAttachment* attachment, int slotIndex) {
        const int frameCount = timelineMap->size;
        if (frameCount == 0) return true;
        const bool weighted = attachment->bones != nullptr;
        const float* setup = attachment->vertices;
        // A weighted attachment stores x, y and weight for each bone of each vertex, and only x
        // and y can be deformed: 6 stored floats give 6 / 3 * 2 = 4 deform values. An unweighted
        // one stores plain x, y pairs, so all of its floats count.
        const int deformLength = weighted ? attachment->verticesCount / 3 * 2 : attachment->verticesCount;
        Buffer<float> frameVertices(deformLength);

        DeformTimeline* timeline = add(DeformTimeline::create(frameCount, deformLength));
        timeline->slotIndex = slotIndex;
        timeline->attachment = attachment;
        int frameIndex = 0;
        for (Json* frame = timelineMap->child; frame; frame = frame->next, ++frameIndex) {
            Json* vertices = Json::getItem(frame, "vertices");
            const float* values;
            if (!vertices) {
                // A frame without vertices means the setup shape. For a weighted attachment that
                // is a run of zeros, because its deform values are offsets; for an unweighted one
                // it is the setup vertices themselves.
                if (weighted) std::fill(frameVertices.items, frameVertices.items + deformLength, 0.0f);
                values = weighted ? frameVertices.items : setup;
            } else {
                const int start = Json::getInt(frame, "offset", 0);
                // Comparing with what is left after start avoids a sum that could overflow. With a
                // deformLength of 8 and an offset of 6, two values fit and three are refused.
                if (start < 0 || start > deformLength || vertices->size > deformLength - start)
                    return fail(kInvalid, "deform vertices out of range");
                // One buffer serves all frames, so the values of the frame before have to be
                // cleared. Whatever lies outside the range given in the file stays zero, which
                // means undeformed.
                std::fill(frameVertices.items, frameVertices.items + deformLength, 0.0f);
                int v = start;
                for (Json* item = vertices->child; item; item = item->next, ++v)
                    frameVertices.items[v] = scale != 1 ? item->valueFloat * scale : item->valueFloat;
                // Unweighted frames hold full positions and not offsets, so the setup is added: an
                // offset of 2 on a setup value of 10 is stored as 12. The setup took the scale
                // when the skin was read and the offset took it just above, so both are in the
                // same units.
                if (!weighted)
                    for (int i = 0; i < deformLength; ++i) frameVertices.items[i] += setup[i];
                values = frameVertices.items;
            }
            DeformTimeline::setFrame(timeline, frameIndex, time(frame), values);
            curve(frame, timeline, frameIndex, frameCount);
        }
        extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, 1));
        return true;
    }

    bool readDrawOrderTimeline(Json* drawOrder) {
        if (!drawOrder || drawOrder->size == 0) return true;
        const int slotsCount = data->slotsCount;
        DrawOrderTimeline* timeline = add(DrawOrderTimeline::create(drawOrder->size, slotsCount));
        Buffer<int> order(slotsCount);
        // Collects, in setup order, the slots that a frame does not mention; they fill the
        // positions left free by the moved ones.
        Buffer<int> unchanged(slotsCount);
        int frameIndex = 0;
        for (Json* frame = drawOrder->child; frame; frame = frame->next, ++frameIndex) {
            Json* offsets = Json::getItem(frame, "offsets");
            if (!offsets) {
                // Without offsets no slot leaves its setup place, and null says so without a list.
                DrawOrderTimeline::setFrame(timeline, frameIndex, time(frame), nullptr);
                continue;
            }
            // Each element of order is the slot drawn at that position, and -1 marks a position
            // that is still free.
            std::fill(order.items, order.items + slotsCount, -1);
            int originalIndex = 0, unchangedIndex = 0;
            for (Json* offsetMap = offsets->child; offsetMap; offsetMap = offsetMap->next) {
                const char* slotName = Json::getString(offsetMap, "slot", nullptr);
                const int slotIndex = SkeletonData::findSlotIndex(data, slotName);
                if (slotIndex < 0) return fail("Slot not found: ", slotName);
                // Offsets have to come in rising slot order, because the walk only moves forward
                // from the last slot handled. This also refuses a slot named twice, since
                // originalIndex is already one past it.
                if (slotIndex < originalIndex) return fail(kInvalid, "draw order offsets out of slot order");
                while (originalIndex != slotIndex) unchanged.items[unchangedIndex++] = originalIndex++;
                // The offset counts from the slot's own place. With four slots and an offset of 2
                // for slot 0, slot 0 goes to position 2 and slots 1, 2 and 3 are listed as
                // unchanged; filling from the back then gives the order 1, 2, 0, 3.
                const int target = originalIndex + Json::getInt(offsetMap, "offset", 0);
                if (target < 0 || target >= slotsCount || order.items[target] != -1)
                    return fail(kInvalid, "draw order offset out of range");
                order.items[target] = originalIndex++;
            }
            while (originalIndex < slotsCount) unchanged.items[unchangedIndex++] = originalIndex++;
            // Runs backwards and takes the unchanged slots from the end of their list, so they
            // keep their order around the moved ones. Every slot went either to a position or into
            // the list, so there are exactly as many free positions as listed slots.
            for (int i = slotsCount - 1; i >= 0; --i)
                if (order.items[i] == -1) order.items[i] = unchanged.items[--unchangedIndex];
            DrawOrderTimeline::setFrame(timeline, frameIndex, time(frame), order.items);
        }
        extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, 1));
        return true;
    }

    bool readEventTimeline(Json* events) {
        if (!events || events->size == 0) return true;
        EventTimeline* timeline = add(EventTimeline::create(events->size));
        int frameIndex = 0;
        for (Json* frame = events->child; frame; frame = frame->next, ++frameIndex) {
            const char* name = Json::getString(frame, "name", nullptr);
            // A null name finds nothing, so a frame without a "name" fails like one that names an
            // unknown event.
            EventData* eventData = SkeletonData::findEvent(data, name);
            if (!eventData) return fail("Event not found: ", name);
            Event* event = Event::create(time(frame), eventData);
            // What the frame gives wins, and the event data supplies the rest.
            event->intValue = Json::getInt(frame, "int", eventData->intValue);
            event->floatValue = Json::getFloat(frame, "float", eventData->floatValue);
            const char* text = Json::getString(frame, "string", eventData->stringValue);
            // Copied even when it comes from the event data, so that each event has a string of
            // its own.
            if (text) event->stringValue = SKEL_STRDUP(text);
            EventTimeline::setFrame(timeline, frameIndex, event);
        }
        extendDuration(lastFrameTime(timeline->frames, timeline->framesCount, 1));
        return true;
    }

    SkeletonJson* self;
    SkeletonData* data;
    const float scale;
    // Null until readAnimation runs for the first time. The data owns the animation, not the
    // reader.
    Animation* animation = nullptr;
};

// Parses with the "C" numeric locale so decimal points read the same everywhere.
Json* parseInCLocale(const char* text) {
    // setlocale returns a string that its next call may overwrite, so the name is copied before
    // the switch. If there is no name to copy, "C" is what gets restored.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    char saved[256] = "C";
    if (current) std::snprintf(saved, sizeof saved, "%s", current);
    std::setlocale(LC_NUMERIC, "C");
    Json* root = Json::create(text);
    // The locale belongs to the whole process, so the former one is put back as soon as the tree
    // is built.
    std::setlocale(LC_NUMERIC, saved);
    return root;
}
} // namespace

// The loader is borrowed: dispose leaves it alone, so it stays the caller's to free, after the
// last read that uses it. A scale of 1 keeps the file's units.
SkeletonJson* SkeletonJson::createWithLoader(AttachmentLoader* loader) {
    SkeletonJson* self = SKEL_NEW(SkeletonJson);
    self->scale = 1;
    self->attachmentLoader = loader;
    return self;
}

// Frees only what the reader keeps for itself. Skeleton data it has returned belongs to the caller
// and is not touched.
void SkeletonJson::dispose(SkeletonJson* self) {
    if (!self) return;
    SKEL_FREE(self->linkedMeshes);
    SKEL_FREE(self->error);
    SKEL_FREE(self);
}

void SkeletonJson::setError(SkeletonJson* self, const char* message, const char* value) {
    // The new text is built before the old error is freed, so value may even point into the old
    // one. Anything past 255 characters is cut off, and a null part counts as empty.
    char text[256];
    std::snprintf(text, sizeof text, "%s%s", message ? message : "", value ? value : "");
    SKEL_FREE(self->error);
    self->error = SKEL_STRDUP(text);
}

SkeletonData* SkeletonJson::readSkeletonDataFile(SkeletonJson* self, const char* path) {
    int length = 0;
    char* bytes = readFile(path, &length);
    // An empty file is treated like one that cannot be read.
    if (!bytes || length <= 0) {
        SKEL_FREE(bytes);
        SKEL_FREE(self->error);
        self->error = nullptr;
        setError(self, "Unable to read skeleton file: ", path);
        return nullptr;
    }
    // The file's bytes carry no terminator; the parser reads up to one.
    char* text = SKEL_MALLOC(char, length + 1);
    std::memcpy(text, bytes, static_cast<size_t>(length));
    text[length] = '\0';
    SKEL_FREE(bytes);
    SkeletonData* data = readSkeletonData(self, text);
    SKEL_FREE(text);
    return data;
}

SkeletonData* SkeletonJson::readSkeletonData(SkeletonJson* self, const char* text) {
    // The error of an earlier read is dropped first, so an error found after this call belongs to
    // this read.
    SKEL_FREE(self->error);
    self->error = nullptr;
    self->linkedMeshCount = 0;
    if (!self->attachmentLoader) {
        setError(self, "Invalid skeleton JSON: ", "no attachment loader");
        return nullptr;
    }
    Json* root = text ? parseInCLocale(text) : nullptr;
    if (!root) {
        // Three cases are told apart: no text at all, a parse error at a place the parser reports,
        // and text that breaks off, where the reported place is null or an empty string.
        const char* at = text ? Json::getError() : nullptr;
        setError(self, "Invalid skeleton JSON: ", !text ? "no text" : (at && *at ? at : "it ends too soon"));
        return nullptr;
    }
    SkeletonData* data = SkeletonData::create();
    JsonReader reader(self, data);
    const bool ok = reader.read(root);
    // The tree can go before the outcome is looked at, because setError has copied its message by
    // then.
    Json::dispose(root);
    self->linkedMeshCount = 0; // the names pointed into the document
    if (!ok) {
        // Frees all that was read so far. This works at any point of failure because records are
        // counted into the lists one at a time.
        SkeletonData::dispose(data);
        return nullptr;
    }
    return data;
}

// Fills vertices and, for a weighted attachment, bones. The file does not say which form it uses,
// so the number of values decides: exactly floatLength of them means plain x, y pairs. With a
// floatLength of 4, the ten values 1, 0, 5, 6, 1, 1, 0, 7, 8, 1 are two vertices with one bone
// each; at a scale of 1 they give the bones 1, 0, 1, 0 and the vertices 5, 6, 1, 7, 8, 1.
bool SkeletonJson::readVertices(SkeletonJson* self, Json* map, VertexAttachment* attachment, int floatLength) {
    attachment->worldVerticesLength = floatLength;
    Json* verticesItem = Json::getItem(map, "vertices");
    const int count = verticesItem ? verticesItem->size : 0;
    // An attachment that declares no vertices may leave the list out; any other must have one.
    if (!verticesItem && floatLength > 0) return false;
    Buffer<float> values(count);
    int n = 0;
    for (Json* item = verticesItem ? verticesItem->child : nullptr; item && n < count; item = item->next)
        values.items[n++] = item->valueFloat;
    const float scale = self->scale;

    // Earlier arrays go first and their pointers are cleared, so an attachment that fails below
    // can still be disposed without freeing anything twice.
    SKEL_FREE(attachment->vertices);
    SKEL_FREE(attachment->bones);
    attachment->vertices = nullptr;
    attachment->bones = nullptr;
    attachment->verticesCount = attachment->bonesCount = 0;

    // bones stays null on this path, which is how readDeformTimeline tells the plain form from the
    // weighted one.
    if (count == floatLength) {
        if (count > 0) {
            attachment->vertices = SKEL_MALLOC(float, count);
            for (int i = 0; i < count; ++i)
                attachment->vertices[i] = scale != 1 ? values.items[i] * scale : values.items[i];
        }
        attachment->verticesCount = floatLength;
        return true;
    }

    // Weighted: per vertex a bone count, then (bone index, x, y, weight) per bone.
    IntArray* bones = IntArray::create(floatLength * 3);
    FloatArray* weights = FloatArray::create(floatLength * 9);
    int vertexCount = 0;
    bool ok = true;
    // Counts and bone indices come as numbers of any size: only whole-number ranges convert.
    const auto isIndex = [](float value) { return std::isfinite(value) && value >= 0.0f && value < 1.0e9f; };
    for (int i = 0; i < count && ok;) {
        if (!isIndex(values.items[i])) {
            ok = false;
            break;
        }
        const int boneCount = static_cast<int>(values.items[i++]);
        // Each bone takes four values, so the count is held against a quarter of what is left.
        // With 9 values left two bones fit, and a count of 3 is refused. Dividing here also keeps
        // boneCount * 4 below from overflowing.
        if (boneCount > (count - i) / 4) {
            ok = false;
            break;
        }
        IntArray::add(bones, boneCount);
        for (int end = i + boneCount * 4; i < end && ok; i += 4) {
            if (!isIndex(values.items[i])) {
                ok = false;
                break;
            }
            IntArray::add(bones, static_cast<int>(values.items[i]));
            // x and y take the scale, the weight after them does not.
            FloatArray::add(weights, values.items[i + 1] * scale);
            FloatArray::add(weights, values.items[i + 2] * scale);
            FloatArray::add(weights, values.items[i + 3]);
        }
        ++vertexCount;
    }
    // Fewer or more vertices than the attachment declares would be read out of step.
    if (ok && vertexCount * 2 == floatLength) {
        attachment->bonesCount = bones->size;
        attachment->bones = bones->items;
        attachment->verticesCount = weights->size;
        attachment->vertices = weights->items;
        // Taking the memory away from the two arrays hands it to the attachment; the dispose calls
        // below would otherwise free it.
        bones->items = nullptr;
        weights->items = nullptr;
    } else {
        ok = false;
    }
    IntArray::dispose(bones);
    FloatArray::dispose(weights);
    return ok;
}

void SkeletonJson::readCurve(Json* frame, CurveTimeline* timeline, int frameIndex) {
    Json* curve = Json::getItem(frame, "curve");
    // The segment then stays as the timeline was created, as it also does for a string other than
    // "stepped".
    if (!curve) return;
    if (curve->type == JSON_STRING && equals(curve->valueString, "stepped")) {
        CurveTimeline::setStepped(timeline, frameIndex);
    } else if (curve->type == JSON_ARRAY) {
        float points[4];
        int n = 0;
        for (Json* item = curve->child; item && n < 4; item = item->next) points[n++] = item->valueFloat;
        // A short array gives no curve: the segment stays linear.
        if (n == 4) CurveTimeline::setCurve(timeline, frameIndex, points[0], points[1], points[2], points[3]);
    }
}

// Reads one channel, the pair of hex digits number index, as a value from 0 to 1: "ff" gives 1 and
// "80" gives 128 / 255, about 0.502. Failure is -1, which lies outside that range, so a caller can
// tell it from a channel that is zero.
float SkeletonJson::toColor(const char* text, int index) {
    if (!text || index < 0) return -1;
    // Only complete pairs count: "ff8000" has 6 / 2 = 3 of them, so index 3 asks for an alpha that
    // is not there and gets -1. A single extra digit at the end changes nothing.
    if (static_cast<size_t>(index) >= std::strlen(text) / 2) return -1;
    const char high = text[index * 2], low = text[index * 2 + 1];
    // strtol alone would accept a sign or a leading space.
    if (!std::isxdigit(static_cast<unsigned char>(high)) || !std::isxdigit(static_cast<unsigned char>(low))) return -1;
    const char digits[3] = {high, low, '\0'};
    return static_cast<float>(std::strtol(digits, nullptr, 16)) / 255;
}

} // namespace skel
