/*
 * Turns a particle node of a layout into FlatBuffers options, and such options back into a running
 * particle system. The transform part is left to the reader created under "Node3DReader", and this
 * code adds the script file's path and resource type. Loading creates the system, reads the script
 * if the file exists, applies the transform and then starts it. The options can be verified
 * beforehand, which covers both the file data and the nested transform table.
 */
#include "ember/particles3d/runtime/Particle3DReader.h"

#include <flatbuffers/flatbuffers.h>
#include <tinyxml2.h>

#include <new>
#include <string>

#include "ember/core/ObjectFactory.h"
#include "ember/editor-support/layout-loader/LayoutReaderTable.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/particles3d/runtime/PSParticleSystem3D.h"
#include "ember/platform/FileUtils.h"

namespace studio {

namespace {
enum Field { NODE3D_OPTIONS = 0, FILE_DATA = 1 };
// A vtable begins with two 16-bit sizes, so field 0 sits at offset 4 and field 1 at offset 6.
// Writing, reading and verifying all rely on these same numbers.
constexpr flatbuffers::voffset_t field(int number) { return static_cast<flatbuffers::voffset_t>(4 + 2 * number); }

// Gives null when the factory creates nothing under that name or the object is not a
// NodeReaderProtocol, so callers check the result.
NodeReaderProtocol* node3DReader() {
    return dynamic_cast<NodeReaderProtocol*>(ember::ObjectFactory::getInstance()->createObject("Node3DReader"));
}
} // namespace

Particle3DReader* Particle3DReader::getInstance() {
    // Created on first use and kept for the life of the process; a failed allocation gives null
    // instead of throwing.
    static Particle3DReader* instance = new (std::nothrow) Particle3DReader();
    return instance;
}

ember::Ref* Particle3DReader::createInstance() { return getInstance(); }

namespace {

// Linking this library in gives the layout loader the reader it names.
const bool s_provided = ember::LayoutReaderTable::provide("Particle3DReader", &Particle3DReader::createInstance);

} // namespace

void registerParticle3DReader() {
    (void)s_provided;
    // The ClassInfo temporary is created for what its constructor does, and only if provide
    // returns true.
    if (ember::LayoutReaderTable::provide("Particle3DReader", &Particle3DReader::createInstance))
        ember::ObjectFactory::ClassInfo("Particle3DReader", &Particle3DReader::createInstance);
}

flatbuffers::Offset<flatbuffers::Table> Particle3DReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    flatbuffers::Offset<flatbuffers::Table> node3DOptions;
    // Built before this method opens its own table, because FlatBuffers does not allow one table
    // to be built inside another.
    if (NodeReaderProtocol* reader = node3DReader())
        node3DOptions = reader->createOptionsWithFlatBuffers(objectData, builder);
    std::string path;
    // "Normal" gives 1 and "Default" gives 0; other type values leave the number as it was.
    int resourceType = 0;
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // If there are several FileData elements, later attributes overwrite earlier ones.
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
    // Strings and the resource table must also be finished before StartTable.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString("");
    auto fileData = CreateLybResourceData(*builder, pathOffset, plistOffset, resourceType);
    const auto start = builder->StartTable();
    builder->AddOffset(field(FILE_DATA), fileData);
    // Without a node reader the field is left out, and reading it back then gives null.
    if (!node3DOptions.IsNull()) builder->AddOffset(field(NODE3D_OPTIONS), node3DOptions);
    return flatbuffers::Offset<flatbuffers::Table>(builder->EndTable(start));
}

void Particle3DReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* particle3DOptions) {
    if (!node || !particle3DOptions) return;
    const auto* node3D = particle3DOptions->GetPointer<const flatbuffers::Table*>(field(NODE3D_OPTIONS));
    // Options without a transform part are valid and leave the node as it is.
    if (!node3D) return;
    if (NodeReaderProtocol* reader = node3DReader()) reader->setPropsWithFlatBuffers(node, node3D);
}

ember::Node* Particle3DReader::createNodeWithFlatBuffers(const flatbuffers::Table* particle3DOptions) {
    if (!particle3DOptions) return nullptr;
    const auto* fileData = particle3DOptions->GetPointer<const LybResourceData*>(field(FILE_DATA));
    const std::string path = fileData && fileData->path() ? fileData->path()->str() : std::string();
    ember::PSParticleSystem3D* system = ember::PSParticleSystem3D::create();
    if (!system) return nullptr;
    // A missing or unreadable script leaves the system empty; it is still placed and started.
    if (ember::FileUtils::getInstance()->isFileExist(path)) system->initWithFilePath(path);
    // Comes before the start, so the system already has its placement when it begins to run.
    setPropsWithFlatBuffers(system, particle3DOptions);
    system->startParticleSystem();
    return system;
}

bool Particle3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    // The checks go from the outside in: an offset is verified before the pointer behind it is
    // followed.
    if (!options || !options->VerifyTableStart(verifier)) return false;
    if (!options->VerifyOffset(verifier, field(FILE_DATA)) ||
        !verifier.VerifyTable(options->GetPointer<const LybResourceData*>(field(FILE_DATA))))
        return false;
    if (!options->VerifyOffset(verifier, field(NODE3D_OPTIONS))) return false;
    if (const auto* node3D = options->GetPointer<const flatbuffers::Table*>(field(NODE3D_OPTIONS))) {
        NodeReaderProtocol* reader = node3DReader();
        // Transform options that no reader can check make the whole table invalid.
        if (!reader || !reader->verifyOptions(verifier, node3D)) return false;
    }
    // Closes the level opened by VerifyTableStart.
    return verifier.EndTable();
}

} // namespace studio
