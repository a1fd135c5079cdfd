/*
 * Turns armature JSON text into armature, animation and texture data objects and hands them to
 * ArmatureDataManager. The entry method walks the top-level lists, and each decoder builds one
 * object and calls the decoder of the next level down, so bones, displays, movements, tracks and
 * frames form a tree. The context carries the content scale and the file's data version between
 * them. Both are written before the code that reads them runs, so the order of the steps matters.
 * A decoder returns an object that its caller must release after adding it to its owner.
 */
#include <rapidjson/document.h>

#include "ember/core/Value.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/DataReaderHelper.h"
#include "ember/editor-support/armature/JsonFieldReads.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"

namespace studio {

namespace {

using jsonfield::flag;
using jsonfield::integer;
using jsonfield::member;
using jsonfield::number;
using jsonfield::text;

// Gives null both for a missing key and for a value of another type, so callers can skip the whole
// list with one test and malformed lists count as absent.
const rapidjson::Value* array(const rapidjson::Value& json, const char* key) {
    const rapidjson::Value* value = member(json, key);
    return value && value->IsArray() ? value : nullptr;
}

// Sprite sheets named by the file: "x/y.png" stands for x/y.plist with the image x/y.png.
void loadSpriteSheets(const rapidjson::Value& root, DataReadContext* context) {
    auto* manager = ArmatureDataManager::getInstance();
    const rapidjson::Value* paths = array(root, "config_file_path");
    // Nothing is loaded when automatic loading is turned off in the manager or when the file has
    // no path list.
    if (!manager->isAutoLoadSpriteFile() || !paths) return;
    auto* files = ember::FileUtils::getInstance();
    for (const rapidjson::Value& entry : paths->GetArray()) {
        // A non-string entry ends the whole loop, while the checks further down skip just the one
        // entry.
        if (!entry.IsString()) break;
        std::string path = entry.GetString();
        const size_t dot = path.rfind('.');
        // Cuts from the last dot on, so "ui/hero.png" becomes "ui/hero" and the two names built
        // from it are "ui/hero.plist" and "ui/hero.png", each behind the base path.
        if (dot != std::string::npos) path.erase(dot);
        const std::string plist = context->baseFilePath + path + ".plist";
        const std::string image = context->baseFilePath + path + ".png";
        // Both halves of the sheet must exist before the plist is parsed or registered.
        if (!files->isFileExist(plist) || !files->isFileExist(image)) continue;
        const ember::ValueMap sheet = files->getValueMapFromFile(plist);
        // A plist with this key describes a particle effect, not sprite frames, even if an image
        // of the same name lies beside it.
        if (sheet.count("particleLifespan")) continue;
        manager->addSpriteFrameFromFile(plist, image, context->fileName);
    }
}

} // namespace

// Registers everything under context->fileName. If the text doesn't parse or its root isn't an
// object, it returns without an error and registers nothing.
void DataReaderHelper::addDataFromJson(const std::string& content, DataReadContext* context) {
    size_t start = 0;
    // Skips the UTF-8 byte order mark EF BB BF, so parsing starts at offset 3. The size test comes
    // first and keeps the three index reads in range for shorter content.
    if (content.size() >= 3 && static_cast<unsigned char>(content[0]) == 0xEF &&
        static_cast<unsigned char>(content[1]) == 0xBB && static_cast<unsigned char>(content[2]) == 0xBF)
        start = 3;
    rapidjson::Document document;
    document.Parse(content.data() + start, content.size() - start);
    if (document.HasParseError() || !document.IsObject()) return;

    // Must be set before any decoder runs, because decodeNodeJson and the skin code multiply
    // positions by it. A file without the key uses 1, which leaves positions as written.
    context->contentScale = number(document, "content_scale", 1);
    auto* manager = ArmatureDataManager::getInstance();
    // Armatures go before animations because decodeArmatureJson stores the data version that the
    // frame and track decoders test.
    if (const rapidjson::Value* list = array(document, "armature_data"))
        for (const rapidjson::Value& element : list->GetArray()) {
            ArmatureData* data = decodeArmatureJson(element, context);
            manager->addArmatureData(data->name, data, context->fileName);
            // Gives up the reference that came with the new object, once the manager has been
            // handed it. The name is read before this point.
            data->release();
        }
    if (const rapidjson::Value* list = array(document, "animation_data"))
        for (const rapidjson::Value& element : list->GetArray()) {
            AnimationData* data = decodeAnimationJson(element, context);
            manager->addAnimationData(data->name, data, context->fileName);
            data->release();
        }
    if (const rapidjson::Value* list = array(document, "texture_data"))
        for (const rapidjson::Value& element : list->GetArray()) {
            TextureData* data = decodeTextureJson(element);
            manager->addTextureData(data->name, data, context->fileName);
            data->release();
        }
    loadSpriteSheets(document, context);
}

// Builds the armature with its bones. The caller owns the returned reference.
ArmatureData* DataReaderHelper::decodeArmatureJson(const rapidjson::Value& json, DataReadContext* context) {
    auto* armature = new ArmatureData();
    armature->name = text(json, "name");
    armature->dataVersion = number(json, "version", 0.1f);
    // Stored before the bones are decoded, since decodeNodeJson decides by it whether to read
    // colors. With several armatures in a file, each one's bones use its own version, and the
    // animations that follow use that of the last.
    context->fileDataVersion = armature->dataVersion;
    if (const rapidjson::Value* bones = array(json, "bone_data"))
        for (const rapidjson::Value& element : bones->GetArray()) {
            BoneData* bone = decodeBoneJson(element, context);
            armature->addBoneData(bone);
            bone->release();
        }
    return armature;
}

// The bone's own placement comes from the same node fields that frames use. Its displays are added
// in file order, which matters because a frame refers to a display by index ("dI").
BoneData* DataReaderHelper::decodeBoneJson(const rapidjson::Value& json, DataReadContext* context) {
    auto* bone = new BoneData();
    decodeNodeJson(bone, json, context);
    bone->name = text(json, "name");
    bone->parentName = text(json, "parent");
    if (const rapidjson::Value* displays = array(json, "display_data"))
        for (const rapidjson::Value& element : displays->GetArray()) {
            DisplayData* display = decodeBoneDisplayJson(element, context);
            bone->addDisplayData(display);
            display->release();
        }
    return bone;
}

// Picks the data class by display type, with 0 for a missing type. DisplayBuilder later casts on
// the same number, so the class made here and displayType have to agree.
DisplayData* DataReaderHelper::decodeBoneDisplayJson(const rapidjson::Value& json, DataReadContext* context) {
    const int type = integer(json, "displayType", 0);
    DisplayData* display = nullptr;
    switch (type) {
        case int(DisplayType::Sprite): {
            auto* sprite = new SpriteDisplayData();
            sprite->displayName = text(json, "name");
            const rapidjson::Value* skins = array(json, "skin_data");
            // Only the first skin entry is used. Its offsets are scaled like node positions.
            // Without an entry the skin data keeps the values SpriteDisplayData starts with.
            if (skins && !skins->Empty()) {
                const rapidjson::Value& skin = (*skins)[0];
                sprite->skinData.x = number(skin, "x", 0) * context->contentScale;
                sprite->skinData.y = number(skin, "y", 0) * context->contentScale;
                sprite->skinData.scaleX = number(skin, "cX", 1);
                sprite->skinData.scaleY = number(skin, "cY", 1);
                sprite->skinData.skewX = number(skin, "kX", 1);
                sprite->skinData.skewY = number(skin, "kY", 1);
            }
            display = sprite;
            break;
        }
        case int(DisplayType::Armature):
            display = new ArmatureDisplayData();
            display->displayName = text(json, "name");
            break;
        case int(DisplayType::Particle):
            display = new ParticleDisplayData();
            // Stored as a full path, because createParticleDisplay opens displayName directly as a
            // file.
            display->displayName = context->baseFilePath + text(json, "plist");
            break;
        default:
            // An unknown type still yields an object, so later displays keep their index. It has
            // no name read, and its unknown number is kept, for which createDisplay makes no node.
            display = new SpriteDisplayData();
            break;
    }
    display->displayType = type;
    return display;
}

// Shared by bones and frames. Positions are multiplied by the content scale, so x = 40 with a
// scale of 0.5 gives 20, while skew and scale factors are taken as they are.
void DataReaderHelper::decodeNodeJson(BaseData* node, const rapidjson::Value& json, DataReadContext* context) {
    node->x = number(json, "x", 0) * context->contentScale;
    node->y = number(json, "y", 0) * context->contentScale;
    node->zOrder = integer(json, "z", 0);
    node->skewX = number(json, "kX", 0);
    node->skewY = number(json, "kY", 0);
    node->scaleX = number(json, "cX", 1);
    node->scaleY = number(json, "cY", 1);
    // Colors are read only from files of at least kVersionColor. Missing channels count as 255,
    // and hasColor is set only when a color object was found.
    if (context->fileDataVersion >= kVersionColor) {
        const rapidjson::Value* color = member(json, "color");
        if (color && color->IsObject()) {
            node->a = integer(*color, "a", 255);
            node->r = integer(*color, "r", 255);
            node->g = integer(*color, "g", 255);
            node->b = integer(*color, "b", 255);
            node->hasColor = true;
        }
    }
}

AnimationData* DataReaderHelper::decodeAnimationJson(const rapidjson::Value& json, DataReadContext* context) {
    auto* animation = new AnimationData();
    animation->name = text(json, "name");
    if (const rapidjson::Value* movements = array(json, "mov_data"))
        for (const rapidjson::Value& element : movements->GetArray()) {
            MovementData* movement = decodeMovementJson(element, context);
            animation->addMovement(movement);
            movement->release();
        }
    return animation;
}

MovementData* DataReaderHelper::decodeMovementJson(const rapidjson::Value& json, DataReadContext* context) {
    auto* movement = new MovementData();
    movement->name = text(json, "name");
    // Duration and scale go together: without "dr" the "sc" value is ignored too, and both keep
    // the defaults of MovementData.
    if (member(json, "dr")) {
        movement->duration = integer(json, "dr", 0);
        movement->scale = number(json, "sc", 1);
    }
    movement->durationTo = integer(json, "to", 0);
    movement->durationTween = integer(json, "drTW", 0);
    movement->loop = flag(json, "lp", true);
    movement->easing = integer(json, "twE", 0);
    if (const rapidjson::Value* tracks = array(json, "mov_bone_data"))
        for (const rapidjson::Value& element : tracks->GetArray()) {
            MovementBoneData* track = decodeMovementBoneJson(element, context);
            movement->addMovementBoneData(track);
            track->release();
        }
    return movement;
}

// Decodes the frames of one bone within a movement. Files below kVersionCombined give each frame a
// length, newer ones a start position, and this method brings the older form to start positions.
MovementBoneData* DataReaderHelper::decodeMovementBoneJson(const rapidjson::Value& json, DataReadContext* context) {
    auto* track = new MovementBoneData();
    track->name = text(json, "name");
    track->delay = number(json, "dl", 0);
    const float version = context->fileDataVersion;
    float total = 0;
    if (const rapidjson::Value* frames = array(json, "frame_data"))
        for (const rapidjson::Value& element : frames->GetArray()) {
            FrameData* frame = decodeFrameJson(element, context);
            if (version < kVersionCombined) {
                // The start is the sum of the lengths before it: lengths 5, 3 and 10 give starts
                // 0, 5 and 8, and a track duration of 18.
                frame->startFrame = ember::utils::truncateToward0<int>(total);
                total += float(frame->duration);
            }
            track->addFrameData(frame);
            frame->release();
        }
    if (version < kVersionCombined) track->duration = total;
    // Runs last, when all frames have been added and the duration of an older track is known.
    finishTrack(track, version);
    return track;
}

FrameData* DataReaderHelper::decodeFrameJson(const rapidjson::Value& json, DataReadContext* context) {
    auto* frame = new FrameData();
    decodeNodeJson(frame, json, context);
    frame->easing = integer(json, "twE", 0);
    frame->displayIndex = integer(json, "dI", 0);
    frame->blendFunc.src = uint32_t(integer(json, "bd_src", 1));
    frame->blendFunc.dst = uint32_t(integer(json, "bd_dst", 771));
    frame->tweened = flag(json, "tweenFrame", true);
    frame->eventName = text(json, "evt");
    // Only one of the two fields is read. For older files, decodeMovementBoneJson fills in
    // startFrame from the durations.
    if (context->fileDataVersion < kVersionCombined)
        frame->duration = integer(json, "dr", 1);
    else
        frame->startFrame = integer(json, "fi", 0);
    const rapidjson::Value* params = array(json, "twEP");
    if (params && !params->Empty()) {
        frame->easingParamCount = int(params->Size());
        // The array is sized by the list and its length kept in easingParamCount. An entry that
        // isn't a number becomes 0, so the later parameters keep their positions. An empty list
        // allocates nothing.
        frame->easingParams = new float[params->Size()];
        for (rapidjson::SizeType i = 0; i < params->Size(); ++i)
            frame->easingParams[i] = (*params)[i].IsNumber() ? (*params)[i].GetFloat() : 0.f;
    }
    return frame;
}

// Takes no context, so sizes, pivots and contour points are stored unscaled.
TextureData* DataReaderHelper::decodeTextureJson(const rapidjson::Value& json) {
    auto* texture = new TextureData();
    texture->name = text(json, "name");
    texture->width = number(json, "width", 0);
    texture->height = number(json, "height", 0);
    texture->pivotX = number(json, "pX", 0);
    texture->pivotY = number(json, "pY", 0);
    if (const rapidjson::Value* contours = array(json, "contour_data"))
        for (const rapidjson::Value& element : contours->GetArray()) {
            ContourData* contour = decodeContourJson(element);
            texture->addContourData(contour);
            contour->release();
        }
    return texture;
}

ContourData* DataReaderHelper::decodeContourJson(const rapidjson::Value& json) {
    auto* contour = new ContourData();
    if (const rapidjson::Value* vertices = array(json, "vertex"))
        for (rapidjson::SizeType i = vertices->Size(); i-- > 0;) {
            const rapidjson::Value& vertex = (*vertices)[i];
            contour->addVertex(ember::Vec2(number(vertex, "x", 0), number(vertex, "y", 0)));
        }
    return contour;
}

} // namespace studio
