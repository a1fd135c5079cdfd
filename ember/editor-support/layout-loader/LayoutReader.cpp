/*
 * Sets up layout containers (clipping, background colours and image, arrangement and size) from
 * JSON, binary nodes or FlatBuffers tables, and writes those tables from XML. The XML stage
 * gathers attributes and then child elements in one LayoutPart and writes the table only once that
 * is complete. A table is applied in a fixed order: the layout's own properties, the common widget
 * options, then the size. Defaults differ between the sources: a missing background colour depends
 * on the widget's class in JSON, but is black in the binary and FlatBuffers paths.
 */
#include "ember/editor-support/layout-loader/LayoutReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/director/Director.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/ListView.h"
#include "ember/widgets/PageView.h"
#include "ember/widgets/ScrollView.h"

namespace studio {

using ember::ui::Layout;
using ember::ui::Widget;

namespace {

// Keeps the low eight bits and does not clamp: 255 stays 255, 256 becomes 0 and -1 becomes 255.
uint8_t byteOf(int value) { return static_cast<uint8_t>(value); }

// Writes only the channels the element names, so the others keep the values the caller put in the
// array. Text that is no number reads as 0, and 300 wraps to 44.
void readRGB(const tinyxml2::XMLElement* element, uint8_t (&rgb)[3]) {
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const uint8_t byte = byteOf(std::atoi(attribute->Value()));
        if (key == "R")
            rgb[0] = byte;
        else if (key == "G")
            rgb[1] = byte;
        else if (key == "B")
            rgb[2] = byte;
    }
}

// A colour missing from the table counts as black.
ember::Color3B color3(const LybColor* color) {
    return color ? ember::Color3B(color->r(), color->g(), color->b()) : ember::Color3B(0, 0, 0);
}

// Each channel falls back on its own: with defaults (150, 200, 255) and only the red key present
// as 10, the result is (10, 200, 255).
ember::Color3B jsonColor(const rapidjson::Value& options, const char* r, const char* g, const char* b,
                         const ember::Color3B& defaults) {
    auto* json = JsonDictionaryHelper::getInstance();
    return ember::Color3B(byteOf(json->getIntValue(options, r, defaults.r)),
                          byteOf(json->getIntValue(options, g, defaults.g)),
                          byteOf(json->getIntValue(options, b, defaults.b)));
}

} // namespace

// Created on first use and then shared. A failed allocation gives null, and the next call tries
// again.
LayoutReader* LayoutReader::getInstance() {
    static LayoutReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) LayoutReader();
    return s_instance;
}

ember::Ref* LayoutReader::createInstance() { return getInstance(); }

// The match is exact and case-sensitive: the two names for a plain file give 0, and any other text
// gives 1, a sprite frame.
int LayoutReader::getResourceType(const std::string& text) { return (text == "Normal" || text == "Default") ? 0 : 1; }

