#pragma once

#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace studio {

// State shared by the readers while editor XML is turned into a binary layout: the sprite
// sheets that images of resource type 1 name, and how image types are read.
class LayoutXmlConverter {
public:
    static LayoutXmlConverter* getInstance();

    // String offsets in the builder the readers are writing into.
    std::vector<flatbuffers::Offset<flatbuffers::String>>& getTextureSheets() { return _textureSheets; }
    void clearTextureSheets() { _textureSheets.clear(); }
    // On: an image "Type" of "MarkedSubImage" is a plain file too.
    bool isMarkedSubImageMode() const { return _markedSubImageMode; }
    void setMarkedSubImageMode(bool on) { _markedSubImageMode = on; }

private:
    LayoutXmlConverter() = default;

    std::vector<flatbuffers::Offset<flatbuffers::String>> _textureSheets;
    bool _markedSubImageMode = false;
};

}  // namespace studio
