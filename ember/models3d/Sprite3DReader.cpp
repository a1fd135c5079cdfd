/*
 * Converts a 3D sprite between three forms: the editor's XML element, a flatbuffers options table
 * and a live node. Writing collects attributes and the model path from the XML, then stores them
 * in numbered table slots. Reading creates the sprite, loads the model if its file exists, and
 * applies animation, colour, culling, light mask and finally the general 3D node properties.
 * verifyOptions checks the same slots and is meant to pass before a table from outside is read,
 * since the readers follow its offsets directly.
 */
#include "ember/models3d/Sprite3DReader.h"

#include <tinyxml2.h>

#include <new>

#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/models3d/Animate3D.h"
#include "ember/models3d/Animation3D.h"
#include "ember/models3d/Node3DReader.h"
#include "ember/models3d/Reader3DTables.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/ActionSequence.h"

namespace studio {

using reader3d::field;

namespace {
// Slot numbers in the options table. Writing, reading and verifying share them, so renumbering one
// makes tables that were already written unreadable.
struct Sprite3DField {
    enum : int { NODE3D_OPTIONS = 0, FILE_DATA = 1, RUN_ACTION = 2, IS_FLIPPED = 3, LIGHT_FLAG = 4 };
};
} // namespace

Sprite3DReader* Sprite3DReader::getInstance() {
    static Sprite3DReader* instance = new (std::nothrow) Sprite3DReader();
    return instance;
}

ember::Ref* Sprite3DReader::createInstance() { return getInstance(); }

flatbuffers::Offset<flatbuffers::Table> Sprite3DReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Flatbuffers cannot build one table inside another, so the nested node options and the file
    // resource are finished before StartTable, and this table stores just their offsets.
    auto node3DOptions = Node3DReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    bool runAction = false, isFlipped = false;
    int lightFlag = 0;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        if (name == "RunAction3D")
            runAction = reader3d::isTrue(attribute->Value());
        else if (name == "IsFlipped")
            isFlipped = reader3d::isTrue(attribute->Value());
        else if (name == "LightFlag")
            lightFlag = reader3d::lightFlag(attribute->Value(), lightFlag);
    }
    std::string path;
    int resourceType = 0;
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // Without a FileData child the path stays empty and the type 0, yet a resource is still
        // written. If there are several, later attributes overwrite earlier ones.
        if (std::string(child->Name()) != "FileData") continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string name = attribute->Name();
            const std::string value = attribute->Value();
            if (name == "Path")
                path = value;
            else if (name == "Type" && value == "Normal")
                resourceType = 1;
            else if (name == "Type" && value == "Default")
                resourceType = 0;
        }
    }
    auto fileData = reader3d::writeResource(builder, path, "", resourceType);
    const auto start = builder->StartTable();
    // Values equal to the given default are left out of the table, so the defaults used when
    // reading must be the same. The one-byte flags come after the four-byte fields to keep padding
    // small.
    builder->AddElement<int32_t>(field(Sprite3DField::LIGHT_FLAG), lightFlag, 0);
    builder->AddOffset(field(Sprite3DField::FILE_DATA), fileData);
    builder->AddOffset(field(Sprite3DField::NODE3D_OPTIONS), node3DOptions);
    builder->AddElement<uint8_t>(field(Sprite3DField::IS_FLIPPED), isFlipped, 0);
    builder->AddElement<uint8_t>(field(Sprite3DField::RUN_ACTION), runAction, 0);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

void Sprite3DReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    auto* sprite = dynamic_cast<ember::Sprite3D*>(node);
    if (!sprite || !options) return;
    const std::string path = reader3d::pathOf(options, Sprite3DField::FILE_DATA);
    // The animation comes from the model file itself. If it is missing or cannot be turned into an
    // action, the sprite simply stays still and the remaining properties are still applied.
    if (options->GetField<uint8_t>(field(Sprite3DField::RUN_ACTION), 0) && ember::FileUtils::getInstance()->isFileExist(path)) {
        if (ember::Animation3D* animation = ember::Animation3D::create(path, "")) {
            if (ember::Animate3D* animate = ember::Animate3D::create(animation))
                sprite->runAction(ember::RepeatForever::create(animate));
        }
    }
    const auto* node3D = options->GetPointer<const flatbuffers::Table*>(field(Sprite3DField::NODE3D_OPTIONS));
    // Slot 0 of the node options holds the common widget options, where the colour is kept.
    const auto* common = node3D ? node3D->GetPointer<const LybWidgetOptions*>(field(0)) : nullptr;
    if (common && common->color()) {
        const LybColor* color = common->color();
        // Opaque white means no change: 255 alpha leaves the opacity alone, and 255, 255, 255
        // leaves the colour alone.
        if (color->a() != 255) sprite->setOpacity(color->a());
        if (color->r() != 255 || color->g() != 255 || color->b() != 255)
            sprite->setColor(ember::Color3B(color->r(), color->g(), color->b()));
    }
    if (options->GetField<uint8_t>(field(Sprite3DField::IS_FLIPPED), 0)) {
        // The choice of side matters only while culling is on, so both are set. Dropping front
        // faces leaves the back faces visible.
        sprite->setCullFaceEnabled(true);
        sprite->setCullFace(0x0404 /* GL_FRONT */);
    }
    const int lightFlag = options->GetField<int32_t>(field(Sprite3DField::LIGHT_FLAG), 0);
    // Anything up to 1, including the default 0 and negative values, becomes mask 1; a larger flag
    // is used as it is, so 6 stays 6.
    sprite->setLightMask(lightFlag > 1 ? static_cast<unsigned int>(lightFlag) : 1u);
    Node3DReader::getInstance()->setPropsWithFlatBuffers(sprite, node3D);
}

ember::Node* Sprite3DReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    if (!options) return nullptr;
    const std::string path = reader3d::pathOf(options, Sprite3DField::FILE_DATA);
    ember::Sprite3D* sprite = ember::Sprite3D::create();
    if (!sprite) return nullptr;
    // The model is loaded before the properties so that they reach a sprite that already has its
    // meshes. A missing file or failed load still yields a sprite, which keeps its place in the
    // scene.
    if (ember::FileUtils::getInstance()->isFileExist(path)) sprite->initWithFile(path);
    setPropsWithFlatBuffers(sprite, options);
    return sprite;
}

// The order matters: each offset is verified before GetPointer follows it. The node options are
// required, while the other fields may be absent. EndTable closes the check opened by
// VerifyTableStart.
bool Sprite3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return options && options->VerifyTableStart(verifier) &&
           options->VerifyOffsetRequired(verifier, field(Sprite3DField::NODE3D_OPTIONS)) &&
           Node3DReader::verifyNode3DOptions(verifier,
                                             options->GetPointer<const flatbuffers::Table*>(field(Sprite3DField::NODE3D_OPTIONS))) &&
           options->VerifyOffset(verifier, field(Sprite3DField::FILE_DATA)) &&
           verifier.VerifyTable(options->GetPointer<const LybResourceData*>(field(Sprite3DField::FILE_DATA))) &&
           options->VerifyField<uint8_t>(verifier, field(Sprite3DField::RUN_ACTION), 1) &&
           options->VerifyField<uint8_t>(verifier, field(Sprite3DField::IS_FLIPPED), 1) &&
           options->VerifyField<int32_t>(verifier, field(Sprite3DField::LIGHT_FLAG), 4) && verifier.EndTable();
}

} // namespace studio