// The common properties are applied before the cast, so a widget that is no layout still receives
// them and only the layout part is skipped.
void LayoutReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout) return;
    auto* json = JsonDictionaryHelper::getInstance();

    // A layout that adapts to the screen takes the window size and ignores its own width and
    // height. Otherwise a missing side counts as 0.
    if (json->hasMember(options, "adaptScreen") && json->getBooleanValue(options, "adaptScreen"))
        layout->setContentSize(ember::Director::getInstance()->getWinSize());
    else
        layout->setContentSize(
            ember::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));

    layout->setClippingEnabled(json->getBooleanValue(options, "clipAble"));
    const bool scale9 = json->getBooleanValue(options, "backGroundScale9Enable");
    layout->setBackGroundImageScale9Enabled(scale9);

    // Fallbacks for the plain colour and the gradient's end. The gradient's start needs none here,
    // since it falls back to white for every class.
    ember::Color3B colorDefault(150, 200, 255), endDefault(150, 200, 255);
    // The first match wins, so a widget that belongs to more than one of these classes takes the
    // colours of the earliest test. Changing the order could change the defaults of such widgets.
    if (dynamic_cast<ember::ui::PageView*>(layout)) {
        colorDefault = ember::Color3B(150, 150, 100);
        endDefault = ember::Color3B(255, 150, 100);
    } else if (dynamic_cast<ember::ui::ListView*>(layout)) {
        colorDefault = endDefault = ember::Color3B(150, 150, 255);
    } else if (dynamic_cast<ember::ui::ScrollView*>(layout)) {
        colorDefault = endDefault = ember::Color3B(255, 150, 100);
    }
    const ember::Color3B color = jsonColor(options, "bgColorR", "bgColorG", "bgColorB", colorDefault);
    const ember::Color3B start =
        jsonColor(options, "bgStartColorR", "bgStartColorG", "bgStartColorB", ember::Color3B(255, 255, 255));
    const ember::Color3B end = jsonColor(options, "bgEndColorR", "bgEndColorG", "bgEndColorB", endDefault);
    // Without either key the gradient vector is (0, -0.5).
    layout->setBackGroundColorVector(
        ember::Vec2(json->getFloatValue(options, "vectorX"), json->getFloatValue(options, "vectorY", -0.5f)));

    const int opacity = json->getIntValue(options, "bgColorOpacity", 100);
    layout->setBackGroundColorType(
        static_cast<Layout::BackGroundColorType>(json->getIntValue(options, "colorType", 1)));
    // The two overloads set different things, the gradient's pair and the single colour. Both are
    // set whatever the colour type is, so neither is left over from an earlier state.
    layout->setBackGroundColor(start, end);
    layout->setBackGroundColor(color);
    layout->setBackGroundColorOpacity(byteOf(opacity));

    // Without this dictionary a null value comes back, and the type reads as 0.
    const rapidjson::Value& imageData = json->getSubDictionary(options, "backGroundImageData");
    const int imageType = json->getIntValue(imageData, "resourceType");
    const std::string imagePath = getResourcePath(imageData, "path", imageType);
    layout->setBackGroundImage(imagePath, static_cast<Widget::TextureResType>(imageType));

    if (scale9)
        layout->setBackGroundImageCapInsets(ember::Rect(
            json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
            json->getFloatValue(options, "capInsetsWidth", 1), json->getFloatValue(options, "capInsetsHeight", 1)));

    // Without the key the layout keeps its present type. A key with a null value passes hasMember
    // but reads as 0, so it does set type 0.
    if (json->hasMember(options, "layoutType"))
        layout->setLayoutType(static_cast<Layout::Type>(json->getIntValue(options, "layoutType")));

    // The background image takes its tint and opacity from the widget's own colour keys, with
    // opaque white when they are missing.
    layout->setBackGroundImageColor(jsonColor(options, "colorR", "colorG", "colorB", ember::Color3B(255, 255, 255)));
    layout->setBackGroundImageOpacity(byteOf(json->getIntValue(options, "opacity", 255)));

    setColorPropsFromJsonDictionary(widget, options);
}

