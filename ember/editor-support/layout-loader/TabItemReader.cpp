/*
 * Converts the XML of one tab item into a FlatBuffers table with two optional parts, a header and
 * a page container. The child elements are sorted in one pass: TabHeaderReader writes the header
 * as soon as it is met, while the container waits because it first has to take in the separate
 * children element. LayoutXmlConverter then writes the container's tree into the caller's builder.
 */
#include "ember/editor-support/layout-loader/TabItemReader.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/TabHeaderReader.h"
#include "ember/editor-support/layout-loader/schema/TabOptions_generated.h"

TabItemReader* TabItemReader::getInstance() {
    static TabItemReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) TabItemReader();
    return s_instance;
}

flatbuffers::Offset<flatbuffers::Table> TabItemReader::createTabItemOptions(const tinyxml2::XMLElement* objectData,
                                                                            flatbuffers::FlatBufferBuilder* builder) {
    if (!objectData || !builder) return 0;
    flatbuffers::Offset<flatbuffers::Table> header;
    const tinyxml2::XMLElement* container = nullptr;
    const tinyxml2::XMLElement* children = nullptr;
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "Header") == 0)
            header = TabHeaderReader::getInstance()->createOptionsWithFlatBuffers(child, builder);
        else if (std::strcmp(child->Name(), "Container") == 0)
            container = child;
        else if (std::strcmp(child->Name(), "Children") == 0)
            children = child;
    }
    // The editor keeps a tab's pages beside its container; the page is the container
    // holding them. The conversion owns its document, so the element is moved there.
    flatbuffers::Offset<studio::LybNodeTree> containerTree;
    // Moving an element changes the sibling links the loop above walks, so it waits until the loop
    // has ended. Children without a container are not written at all.
    if (container) {
        if (children)
            const_cast<tinyxml2::XMLElement*>(container)->InsertEndChild(const_cast<tinyxml2::XMLElement*>(children));
        if (auto* converter = studio::LayoutXmlConverter::getInstance()) {
            // The page lands in the table being written, whoever asked for it.
            flatbuffers::FlatBufferBuilder* previous = converter->getBuilder();
            converter->setBuilder(builder);
            containerTree = converter->createNodeTree(container, "PanelObjectData");
            // The converter is a shared instance, so its earlier builder is put back for the
            // conversion that was using it.
            converter->setBuilder(previous);
        }
    }
    // FlatBuffers cannot build one table inside another, so the header and the container tree must
    // be finished before this table is started.
    studio::LybTabItemOptionsBuilder options(*builder);
    // A null offset means the part was not produced, and its field is then left out of the table.
    if (!header.IsNull()) options.add_header(flatbuffers::Offset<studio::LybTabHeaderOptions>(header.o));
    if (!containerTree.IsNull()) options.add_container(containerTree);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

flatbuffers::Offset<flatbuffers::Table> TabItemReader::createOptionsWithFlatBuffers(const tinyxml2::XMLElement*,
                                                                                    flatbuffers::FlatBufferBuilder*) {
    return 0;
}
