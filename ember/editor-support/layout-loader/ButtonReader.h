#pragma once

#include <string>

#include "ember/editor-support/layout-loader/WidgetReader.h"

namespace studio {

// Class "Button" (and the old "TextButton").
class ButtonReader : public WidgetReader {
public:
    static ButtonReader* getInstance();
    static ember::Ref* createInstance();

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* buttonOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* buttonOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // The editor's resource type names: "Normal" and "Default" are files, the rest frames.
    static int parseResourceType(const std::string& typeName);
};

} // namespace studio
