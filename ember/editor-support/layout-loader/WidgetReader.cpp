/*
 * Applies stored widget options to a live Widget from three kinds of source: a JSON dictionary, a
 * tree of binary nodes, and a FlatBuffers table. The JSON and FlatBuffers paths write straight to
 * the widget. The binary path sees one key at a time, so it collects values that belong together
 * in member fields and writes them out in endSetBasicProperties, which makes the begin, per-key,
 * end order binding. The text converters set in the constructor serve that binary path, and both
 * getResourcePath overloads share one file-level directory.
 */
#include "ember/editor-support/layout-loader/WidgetReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/director/Director.h"
#include "ember/core/Utils.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/CommonOptionsXml.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/widgets/LayoutComponent.h"
#include "ember/widgets/LayoutParameter.h"
#include "ember/widgets/Widget.h"

namespace studio {

using ember::ui::Widget;

namespace {

// Put in front of resource names without a separator, so the directory has to bring its own slash:
// "ui/" and "a.png" give "ui/a.png".
std::string s_filePath;

// Having both edges maps to CENTER, and text that matches none of the names falls back to NONE
// instead of failing.
ember::ui::LayoutComponent::HorizontalEdge horizontalEdgeOf(const std::string& text) {
    using Edge = ember::ui::LayoutComponent::HorizontalEdge;
    if (text == "LeftEdge") return Edge::LEFT;
    if (text == "RightEdge") return Edge::RIGHT;
    if (text == "BothEdge") return Edge::CENTER;
    return Edge::NONE;
}

ember::ui::LayoutComponent::VerticalEdge verticalEdgeOf(const std::string& text) {
    using Edge = ember::ui::LayoutComponent::VerticalEdge;
    if (text == "BottomEdge") return Edge::BOTTOM;
    if (text == "TopEdge") return Edge::TOP;
    if (text == "BothEdge") return Edge::CENTER;
    return Edge::NONE;
}

// Type 1 builds a linear parameter and type 2 a relative one. For another type, or without a
// "layoutParameter" entry, the widget keeps the parameter it has.
void setJsonLayoutParameter(Widget* widget, const rapidjson::Value& options) {
    auto* json = JsonDictionaryHelper::getInstance();
    if (!json->hasMember(options, "layoutParameter")) return;
    const rapidjson::Value& parameterDict = json->getSubDictionary(options, "layoutParameter");
    ember::ui::LayoutParameter* parameter = nullptr;
    switch (json->getIntValue(parameterDict, "type")) {
        case 1: {
            auto* linear = ember::ui::LinearLayoutParameter::create();
            linear->setGravity(static_cast<ember::ui::LinearLayoutParameter::LinearGravity>(
                json->getIntValue(parameterDict, "gravity")));
            parameter = linear;
            break;
        }
        case 2: {
            auto* relative = ember::ui::RelativeLayoutParameter::create();
            const char* relativeName = json->getStringValue(parameterDict, "relativeName");
            const char* relativeToName = json->getStringValue(parameterDict, "relativeToName");
            // A null result is turned into an empty name, since a null pointer must not reach a
            // std::string.
            relative->setRelativeName(relativeName ? relativeName : "");
            relative->setRelativeToWidgetName(relativeToName ? relativeToName : "");
            relative->setAlign(static_cast<ember::ui::RelativeLayoutParameter::RelativeAlign>(
                json->getIntValue(parameterDict, "align")));
            parameter = relative;
            break;
        }
        default:
            return;
    }
    // Margins are common to both kinds, so they are set once after the switch; "marginDown" fills
    // the bottom side.
    parameter->setMargin(ember::ui::Margin(
        json->getFloatValue(parameterDict, "marginLeft"), json->getFloatValue(parameterDict, "marginTop"),
        json->getFloatValue(parameterDict, "marginRight"), json->getFloatValue(parameterDict, "marginDown")));
    widget->setLayoutParameter(parameter);
}

} // namespace

// The converters are callable members, and valueToBool goes through valueToInt when it is called,
// so replacing valueToInt changes how flags are read as well. Only text that converts to 1 is
// true: "1" passes, while "0", "2" and "true" do not, because atoi yields 0 for text without
// leading digits.
WidgetReader::WidgetReader() {
    valueToInt = [](const std::string& text) { return std::atoi(text.c_str()); };
    valueToBool = [this](const std::string& text) { return valueToInt(text) == 1; };
    valueToFloat = [](const std::string& text) {
        return static_cast<float>(ember::utils::atofTruncated(text.c_str()));
    };
}

WidgetReader::~WidgetReader() = default;

// Created on the first call. If the allocation fails the result is null, and the next call tries
// again because the pointer is still unset.
WidgetReader* WidgetReader::getInstance() {
    static WidgetReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) WidgetReader();
    return s_instance;
}

