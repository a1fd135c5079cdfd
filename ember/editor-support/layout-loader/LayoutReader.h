#pragma once

#include <cstdint>
#include <string>

#include "ember/editor-support/layout-loader/WidgetReader.h"

namespace ember {
namespace ui {
class Layout;
}
} // namespace ember

namespace studio {

struct LybLayoutOptions;
struct LybResourceData;

// Class "Layout" (and the old "Panel"). The scroll, list and page view readers share its
// background, clipping and nine-slice handling: their tables begin with the same fields.
class LayoutReader : public WidgetReader {
public:
    static LayoutReader* getInstance();
    static ember::Ref* createInstance();

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* layoutOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* layoutOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // The editor's "Type" text: "Normal" and "Default" are files, the rest frames.
    static int getResourceType(const std::string& text);

protected:
    // The layout part of an editor element, as read before it is written.
    struct LayoutPart {
        bool clipAble = false, scale9Enabled = false;
        int colorType = 0;
        uint8_t bgColorOpacity = 255;
        uint8_t bgColor[3] = {0, 0, 0}, bgStartColor[3] = {0, 0, 0}, bgEndColor[3] = {0, 0, 0};
        float colorVectorX = 0, colorVectorY = -0.5f;
        float capInsets[4] = {0, 0, 0, 0};
        float scale9Width = 0, scale9Height = 0;
        std::string path, plistFile;
        int resourceType = 0;
    };
    // False when the attribute or element is not one of the layout part.
    static bool readLayoutAttribute(LayoutPart& part, const std::string& key, const char* value);
    static bool readLayoutElement(LayoutPart& part, const tinyxml2::XMLElement* element,
                                  flatbuffers::FlatBufferBuilder* builder);
    static flatbuffers::Offset<LybResourceData> writeImageData(flatbuffers::FlatBufferBuilder* builder,
                                                               const LayoutPart& part);

    // Clipping, background colours and image, and the widget's own colour (the table's
    // fields 1 to 11, the same in every container table).
    static void setLayoutPartWithFlatBuffers(ember::ui::Layout* layout, const LybLayoutOptions* options);
    // The size last: nine-slice size, else the common size unless the size follows content.
    static void setLayoutSizeWithFlatBuffers(ember::ui::Layout* layout, const LybLayoutOptions* options);
};

} // namespace studio
