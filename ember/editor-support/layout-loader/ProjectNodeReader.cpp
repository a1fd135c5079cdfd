/*
 * Turns the editor's XML element for a nested layout into an option table, and later applies the
 * common part of that table to a node. The conversion wraps the options made by NodeReader and
 * adds the nested file's name and its animation speed. When a layout is loaded, verifyOptions has
 * to accept the table before setPropsWithFlatBuffers follows its offsets.
 */
#include "ember/editor-support/layout-loader/ProjectNodeReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ember/editor-support/layout-loader/NodeReader.h"
#include "ember/editor-support/layout-loader/schema/NodeOptions_generated.h"
#include "ember/scene/Node.h"

namespace studio {

// With the nothrow form a failed allocation returns null here, and the next call tries again.
ProjectNodeReader* ProjectNodeReader::getInstance() {
    static ProjectNodeReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) ProjectNodeReader();
    return s_instance;
}

flatbuffers::Offset<flatbuffers::Table> ProjectNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto nodeOptions = NodeReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // Without the attribute the inner animation keeps normal speed, 1.
    float innerActionSpeed = 1.0f;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        if (std::strcmp(attribute->Name(), "InnerActionSpeed") == 0) {
            innerActionSpeed = static_cast<float>(std::atof(attribute->Value()));
            break;
        }
    }

    // If no FileData child has a Path, the name stays empty, and SceneLoader then puts a plain
    // node in place of the nested layout.
    std::string fileName;
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), "FileData") != 0) continue;
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            if (std::strcmp(attribute->Name(), "Path") != 0) continue;
            std::string path = attribute->Value();
            // Only the last extension is replaced: "ui/Shop.v2.xml" becomes "ui/Shop.v2.lyb", and
            // "ui/Shop" becomes "ui/Shop.lyb".
            const size_t dot = path.find_last_of('.');
            fileName = (dot == std::string::npos ? path : path.substr(0, dot)) + ".lyb";
        }
    }

    auto options = CreateLybProjectNodeOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(nodeOptions.o),
                                               builder->CreateString(fileName), innerActionSpeed);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ProjectNodeReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* projectNodeOptions) {
    auto* options = reinterpret_cast<const LybProjectNodeOptions*>(projectNodeOptions);
    if (!options) return;
    NodeReader::getInstance()->setPropsWithFlatBuffers(
        node, reinterpret_cast<const flatbuffers::Table*>(options->nodeOptions()));
}

// The cast picks the schema type whose fields are checked, so it must match the one
// setPropsWithFlatBuffers reads.
bool ProjectNodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybProjectNodeOptions*>(options));
}

} // namespace studio
