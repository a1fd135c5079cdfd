/*
 * Converts particle elements from editor XML into option tables and builds nodes from them.
 * Creation tries to load the particle file named in the table; if there is no usable file, a plain
 * node takes its place and gets the same common options. In both cases setPropsWithFlatBuffers
 * does the filling: it sets the blend function on real particle systems only and leaves the rest
 * to the shared NodeReader.
 */
#include "ember/editor-support/layout-loader/ParticleReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/Node.h"
#include "ember/text-tilemap-particles/ParticleSystemQuad.h"

namespace studio {

// Created once on demand and then shared; a failed allocation returns null and is repeated on the
// next call.
ParticleReader* ParticleReader::getInstance() {
    static ParticleReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) ParticleReader();
    return s_instance;
}

ember::Ref* ParticleReader::createInstance() { return getInstance(); }

// The nested node options and the strings are finished before the particle table is started, since
// FlatBuffers cannot build one object inside another.
flatbuffers::Offset<flatbuffers::Table> ParticleReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string path, plistFile;
    int src = 1, dst = 771; // GL_ONE, GL_ONE_MINUS_SRC_ALPHA

    // Elements and attributes may come in any order, and a repeated one overwrites the earlier
    // value.
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "FileData") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (std::strcmp(attribute->Name(), "Path") == 0)
                    path = attribute->Value();
                else if (std::strcmp(attribute->Name(), "Plist") == 0)
                    plistFile = attribute->Value();
            }
        } else if (element == "BlendFunc") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                // The factors are stored as decimal GL numbers. Text that is not a number becomes
                // 0 through atoi.
                if (std::strcmp(attribute->Name(), "Src") == 0)
                    src = std::atoi(attribute->Value());
                else if (std::strcmp(attribute->Name(), "Dst") == 0)
                    dst = std::atoi(attribute->Value());
            }
        }
    }

    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plistFile);
    // The resource type is always written as 0, the one value for which createNodeWithFlatBuffers
    // loads a file.
    auto fileNameData = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    // A FlatBuffers struct is stored inline in its table, so it is passed by address and only has
    // to live until the create call returns.
    const LybBlendFunc blendFunc(src, dst);
    auto options = CreateLybParticleSystemOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(nodeOptions.o),
                                                  fileNameData, &blendFunc);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Accepts any node, because the fallback in createNodeWithFlatBuffers passes a plain one; the
// blend step is then skipped.
void ParticleReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* particleOptions) {
    auto* options = reinterpret_cast<const LybParticleSystemOptions*>(particleOptions);
    if (!node || !options) return;
    if (auto* system = dynamic_cast<ember::ParticleSystemQuad*>(node)) {
        // Without a stored blend function the system keeps the one it already has, for example
        // from its particle file.
        if (const LybBlendFunc* blend = options->blendFunc())
            system->setBlendFunc(
                ember::BlendFunc{static_cast<uint32_t>(blend->src()), static_cast<uint32_t>(blend->dst())});
    }
    NodeReader::getInstance()->setPropsWithFlatBuffers(
        node, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
}

// Unlike the loading bar and page view readers, this returns null for a null table, as the file
// name has to be read before a node can be chosen.
ember::Node* ParticleReader::createNodeWithFlatBuffers(const flatbuffers::Table* particleOptions) {
    auto* options = reinterpret_cast<const LybParticleSystemOptions*>(particleOptions);
    if (!options) return nullptr;

    const LybResourceData* file = options->fileNameData();
    const std::string path = (file && file->path()) ? file->path()->str() : std::string();
    // All conditions must hold before loading. If "fire.plist" is named but not found, control
    // falls through to the plain node, which still gets its name, position and other common
    // options.
    if (file && file->resourceType() == 0 && !path.empty() && ember::FileUtils::getInstance()->isFileExist(path)) {
        ember::ParticleSystemQuad* system = ember::ParticleSystemQuad::create(path);
        // A file that exists but cannot be turned into a system gives null, not the plain node.
        if (!system) return nullptr;
        setPropsWithFlatBuffers(system, particleOptions);
        // The particles move with the node, whatever the list says.
        system->setPositionType(ember::ParticleSystem::PositionType::GROUPED);
        return system;
    }

    // The layout keeps its structure without the effect.
    ember::Node* node = ember::Node::create();
    if (node) setPropsWithFlatBuffers(node, particleOptions);
    return node;
}

// Verifies the particle table type that both functions above cast to; a null pointer passes, so
// they test for it themselves.
bool ParticleReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybParticleSystemOptions*>(options));
}

} // namespace studio
