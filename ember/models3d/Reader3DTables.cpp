/*
 * Turns the 3D editor's XML text values into the numbers and FlatBuffers tables that the 3D layout
 * readers share. Reading an image element also records its sprite sheet with the converter, and
 * pathOf is the reverse side, taking a path back out of a finished table.
 */
#include "ember/models3d/Reader3DTables.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"

namespace studio {
namespace reader3d {

bool isTrue(const char* text) { return text && std::strcmp(text, "True") == 0; }

// "LIGHT3" gives 1 << 3, which is 8. The text must not be null, since a string is built from it.
int lightFlag(const char* text, int current) {
    for (int bit = 0; bit <= 12; ++bit) {
        if (std::string(text) == "LIGHT" + std::to_string(bit)) return 1 << bit;
    }
    return current;
}

int imageResourceType(const char* text) {
    // A missing text counts as the empty string and so gives 1.
    const std::string type = text ? text : "";
    if (type == "Normal" || type == "Default") return 0;
    return 1;
}

ImageReference readImage(const tinyxml2::XMLElement* element, flatbuffers::FlatBufferBuilder* builder) {
    ImageReference image;
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string name = attribute->Name();
        if (name == "Path")
            image.path = attribute->Value();
        else if (name == "Plist")
            image.plist = attribute->Value();
        else if (name == "Type")
            image.type = imageResourceType(attribute->Value());
    }
    // Done after the loop because attributes may come in any order, and both type and plist are
    // needed.
    recordSpriteSheet(builder, image.type, image.plist);
    return image;
}

flatbuffers::Offset<LybResourceData> writeResource(flatbuffers::FlatBufferBuilder* builder, const std::string& path,
                                                   const std::string& plist, int type) {
    // FlatBuffers does not allow a string to be created while a table is open, so both come first.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    return CreateLybResourceData(*builder, pathOffset, plistOffset, type);
}

// A missing resource or path gives an empty string. Field 2, for example, is looked up at vtable
// offset 8.
std::string pathOf(const flatbuffers::Table* options, int fieldNumber) {
    const auto* resource = options->GetPointer<const LybResourceData*>(field(fieldNumber));
    return resource && resource->path() ? resource->path()->str() : std::string();
}

} // namespace reader3d
} // namespace studio
