#include "ember/editor-support/layout-loader/TabItemReader.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "ember/editor-support/layout-loader/TabHeaderReader.h"
#include "ember/editor-support/layout-loader/schema/TabOptions_generated.h"

namespace {

TabItemReader* s_instance = nullptr;

}  // namespace

TabItemReader* TabItemReader::getInstance()
{
    if (!s_instance) s_instance = new (std::nothrow) TabItemReader();
    return s_instance;
}

flatbuffers::Offset<flatbuffers::Table> TabItemReader::createTabItemOptions(const tinyxml2::XMLElement* objectData,
                                                                            flatbuffers::FlatBufferBuilder* builder)
{
    if (!objectData || !builder) return 0;
    flatbuffers::Offset<flatbuffers::Table> header;
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "Header") == 0)
            header = TabHeaderReader::getInstance()->createOptionsWithFlatBuffers(child, builder);
    }
    // The page container needs the editor's node-tree converter; until it exists the item
    // carries no container and the control skips it when built.
    studio::LybTabItemOptionsBuilder options(*builder);
    if (!header.IsNull()) options.add_header(flatbuffers::Offset<studio::LybTabHeaderOptions>(header.o));
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

flatbuffers::Offset<flatbuffers::Table> TabItemReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement*, flatbuffers::FlatBufferBuilder*)
{
    return 0;
}
