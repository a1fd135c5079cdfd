/*
 * Declares a layout reader specialised for page views. Property handling for all three input
 * formats stays with the base class, while node creation and table verification are tied to the
 * page view's own types.
 */
#pragma once

#include "ember/editor-support/layout-loader/LayoutReader.h"

namespace studio {

// Class "PageView": read exactly as a layout; the loader adds its children as pages.
class PageViewReader : public LayoutReader {
public:
    static PageViewReader* getInstance();
    // Returns the shared reader as a Ref, not a new object for each call.
    static ember::Ref* createInstance();

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    // Must be overridden, because the inherited version would not create a page view.
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
