#pragma once

#include "ember/editor-support/layout-loader/LayoutReader.h"
#include "ember/widgets/ScrollView.h"

namespace studio {

// Class "ScrollView": a layout plus the inner container, direction, bounce and bars.
class ScrollViewReader : public LayoutReader {
public:
    static ScrollViewReader* getInstance();
    static ember::Ref* createInstance();
    // A direction number of a file, cut toward zero; NaN and numbers that name no direction
    // give the fallback, the reader's default.
    static ember::ui::ScrollView::Direction directionOf(double number, ember::ui::ScrollView::Direction fallback);

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* options) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace studio
