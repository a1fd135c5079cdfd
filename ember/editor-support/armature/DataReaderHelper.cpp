/*
 * Loads an armature data file by its extension, and holds the XML decoders and the track helpers.
 * addDataFromFile registers the path, reads the file and sends its contents with a DataReadContext
 * to the decoder for its form. In XML, armatures lead to bones and displays, and animations to
 * movements, bone tracks and frames. Each XML decoder returns a new object with one reference,
 * which the caller adds to its owner and then releases. Armatures have to reach the manager before
 * animations are decoded, because bone parents are looked up there.
 */
#include "ember/editor-support/armature/DataReaderHelper.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <new>

#include "ember/core/Data.h"
#include "ember/editor-support/armature/ArmatureDataManager.h"
#include "ember/editor-support/armature/ArmatureDatas.h"
#include "ember/editor-support/armature/TransformUtils.h"
#include "ember/editor-support/armature/internal/ArmatureMath.h"
#include "ember/core/Utils.h"
#include "ember/platform/FileUtils.h"

namespace studio {

namespace {

DataReaderHelper* s_helper = nullptr;

// Tool versions from here on use prefixed attribute names: 1.5 reads "x", 2.0 reads "ember_x".
constexpr float kVersionEmberNames = 2.0f;

using tinyxml2::XMLElement;

const char* textOf(const XMLElement* element, const char* name) {
    const char* text = element->Attribute(name);
    return text ? text : "";
}

// "NaN" is linear; otherwise the number, with the old sine-out 2 stored as in-out 3.
void readEasing(const XMLElement* element, int& easing) {
    const char* text = element->Attribute("twE");
    if (!text) return;
    if (std::strcmp(text, "NaN") == 0) {
        easing = 0;
        return;
    }
    int value = 0;
    if (element->QueryIntAttribute("twE", &value) != tinyxml2::XML_SUCCESS) return;
    easing = value == 2 ? 3 : value;
}

// Codes without a case of their own, zero included, share the default pair. A frame with no "bd"
// attribute doesn't get here and keeps the blend it was constructed with.
ember::BlendFunc xmlBlend(int type) {
    switch (type) {
        case 3:
            return {0x306, 0x303};
        case 5:
            return {1, 0x301};
        case 8:
            return {0x302, 1};
        default:
            return {1, 0x303};
    }
}

// The position and skews of a parent frame element; scales 1.
void parentSample(const XMLElement* frame, float toolVersion, BaseData& out) {
    // Missing attributes leave the defaults of BaseData in place, since the tinyxml2 queries write
    // only on success.
    const bool ember = toolVersion >= kVersionEmberNames;
    frame->QueryFloatAttribute(ember ? "ember_x" : "x", &out.x);
    frame->QueryFloatAttribute(ember ? "ember_y" : "y", &out.y);
    // y and skewY change sign while x and skewX don't, just as decodeFrameXml does for the child;
    // the two must agree, or the relative values would mix axes of opposite direction.
    out.y = -out.y;
    float degrees = 0;
    if (frame->QueryFloatAttribute("kX", &degrees) == tinyxml2::XML_SUCCESS) out.skewX = degrees * kDegreesToRadians;
    degrees = 0;
    if (frame->QueryFloatAttribute("kY", &degrees) == tinyxml2::XML_SUCCESS) out.skewY = degrees * -kDegreesToRadians;
}

} // namespace

DataReaderHelper* DataReaderHelper::getInstance() {
    if (!s_helper) s_helper = new (std::nothrow) DataReaderHelper();
    return s_helper;
}

void DataReaderHelper::purge() {
    // Other holders may still keep the object alive, in which case the destructor doesn't run yet.
    // Clearing the pointer here makes the next getInstance() create a new helper with an empty
    // file list either way.
    if (s_helper) s_helper->release();
    s_helper = nullptr;
}

DataReaderHelper::~DataReaderHelper() {
    if (s_helper == this) s_helper = nullptr;
}

// Forgets the path only, so that addDataFromFile will read the file again; nothing is taken out of
// the data manager here. The match is exact, and an unknown path is ignored.
void DataReaderHelper::removeConfigFile(const std::string& configFile) {
    for (auto it = _configFileList.begin(); it != _configFileList.end(); ++it)
        if (*it == configFile) {
            _configFileList.erase(it);
            return;
        }
}

void DataReaderHelper::addDataFromFile(const std::string& filePath) {
    for (const std::string& loaded : _configFileList)
        if (loaded == filePath) return;
    // Registered before reading, so a file that can't be read or parsed also counts as loaded
    // until removeConfigFile is called.
    _configFileList.push_back(filePath);

    const size_t slash = filePath.rfind('/');
    const std::string basePath = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    auto* files = ember::FileUtils::getInstance();
    const std::string extension = files->getFileExtension(filePath);

    std::string text;
    ember::Data bytes;
    {
        // The lock covers the path lookup and the read; decoding runs after it is let go.
        std::lock_guard<std::mutex> lock(_getFileMutex);
        const std::string fullPath = files->fullPathForFilename(filePath);
        if (extension == ".lyb")
            bytes = files->getDataFromFile(fullPath);
        else
            text = files->getStringFromFile(fullPath);
    }

    DataReadContext context;
    context.fileName = filePath;
    context.baseFilePath = basePath;

    if (extension == ".xml")
        addDataFromXml(text, &context);
    else if (extension == ".json" || extension == ".exportjson")
        addDataFromJson(text, &context);
    else if (extension == ".lyb" && !bytes.isNull())
        addDataFromBinary(reinterpret_cast<const char*>(bytes.getBytes()), size_t(bytes.getSize()), &context);
}

void DataReaderHelper::addDataFromXml(const std::string& text, DataReadContext* context) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return;
    const XMLElement* root = document.RootElement();
    if (!root) return;
    root->QueryFloatAttribute("version", &context->flashToolVersion);

