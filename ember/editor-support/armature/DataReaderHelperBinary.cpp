/*
 * Decodes the binary form by walking a tree of nodes whose values are texts, converting them to
 * numbers and flags on the way. addDataFromBinary goes through the root's sections in file order
 * and gives armatures, animations and textures to the data manager, then loads sprite sheets if
 * the manager asks for that. The context carries the content scale and data version from earlier
 * sections to later ones, so their order in the file matters. Some nodes are read by child name
 * and others by fixed position. Bones and frames share decodeNodeBinary for their common fields.
 */
#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>

#include "ember/core/Utils.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/DataReaderHelper.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"

namespace studio {

namespace {

// Views a node's children as an array. at() gives null beyond the end, and childrenOf and valueOf
// accept null, so looking into a missing child ends in an empty list or a default without a check
// at each step. The index must not be negative.
struct Children {
    BinaryLayoutNode* first = nullptr;
    int count = 0;
    BinaryLayoutNode* at(int i) const { return i < count ? first + i : nullptr; }
};

Children childrenOf(BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    Children children;
    if (!node) return children;
    children.first = node->getChildren(loader);
    // The count is taken as 0 when there is no child array, so at() can't offset a null pointer.
    children.count = children.first ? node->getChildCount(loader) : 0;
    return children;
}

// Null for a null-typed node: such a value leaves its field alone.
const char* valueOf(BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    if (!node || node->getType(loader) == rapidjson::kNullType) return nullptr;
    return node->getValue(loader);
}

bool named(BinaryLayoutLoader* loader, BinaryLayoutNode* node, const char* name) {
    return std::strcmp(node->getName(loader), name) == 0;
}

BinaryLayoutNode* childNamed(BinaryLayoutLoader* loader, BinaryLayoutNode* node, const char* name) {
    Children children = childrenOf(loader, node);
    // The first match wins, and a null node has no children, so it gives null too.
    for (int i = 0; i < children.count; ++i)
        if (named(loader, children.at(i), name)) return children.at(i);
    return nullptr;
}

float numberOf(const char* text, float fallback) { return text ? float(ember::utils::atofTruncated(text)) : fallback; }
// The fallback is for a null text only; std::atoi gives 0 for a text that doesn't begin with a
// number.
int integerOf(const char* text, int fallback) { return text ? std::atoi(text) : fallback; }
// Null means true, and of the texts only "1" does; "0" and "true" both give false. Callers must
// therefore test flags before they skip null texts.
bool flagOf(const char* text) { return !text || std::strcmp(text, "1") == 0; }

template <class Visit>
void eachElement(BinaryLayoutLoader* loader, BinaryLayoutNode* list, Visit visit) {
    Children elements = childrenOf(loader, list);
    for (int i = 0; i < elements.count; ++i) visit(elements.at(i));
}

} // namespace

void DataReaderHelper::addDataFromBinary(const char* bytes, size_t size, DataReadContext* context) {
    BinaryLayoutLoader loader;
    if (!bytes || !loader.readBinaryBuffer(bytes, size)) return;
    BinaryLayoutNode* root = loader.getRootNode();
    if (!root || root->getType(&loader) != rapidjson::kObjectType) return;

    auto* manager = ArmatureDataManager::getInstance();
    context->contentScale = 1;
    Children children = childrenOf(&loader, root);
    // Sections take effect in file order: content_scale applies to what follows it, and the
    // version that an armature entry leaves in the context governs the animations after it. Other
    // names are passed over here.
    for (int i = 0; i < children.count; ++i) {
        BinaryLayoutNode* child = children.at(i);
        if (named(&loader, child, "content_scale")) {
            context->contentScale = numberOf(valueOf(&loader, child), 1);
        } else if (named(&loader, child, "armature_data")) {
            eachElement(&loader, child, [&](BinaryLayoutNode* element) {
                ArmatureData* data = decodeArmatureBinary(&loader, element, context);
                manager->addArmatureData(data->name, data, context->fileName);
                data->release();
            });
        } else if (named(&loader, child, "animation_data")) {
            eachElement(&loader, child, [&](BinaryLayoutNode* element) {
                AnimationData* data = decodeAnimationBinary(&loader, element, context);
                manager->addAnimationData(data->name, data, context->fileName);
                data->release();
            });
        } else if (named(&loader, child, "texture_data")) {
            eachElement(&loader, child, [&](BinaryLayoutNode* element) {
                TextureData* data = decodeTextureBinary(&loader, element);
                manager->addTextureData(data->name, data, context->fileName);
                data->release();
            });
        }
    }

    // Sprite sheets come in a second pass, after the data sections have gone to the manager, and
    // only when it is set to load them.
    if (!manager->isAutoLoadSpriteFile()) return;
    for (int i = 0; i < children.count; ++i) {
        if (!named(&loader, children.at(i), "config_file_path")) continue;
        Children paths = childrenOf(&loader, children.at(i));
        for (int j = 0; j < paths.count; ++j) {
            const char* text = valueOf(&loader, paths.at(j));
            if (!text) return;
            std::string path = text;
            // Only the last extension is cut, and each path stands for a pair: "hero.png" in the
            // folder "ui/" gives "ui/hero.plist" and "ui/hero.png".
            const size_t dot = path.rfind('.');
            if (dot != std::string::npos) path.erase(dot);
            manager->addSpriteFrameFromFile(context->baseFilePath + path + ".plist",
                                            context->baseFilePath + path + ".png", context->fileName);
        }
    }
}

ArmatureData* DataReaderHelper::decodeArmatureBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                     DataReadContext* context) {
    auto* armature = new ArmatureData();
    Children children = childrenOf(loader, node);
    // The children are taken by position: 1 is the version, 2 the name and 3 the bone list. A null
    // or absent version leaves the context with its earlier value.
    if (const char* version = valueOf(loader, children.at(1))) {
        armature->dataVersion = numberOf(version, 0.1f);
        // Has to be set before the bones are decoded, since decodeNodeBinary compares it with
        // kVersionColor to decide on colours.
        context->fileDataVersion = armature->dataVersion;
    }
    if (const char* name = valueOf(loader, children.at(2))) armature->name = name;
    eachElement(loader, children.at(3), [&](BinaryLayoutNode* element) {
        BoneData* bone = decodeBoneBinary(loader, element, context);
        armature->addBoneData(bone);
        bone->release();
    });
    return armature;
}

