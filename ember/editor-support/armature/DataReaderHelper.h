/*
 * Declares a shared loader that turns armature files into data objects for the data manager. The
 * instance holds only the list of registered files and the lock for reading them; the decoders are
 * static and work from their arguments and the manager. One DataReadContext goes down through a
 * file's decoders, and some of them write to it, so what is read early decides how later parts are
 * understood. Decoded objects come back with a reference that the caller must release.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/fwd.h>

#include "ember/core/Ref.h"

namespace tinyxml2 {
class XMLElement;
}

namespace studio {

class AnimationData;
class ArmatureData;
class BaseData;
class BinaryLayoutLoader;
class BinaryLayoutNode;
class BoneData;
class ContourData;
class DisplayData;
class FrameData;
class MovementBoneData;
class MovementData;
class TextureData;

// What travels with one data file through its decoders.
struct DataReadContext {
    // The path as given to addDataFromFile; it goes to the manager with each item taken from the
    // file.
    std::string fileName;
    // Multiplies x and y in the binary decoders: 10 with a scale of 0.5 becomes 5.
    // addDataFromBinary resets it to 1 and then takes it from the file.
    float contentScale = 1;
    // The folder part of the path with its final slash, or empty, so that a file name can be
    // appended directly.
    std::string baseFilePath;
    // Comes from the root element of an XML file; without that attribute it stays at 0 and the
    // unprefixed attribute names are read.
    float flashToolVersion = 0;
    // In the binary form an armature entry sets this, and it stays in force for the animations
    // that follow until another armature changes it.
    float fileDataVersion = 0;
};

// Files of this data version and later carry frame colours.
constexpr float kVersionColor = 1.1f;

// Reads the armature data files in their three forms (by extension: ".xml"; ".json" and
// ".exportjson"; ".lyb") into the data manager, each file once while it stays registered.
class DataReaderHelper : public ember::Ref {
public:
    static DataReaderHelper* getInstance();
    static void purge();

    ~DataReaderHelper() override;

    void addDataFromFile(const std::string& filePath);
    void removeConfigFile(const std::string& configFile);

    static void addDataFromXml(const std::string& text, DataReadContext* context);
    static void addDataFromJson(const std::string& text, DataReadContext* context);
    static void addDataFromBinary(const char* bytes, size_t size, DataReadContext* context);

    static ArmatureData* decodeArmatureXml(const tinyxml2::XMLElement* element, DataReadContext* context);
    static BoneData* decodeBoneXml(const tinyxml2::XMLElement* element, DataReadContext* context);
    static DisplayData* decodeBoneDisplayXml(const tinyxml2::XMLElement* element, DataReadContext* context);
    static AnimationData* decodeAnimationXml(const tinyxml2::XMLElement* element, DataReadContext* context);
    static MovementData* decodeMovementXml(const tinyxml2::XMLElement* element, ArmatureData* armatureData,
                                           DataReadContext* context);
    // parentElement is the parent bone's track in the same movement, or null when the frames are
    // not to be made relative.
    static MovementBoneData* decodeMovementBoneXml(const tinyxml2::XMLElement* element,
                                                   const tinyxml2::XMLElement* parentElement, BoneData* boneData,
                                                   DataReadContext* context);
    static FrameData* decodeFrameXml(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* parentFrame,
                                     BoneData* boneData, DataReadContext* context);
    static TextureData* decodeTextureXml(const tinyxml2::XMLElement* element, DataReadContext* context);
    static ContourData* decodeContourXml(const tinyxml2::XMLElement* element, DataReadContext* context);

    static ArmatureData* decodeArmatureJson(const rapidjson::Value& json, DataReadContext* context);
    static BoneData* decodeBoneJson(const rapidjson::Value& json, DataReadContext* context);
    static DisplayData* decodeBoneDisplayJson(const rapidjson::Value& json, DataReadContext* context);
    static AnimationData* decodeAnimationJson(const rapidjson::Value& json, DataReadContext* context);
    static MovementData* decodeMovementJson(const rapidjson::Value& json, DataReadContext* context);
    static MovementBoneData* decodeMovementBoneJson(const rapidjson::Value& json, DataReadContext* context);
    static FrameData* decodeFrameJson(const rapidjson::Value& json, DataReadContext* context);
    static TextureData* decodeTextureJson(const rapidjson::Value& json);
    static ContourData* decodeContourJson(const rapidjson::Value& json);
    static void decodeNodeJson(BaseData* node, const rapidjson::Value& json, DataReadContext* context);

    static ArmatureData* decodeArmatureBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                              DataReadContext* context);
    static BoneData* decodeBoneBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, DataReadContext* context);
    // Returns null when the second child isn't the display type, so the caller must check before
    // adding it.
    static DisplayData* decodeBoneDisplayBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                DataReadContext* context);
    static AnimationData* decodeAnimationBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                DataReadContext* context);
    static MovementData* decodeMovementBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                              DataReadContext* context);
    static MovementBoneData* decodeMovementBoneBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node,
                                                      DataReadContext* context);
    static FrameData* decodeFrameBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, DataReadContext* context);
    static TextureData* decodeTextureBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node);
    static ContourData* decodeContourBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node);
    static void decodeNodeBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, BaseData* data,
                                 DataReadContext* context);

    // The timing rules of the JSON and binary forms, applied when a track is complete.
    static void finishTrack(MovementBoneData* track, float dataVersion);
    // Moves earlier key frames by whole turns so that no step turns more than half a turn.
    static void unwrapSkews(MovementBoneData* track);
    // Does nothing on an empty track; otherwise track->duration must already hold the total.
    static void appendClosingFrame(MovementBoneData* track);

    // Refers to the live list, which loading and removing files change.
    const std::vector<std::string>& getLoadedFiles() const { return _configFileList; }

private:
    DataReaderHelper() = default;

    std::vector<std::string> _configFileList;
    // Held while a path is resolved and its file is read, not while it is decoded.
    std::mutex _getFileMutex;
};

} // namespace studio