    auto* manager = ArmatureDataManager::getInstance();
    // This section comes first because decodeAnimationXml asks the manager for the armature with
    // the animation's name. With the two swapped, that lookup could come back null, and the frames
    // would not be made relative to their parent bones.
    if (const XMLElement* armatures = root->FirstChildElement("armatures"))
        for (auto* element = armatures->FirstChildElement("armature"); element;
             element = element->NextSiblingElement("armature")) {
            ArmatureData* data = decodeArmatureXml(element, context);
            manager->addArmatureData(data->name, data, context->fileName);
            data->release();
        }
    if (const XMLElement* animations = root->FirstChildElement("animations"))
        for (auto* element = animations->FirstChildElement("animation"); element;
             element = element->NextSiblingElement("animation")) {
            AnimationData* data = decodeAnimationXml(element, context);
            manager->addAnimationData(data->name, data, context->fileName);
            data->release();
        }
    if (const XMLElement* atlas = root->FirstChildElement("TextureAtlas"))
        for (auto* element = atlas->FirstChildElement("SubTexture"); element;
             element = element->NextSiblingElement("SubTexture")) {
            TextureData* data = decodeTextureXml(element, context);
            manager->addTextureData(data->name, data, context->fileName);
            data->release();
        }
}

ArmatureData* DataReaderHelper::decodeArmatureXml(const XMLElement* element, DataReadContext* context) {
    auto* armature = new ArmatureData();
    armature->name = textOf(element, "name");
    for (auto* bone = element->FirstChildElement("b"); bone; bone = bone->NextSiblingElement("b")) {
        BoneData* data = decodeBoneXml(bone, context);
        armature->addBoneData(data);
        data->release();
    }
    return armature;
}

BoneData* DataReaderHelper::decodeBoneXml(const XMLElement* element, DataReadContext* context) {
    auto* bone = new BoneData();
    bone->name = textOf(element, "name");
    bone->parentName = textOf(element, "parent");
    element->QueryIntAttribute("z", &bone->zOrder);
    for (auto* display = element->FirstChildElement("d"); display; display = display->NextSiblingElement("d")) {
        DisplayData* data = decodeBoneDisplayXml(display, context);
        bone->addDisplayData(data);
        data->release();
    }
    return bone;
}