ember::Ref* WidgetReader::createInstance() { return getInstance(); }

void WidgetReader::setFilePath(const std::string& directory) { s_filePath = directory; }

const std::string& WidgetReader::getFilePath() { return s_filePath; }

// Most properties are written whether or not their key is present, so a missing key puts the
// helper's fallback on the widget. The exceptions test hasMember first: "ignoreSize", "visible"
// and the layout parameter keep the widget's own state when absent.
void WidgetReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    auto* json = JsonDictionaryHelper::getInstance();
    if (json->hasMember(options, "ignoreSize"))
        widget->ignoreContentAdaptWithSize(json->getBooleanValue(options, "ignoreSize"));
    widget->setSizeType(static_cast<Widget::SizeType>(json->getIntValue(options, "sizeType")));
    widget->setPositionType(static_cast<Widget::PositionType>(json->getIntValue(options, "positionType")));
    widget->setSizePercent(
        ember::Vec2(json->getFloatValue(options, "sizePercentX"), json->getFloatValue(options, "sizePercentY")));
    widget->setPositionPercent(ember::Vec2(json->getFloatValue(options, "positionPercentX"),
                                           json->getFloatValue(options, "positionPercentY")));
    // A widget that adapts to the screen takes the window size, and the stored "width" and
    // "height" are then not read.
    if (json->hasMember(options, "adaptScreen") && json->getBooleanValue(options, "adaptScreen"))
        widget->setContentSize(ember::Director::getInstance()->getWinSize());
    else
        widget->setContentSize(
            ember::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    widget->setTag(json->getIntValue(options, "tag"));
    widget->setActionTag(json->getIntValue(options, "actiontag"));
    widget->setTouchEnabled(json->getBooleanValue(options, "touchAble"));
    widget->setName(json->getStringValue(options, "name", "default"));
    widget->setPosition(ember::Vec2(json->getFloatValue(options, "x"), json->getFloatValue(options, "y")));
    // The fallback has to be 1 here, since a missing scale read as 0 would shrink the widget to
    // nothing.
    widget->setScaleX(json->getFloatValue(options, "scaleX", 1.0f));
    widget->setScaleY(json->getFloatValue(options, "scaleY", 1.0f));
    widget->setRotation(json->getFloatValue(options, "rotation"));
    if (json->hasMember(options, "visible")) widget->setVisible(json->getBooleanValue(options, "visible"));
    widget->setLocalZOrder(json->getIntValue(options, "ZOrder"));
    setJsonLayoutParameter(widget, options);
}

// Opacity and anchor point stay as they are when their keys are absent, while missing colour
// channels become 255 and so tend to white. Channels are narrowed to eight bits, not clamped: a
// stored 300 becomes 44.
void WidgetReader::setColorPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    auto* json = JsonDictionaryHelper::getInstance();
    if (json->hasMember(options, "opacity"))
        widget->setOpacity(static_cast<uint8_t>(json->getIntValue(options, "opacity")));
    widget->setColor(ember::Color3B(static_cast<uint8_t>(json->getIntValue(options, "colorR", 255)),
                                    static_cast<uint8_t>(json->getIntValue(options, "colorG", 255)),
                                    static_cast<uint8_t>(json->getIntValue(options, "colorB", 255))));
    const bool hasX = json->hasMember(options, "anchorPointX");
    const bool hasY = json->hasMember(options, "anchorPointY");
    if (hasX || hasY) {
        const ember::Vec2& current = widget->getAnchorPoint();
        // Each axis falls back on its own: with a current anchor of (0.5, 0.5) and only
        // "anchorPointX" stored as 1, the result is (1, 0.5).
        widget->setAnchorPoint(ember::Vec2(hasX ? json->getFloatValue(options, "anchorPointX") : current.x,
                                           hasY ? json->getFloatValue(options, "anchorPointY") : current.y));
    }
    widget->setFlippedX(json->getBooleanValue(options, "flipX"));
    widget->setFlippedY(json->getBooleanValue(options, "flipY"));
}

// Has to run before the per-key setters. Position, opacity and anchor point are loaded from the
// widget, so that a key the data leaves out writes back the old value at the end. Colour is
// different: it restarts from white, on the widget as well as in the collected value.
void WidgetReader::beginSetBasicProperties(Widget* widget) {
    _position = widget->getPosition();
    _color = ember::Color3B(255, 255, 255);
    widget->setColor(_color);
    _opacity = widget->getOpacity();
    _savedAnchorPoint = widget->getAnchorPoint();
}

