/*
 * Declares the reader for camera nodes. One override turns an XML element into a FlatBuffers
 * options table; the others check such a table, apply it to a node that exists, or create a node
 * from it. Callers get the reader through the two static functions.
 */
#pragma once

#include "ember/core/Ref.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace ember {
class CameraBackgroundSkyBoxBrush;
}

namespace studio {

// Class "UserCamera": a perspective camera with its clip planes, flag and sky box.
class UserCameraReader : public ember::Ref, public NodeReaderProtocol {
public:
    static UserCameraReader* getInstance();
    static ember::Ref* createInstance();

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    static int getResourceType(const char* text);
};

} // namespace studio
