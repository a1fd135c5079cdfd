#pragma once

namespace flatbuffers {
class FlatBufferBuilder;
class Table;
template <typename T>
struct Offset;
} // namespace flatbuffers

namespace tinyxml2 {
class XMLElement;
}

namespace studio {

// The common options (LybWidgetOptions) of an editor element, shared by the node and
// widget readers; only widgets carry the callback type and name.
flatbuffers::Offset<flatbuffers::Table> createCommonOptionsFromXml(const tinyxml2::XMLElement* objectData,
                                                                   flatbuffers::FlatBufferBuilder* builder,
                                                                   bool withCallbacks);

} // namespace studio