// Writes out what the per-key setters collected, so it must follow the last of them. Waiting until
// here means pairs such as x and y, or width and height, arrive complete and in whatever order the
// data lists them.
void WidgetReader::endSetBasicProperties(Widget* widget) {
    widget->setPositionPercent(ember::Vec2(_positionPercentX, _positionPercentY));
    widget->setSizePercent(ember::Vec2(_sizePercentX, _sizePercentY));
    // The window size replaces a width and height collected from the data.
    if (_isAdaptScreen) {
        const ember::Size& window = ember::Director::getInstance()->getWinSize();
        _width = window.width;
        _height = window.height;
    }
    widget->setColor(_color);
    widget->setOpacity(static_cast<uint8_t>(_opacity));
    // Tested only now, after all keys are read, so an "ignoreSize" that comes later than "width"
    // still counts. A widget that ignores the stored size keeps the one it has.
    if (!widget->isIgnoreContentAdaptWithSize()) widget->setContentSize(ember::Size(_width, _height));
    widget->setPosition(_position);
    widget->setAnchorPoint(_savedAnchorPoint);
}

// Handles one key and returns whether it knew it, so a caller can offer a refused key to another
// setter such as setColorPropFromBinary. Sizes, percentages and position are only collected in
// members and reach the widget in endSetBasicProperties; the other keys take effect at once. The
// value must not be null, as the "name" branch reads its first character. The loader and child are
// used only for "layoutParameter", whose content lies in child nodes.
bool WidgetReader::setBasicPropFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* child,
                                          const std::string& key, const char* value) {
    if (key == "ignoreSize")
        widget->ignoreContentAdaptWithSize(valueToBool(value));
    else if (key == "sizeType")
        widget->setSizeType(static_cast<Widget::SizeType>(valueToInt(value)));
    else if (key == "positionType")
        widget->setPositionType(static_cast<Widget::PositionType>(valueToInt(value)));
    else if (key == "sizePercentX")
        _sizePercentX = valueToFloat(value);
    else if (key == "sizePercentY")
        _sizePercentY = valueToFloat(value);
    else if (key == "positionPercentX")
        _positionPercentX = valueToFloat(value);
    else if (key == "positionPercentY")
        _positionPercentY = valueToFloat(value);
    else if (key == "width")
        _width = valueToFloat(value);
    else if (key == "height")
        _height = valueToFloat(value);
    else if (key == "tag")
        widget->setTag(valueToInt(value));
    else if (key == "actiontag")
        widget->setActionTag(valueToInt(value));
    else if (key == "touchAble")
        widget->setTouchEnabled(valueToBool(value));
    else if (key == "name")
        widget->setName(*value ? value : "default");
    else if (key == "x")
        _position.x = valueToFloat(value);
    else if (key == "y")
        _position.y = valueToFloat(value);
    else if (key == "scaleX")
        widget->setScaleX(valueToFloat(value));
    else if (key == "scaleY")
        widget->setScaleY(valueToFloat(value));
    else if (key == "rotation")
        widget->setRotation(valueToFloat(value));
    else if (key == "visible")
        widget->setVisible(valueToBool(value));
    else if (key == "ZOrder")
        widget->setLocalZOrder(valueToInt(value));
    else if (key == "layoutParameter") {
        // The "type" entry may come after the entries that depend on it, so both kinds are filled
        // side by side and the choice is made after the loop.
        auto* linear = ember::ui::LinearLayoutParameter::create();
        auto* relative = ember::ui::RelativeLayoutParameter::create();
        ember::ui::Margin margin(0, 0, 0, 0);
        // Stays -1 when no "type" entry is found, and then neither parameter is attached.
        int type = -1;
        const int count = child->getChildCount(loader);
        BinaryLayoutNode* entries = child->getChildren(loader);
        // The pointer is tested along with the count, so a node without a child array is passed
        // over.
        for (int i = 0; entries && i < count; ++i) {
            const std::string name = entries[i].getName(loader);
            const char* text = entries[i].getValue(loader);
            if (name == "type")
                type = valueToInt(text);
            else if (name == "gravity")
                linear->setGravity(static_cast<ember::ui::LinearLayoutParameter::LinearGravity>(valueToInt(text)));
            else if (name == "relativeName")
                relative->setRelativeName(text);
            else if (name == "relativeToName")
                relative->setRelativeToWidgetName(text);
            else if (name == "align")
                relative->setAlign(static_cast<ember::ui::RelativeLayoutParameter::RelativeAlign>(valueToInt(text)));
            else if (name == "marginLeft")
                margin.left = valueToFloat(text);
            else if (name == "marginTop")
                margin.top = valueToFloat(text);
            else if (name == "marginRight")
                margin.right = valueToFloat(text);
            else if (name == "marginDown")
                margin.bottom = valueToFloat(text);
        }
        linear->setMargin(margin);
        relative->setMargin(margin);
        // With "type" 2, the relative parameter is attached and a "gravity" entry has no effect on
        // the widget. The key counts as handled even if neither type matches.
        if (type == 1)
            widget->setLayoutParameter(linear);
        else if (type == 2)
            widget->setLayoutParameter(relative);
    } else {
        return false;
    }
    return true;
}