BoneData* DataReaderHelper::decodeBoneBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                             DataReadContext* context) {
    auto* bone = new BoneData();
    // Reads position, order, skews, scales and colour; the fields that only a bone has are looked
    // up by name afterwards.
    decodeNodeBinary(loader, node, bone, context);
    if (const char* name = valueOf(loader, childNamed(loader, node, "name"))) bone->name = name;
    if (const char* parent = valueOf(loader, childNamed(loader, node, "parent"))) bone->parentName = parent;
    eachElement(loader, childNamed(loader, node, "display_data"), [&](BinaryLayoutNode* element) {
        if (DisplayData* display = decodeBoneDisplayBinary(loader, element, context)) {
            bone->addDisplayData(display);
            display->release();
        }
    });
    return bone;
}

DisplayData* DataReaderHelper::decodeBoneDisplayBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                       DataReadContext* context) {
    Children children = childrenOf(loader, node);
    BinaryLayoutNode* typeNode = children.at(1);
    // The name check guards the reading by position: unless the second child is called
    // displayType, the entry isn't laid out as the code below expects.
    if (!typeNode || !named(loader, typeNode, "displayType")) return nullptr;
    const int type = integerOf(valueOf(loader, typeNode), 0);
    const char* name = valueOf(loader, children.at(0));

    DisplayData* display = nullptr;
    switch (type) {
        case int(DisplayType::Sprite): {
            auto* sprite = new SpriteDisplayData();
            if (name) sprite->displayName = name;
            Children skins = childrenOf(loader, children.at(2));
            // Only the first skin entry is used. A field is set only when its value is present,
            // and the position alone is scaled: x 20 with a content scale of 0.5 becomes 10.
            if (BinaryLayoutNode* skin = skins.at(0)) {
                BaseData& data = sprite->skinData;
                const char* text;
                if ((text = valueOf(loader, childNamed(loader, skin, "x"))))
                    data.x = numberOf(text, 0) * context->contentScale;
                if ((text = valueOf(loader, childNamed(loader, skin, "y"))))
                    data.y = numberOf(text, 0) * context->contentScale;
                if ((text = valueOf(loader, childNamed(loader, skin, "cX")))) data.scaleX = numberOf(text, 1);
                if ((text = valueOf(loader, childNamed(loader, skin, "cY")))) data.scaleY = numberOf(text, 1);
                if ((text = valueOf(loader, childNamed(loader, skin, "kX")))) data.skewX = numberOf(text, 0);
                if ((text = valueOf(loader, childNamed(loader, skin, "kY")))) data.skewY = numberOf(text, 0);
            }
            display = sprite;
            break;
        }
        case int(DisplayType::Armature):
            display = new ArmatureDisplayData();
            if (name) display->displayName = name;
            break;
        case int(DisplayType::Particle): {
            display = new ParticleDisplayData();
            const char* plist = valueOf(loader, childNamed(loader, node, "plist"));
            // A particle display is named by the path of its plist, so the name child isn't used
            // for it.
            display->displayName = context->baseFilePath + (plist ? plist : "");
            break;
        }
        default:
            display = new SpriteDisplayData();
            break;
    }
    // The type is stored as read, so an unknown number is kept although the object made for it is
    // a SpriteDisplayData.
    display->displayType = type;
    return display;
}