DisplayData* DataReaderHelper::decodeBoneDisplayXml(const XMLElement* element, DataReadContext*) {
    int isArmature = 0;
    element->QueryIntAttribute("isArmature", &isArmature);
    DisplayData* display = isArmature != 0 ? static_cast<DisplayData*>(new ArmatureDisplayData())
                                           : static_cast<DisplayData*>(new SpriteDisplayData());
    display->displayName = textOf(element, "name");
    return display;
}

AnimationData* DataReaderHelper::decodeAnimationXml(const XMLElement* element, DataReadContext* context) {
    auto* animation = new AnimationData();
    animation->name = textOf(element, "name");
    // Null when the manager knows no armature of this name; decodeMovementXml then finds no bone
    // data and decodes the tracks without a parent.
    ArmatureData* armature = ArmatureDataManager::getInstance()->getArmatureData(animation->name);
    for (auto* movement = element->FirstChildElement("mov"); movement; movement = movement->NextSiblingElement("mov")) {
        MovementData* data = decodeMovementXml(movement, armature, context);
        animation->addMovement(data);
        data->release();
    }
    return animation;
}

MovementData* DataReaderHelper::decodeMovementXml(const XMLElement* element, ArmatureData* armatureData,
                                                  DataReadContext* context) {
    auto* movement = new MovementData();
    movement->name = textOf(element, "name");
    element->QueryIntAttribute("dr", &movement->duration);
    element->QueryIntAttribute("to", &movement->durationTo);
    element->QueryIntAttribute("drTW", &movement->durationTween);
    int loop = 0;
    if (element->QueryIntAttribute("lp", &loop) == tinyxml2::XML_SUCCESS) movement->loop = loop != 0;
    readEasing(element, movement->easing);

    for (auto* track = element->FirstChildElement("b"); track; track = track->NextSiblingElement("b")) {
        const std::string boneName = textOf(track, "name");
        // The first track of a bone wins; later ones with the same name are dropped before they
        // are decoded.
        if (movement->getMovementBoneData(boneName)) continue;
        BoneData* boneData = armatureData ? armatureData->getBoneData(boneName) : nullptr;
        const XMLElement* parentTrack = nullptr;
        // The parent's key frames come from the same movement. A root bone, or a parent without a
        // track here, leaves parentTrack null, and the frames are not made relative.
        if (boneData && !boneData->parentName.empty())
            for (auto* other = element->FirstChildElement("b"); other; other = other->NextSiblingElement("b"))
                if (boneData->parentName == textOf(other, "name")) {
                    parentTrack = other;
                    break;
                }
        MovementBoneData* data = decodeMovementBoneXml(track, parentTrack, boneData, context);
        movement->addMovementBoneData(data);
        data->release();
    }
    return movement;
}

MovementBoneData* DataReaderHelper::decodeMovementBoneXml(const XMLElement* element, const XMLElement* parentElement,
                                                          BoneData* boneData, DataReadContext* context) {
    auto* track = new MovementBoneData();
    track->name = textOf(element, "name");
    element->QueryFloatAttribute("sc", &track->scale);
    float delay = 0;
    // A positive delay is stored one less than written: 1 becomes 0 and 1.25 becomes 0.25, while 0
    // stays 0.
    if (element->QueryFloatAttribute("dl", &delay) == tinyxml2::XML_SUCCESS)
        track->delay = delay > 0 ? delay - 1 : delay;

    const XMLElement* parentFrame = parentElement ? parentElement->FirstChildElement("f") : nullptr;
    int parentStart = 0;
    int total = 0;
    for (auto* frameElement = element->FirstChildElement("f"); frameElement;
         frameElement = frameElement->NextSiblingElement("f")) {
        // The parent key frame in force at this frame's start; the walk only moves forwards.
        while (parentFrame) {
            // Take parent durations 5 and 10 and own durations 3, 4 and 8, so that the frames
            // start at 0, 3 and 7. The first two fall in the parent's 0 to 4; at 7 the walk steps
            // on, parentStart becomes 5 and the second parent frame covers 5 to 14.
            int parentDuration = 0;
            parentFrame->QueryIntAttribute("dr", &parentDuration);
            if (total >= parentStart && total < parentStart + parentDuration) break;
            const XMLElement* next = parentFrame->NextSiblingElement("f");
            // Beyond the parent's end its last key frame stays in force; leaving before
            // parentStart changes keeps it the start of that frame.
            if (!next) break;
            parentStart += parentDuration;
            parentFrame = next;
        }
        FrameData* frame = decodeFrameXml(frameElement, parentFrame, boneData, context);
        frame->startFrame = total;
        total += frame->duration;
        track->duration = float(total);
        track->addFrameData(frame);
        frame->release();
    }
    // Waits for the whole track, since each angle is compared with the one after it, and both must
    // already be relative to the parent.
    unwrapSkews(track);
    appendClosingFrame(track);
    return track;
}