// Settings held in one node are applied as they are met, while those spread over several nodes,
// such as colours, vector and insets, are gathered and applied after the loop. The nodes may
// therefore come in any order. Null arguments and other widget types return before anything is
// changed.
void LayoutReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* layout = dynamic_cast<Layout*>(widget);
    if (!layout || !loader || !node) return;
    WidgetReader::setPropsFromBinary(widget, loader, node);
    beginSetBasicProperties(widget);

    // Starts from the layout's present opacity, so a node without bgColorOpacity leaves it as it
    // is.
    int opacity = layout->getBackGroundColorOpacity();
    // Channels the node lacks stay 0. A node with only bgColorR 200 gives (200, 0, 0), where JSON
    // would fill in the class defaults.
    int color[3] = {0, 0, 0}, start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
    float vectorX = 0, vectorY = 0;
    float caps[4] = {0, 0, 0, 0};
    // Applied even when the node has no layoutType, which then resets the layout to type 0. The
    // JSON path leaves the type alone in that case.
    int layoutType = 0;

    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // A key accepted by the common or the colour setter never reaches the chain below, so a
        // key added there must be one that both of them decline.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "adaptScreen")
            _isAdaptScreen = valueToBool(value);
        else if (key == "clipAble")
            layout->setClippingEnabled(valueToBool(value));
        else if (key == "backGroundScale9Enable")
            layout->setBackGroundImageScale9Enabled(valueToBool(value));
        else if (key == "bgColorR")
            color[0] = valueToInt(value);
        else if (key == "bgColorG")
            color[1] = valueToInt(value);
        else if (key == "bgColorB")
            color[2] = valueToInt(value);
        else if (key == "bgStartColorR")
            start[0] = valueToInt(value);
        else if (key == "bgStartColorG")
            start[1] = valueToInt(value);
        else if (key == "bgStartColorB")
            start[2] = valueToInt(value);
        else if (key == "bgEndColorR")
            end[0] = valueToInt(value);
        else if (key == "bgEndColorG")
            end[1] = valueToInt(value);
        else if (key == "bgEndColorB")
            end[2] = valueToInt(value);
        else if (key == "vectorX")
            vectorX = valueToFloat(value);
        else if (key == "vectorY")
            vectorY = valueToFloat(value);
        else if (key == "bgColorOpacity")
            opacity = valueToInt(value);
        else if (key == "colorType")
            layout->setBackGroundColorType(static_cast<Layout::BackGroundColorType>(valueToInt(value)));
        else if (key == "backGroundImageData") {
            // The type is the third entry. With fewer than three entries no background image is
            // set, whereas ImageViewReader treats such a node as a file.
            BinaryLayoutNode* entries = child->getChildren(loader);
            if (entries && child->getChildCount(loader) >= 3) {
                const int type = valueToInt(entries[2].getValue(loader));
                layout->setBackGroundImage(getResourcePath(loader, child, type),
                                           static_cast<Widget::TextureResType>(type));
            }
        } else if (key == "capInsetsX")
            caps[0] = valueToFloat(value);
        else if (key == "capInsetsY")
            caps[1] = valueToFloat(value);
        else if (key == "capInsetsWidth")
            caps[2] = valueToFloat(value);
        else if (key == "capInsetsHeight")
            caps[3] = valueToFloat(value);
        else if (key == "layoutType")
            layoutType = valueToInt(value);
    }

    // The channels are kept as int until here, then cut to a byte: 256 becomes 0.
    auto rgb = [](const int(&c)[3]) { return ember::Color3B(byteOf(c[0]), byteOf(c[1]), byteOf(c[2])); };
    layout->setBackGroundColor(rgb(start), rgb(end));
    layout->setBackGroundColor(rgb(color));
    layout->setBackGroundColorVector(ember::Vec2(vectorX, vectorY));
    layout->setBackGroundColorOpacity(byteOf(opacity));
    layout->setBackGroundImageColor(_color);
    layout->setBackGroundImageOpacity(byteOf(_opacity));
    // Asks the layout and not a local flag, so without a backGroundScale9Enable node the layout's
    // earlier setting decides. Insets the node lacks are 0.
    if (layout->isBackGroundImageScale9Enabled())
        layout->setBackGroundImageCapInsets(ember::Rect(caps[0], caps[1], caps[2], caps[3]));
    layout->setLayoutType(static_cast<Layout::Type>(layoutType));

    endSetBasicProperties(widget);
}

// Stores one XML attribute in the part and tells whether the key was known. Scale9Width and
// Scale9Height are the extent of the cap insets here, and the nine-slice size is read by
// readLayoutElement. BackColorAlpha wraps like a colour channel, so 256 would give 0.
bool LayoutReader::readLayoutAttribute(LayoutPart& part, const std::string& key, const char* value) {
    if (key == "ClipAble")
        part.clipAble = isTrue(value);
    else if (key == "ComboBoxIndex")
        part.colorType = std::atoi(value);
    else if (key == "BackColorAlpha")
        part.bgColorOpacity = byteOf(std::atoi(value));
    else if (key == "Scale9Enable")
        part.scale9Enabled = isTrue(value);
    else if (key == "Scale9OriginX")
        part.capInsets[0] = asFloat(value);
    else if (key == "Scale9OriginY")
        part.capInsets[1] = asFloat(value);
    else if (key == "Scale9Width")
        part.capInsets[2] = asFloat(value);
    else if (key == "Scale9Height")
        part.capInsets[3] = asFloat(value);
    else
        return false;
    return true;
}