void DataReaderHelper::decodeNodeBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, BaseData* data,
                                        DataReadContext* context) {
    Children children = childrenOf(loader, node);
    for (int i = 0; i < children.count; ++i) {
        BinaryLayoutNode* child = children.at(i);
        const char* name = child->getName(loader);
        const char* text = valueOf(loader, child);
        // Colour is handled before the null check because its data lies in child nodes, not in a
        // text.
        if (std::strcmp(name, "color") == 0) {
            if (context->fileDataVersion < kVersionColor || child->getType(loader) != rapidjson::kObjectType) continue;
            Children channels = childrenOf(loader, child);
            // The channels are told apart only by their order a, r, g, b, so another count is
            // refused whole rather than filled in part, and hasColor stays as it was. A null
            // channel counts as 255.
            if (channels.count != 4) continue;
            int* targets[4] = {&data->a, &data->r, &data->g, &data->b};
            for (int c = 0; c < 4; ++c) *targets[c] = integerOf(valueOf(loader, channels.at(c)), 255);
            data->hasColor = true;
            continue;
        }
        // Null leaves the default in place. Names that match nothing are ignored, which lets bones
        // and frames pass their node here and then read their own fields from the same children.
        if (!text) continue;
        if (std::strcmp(name, "x") == 0)
            data->x = numberOf(text, 0) * context->contentScale;
        else if (std::strcmp(name, "y") == 0)
            data->y = numberOf(text, 0) * context->contentScale;
        else if (std::strcmp(name, "z") == 0)
            data->zOrder = integerOf(text, 0);
        else if (std::strcmp(name, "kX") == 0)
            data->skewX = numberOf(text, 0);
        else if (std::strcmp(name, "kY") == 0)
            data->skewY = numberOf(text, 0);
        else if (std::strcmp(name, "cX") == 0)
            data->scaleX = numberOf(text, 1);
        else if (std::strcmp(name, "cY") == 0)
            data->scaleY = numberOf(text, 1);
    }
}

