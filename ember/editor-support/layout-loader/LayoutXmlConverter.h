#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

namespace tinyxml2 {
class XMLElement;
}

namespace studio {

struct LybNodeTree;

// Turns the layout editor's XML documents into binary layouts: walks the node tree and
// lets each node's reader write its option table. Readers append the sprite sheets of
// their frame images to the list, which becomes the file's textures.
class LayoutXmlConverter {
public:
    static LayoutXmlConverter* getInstance();

    static std::string getGUIClassName(const std::string& name);

    // The element must exist; the class type is its "ctype", such as "PanelObjectData".
    flatbuffers::Offset<LybNodeTree> createNodeTree(const tinyxml2::XMLElement* objectData,
                                                    const std::string& classType);

    // The builder that node trees are written into; set while a document converts.
    flatbuffers::FlatBufferBuilder* getBuilder() const { return _builder; }
    void setBuilder(flatbuffers::FlatBufferBuilder* builder) { _builder = builder; }

    // Appended each time it is met, duplicates included, as a string of that builder.
    void addSpriteSheet(flatbuffers::FlatBufferBuilder* builder, const std::string& plist);
    const std::vector<flatbuffers::Offset<flatbuffers::String>>& getSpriteSheets() const { return _spriteSheets; }
    void clearSpriteSheets() { _spriteSheets.clear(); }

    // An editor document (its text) to a whole layout file; false, with a log, when the
    // text is no such document. "source" names it in the log.
    bool convert(const std::string& xml, const std::string& source, std::vector<uint8_t>& layout);
    bool convertFile(const std::string& xmlFile, const std::string& layoutFile);

private:
    LayoutXmlConverter();
    LayoutXmlConverter(const LayoutXmlConverter&) = delete;
    LayoutXmlConverter& operator=(const LayoutXmlConverter&) = delete;

    std::vector<flatbuffers::Offset<flatbuffers::String>> _spriteSheets;
    flatbuffers::FlatBufferBuilder* _builder = nullptr;
};

// What the readers call for each image element they convert: a frame image (type 1)
// enters the converter's list of sprite sheets.
void recordSpriteSheet(flatbuffers::FlatBufferBuilder* builder, int resourceType, const std::string& plist);

} // namespace studio