// Follows the same contract as setBasicPropFromBinary: true for a known key, and valid only
// between begin and end. Flips act at once, while opacity, colour and anchor point wait for
// endSetBasicProperties. Since colour starts from white, data holding only "colorR" with 0 ends as
// (0, 255, 255).
bool WidgetReader::setColorPropFromBinary(Widget* widget, const std::string& key, const char* value) {
    if (key == "opacity")
        _opacity = valueToInt(value);
    else if (key == "colorR")
        _color.r = static_cast<uint8_t>(valueToInt(value));
    else if (key == "colorG")
        _color.g = static_cast<uint8_t>(valueToInt(value));
    else if (key == "colorB")
        _color.b = static_cast<uint8_t>(valueToInt(value));
    else if (key == "flipX")
        widget->setFlippedX(valueToBool(value));
    else if (key == "flipY")
        widget->setFlippedY(valueToBool(value));
    else if (key == "anchorPointX")
        _savedAnchorPoint.x = valueToFloat(value);
    else if (key == "anchorPointY")
        _savedAnchorPoint.y = valueToFloat(value);
    else
        return false;
    return true;
}

// Runs the whole begin, per-key, end sequence over the children of the node, each child being one
// key with its value. A null argument leaves the widget untouched.
void WidgetReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    if (!widget || !loader || !node) return;
    beginSetBasicProperties(widget);
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        const std::string key = children[i].getName(loader);
        // The result is not used, so a key the setter does not know is passed over and reading
        // goes on.
        setBasicPropFromBinary(widget, loader, &children[i], key, children[i].getValue(loader));
    }
    endSetBasicProperties(widget);
}

// Type 0 names a file below the set directory and type 1 is taken as it stands. A missing name or
// another type gives an empty path, which callers have to expect.
std::string WidgetReader::getResourcePath(const rapidjson::Value& dict, const std::string& key, int texType) {
    const char* name = JsonDictionaryHelper::getInstance()->getStringValue(dict, key.c_str());
    if (!name) return std::string();
    if (texType == 0) return s_filePath + name;
    if (texType == 1) return name;
    return std::string();
}

// The name is the value of the node's first child; further children are not looked at. Types are
// treated as in the JSON overload.
std::string WidgetReader::getResourcePath(BinaryLayoutLoader* loader, BinaryLayoutNode* node, int texType) {
    BinaryLayoutNode* path = node ? node->getChildren(loader) : nullptr;
    if (!path) return std::string();
    const std::string name = path->getValue(loader);
    // Names of one or two characters count as no path: "ab" gives an empty result, while "a.b" is
    // used.
    if (name.size() <= 2) return std::string();
    if (texType == 0) return s_filePath + name;
    if (texType == 1) return name;
    return std::string();
}

flatbuffers::Offset<flatbuffers::Table> WidgetReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    return createCommonOptionsFromXml(objectData, builder, true);
}

