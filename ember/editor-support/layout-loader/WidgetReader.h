#pragma once

#include <functional>
#include <string>

#include <rapidjson/fwd.h>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"
#include "ember/editor-support/layout-loader/NodeReaderProtocol.h"

namespace ember {
namespace ui {
class Widget;
}
} // namespace ember

namespace studio {

class BinaryLayoutLoader;
class BinaryLayoutNode;

// The reader side of the legacy sources: JSON option objects and legacy binary nodes.
class WidgetReaderProtocol {
public:
    virtual ~WidgetReaderProtocol() = default;
    virtual void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) = 0;
    virtual void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) = 0;
};

// Reads the properties every widget has; base of all widget readers. Each reader class
// has its own singleton, and with it its own set of collected legacy binary values.
class WidgetReader : public ember::Ref, public WidgetReaderProtocol, public NodeReaderProtocol {
public:
    WidgetReader();
    ~WidgetReader() override;

    static WidgetReader* getInstance();
    static ember::Ref* createInstance();

    void setPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options) override;
    virtual void setColorPropsFromJsonDictionary(ember::ui::Widget* widget, const rapidjson::Value& options);
    void setPropsFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) override;

    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* widgetOptions) override;
    ember::Node* createNodeWithFlatBuffers(const flatbuffers::Table* widgetOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    void setLayoutComponentPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* widgetOptions);

    void beginSetBasicProperties(ember::ui::Widget* widget);
    void endSetBasicProperties(ember::ui::Widget* widget);

    // texType: 0 a file under the layout's directory, 1 a sprite-frame name.
    std::string getResourcePath(const rapidjson::Value& dict, const std::string& key, int texType);
    std::string getResourcePath(BinaryLayoutLoader* loader, BinaryLayoutNode* node, int texType);

    // Directory (with its trailing "/") of the JSON or legacy binary layout being read;
    // file names of those layouts are relative to it.
    static void setFilePath(const std::string& directory);
    static const std::string& getFilePath();

protected:
    // One legacy binary key against the basic keys, then the colour keys; false when the
    // name is neither, so derived readers go on with their own keys.
    bool setBasicPropFromBinary(ember::ui::Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* child,
                                const std::string& key, const char* value);
    bool setColorPropFromBinary(ember::ui::Widget* widget, const std::string& key, const char* value);

    std::function<int(const std::string&)> valueToInt;
    std::function<bool(const std::string&)> valueToBool;
    std::function<float(const std::string&)> valueToFloat;

    float _sizePercentX = 0, _sizePercentY = 0;
    float _positionPercentX = 0, _positionPercentY = 0;
    float _width = 0, _height = 0;
    ember::Color3B _color{0, 0, 0};
    int _opacity = 255;
    ember::Vec2 _position;
    bool _isAdaptScreen = false;
    ember::Vec2 _savedAnchorPoint;
};

} // namespace studio
