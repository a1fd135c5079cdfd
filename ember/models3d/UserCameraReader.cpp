/*
 * Converts a perspective camera between the editor's XML, a flatbuffers options table and a live
 * node. Lens values are read when the camera is created, because they are arguments of its
 * factory; the flag, the node properties and the background are applied afterwards by
 * setPropsWithFlatBuffers. The background is the camera's own sky box if it is enabled and its six
 * images exist, otherwise the scene sky box held by GameNode3DReader, if there is one.
 */
#include "ember/models3d/UserCameraReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/models3d/GameNode3DReader.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/models3d/Reader3DTables.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Camera.h"
#include "ember/scene/CameraBackgroundBrush.h"

namespace studio {

using reader3d::field;

namespace {

// Slot numbers in the options table. LEFT_IMAGE is the first of six consecutive slots, 6 to 11, so
// a new field must not take 7 to 11.
struct UserCameraField {
    enum : int {
        NODE3D_OPTIONS = 0,
        FOV = 1,
        NEAR_CLIP = 2,
        FAR_CLIP = 3,
        CAMERA_FLAG = 4,
        SKY_BOX_ENABLED = 5,
        LEFT_IMAGE = 6,
    };
};

// The position here is also the offset from LEFT_IMAGE and the argument position in the sky box
// factory, so BackImage, at 5, uses slot 11. Reordering the names would put images on the wrong
// faces.
const char* const kImageElements[6] = {"LeftImage", "RightImage", "UpImage", "DownImage", "ForwardImage", "BackImage"};

// Each known name maps to its own bit. An unknown name gives 0, the same as no flag.
int cameraFlagOf(const std::string& name) {
    if (name == "DEFAULT") return 1;
    if (name == "USER1") return 2;
    if (name == "USER2") return 4;
    if (name == "USER3") return 8;
    if (name == "USER4") return 16;
    return 0;
}

} // namespace

UserCameraReader* UserCameraReader::getInstance() {
    static UserCameraReader* instance = new (std::nothrow) UserCameraReader();
    return instance;
}

ember::Ref* UserCameraReader::createInstance() { return getInstance(); }

int UserCameraReader::getResourceType(const char* text) { return reader3d::imageResourceType(text); }

flatbuffers::Offset<flatbuffers::Table> UserCameraReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto node3DOptions = Node3DReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    float fov = 60;
    int cameraFlag = 0;
    bool skyBoxEnabled = false, skyBoxValid = true;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        if (name == "Fov") {
            fov = static_cast<float>(std::atof(attribute->Value()));
        } else if (name == "UserCameraFlagMode") {
            // The name counts only while no flag is set, and a nonzero CameraFlagData replaces it,
            // so the number wins in either attribute order. USER2 with CameraFlagData 8 gives 8
            // both ways; with CameraFlagData 0 it gives 4.
            if (cameraFlag == 0) cameraFlag = cameraFlagOf(attribute->Value());
        } else if (name == "CameraFlagData") {
            const int value = std::atoi(attribute->Value());
            if (value != 0) cameraFlag = value;
        } else if (name == "SkyBoxEnabled") {
            skyBoxEnabled = reader3d::isTrue(attribute->Value());
        } else if (name == "SkyBoxValid") {
            skyBoxValid = reader3d::isTrue(attribute->Value());
        }
    }
    float nearClip = 1, farClip = 1000;
    reader3d::ImageReference images[6];
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "ClipPlane") {
            // A ClipPlane lacking X or Y gives 0 for that distance. The defaults 1 and 1000
            // survive only when the whole element is absent.
            nearClip = static_cast<float>(std::atof(child->Attribute("X") ? child->Attribute("X") : "0"));
            farClip = static_cast<float>(std::atof(child->Attribute("Y") ? child->Attribute("Y") : "0"));
        }
        for (int i = 0; i < 6; ++i) {
            if (element == kImageElements[i]) images[i] = reader3d::readImage(child, builder);
        }
    }
    flatbuffers::Offset<LybResourceData> resources[6];
    // The resources are written for all six faces, even those not named in the XML, and before
    // StartTable, since flatbuffers cannot nest tables under construction.
    for (int i = 0; i < 6; ++i)
        resources[i] = reader3d::writeResource(builder, images[i].path, images[i].plist, images[i].type);

    const auto start = builder->StartTable();
    for (int i = 5; i >= 0; --i) builder->AddOffset(field(UserCameraField::LEFT_IMAGE + i), resources[i]);
    builder->AddElement<int32_t>(field(UserCameraField::CAMERA_FLAG), cameraFlag, 0);
    // A value equal to its default is not stored: a far clip of 1000 is left out, and
    // createNodeWithFlatBuffers gets 1000 back from its own default. The two sets of defaults must
    // therefore change together.
    builder->AddElement<float>(field(UserCameraField::FAR_CLIP), farClip, 1000);
    builder->AddElement<float>(field(UserCameraField::NEAR_CLIP), nearClip, 1);
    builder->AddElement<float>(field(UserCameraField::FOV), fov, 60);
    builder->AddOffset(field(UserCameraField::NODE3D_OPTIONS), node3DOptions);
    // Both attributes must hold for the sky box to be used. SkyBoxValid starts as true, so XML
    // without it depends on SkyBoxEnabled alone.
    builder->AddElement<uint8_t>(field(UserCameraField::SKY_BOX_ENABLED), skyBoxEnabled && skyBoxValid, 0);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

void UserCameraReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    auto* camera = dynamic_cast<ember::Camera*>(node);
    if (!camera || !options) return;
    camera->setCameraFlag(static_cast<unsigned short>(options->GetField<int32_t>(field(UserCameraField::CAMERA_FLAG), 0)));
    Node3DReader::getInstance()->setPropsWithFlatBuffers(
        camera, options->GetPointer<const flatbuffers::Table*>(field(UserCameraField::NODE3D_OPTIONS)));
    if (options->GetField<uint8_t>(field(UserCameraField::SKY_BOX_ENABLED), 0)) {
        std::string paths[6];
        bool all = true;
        // The loop stops at the first face whose file is missing, since a partial sky box is not
        // used.
        for (int i = 0; i < 6 && all; ++i) {
            paths[i] = reader3d::pathOf(options, UserCameraField::LEFT_IMAGE + i);
            all = ember::FileUtils::getInstance()->isFileExist(paths[i]);
        }
        if (all) {
            camera->setBackgroundBrush(
                ember::CameraBackgroundSkyBoxBrush::create(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]));
            // Returning here keeps the scene sky box from replacing the camera's own.
            return;
        }
    }
    // Reached when the camera's sky box is disabled or lacks a file. Without a scene sky box the
    // camera's current brush is left as it is.
    if (ember::CameraBackgroundSkyBoxBrush* sceneSkyBox = GameNode3DReader::getSceneSkyBox())
        camera->setBackgroundBrush(sceneSkyBox);
}

ember::Node* UserCameraReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    if (!options) return nullptr;
    const float fov = options->GetField<float>(field(UserCameraField::FOV), 60);
    const float nearClip = options->GetField<float>(field(UserCameraField::NEAR_CLIP), 1);
    const float farClip = options->GetField<float>(field(UserCameraField::FAR_CLIP), 1000);
    const ember::Size size = ember::Director::getInstance()->getWinSize();
    // The aspect ratio is taken from the window size at this moment, for example 1280 by 720 gives
    // about 1.78. Nothing here updates it if the window changes later.
    ember::Camera* camera = ember::Camera::createPerspective(fov, size.width / size.height, nearClip, farClip);
    if (camera) setPropsWithFlatBuffers(camera, options);
    return camera;
}

bool UserCameraReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    // The node options must be present and valid before anything else is checked; the short
    // circuit keeps GetPointer from following an unverified offset.
    if (!options || !options->VerifyTableStart(verifier) ||
        !options->VerifyOffsetRequired(verifier, field(UserCameraField::NODE3D_OPTIONS)) ||
        !Node3DReader::verifyNode3DOptions(verifier,
                                           options->GetPointer<const flatbuffers::Table*>(field(UserCameraField::NODE3D_OPTIONS))))
        return false;
    // Each image slot may be absent, but one that is present must hold a valid resource table.
    for (int i = 0; i < 6; ++i) {
        if (!options->VerifyOffset(verifier, field(UserCameraField::LEFT_IMAGE + i)) ||
            !verifier.VerifyTable(options->GetPointer<const LybResourceData*>(field(UserCameraField::LEFT_IMAGE + i))))
            return false;
    }
    // The last argument of each check is the field's alignment in bytes. EndTable comes last to
    // close the check begun by VerifyTableStart.
    return options->VerifyField<float>(verifier, field(UserCameraField::FOV), 4) &&
           options->VerifyField<float>(verifier, field(UserCameraField::NEAR_CLIP), 4) &&
           options->VerifyField<float>(verifier, field(UserCameraField::FAR_CLIP), 4) &&
           options->VerifyField<int32_t>(verifier, field(UserCameraField::CAMERA_FLAG), 4) &&
           options->VerifyField<uint8_t>(verifier, field(UserCameraField::SKY_BOX_ENABLED), 1) && verifier.EndTable();
}

} // namespace studio
