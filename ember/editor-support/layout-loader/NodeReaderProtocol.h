#pragma once

namespace flatbuffers {
class FlatBufferBuilder;
class Table;
class Verifier;
template <typename T>
struct Offset;
} // namespace flatbuffers

namespace tinyxml2 {
class XMLElement;
}

namespace ember {
class Node;
}

namespace studio {

// One reader per node class of a binary layout: converts an editor element into the
// class's option table, applies such a table to a node, and creates the node from it.
class NodeReaderProtocol {
public:
    virtual ~NodeReaderProtocol() = default;

    virtual flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) = 0;
    virtual void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) = 0;
    virtual ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) = 0;

    // Layout files are read in place, so a reader checks that its own table lies inside
    // the buffer before the tree is built. The default knows only the common pattern of
    // a table whose field 0 is the common options; readers with more fields check them.
    virtual bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const;
};

} // namespace studio
