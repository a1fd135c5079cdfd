/*
 * Converts the XML of a light into a flatbuffers table and builds the light from it again. The
 * light is not returned itself but hangs as a child under a plain carrier node. Node3DReader
 * writes, applies and checks the nested node options, while this code handles the fields specific
 * to lights. Those fields are read when the node is created; setPropsWithFlatBuffers applies the
 * node options alone, so calling it on an existing carrier does not change the light's type, range
 * or intensity.
 */
#include "ember/models3d/Light3DReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include "ember/models3d/Node3DReader.h"
#include "ember/models3d/Reader3DTables.h"
#include "ember/scene/Light.h"

namespace studio {

using reader3d::field;

namespace {
// Slot numbers of the stored table, shared by the writer, the loader and the verifier; changing
// one breaks data already written.
struct LightField {
    enum : int { NODE3D_OPTIONS = 0, ENABLE = 1, TYPE = 2, FLAG = 3, INTENSITY = 4, RANGE = 5, OUTER_ANGLE = 6 };
};
} // namespace

Light3DReader* Light3DReader::getInstance() {
    static Light3DReader* instance = new (std::nothrow) Light3DReader();
    return instance;
}

ember::Ref* Light3DReader::createInstance() { return getInstance(); }

flatbuffers::Offset<flatbuffers::Table> Light3DReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Reads the same XML element for the node part. It has to run before StartTable, because
    // flatbuffers cannot build this nested table while the outer one is open.
    auto node3DOptions = Node3DReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    // These values stand for missing attributes: an enabled directional light of intensity 1. An
    // unknown Type text also leaves type at 0, directional.
    int type = 0, flag = 0;
    float intensity = 1, range = 5, outerAngle = 30;
    bool enable = true;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        const std::string value = attribute->Value();
        if (name == "Type") {
            if (value == "DIRECTIONAL")
                type = 0;
            else if (value == "POINT")
                type = 1;
            else if (value == "SPOT")
                type = 2;
            else if (value == "AMBIENT")
                type = 3;
        } else if (name == "Flag") {
            flag = reader3d::lightFlag(attribute->Value(), flag);
        } else if (name == "Intensity") {
            intensity = static_cast<float>(std::atof(attribute->Value()));
        } else if (name == "Range") {
            range = static_cast<float>(std::atof(attribute->Value()));
        } else if (name == "OuterAngle") {
            outerAngle = static_cast<float>(std::atof(attribute->Value()));
        } else if (name == "Enable") {
            enable = reader3d::isTrue(attribute->Value());
        }
    }
    const auto start = builder->StartTable();
    // The 0 passed here must match the fallback in createNodeWithFlatBuffers. Flatbuffers normally
    // leaves out a value equal to its default, so a disabled light is stored as an absent ENABLE
    // field and read back as 0.
    builder->AddElement<float>(field(LightField::OUTER_ANGLE), outerAngle, 0);
    builder->AddElement<float>(field(LightField::RANGE), range, 0);
    builder->AddElement<float>(field(LightField::INTENSITY), intensity, 0);
    builder->AddElement<int32_t>(field(LightField::FLAG), flag, 0);
    builder->AddElement<int32_t>(field(LightField::TYPE), type, 0);
    builder->AddOffset(field(LightField::NODE3D_OPTIONS), node3DOptions);
    builder->AddElement<uint8_t>(field(LightField::ENABLE), enable, 0);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

void Light3DReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    if (!node || !options) return;
    Node3DReader::getInstance()->setPropsWithFlatBuffers(
        node, options->GetPointer<const flatbuffers::Table*>(field(LightField::NODE3D_OPTIONS)));
}

ember::Node* Light3DReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    if (!options) return nullptr;
    ember::Node* carrier = ember::Node::create();
    if (!carrier) return nullptr;
    const int type = options->GetField<int32_t>(field(LightField::TYPE), 0);
    const float range = options->GetField<float>(field(LightField::RANGE), 0);
    const float outerAngle = options->GetField<float>(field(LightField::OUTER_ANGLE), 0);
    const ember::Color3B white(255, 255, 255);
    // The light is created at the carrier's origin, so the carrier's transform, taken from the
    // node options, places it in the scene.
    const ember::Vec3 direction(0, 0, 1), position(0, 0, 0);
    ember::BaseLight* light = nullptr;
    switch (type) {
        case 0:
            light = ember::DirectionLight::create(direction, white);
            break;
        case 1:
            light = ember::PointLight::create(position, white, range);
            break;
        case 2:
            // The stored angle is in degrees across the whole cone, while create gets half of it
            // in radians: 30 becomes 15, then about 0.262. The inner angle is 0.
            light = ember::SpotLight::create(direction, position, white, 0, outerAngle * 0.5f * 0.017453292f, range);
            break;
        case 3:
            light = ember::AmbientLight::create(white);
            break;
        // An unknown type still yields a carrier with its node options applied, just without a
        // light below it, so the caller gets a node.
        default:
            break;
    }
    if (light) {
        light->setIntensity(options->GetField<float>(field(LightField::INTENSITY), 0));
        light->setEnabled(options->GetField<uint8_t>(field(LightField::ENABLE), 0) != 0);
        light->setLightFlag(static_cast<unsigned int>(options->GetField<int32_t>(field(LightField::FLAG), 0)));
        carrier->addChild(light);
    }
    setPropsWithFlatBuffers(carrier, options);
    return carrier;
}

bool Light3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    // The order matters: the table start is checked before its fields, and the nested offset
    // before it is followed. The node options are required, whereas the plain values may be absent
    // and then read as 0. EndTable closes what VerifyTableStart opened.
    return options && options->VerifyTableStart(verifier) &&
           options->VerifyOffsetRequired(verifier, field(LightField::NODE3D_OPTIONS)) &&
           Node3DReader::verifyNode3DOptions(verifier,
                                             options->GetPointer<const flatbuffers::Table*>(field(LightField::NODE3D_OPTIONS))) &&
           options->VerifyField<uint8_t>(verifier, field(LightField::ENABLE), 1) &&
           options->VerifyField<int32_t>(verifier, field(LightField::TYPE), 4) &&
           options->VerifyField<int32_t>(verifier, field(LightField::FLAG), 4) &&
           options->VerifyField<float>(verifier, field(LightField::INTENSITY), 4) &&
           options->VerifyField<float>(verifier, field(LightField::RANGE), 4) &&
           options->VerifyField<float>(verifier, field(LightField::OUTER_ANGLE), 4) && verifier.EndTable();
}

} // namespace studio
