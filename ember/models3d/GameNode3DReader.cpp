/*
 * Converts the XML of a scene root into a flatbuffers table, and such a table back into a node.
 * createNodeWithFlatBuffers makes the node and passes it to setPropsWithFlatBuffers, which sets
 * its name, its custom property and the sky box. The sky box does not go to the node but into one
 * slot shared by the whole program, so the root loaded last decides it. Writer, loader and
 * verifier address the table through the same field numbers and have to change together.
 */
#include "ember/models3d/GameNode3DReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/models3d/Reader3DTables.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/CameraBackgroundBrush.h"
#include "ember/scene/Node.h"

namespace studio {

using reader3d::field;

namespace {

// These numbers are the slots of the stored table, so renumbering them makes existing data
// unreadable. The six image fields must stay consecutive, because the loops compute them as
// LEFT_IMAGE + i.
struct GameNodeField {
    enum : int {
        NAME = 0,
        SKY_BOX_MASK = 1,
        SKY_BOX_ENABLED = 2,
        LEFT_IMAGE = 3,
        RIGHT_IMAGE = 4,
        UP_IMAGE = 5,
        DOWN_IMAGE = 6,
        FORWARD_IMAGE = 7,
        BACK_IMAGE = 8,
        FRAME_EVENT = 9,
        CUSTOM_PROPERTY = 10,
        USE_DEFAULT_LIGHT = 11,
    };
};

// The order must match the image fields: index 4 is ForwardImage and lands in field 3 + 4 = 7,
// FORWARD_IMAGE.
const char* const kImageElements[6] = {"LeftImage", "RightImage", "UpImage", "DownImage", "ForwardImage", "BackImage"};

// Owns one reference to the brush while set. getSceneSkyBox returns the bare pointer, so a caller
// that keeps it needs its own retain.
ember::CameraBackgroundSkyBoxBrush* s_sceneSkyBox = nullptr;

} // namespace

GameNode3DReader* GameNode3DReader::getInstance() {
    // Made on the first call; a failed allocation leaves it null for good, since a function static
    // is initialised once.
    static GameNode3DReader* instance = new (std::nothrow) GameNode3DReader();
    return instance;
}

ember::Ref* GameNode3DReader::createInstance() { return getInstance(); }

int GameNode3DReader::getResourceType(const char* text) { return reader3d::imageResourceType(text); }

ember::CameraBackgroundSkyBoxBrush* GameNode3DReader::getSceneSkyBox() { return s_sceneSkyBox; }

void GameNode3DReader::setSceneSkyBox(ember::CameraBackgroundSkyBoxBrush* brush) {
    // The brush's cube texture dies with the GL context: the model cache's reset listener
    // clears the slot with the director.
    if (brush) ember::Sprite3DCache::getInstance();
    // The new brush is retained before the old one is released, so setting the brush already held
    // cannot destroy it. Null just empties the slot.
    if (brush) brush->retain();
    if (s_sceneSkyBox) s_sceneSkyBox->release();
    s_sceneSkyBox = brush;
}

flatbuffers::Offset<flatbuffers::Table> GameNode3DReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    std::string name, customProperty, frameEvent;
    int skyBoxMask = 1;
    bool skyBoxEnabled = false, skyBoxValid = true, useDefaultLight = false;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        if (key == "Name")
            name = attribute->Value();
        else if (key == "UserData")
            customProperty = attribute->Value();
        else if (key == "FrameEvent")
            frameEvent = attribute->Value();
        else if (key == "skyBoxMask")
            skyBoxMask = std::atoi(attribute->Value());
        else if (key == "SkyBoxEnabled")
            skyBoxEnabled = reader3d::isTrue(attribute->Value());
        else if (key == "SkyBoxValid")
            skyBoxValid = reader3d::isTrue(attribute->Value());
        else if (key == "UseDefaultLight")
            useDefaultLight = reader3d::isTrue(attribute->Value());
    }
    reader3d::ImageReference images[6];
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        for (int i = 0; i < 6; ++i) {
            if (std::string(child->Name()) == kImageElements[i]) images[i] = reader3d::readImage(child, builder);
        }
    }
    // Strings and child tables must be finished before StartTable, because flatbuffers cannot
    // build one object inside another. The open table then takes just their offsets.
    auto nameOffset = builder->CreateString(name);
    flatbuffers::Offset<LybResourceData> resources[6];
    for (int i = 0; i < 6; ++i)
        resources[i] = reader3d::writeResource(builder, images[i].path, images[i].plist, images[i].type);
    auto frameEventOffset = builder->CreateString(frameEvent);
    auto customPropertyOffset = builder->CreateString(customProperty);

    const auto start = builder->StartTable();
    builder->AddOffset(field(GameNodeField::CUSTOM_PROPERTY), customPropertyOffset);
    builder->AddOffset(field(GameNodeField::FRAME_EVENT), frameEventOffset);
    for (int i = 5; i >= 0; --i) builder->AddOffset(field(GameNodeField::LEFT_IMAGE + i), resources[i]);
    // The last argument is the value a reader assumes for an absent field. The XML default of 1
    // differs from it and is therefore stored.
    builder->AddElement<int32_t>(field(GameNodeField::SKY_BOX_MASK), skyBoxMask, 0);
    builder->AddOffset(field(GameNodeField::NAME), nameOffset);
    builder->AddElement<uint8_t>(field(GameNodeField::USE_DEFAULT_LIGHT), useDefaultLight, 0);
    // Two XML flags become one: SkyBoxEnabled true with SkyBoxValid false stores 0, and the loader
    // then ignores the images. A missing SkyBoxValid counts as true.
    builder->AddElement<uint8_t>(field(GameNodeField::SKY_BOX_ENABLED), skyBoxEnabled && skyBoxValid, 0);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

