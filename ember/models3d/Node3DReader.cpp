/*
 * Converts 3D node descriptions from XML into FlatBuffers tables and applies such tables to scene
 * nodes. When writing, createOptionsWithFlatBuffers() nests the common widget options inside a
 * table that adds the 3D transform and camera flag. When loading, createNodeWithFlatBuffers()
 * makes a node and setPropsWithFlatBuffers() applies the 3D fields, then hands the nested options
 * to NodeReader. Writing, reading and verifying share one set of field numbers. The code also
 * offers a table of 3D readers to the layout loader during static initialisation, and again on
 * request.
 */
#include "ember/models3d/Node3DReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/LayoutReaderTable.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/models3d/GameNode3DReader.h"
#include "ember/models3d/Light3DReader.h"
#include "ember/models3d/Reader3DTables.h"
#include "ember/models3d/Sprite3DReader.h"
#include "ember/models3d/UserCameraReader.h"
#include "ember/scene/Node.h"

namespace studio {

using reader3d::field;

namespace {

// Field numbers of the table, turned into FlatBuffers positions by field(). They are part of the
// stored format: renumbering them would make existing data read wrongly, so a new field needs an
// unused number.
struct Node3DField {
    enum : int { NODE_OPTIONS = 0, POSITION = 1, ROTATION = 2, SCALE = 3, CAMERA_FLAG_MODE = 4 };
};

// Attributes may come in any order, and unknown ones are skipped. A missing component stays 0, and
// atof() also yields 0 for text that is not a number: X="1.5" Z="2" gives (1.5, 0, 2).
FlatVec3 readVector(const tinyxml2::XMLElement* element) {
    FlatVec3 vector{0, 0, 0};
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        if (name == "X")
            vector.x = static_cast<float>(std::atof(attribute->Value()));
        else if (name == "Y")
            vector.y = static_cast<float>(std::atof(attribute->Value()));
        else if (name == "Z")
            vector.z = static_cast<float>(std::atof(attribute->Value()));
    }
    return vector;
}

} // namespace

// The instance is made on the first call and then shared by later callers. The allocation does not
// throw, so the result can be null.
Node3DReader* Node3DReader::getInstance() {
    static Node3DReader* instance = new (std::nothrow) Node3DReader();
    return instance;
}

// Has the signature the reader table expects of a creation function, but hands out the shared
// instance instead of a new object.
ember::Ref* Node3DReader::createInstance() { return getInstance(); }

namespace {

struct Reader3D {
    const char* name;
    ember::ObjectFactory::Instance create;
};

// Used both by the provision at load time and by registerReaders3D(), so a reader added here
// reaches both.
const Reader3D kReaders3D[] = {{"Node3DReader", &Node3DReader::createInstance},
                               {"Sprite3DReader", &Sprite3DReader::createInstance},
                               {"UserCameraReader", &UserCameraReader::createInstance},
                               {"Light3DReader", &Light3DReader::createInstance},
                               {"GameNode3DReader", &GameNode3DReader::createInstance}};

bool provideReaders3D() {
    bool all = true;
    // The call stands to the left of && so that it runs for each reader. With the operands
    // swapped, the first failure would stop the remaining readers from being provided.
    for (const Reader3D& reader : kReaders3D) all = ember::LayoutReaderTable::provide(reader.name, reader.create) && all;
    return all;
}

// Linking this library in gives the layout loader the 3D readers it names.
const bool s_provided = provideReaders3D();

} // namespace

void registerReaders3D() {
    (void)s_provided;
    // The ClassInfo temporary is created for the effect of its constructor and dropped at once. A
    // reader whose provide() call returns false is not registered.
    for (const Reader3D& reader : kReaders3D)
        if (ember::LayoutReaderTable::provide(reader.name, reader.create))
            ember::ObjectFactory::ClassInfo(reader.name, reader.create);
}

// Works in two stages: attributes and child elements are first read into locals, then written to
// the builder. FlatBuffers does not allow a string or table to be started while another table is
// open, so the strings and the layout component are finished before the widget options that refer
// to them.
flatbuffers::Offset<flatbuffers::Table> Node3DReader::createCommonOptions(const tinyxml2::XMLElement* objectData,
                                                                          flatbuffers::FlatBufferBuilder* builder) {
    std::string name, customProperty, frameEvent;
    int actionTag = 0, tag = 0;
    bool visible = true;
    uint8_t alpha = 255;
    LybVec2 position(0, 0), scale(1, 1);
    uint8_t color[4] = {255, 255, 255, 255}; // a, r, g, b
    // Attributes not named here are ignored, and those missing from the element leave the defaults
    // above in place.
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (key == "Name")
            name = value;
        else if (key == "ActionTag")
            actionTag = static_cast<int>(std::atol(value));
        else if (key == "VisibleForFrame")
            visible = reader3d::isTrue(value);
        else if (key == "Alpha")
            alpha = static_cast<uint8_t>(std::atoi(value));
        else if (key == "Tag")
            tag = std::atoi(value);
        else if (key == "UserData")
            customProperty = value;
        else if (key == "FrameEvent")
            frameEvent = value;
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "Position3D" || element == "Scale3D") {
            // The start value depends on the element: 1 for a scale, 0 for a position. A Scale3D
            // with only X="2" therefore gives (2, 1). Z is not read, because the common options
            // hold two-dimensional vectors; createOptionsWithFlatBuffers() reads the same elements
            // again for all three axes.
            float x = element == "Scale3D" ? 1.0f : 0.0f, y = x;
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "X")
                    x = static_cast<float>(std::atof(attribute->Value()));
                else if (key == "Y")
                    y = static_cast<float>(std::atof(attribute->Value()));
            }
            (element == "Scale3D" ? scale : position) = LybVec2(x, y);
        } else if (element == "CColor") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                const auto value = static_cast<uint8_t>(std::atoi(attribute->Value()));
                if (key == "A")
                    color[0] = value;
                else if (key == "R")
                    color[1] = value;
                else if (key == "G")
                    color[2] = value;
                else if (key == "B")
                    color[3] = value;
            }
        }
    }
    auto layoutComponent = CreateLybLayoutComponentTable(*builder, false, false, 0, 0, false, false, 0, 0, false, false,
                                                         builder->CreateString(""), builder->CreateString(""));
    auto nameOffset = builder->CreateString(name);
    auto frameEventOffset = builder->CreateString(frameEvent);
    auto customPropertyOffset = builder->CreateString(customProperty);
    // Rotation, anchor and size are written as zeros here; the 3D rotation travels in the outer
    // table instead.
    const LybRotationSkew rotationSkew(0, 0);
    const LybVec2 anchor(0, 0);
    const LybColor colour(color[0], color[1], color[2], color[3]);
    const LybFlatSize size(0, 0);
    auto options = CreateLybWidgetOptions(*builder, nameOffset, actionTag, &rotationSkew, 0, visible, alpha, tag,
                                          &position, &scale, &anchor, &colour, &size, false, false, false, false,
                                          frameEventOffset, customPropertyOffset, 0, 0, layoutComponent);
    // Rewraps the raw offset as a generic table, the type the reader interface uses. The real type
    // is lost here, so verifyNode3DOptions() has to name LybWidgetOptions again.
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