FrameData* DataReaderHelper::decodeFrameXml(const XMLElement* element, const XMLElement* parentFrame, BoneData*,
                                            DataReadContext* context) {
    auto* frame = new FrameData();
    const bool ember = context->flashToolVersion >= kVersionEmberNames;
    // Shared by several queries, so it may be used only after a successful one; otherwise it still
    // holds the number of an earlier attribute.
    float value = 0;
    if (element->QueryFloatAttribute(ember ? "ember_x" : "x", &value) == tinyxml2::XML_SUCCESS) frame->x = value;
    if (element->QueryFloatAttribute(ember ? "ember_y" : "y", &value) == tinyxml2::XML_SUCCESS) frame->y = -value;
    element->QueryFloatAttribute("cX", &frame->scaleX);
    element->QueryFloatAttribute("cY", &frame->scaleY);
    if (element->QueryFloatAttribute("kX", &value) == tinyxml2::XML_SUCCESS) frame->skewX = value * kDegreesToRadians;
    if (element->QueryFloatAttribute("kY", &value) == tinyxml2::XML_SUCCESS) frame->skewY = value * -kDegreesToRadians;
    element->QueryIntAttribute("z", &frame->zOrder);
    element->QueryIntAttribute("dr", &frame->duration);
    element->QueryIntAttribute("dI", &frame->displayIndex);
    element->QueryFloatAttribute("twR", &frame->tweenRotation);
    element->QueryBoolAttribute("tweenFrame", &frame->tweened);
    readEasing(element, frame->easing);
    int blend = 0;
    if (element->QueryIntAttribute("bd", &blend) == tinyxml2::XML_SUCCESS) frame->blendFunc = xmlBlend(blend);
    if (const char* text = element->Attribute("evt")) frame->eventName = text;
    if (const char* text = element->Attribute("mov")) frame->movementName = text;
    if (const char* text = element->Attribute("sd")) frame->soundName = text;
    if (const char* text = element->Attribute("sdE")) frame->soundEffectName = text;

    if (const XMLElement* color = element->FirstChildElement("colorTransform")) {
        int plain[4] = {100, 100, 100, 100};
        int offset[4] = {0, 0, 0, 0};
        const char* plainNames[4] = {"a", "r", "g", "b"};
        const char* offsetNames[4] = {"aM", "rM", "gM", "bM"};
        // For each channel the "M" attribute is a percentage of 255 and the plain one is added as
        // it is: "aM" 50 with "a" 10 gives 12750 / 100 + 10 = 137, the division dropping the half.
        // The product is 64-bit so that a large attribute can't overflow it.
        for (int i = 0; i < 4; ++i) {
            color->QueryIntAttribute(plainNames[i], &plain[i]);
            color->QueryIntAttribute(offsetNames[i], &offset[i]);
        }
        int* channels[4] = {&frame->a, &frame->r, &frame->g, &frame->b};
        // 2.55 per percent, in whole numbers: 2.55 x 100 in binary floating point falls short of 255.
        for (int i = 0; i < 4; ++i) *channels[i] = int(int64_t(offset[i]) * 255 / 100 + plain[i]);
        frame->hasColor = true;
    }

    // Comes last, because it needs the frame's own position and skews already in the signs that
    // parentSample gives the parent.
    if (parentFrame) {
        BaseData parent;
        parentSample(parentFrame, context->flashToolVersion, parent);
        TransformUtils::relativeToParent(*frame, parent);
    }
    return frame;
}

