#pragma once

// Pieces shared by the 3D layout readers: the vector struct of their option tables, the
// small text rules of the editor's XML, and reads of optional fields.

#include <cstdint>
#include <string>

#include <flatbuffers/flatbuffers.h>

namespace tinyxml2 {
class XMLElement;
}

namespace studio {

struct LybResourceData;

FLATBUFFERS_MANUALLY_ALIGNED_STRUCT(4) FlatVec3 {
    float x;
    float y;
    float z;
};
FLATBUFFERS_STRUCT_END(FlatVec3, 12);

namespace reader3d {

constexpr flatbuffers::voffset_t field(int number) { return static_cast<flatbuffers::voffset_t>(4 + 2 * number); }

// True exactly for "True".
bool isTrue(const char* text);
// "LIGHT0" ... "LIGHT12" give their bit; any other text keeps the current value.
int lightFlag(const char* text, int current);
// The image resource type: "Normal" and "Default" 0, else 1 (a sprite frame).
int imageResourceType(const char* text);

struct ImageReference {
    std::string path;
    std::string plist;
    int type = 0;
};

// Reads "Path", "Plist" and "Type" of an image element; a type of 1 adds its sheet to the
// converter's list.
ImageReference readImage(const tinyxml2::XMLElement* element, flatbuffers::FlatBufferBuilder* builder);
// The path string, the plist string, then the table (fields added type, plist, path).
flatbuffers::Offset<LybResourceData> writeResource(flatbuffers::FlatBufferBuilder* builder, const std::string& path,
                                                   const std::string& plist, int type);
std::string pathOf(const flatbuffers::Table* options, int fieldNumber);

} // namespace reader3d
} // namespace studio