flatbuffers::Offset<flatbuffers::Table> Node3DReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Has to be complete before StartTable() below, since the builder cannot nest one table's
    // construction inside another's.
    auto nodeOptions = createCommonOptions(objectData, builder);
    int cameraFlagMode = 0;
    if (const char* mode = objectData->Attribute("CameraFlagMode")) cameraFlagMode = std::atoi(mode);
    FlatVec3 position{0, 0, 0}, rotation{0, 0, 0}, scale{0, 0, 0};
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "Position3D")
            position = readVector(child);
        else if (element == "Rotation3D")
            rotation = readVector(child);
        else if (element == "Scale3D")
            scale = readVector(child);
    }
    const auto start = builder->StartTable();
    // A value equal to the default of 0 is normally left out of the table.
    // setPropsWithFlatBuffers() must pass the same default, or an omitted flag would be read as
    // something else.
    builder->AddElement<int32_t>(field(Node3DField::CAMERA_FLAG_MODE), cameraFlagMode, 0);
    // Structs are stored inline, so they are added while the table is open. Their addresses are
    // not null, so the vectors are written even when they are all zeros. The order of the Add
    // calls does not affect reading, which goes by field number.
    builder->AddStruct(field(Node3DField::SCALE), &scale);
    builder->AddStruct(field(Node3DField::ROTATION), &rotation);
    builder->AddStruct(field(Node3DField::POSITION), &position);
    builder->AddOffset(field(Node3DField::NODE_OPTIONS), nodeOptions);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

// A transform struct absent from the table leaves the node's current value alone, whereas an
// absent camera flag sets the mask to 0. The common options are applied last, so NodeReader has
// the final say on a property that both set.
void Node3DReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) {
    if (!node || !options) return;
    if (const auto* position = options->GetStruct<const FlatVec3*>(field(Node3DField::POSITION)))
        node->setPosition3D(ember::Vec3(position->x, position->y, position->z));
    if (const auto* rotation = options->GetStruct<const FlatVec3*>(field(Node3DField::ROTATION)))
        node->setRotation3D(ember::Vec3(rotation->x, rotation->y, rotation->z));
    if (const auto* scale = options->GetStruct<const FlatVec3*>(field(Node3DField::SCALE))) {
        node->setScaleX(scale->x);
        node->setScaleY(scale->y);
        node->setScaleZ(scale->z);
    }
    node->setCameraMask(static_cast<unsigned short>(options->GetField<int32_t>(field(Node3DField::CAMERA_FLAG_MODE), 0)), true);
    const auto* common = options->GetPointer<const flatbuffers::Table*>(field(Node3DField::NODE_OPTIONS));
    if (common) NodeReader::getInstance()->setPropsWithFlatBuffers(node, common);
}

// With null options the node is still returned, with its default properties, because
// setPropsWithFlatBuffers() returns early. The result is null only if the node could not be
// created.
ember::Node* Node3DReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    ember::Node* node = ember::Node::create();
    if (node) setPropsWithFlatBuffers(node, options);
    return node;
}

// The order of the chain matters. VerifyTableStart() checks the field index before a field is
// looked up, and the required offset is checked before GetPointer() follows it. The transform and
// camera fields may be absent, but a table without common options is rejected. EndTable() closes
// the nesting level opened at the start.
bool Node3DReader::verifyNode3DOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) {
    return options && options->VerifyTableStart(verifier) &&
           options->VerifyField<FlatVec3>(verifier, field(Node3DField::POSITION), 4) &&
           options->VerifyField<FlatVec3>(verifier, field(Node3DField::ROTATION), 4) &&
           options->VerifyField<FlatVec3>(verifier, field(Node3DField::SCALE), 4) &&
           options->VerifyField<int32_t>(verifier, field(Node3DField::CAMERA_FLAG_MODE), 4) &&
           options->VerifyOffsetRequired(verifier, field(Node3DField::NODE_OPTIONS)) &&
           verifier.VerifyTable(options->GetPointer<const LybWidgetOptions*>(field(Node3DField::NODE_OPTIONS))) &&
           verifier.EndTable();
}

// Forwards to the static check, which can also be called without a reader instance.
bool Node3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifyNode3DOptions(verifier, options);
}

} // namespace studio