// The table is cast without a check of its type, so it must really be a LybWidgetOptions. A node
// that is not a Widget, or a null table, ends the call with nothing changed and nothing reported.
void WidgetReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* widgetOptions) {
    auto* widget = dynamic_cast<Widget*>(node);
    auto* options = reinterpret_cast<const LybWidgetOptions*>(widgetOptions);
    if (!widget || !options) return;

    widget->setCascadeColorEnabled(true);
    widget->setCascadeOpacityEnabled(true);
    // A starting value, which remains only if the table has no anchor point of its own.
    widget->setAnchorPoint(ember::Vec2(0, 0));

    // The stored ignoreSize is applied only while unify size is switched on. The last call of this
    // block turns the flag off whatever was stored, and it comes before the explicit content size
    // is set.
    widget->setUnifySizeEnabled(true);
    widget->ignoreContentAdaptWithSize(options->ignoreSize());
    widget->setUnifySizeEnabled(false);
    widget->setLayoutComponentEnabled(true);
    widget->ignoreContentAdaptWithSize(false);

    // The editor always writes the six structs; a table without one keeps the widget's
    // own value for that property instead of reading through a null struct.
    if (auto* size = options->size()) widget->setContentSize(ember::Size(size->width(), size->height()));

    widget->setTag(options->tag());
    widget->setActionTag(options->actionTag());

    if (auto* extension = ComExtensionData::create()) {
        extension->setCustomProperty(textOf(options->customProperty()));
        extension->setActionTag(options->actionTag());
        // An extension from an earlier pass is removed first, so that applying options twice to
        // one widget leaves a single component under this name.
        if (widget->getComponent(ComExtensionData::COMPONENT_NAME))
            widget->removeComponent(ComExtensionData::COMPONENT_NAME);
        widget->addComponent(extension);
    }

    widget->setTouchEnabled(options->touchEnabled());
    widget->setName(textOf(options->name()));

    if (auto* position = options->position()) widget->setPosition(ember::Vec2(position->x(), position->y()));
    if (auto* scale = options->scale()) {
        widget->setScaleX(scale->x());
        widget->setScaleY(scale->y());
    }
    if (auto* skew = options->rotationSkew()) {
        widget->setRotationSkewX(skew->rotationSkewX());
        widget->setRotationSkewY(skew->rotationSkewY());
    }

    widget->setVisible(options->visible());
    widget->setLocalZOrder(options->zOrder());

    if (auto* color = options->color()) widget->setColor(ember::Color3B(color->r(), color->g(), color->b()));
    widget->setOpacity(options->alpha());

    if (auto* anchor = options->anchorPoint()) widget->setAnchorPoint(ember::Vec2(anchor->x(), anchor->y()));

    widget->setFlippedX(options->flipX());
    widget->setFlippedY(options->flipY());

    // Only the names are recorded on the widget; no callback is connected here.
    widget->setCallbackType(textOf(options->callBackType()));
    widget->setCallbackName(textOf(options->callBackName()));

    setLayoutComponentPropsWithFlatBuffers(widget, widgetOptions);
}

// Takes a plain Node, not just a Widget. Without a layout table it returns before binding, so such
// a node does not gain a layout component from this call.
void WidgetReader::setLayoutComponentPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* widgetOptions) {
    auto* options = reinterpret_cast<const LybWidgetOptions*>(widgetOptions);
    const LybLayoutComponentTable* table = options ? options->layoutComponent() : nullptr;
    if (!node || !table) return;
    auto* layout = ember::ui::LayoutComponent::bindLayoutComponent(node);
    if (!layout) return;
    // Switches and values are stored separately, and both are copied as they are: a percentage is
    // set even when its switch is off.
    layout->setPositionPercentXEnabled(table->positionXPercentEnabled());
    layout->setPositionPercentYEnabled(table->positionYPercentEnabled());
    layout->setPositionPercentX(table->positionXPercent());
    layout->setPositionPercentY(table->positionYPercent());
    layout->setPercentWidthEnabled(table->sizeXPercentEnable());
    layout->setPercentHeightEnabled(table->sizeYPercentEnable());
    layout->setPercentWidth(table->sizeXPercent());
    layout->setPercentHeight(table->sizeYPercent());
    // Horizontal stretch drives the width and vertical stretch the height.
    layout->setStretchWidthEnabled(table->stretchHorizontalEnabled());
    layout->setStretchHeightEnabled(table->stretchVerticalEnabled());
    layout->setHorizontalEdge(horizontalEdgeOf(textOf(table->horizontalEdge())));
    layout->setVerticalEdge(verticalEdgeOf(textOf(table->verticalEdge())));
    layout->setTopMargin(table->topMargin());
    layout->setBottomMargin(table->bottomMargin());
    layout->setLeftMargin(table->leftMargin());
    layout->setRightMargin(table->rightMargin());
}

// A null table still yields a widget, with the state Widget::create gave it; null is returned only
// when the creation itself fails.
ember::Node* WidgetReader::createNodeWithFlatBuffers(const flatbuffers::Table* widgetOptions) {
    Widget* widget = Widget::create();
    if (!widget) return nullptr;
    setPropsWithFlatBuffers(widget, widgetOptions);
    return widget;
}

// Belongs before setPropsWithFlatBuffers, whose field accessors follow offsets in the buffer
// without bounds checks. FlatBuffers accepts a null table here, which fits the early return on
// null in that method.
bool WidgetReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybWidgetOptions*>(options));
}

} // namespace studio
