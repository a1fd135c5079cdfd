/*
 * Declares the reader that fills check boxes from JSON, binary and FlatBuffers layouts and writes
 * the FlatBuffers form from editor XML. It adds no fields of its own, so one shared instance can
 * serve many widgets.
 */
#pragma once

#include <string>

#include "ember/editor-support/layout-loader/WidgetReader.h"

namespace studio {

// Class "CheckBox".
class CheckBoxReader : public WidgetReader {
public:
    static CheckBoxReader* getInstance();
    static ember::Ref* createInstance();

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // Expects a check button; a node of another type, or a null table, is left as it is.
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* checkBoxOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* checkBoxOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // "Normal" and "Default" are files, every other name a sprite frame.
    virtual int parseResourceType(const std::string& typeName);
};

} // namespace studio