AnimationData* DataReaderHelper::decodeAnimationBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                       DataReadContext* context) {
    auto* animation = new AnimationData();
    if (const char* name = valueOf(loader, childNamed(loader, node, "name"))) animation->name = name;
    eachElement(loader, childNamed(loader, node, "mov_data"), [&](BinaryLayoutNode* element) {
        MovementData* movement = decodeMovementBinary(loader, element, context);
        animation->addMovement(movement);
        movement->release();
    });
    return animation;
}

MovementData* DataReaderHelper::decodeMovementBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                     DataReadContext* context) {
    auto* movement = new MovementData();
    Children children = childrenOf(loader, node);
    for (int i = 0; i < children.count; ++i) {
        BinaryLayoutNode* child = children.at(i);
        const char* name = child->getName(loader);
        if (std::strcmp(name, "mov_bone_data") == 0) {
            eachElement(loader, child, [&](BinaryLayoutNode* element) {
                MovementBoneData* track = decodeMovementBoneBinary(loader, element, context);
                movement->addMovementBoneData(track);
                track->release();
            });
            continue;
        }
        const char* text = valueOf(loader, child);
        // Handled before the null check, since flagOf turns a null into looping. When there is no
        // such child, the default of MovementData stays.
        if (std::strcmp(name, "lp") == 0) {
            movement->loop = flagOf(text);
            continue;
        }
        if (!text) continue;
        if (std::strcmp(name, "name") == 0)
            movement->name = text;
        else if (std::strcmp(name, "dr") == 0)
            movement->duration = integerOf(text, 0);
        else if (std::strcmp(name, "to") == 0)
            movement->durationTo = integerOf(text, 0);
        else if (std::strcmp(name, "drTW") == 0)
            movement->durationTween = integerOf(text, 0);
        else if (std::strcmp(name, "sc") == 0)
            movement->scale = numberOf(text, 1);
        else if (std::strcmp(name, "twE") == 0)
            movement->easing = integerOf(text, 0);
    }
    return movement;
}

MovementBoneData* DataReaderHelper::decodeMovementBoneBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                             DataReadContext* context) {
    auto* track = new MovementBoneData();
    const float version = context->fileDataVersion;
    float total = 0;
    Children children = childrenOf(loader, node);
    for (int i = 0; i < children.count; ++i) {
        BinaryLayoutNode* child = children.at(i);
        const char* name = child->getName(loader);
        if (std::strcmp(name, "frame_data") == 0) {
            eachElement(loader, child, [&](BinaryLayoutNode* element) {
                FrameData* frame = decodeFrameBinary(loader, element, context);
                // Before kVersionCombined the start is the sum of the durations so far: 5, 10 and
                // 3 start at 0, 5 and 15, with a total of 18. From that version on,
                // decodeFrameBinary takes the start from "fi" and it must not be overwritten here.
                if (version < kVersionCombined) {
                    frame->startFrame = ember::utils::truncateToward0<int>(total);
                    total += float(frame->duration);
                }
                track->addFrameData(frame);
                frame->release();
            });
            continue;
        }
        const char* text = valueOf(loader, child);
        if (!text) continue;
        if (std::strcmp(name, "name") == 0)
            track->name = text;
        else if (std::strcmp(name, "dl") == 0)
            track->delay = numberOf(text, 0);
    }
    // Has to come before finishTrack, which puts the closing frame at this position. The sum is
    // complete only after the loop, as the frames are one child among others.
    if (version < kVersionCombined) track->duration = total;
    finishTrack(track, version);
    return track;
}