// Reads one child element into the part and returns false for a name it does not know. All
// attributes must have been read before the first call, because the Size branch looks at
// scale9Enabled. A skipped Size still returns true, since the name is known.
bool LayoutReader::readLayoutElement(LayoutPart& part, const tinyxml2::XMLElement* element,
                                     flatbuffers::FlatBufferBuilder* builder) {
    const std::string name = element->Name();
    if (name == "Size") {
        // Without nine-slice the common size is the layout's size.
        if (!part.scale9Enabled) return true;
        for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            if (std::strcmp(attribute->Name(), "X") == 0)
                part.scale9Width = asFloat(attribute->Value());
            else if (std::strcmp(attribute->Name(), "Y") == 0)
                part.scale9Height = asFloat(attribute->Value());
        }
    } else if (name == "SingleColor") {
        // Channels missing from a colour element keep the defaults already held in the part.
        readRGB(element, part.bgColor);
    } else if (name == "FirstColor") {
        readRGB(element, part.bgStartColor);
    } else if (name == "EndColor") {
        readRGB(element, part.bgEndColor);
    } else if (name == "ColorVector") {
        for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            if (std::strcmp(attribute->Name(), "ScaleX") == 0)
                part.colorVectorX = asFloat(attribute->Value());
            else if (std::strcmp(attribute->Name(), "ScaleY") == 0)
                part.colorVectorY = asFloat(attribute->Value());
        }
    } else if (name == "FileData") {
        for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                part.path = attribute->Value();
            else if (key == "Plist")
                part.plistFile = attribute->Value();
            else if (key == "Type")
                part.resourceType = getResourceType(attribute->Value());
        }
        // Waits until all attributes are read, because the call needs both the type and the sheet,
        // and Plist may come before Type.
        recordSpriteSheet(builder, part.resourceType, part.plistFile);
    } else {
        return false;
    }
    return true;
}

// Both strings are finished before the table that refers to them, as FlatBuffers does not allow a
// string to be started inside an open table. Without a FileData element the part's initial path,
// sheet and type are written.
flatbuffers::Offset<LybResourceData> LayoutReader::writeImageData(flatbuffers::FlatBufferBuilder* builder,
                                                                  const LayoutPart& part) {
    auto path = builder->CreateString(part.path);
    auto plist = builder->CreateString(part.plistFile);
    return CreateLybResourceData(*builder, path, plist, part.resourceType);
}

// Builds the options from the inside out: the common options and the image data are finished
// tables before the layout table refers to them. The results of the two part readers are ignored,
// so unknown attributes and elements are passed over here.
flatbuffers::Offset<flatbuffers::Table> LayoutReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    LayoutPart part;
    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next())
        readLayoutAttribute(part, attribute->Name(), attribute->Value());
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement())
        readLayoutElement(part, child, builder);

    auto imageData = writeImageData(builder, part);
    // The alpha in these colours is fixed at 255 and color3 does not read it back. The
    // background's opacity travels separately as bgColorOpacity.
    const LybColor bgColor(255, part.bgColor[0], part.bgColor[1], part.bgColor[2]);
    const LybColor startColor(255, part.bgStartColor[0], part.bgStartColor[1], part.bgStartColor[2]);
    const LybColor endColor(255, part.bgEndColor[0], part.bgEndColor[1], part.bgEndColor[2]);
    // These structs are stored inside the options table itself, so local objects passed by address
    // are enough.
    const LybVec2 vector(part.colorVectorX, part.colorVectorY);
    const LybCapInsets caps(part.capInsets[0], part.capInsets[1], part.capInsets[2], part.capInsets[3]);
    const LybFlatSize scale9Size(part.scale9Width, part.scale9Height);
    auto options = CreateLybLayoutOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), imageData,
                                          part.clipAble, &bgColor, &startColor, &endColor, part.colorType,
                                          part.bgColorOpacity, &vector, &caps, &scale9Size, part.scale9Enabled);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Applies everything but the size and cap insets. It expects a layout and options that are not