TextureData* DataReaderHelper::decodeTextureXml(const XMLElement* element, DataReadContext* context) {
    auto* texture = new TextureData();
    texture->name = textOf(element, "name");
    const bool ember = context->flashToolVersion >= kVersionEmberNames;
    float px = 0, py = 0, width = 0, height = 0;
    element->QueryFloatAttribute(ember ? "ember_pX" : "pX", &px);
    element->QueryFloatAttribute(ember ? "ember_pY" : "pY", &py);
    element->QueryFloatAttribute("width", &width);
    element->QueryFloatAttribute("height", &height);
    // An image without a size keeps the centre as its pivot rather than a division by zero.
    const float pivotX = px / width;
    // Measures the y pivot from the opposite edge, to match the flipped y axis: height 50 with pY
    // 10 gives 0.8. The x pivot needs no flip, so width 100 with pX 25 gives 0.25.
    const float pivotY = (height - py) / height;
    if (std::isfinite(pivotX)) texture->pivotX = pivotX;
    if (std::isfinite(pivotY)) texture->pivotY = pivotY;

    for (auto* contour = element->FirstChildElement("con"); contour; contour = contour->NextSiblingElement("con")) {
        ContourData* data = decodeContourXml(contour, context);
        texture->addContourData(data);
        data->release();
    }
    return texture;
}

ContourData* DataReaderHelper::decodeContourXml(const XMLElement* element, DataReadContext*) {
    auto* contour = new ContourData();
    for (auto* vertex = element->FirstChildElement("con_vt"); vertex; vertex = vertex->NextSiblingElement("con_vt")) {
        float x = 0, y = 0;
        vertex->QueryFloatAttribute("x", &x);
        vertex->QueryFloatAttribute("y", &y);
        contour->addVertex(ember::Vec2(x, -y));
    }
    return contour;
}

void DataReaderHelper::unwrapSkews(MovementBoneData* track) {
    const size_t count = track->frames.size();
    // Walks from the end, so that the last frame stays put and each pair is compared after its
    // later member has been settled. With one frame or none the test fails at once.
    for (size_t i = count; i-- > 1;) {
        FrameData* later = track->frames.at(i);
        FrameData* earlier = track->frames.at(i - 1);
        // With 170 degrees followed by -170 the difference is -340, so the earlier angle becomes
        // -190 and the step shrinks to 20 degrees, the short way round.
        const double differenceX = double(later->skewX) - double(earlier->skewX);
        if (differenceX < -kPi || differenceX > kPi)
            earlier->skewX = differenceX < 0 ? earlier->skewX - kTwoPi : earlier->skewX + kTwoPi;
        const double differenceY = double(later->skewY) - double(earlier->skewY);
        if (differenceY < -kPi || differenceY > kPi)
            earlier->skewY = differenceY < 0 ? earlier->skewY - kTwoPi : earlier->skewY + kTwoPi;
    }
}

void DataReaderHelper::appendClosingFrame(MovementBoneData* track) {
    if (track->frames.empty()) return;
    auto* closing = new FrameData();
    // The start is set after the copy, so the closing frame repeats the last pose at the end of
    // the track. Durations 5 and 10 put the key frames at 0 and 5 and this one at 15.
    closing->copy(track->frames.back());
    closing->startFrame = ember::utils::truncateToward0<int>(track->duration);
    track->addFrameData(closing);
    closing->release();
}

// Call it once the frames and the duration are in place, since the closing frame is put at
// track->duration. The XML decoder calls both helpers itself, whatever the version.
void DataReaderHelper::finishTrack(MovementBoneData* track, float dataVersion) {
    if (dataVersion < 1.0f) unwrapSkews(track);
    if (dataVersion < kVersionCombined) appendClosingFrame(track);
}

} // namespace studio