FrameData* DataReaderHelper::decodeFrameBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                               DataReadContext* context) {
    auto* frame = new FrameData();
    // Takes the common fields first; the loop below then walks the same children again for those
    // only a frame has.
    decodeNodeBinary(loader, node, frame, context);
    const bool combined = context->fileDataVersion >= kVersionCombined;
    Children children = childrenOf(loader, node);
    for (int i = 0; i < children.count; ++i) {
        BinaryLayoutNode* child = children.at(i);
        const char* name = child->getName(loader);
        if (std::strcmp(name, "twEP") == 0) {
            Children params = childrenOf(loader, child);
            if (params.count == 0) continue;
            // Frees the array of an earlier "twEP" child before its pointer is overwritten;
            // delete[] on null does nothing.
            delete[] frame->easingParams;
            frame->easingParamCount = params.count;
            frame->easingParams = new float[size_t(params.count)];
            // A null parameter becomes 0, so that each slot of the uninitialised array is written
            // and the later ones keep their positions.
            for (int p = 0; p < params.count; ++p) frame->easingParams[p] = numberOf(valueOf(loader, params.at(p)), 0);
            continue;
        }
        const char* text = valueOf(loader, child);
        // A null value here means that tweening is on, so it is read ahead of the null check.
        if (std::strcmp(name, "tweenFrame") == 0) {
            frame->tweened = flagOf(text);
            continue;
        }
        if (!text) continue;
        // Of the two timing names only one counts: "dr" before kVersionCombined and "fi" from that
        // version on. The other is ignored, so the start has a single source in either case.
        if (std::strcmp(name, "twE") == 0)
            frame->easing = integerOf(text, 0);
        else if (std::strcmp(name, "dI") == 0)
            frame->displayIndex = integerOf(text, 0);
        else if (std::strcmp(name, "bd_src") == 0)
            frame->blendFunc.src = uint32_t(integerOf(text, 1));
        else if (std::strcmp(name, "bd_dst") == 0)
            frame->blendFunc.dst = uint32_t(integerOf(text, 771));
        else if (std::strcmp(name, "evt") == 0)
            frame->eventName = text;
        else if (std::strcmp(name, "dr") == 0 && !combined)
            frame->duration = integerOf(text, 1);
        else if (std::strcmp(name, "fi") == 0 && combined)
            frame->startFrame = integerOf(text, 0);
    }
    return frame;
}

TextureData* DataReaderHelper::decodeTextureBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* texture = new TextureData();
    texture->pivotX = texture->pivotY = 0; // as an absent JSON member
    Children children = childrenOf(loader, node);
    for (int i = 0; i < children.count; ++i) {
        BinaryLayoutNode* child = children.at(i);
        const char* name = child->getName(loader);
        if (std::strcmp(name, "contour_data") == 0) {
            eachElement(loader, child, [&](BinaryLayoutNode* element) {
                ContourData* contour = decodeContourBinary(loader, element);
                texture->addContourData(contour);
                contour->release();
            });
            continue;
        }
        const char* text = valueOf(loader, child);
        if (!text) continue;
        // pX and pY are taken as the pivot itself, without the division by the image size that the
        // XML decoder does.
        if (std::strcmp(name, "name") == 0)
            texture->name = text;
        else if (std::strcmp(name, "width") == 0)
            texture->width = numberOf(text, 0);
        else if (std::strcmp(name, "height") == 0)
            texture->height = numberOf(text, 0);
        else if (std::strcmp(name, "pX") == 0)
            texture->pivotX = numberOf(text, 0);
        else if (std::strcmp(name, "pY") == 0)
            texture->pivotY = numberOf(text, 0);
    }
    return texture;
}

ContourData* DataReaderHelper::decodeContourBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* contour = new ContourData();
    Children vertices = childrenOf(loader, childNamed(loader, node, "vertex"));
    // Reads the vertices from last to first, so A, B, C in the file becomes C, B, A; the XML
    // decoder keeps the order and negates y instead. Counting down this way also copes with an
    // empty list.
    for (int i = vertices.count; i-- > 0;) {
        // Coordinates go by position, x and then y, and a missing one counts as 0.
        Children xy = childrenOf(loader, vertices.at(i));
        contour->addVertex(ember::Vec2(numberOf(valueOf(loader, xy.at(0)), 0), numberOf(valueOf(loader, xy.at(1)), 0)));
    }
    return contour;
}

} // namespace studio