// null, which setPropsWithFlatBuffers has checked.
void LayoutReader::setLayoutPartWithFlatBuffers(Layout* layout, const LybLayoutOptions* options) {
    layout->setClippingEnabled(options->clipAble());
    layout->setBackGroundImageScale9Enabled(options->backGroundScale9Enable());

    // A table without a vector leaves the layout's gradient direction alone, while missing colours
    // below turn black.
    if (auto* vector = options->colorVector()) layout->setBackGroundColorVector(ember::Vec2(vector->x(), vector->y()));
    layout->setBackGroundColorType(static_cast<Layout::BackGroundColorType>(options->colorType()));
    layout->setBackGroundColor(color3(options->bgStartColor()), color3(options->bgEndColor()));
    layout->setBackGroundColor(color3(options->bgColor()));
    layout->setBackGroundColorOpacity(options->bgColorOpacity());

    // The image is set only if it can be found: type 0 must be an existing file, type 1 a loaded
    // sprite frame. Unlike ImageViewReader, a type 0 name that is no file is not tried as a frame.
    // An empty path or any other type leaves the background image as it was.
    if (const LybResourceData* image = options->backGroundImageData()) {
        const std::string path = textOf(image->path());
        bool found = false;
        if (!path.empty() && image->resourceType() == 0)
            found = ember::FileUtils::getInstance()->isFileExist(path);
        else if (!path.empty() && image->resourceType() == 1)
            found = ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path) != nullptr;
        if (found) layout->setBackGroundImage(path, static_cast<Widget::TextureResType>(image->resourceType()));
    }

    // Colour and opacity of the widget itself, as distinct from the background colour and its
    // opacity above.
    if (const LybWidgetOptions* common = options->widgetOptions()) {
        if (auto* color = common->color()) layout->setColor(ember::Color3B(color->r(), color->g(), color->b()));
        layout->setOpacity(common->alpha());
    }
}

// Chooses between two stored sizes. With a nine-slice background the size comes from scale9Size,
// and a missing struct leaves the present value. Without one the common size is used, but only if
// the layout does not ignore it. For a common size of 200 by 100 and a scale9Size of 300 by 150, a
// nine-slice layout becomes 300 by 150.
void LayoutReader::setLayoutSizeWithFlatBuffers(Layout* layout, const LybLayoutOptions* options) {
    if (options->backGroundScale9Enable()) {
        if (auto* caps = options->capInsets())
            layout->setBackGroundImageCapInsets(ember::Rect(caps->x(), caps->y(), caps->width(), caps->height()));
        if (auto* size = options->scale9Size()) layout->setContentSize(ember::Size(size->width(), size->height()));
    } else if (!layout->isIgnoreContentAdaptWithSize()) {
        const LybWidgetOptions* common = options->widgetOptions();
        if (common && common->size())
            layout->setContentSize(ember::Size(common->size()->width(), common->size()->height()));
    }
}

// The order matters: the size step comes last because it asks isIgnoreContentAdaptWithSize, which
// should reflect the common options, and so that its size replaces one they may have set. The
// table is cast unchecked and must follow the layout options schema.
void LayoutReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* layoutOptions) {
    auto* layout = dynamic_cast<Layout*>(node);
    auto* options = reinterpret_cast<const LybLayoutOptions*>(layoutOptions);
    if (!layout || !options) return;
    setLayoutPartWithFlatBuffers(layout, options);
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        layout, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    setLayoutSizeWithFlatBuffers(layout, options);
}

// Null only if the layout cannot be created. Null options still give a layout, left in its initial
// state.
ember::Node* LayoutReader::createNodeWithFlatBuffers(const flatbuffers::Table* layoutOptions) {
    Layout* layout = Layout::create();
    if (!layout) return nullptr;
    setPropsWithFlatBuffers(layout, layoutOptions);
    return layout;
}

// Must use the same table type that setPropsWithFlatBuffers casts to, or the check would describe
// another schema. A null table passes, and that method returns early on it.
bool LayoutReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybLayoutOptions*>(options));
}

} // namespace studio
