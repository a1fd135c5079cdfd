/*
 * Declares the list view reader, which overrides the scroll view steps for three kinds of input: a
 * JSON dictionary, a binary node tree and a FlatBuffers table. The first two fill a widget the
 * caller already has. For the third, an XML element becomes an option table, which can later be
 * verified, applied to a node or turned into a new one.
 */
#pragma once

#include "ember/editor-support/layout-loader/ScrollViewReader.h"

namespace studio {

// Class "ListView": a scroll view plus item gravity and margin.
class ListViewReader : public ScrollViewReader {
public:
    static ListViewReader* getInstance();
    static ember::Ref* createInstance();

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