void GameNode3DReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    if (!node || !options) return;
    const auto* name = options->GetPointer<const flatbuffers::String*>(field(GameNodeField::NAME));
    node->setName(name ? name->str() : std::string());

    // Clears the slot first, so a root without a sky box, or with an image missing, does not keep
    // the one from the previous scene.
    setSceneSkyBox(nullptr);
    if (options->GetField<uint8_t>(field(GameNodeField::SKY_BOX_ENABLED), 0)) {
        std::string paths[6];
        bool all = true;
        // Stops at the first missing file, since the brush is made from all six faces or not at
        // all.
        for (int i = 0; i < 6 && all; ++i) {
            paths[i] = reader3d::pathOf(options, GameNodeField::LEFT_IMAGE + i);
            all = ember::FileUtils::getInstance()->isFileExist(paths[i]);
        }
        if (all)
            setSceneSkyBox(
                ember::CameraBackgroundSkyBoxBrush::create(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5]));
    }

    const auto* property = options->GetPointer<const flatbuffers::String*>(field(GameNodeField::CUSTOM_PROPERTY));
    if (ComExtensionData* extension = ComExtensionData::create()) {
        extension->setCustomProperty(property ? property->str() : std::string());
        // A component of the same name is taken out first, so applying the options twice to a node
        // leaves one extension, holding the newer property.
        if (node->getComponent(extension->getName())) node->removeComponent(extension->getName());
        node->addComponent(extension);
    }
}

ember::Node* GameNode3DReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    ember::Node* node = ember::Node::create();
    // With null options the new node is still returned, without name or extension.
    if (node) setPropsWithFlatBuffers(node, options);
    return node;
}

bool GameNode3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    if (!options || !options->VerifyTableStart(verifier)) return false;
    // Each offset is checked before the pointer behind it is followed. Absent strings and images
    // pass, which is why the loader tests its string pointers for null.
    for (int number : {GameNodeField::NAME, GameNodeField::FRAME_EVENT, GameNodeField::CUSTOM_PROPERTY}) {
        if (!options->VerifyOffset(verifier, field(number)) ||
            !verifier.VerifyString(options->GetPointer<const flatbuffers::String*>(field(number))))
            return false;
    }
    for (int i = 0; i < 6; ++i) {
        if (!options->VerifyOffset(verifier, field(GameNodeField::LEFT_IMAGE + i)) ||
            !verifier.VerifyTable(options->GetPointer<const LybResourceData*>(field(GameNodeField::LEFT_IMAGE + i))))
            return false;
    }
    return options->VerifyField<int32_t>(verifier, field(GameNodeField::SKY_BOX_MASK), 4) &&
           options->VerifyField<uint8_t>(verifier, field(GameNodeField::SKY_BOX_ENABLED), 1) &&
           options->VerifyField<uint8_t>(verifier, field(GameNodeField::USE_DEFAULT_LIGHT), 1) && verifier.EndTable();
}

} // namespace studio
