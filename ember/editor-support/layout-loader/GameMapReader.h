#pragma once

#include <string>

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace ember {
class TMXMapInfo;
}

namespace studio {

// Class "GameMap": a tile map from its TMX file. A missing file, or a map with a visible
// layer that no tile set can draw, becomes a plain node that keeps the common options
// (the latter with a label naming the layer).
class GameMapReader : public ember::Ref, public NodeReaderProtocol {
public:
    static GameMapReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* gameMapOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* gameMapOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // True when every layer passes; otherwise failedLayer names the first that does not
    // (empty for a map without layers).
    static bool checkTiles(const ember::TMXMapInfo* mapInfo, std::string& failedLayer);
};

} // namespace studio
