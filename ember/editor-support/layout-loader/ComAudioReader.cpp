/*
 * Turns the editor's XML for a sound into a FlatBuffers table and builds a ComAudio from such a
 * table. The two halves of a table are applied separately: setPropsWithFlatBuffers passes the node
 * options to NodeReader, and createComAudioWithFlatBuffers puts file, loop flag and name on a new
 * component.
 */
#include "ember/editor-support/layout-loader/ComAudioReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ember/core/Utils.h"
#include "ember/editor-support/layout-loader/ComAudio.h"
#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"

namespace studio {

ComAudioReader* ComAudioReader::getInstance() {
    static ComAudioReader* s_instance = nullptr;
    if (!s_instance) s_instance = new ComAudioReader();
    return s_instance;
}

flatbuffers::Offset<flatbuffers::Table> ComAudioReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // Built first because FlatBuffers tables and strings cannot be started while another table is
    // open.
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string name, path, plistFile;
    bool loop = false;
    int volume = 0;
    // Absent attributes leave an empty name, no loop and volume 0. Volume loses its fraction, so
    // "75.6" is stored as 75.
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        if (key == "Name")
            name = attribute->Value();
        else if (key == "Loop")
            loop = std::strcmp(attribute->Value(), "True") == 0;
        else if (key == "Volume")
            volume = ember::utils::truncateToward0<int>(std::atof(attribute->Value()));
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        // If there are several FileData elements, a later Path or Plist replaces the earlier one.
        if (std::strcmp(child->Name(), "FileData") != 0) continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                path = attribute->Value();
            else if (key == "Plist")
                plistFile = attribute->Value();
        }
    }

    auto nameOffset = builder->CreateString(name);
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plistFile);
    // The resource type is always written as 0, the one value for which
    // createComAudioWithFlatBuffers takes over the path.
    auto resource = CreateLybResourceData(*builder, pathOffset, plistOffset, 0);
    auto options = CreateLybComAudioOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(nodeOptions.o), nameOffset,
                                            false, loop, volume, resource);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Touches only the node; the sound's own fields are not read here.
void ComAudioReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* comAudioOptions) {
    auto* options = reinterpret_cast<const LybComAudioOptions*>(comAudioOptions);
    if (!options) return;
    NodeReader::getInstance()->setPropsWithFlatBuffers(
        node, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
}

ComAudio* ComAudioReader::createComAudioWithFlatBuffers(const flatbuffers::Table* comAudioOptions) {
    auto* options = reinterpret_cast<const LybComAudioOptions*>(comAudioOptions);
    auto* audio = ComAudio::create();
    // A null table still gives a component, with no file set.
    if (!audio || !options) return audio;
    const LybResourceData* file = options->fileNameData();
    // With another resource type or no path the file stays unset, but loop and name are still
    // applied.
    if (file && file->resourceType() == 0 && file->path()) audio->setFile(file->path()->str());
    audio->setLoop(options->loop());
    // This replaces the name given by the constructor, even with an empty one when the table has
    // none.
    audio->setName(options->name() ? options->name()->str() : std::string());
    return audio;
}

// A null table passes, as VerifyTable accepts null.
bool ComAudioReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybComAudioOptions*>(options));
}

} // namespace studio
