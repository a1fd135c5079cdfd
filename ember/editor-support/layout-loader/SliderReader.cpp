/*
 * Turns stored slider descriptions into live Slider widgets. JSON dictionaries and binary nodes
 * are applied straight to a widget, while editor XML is first written as a LybSliderOptions table,
 * which is read back onto a slider later. The Image enum ties these paths together: it indexes the
 * name tables and the resource arrays, and loadImage turns an index into the matching texture
 * call. With scale9 on, the JSON and binary paths apply the length after the bar image, because
 * they keep whatever height the slider has by then.
 */
#include "ember/editor-support/layout-loader/SliderReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/ButtonReader.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/BarOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/Slider.h"

namespace studio {

using ember::ui::Slider;
using ember::ui::Widget;

namespace {

// The five images in the order every source handles them.
enum Image { BAR, BALL_NORMAL, BALL_PRESSED, BALL_DISABLED, PROGRESS_BAR, IMAGE_COUNT };
// Indexed by Image, so the entries must stay in enum order. The JSON and binary readers both find
// their images through these names.
const char* const kSliderKeys[IMAGE_COUNT] = {"barFileNameData", "ballNormalData", "ballPressedData", "ballDisabledData",
                                        "progressBarData"};
// The XML names of the same images, again in enum order; the bar is called "BackGroundData" here.
const char* const kSliderElements[IMAGE_COUNT] = {"BackGroundData", "BallNormalData", "BallPressedData", "BallDisabledData",
                                            "ProgressBarData"};

// The index is a plain int because callers count through the enum in loops. A value outside the
// five images does nothing, so an image added to the enum needs its own case here or it is
// silently dropped.
void loadImage(Slider* slider, int image, const std::string& name, Widget::TextureResType type) {
    switch (image) {
        case BAR:
            slider->loadBarTexture(name, type);
            break;
        case BALL_NORMAL:
            slider->loadBallTextureNormal(name, type);
            break;
        case BALL_PRESSED:
            slider->loadBallTexturePressed(name, type);
            break;
        case BALL_DISABLED:
            slider->loadBallTextureDisabled(name, type);
            break;
        case PROGRESS_BAR:
            slider->loadProgressBarTexture(name, type);
            break;
        default:
            break;
    }
}

// Compares the whole key and returns -1 for a key that names no image, which the binary reader
// uses to skip entries it does not know.
int sliderImageOfKey(const std::string& key) {
    for (int i = 0; i < IMAGE_COUNT; ++i)
        if (key == kSliderKeys[i]) return i;
    return -1;
}

// A file first; a type-0 name that is no file may still be a loaded frame.
void loadTableImage(Slider* slider, int image, const LybResourceData* data) {
    // An absent resource table leaves that part of the slider as it is.
    if (!data) return;
    const std::string path = textOf(data->path());
    // Looked up for both types, since type 0 falls back on it. With type 0 and "knob.png", an
    // existing file loads as LOCAL, a cached frame without a file loads as PLIST, and with neither
    // nothing is loaded.
    const bool isFrame = !path.empty() && ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path);
    if (data->resourceType() == 0) {
        if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path))
            loadImage(slider, image, path, Widget::TextureResType::LOCAL);
        else if (isFrame)
            loadImage(slider, image, path, Widget::TextureResType::PLIST);
    } else if (data->resourceType() == 1 && isFrame) {
        // Type 1 does not try the file system, and a type other than 0 or 1 loads nothing.
        loadImage(slider, image, path, Widget::TextureResType::PLIST);
    }
}

} // namespace

SliderReader::~SliderReader() = default;

// The instance is made on the first call and shared from then on. If the allocation fails the
// result is null, and the next call tries again.
SliderReader* SliderReader::getInstance() {
    static SliderReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) SliderReader();
    return s_instance;
}

ember::Ref* SliderReader::createInstance() { return getInstance(); }

int SliderReader::parseResourceType(const std::string& typeName) { return ButtonReader::parseResourceType(typeName); }

void SliderReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // The shared widget options come first and are applied even when the cast below finds no
    // slider.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* slider = dynamic_cast<Slider*>(widget);
    if (!slider) return;
    auto* json = JsonDictionaryHelper::getInstance();

    const bool scale9 = json->getBooleanValue(options, "scale9Enable");
    slider->setScale9Enabled(scale9);
    slider->setPercent(json->getIntValue(options, "percent"));
    // Falls back to 290 when the key is missing, and matters only with scale9 on.
    const float length = json->getFloatValue(options, "length", 290);

    for (int image = 0; image < IMAGE_COUNT; ++image) {
        const rapidjson::Value& data = json->getSubDictionary(options, kSliderKeys[image]);
        const int type = json->getIntValue(data, "resourceType");
        // The type is used twice: it decides how the path is resolved and how the slider loads it.
        loadImage(slider, image, getResourcePath(data, "path", type), static_cast<Widget::TextureResType>(type));
        // Has to follow the bar image, whose height is kept: a length of 200 on a slider that is
        // 14 high after loading gives 200 by 14. BAR is index 0, so the size is set before the
        // other images load.
        if (image == BAR && scale9) slider->setContentSize(ember::Size(length, slider->getContentSize().height));
    }

    setColorPropsFromJsonDictionary(widget, options);
}

void SliderReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* slider = dynamic_cast<Slider*>(widget);
    // Leaving here, before the begin call, keeps begin and end paired on every path.
    if (!slider || !loader || !node) return;

    beginSetBasicProperties(widget);
    // Starts from the slider's own value, so input without a "percent" entry does not change it.
    int percent = slider->getPercent();
    float length = 0;

    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // The shared handlers get each entry first. A key that one of them accepts never reaches
        // the slider's own keys below.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "scale9Enable") {
            slider->setScale9Enabled(valueToBool(value));
        } else if (key == "percent") {
            percent = valueToInt(value);
        } else if (key == "length") {
            length = valueToFloat(value);
        } else {
            const int image = sliderImageOfKey(key);
            if (image < 0) continue;
            // A record short of its three entries is read as a file.
            BinaryLayoutNode* entries = child->getChildren(loader);
            // The type is the third entry, so the count is checked before index 2 is read.
            const int type =
                (entries && child->getChildCount(loader) >= 3) ? valueToInt(entries[2].getValue(loader)) : 0;
            loadImage(slider, image, getResourcePath(loader, child, type), static_cast<Widget::TextureResType>(type));
        }
    }
    // Waits until the loop is over because entries may come in any order, and this step needs the
    // scale9 flag, the length and the loaded bar's height together.
    if (slider->isScale9Enabled()) slider->setContentSize(ember::Size(length, slider->getContentSize().height));
    slider->setPercent(percent);
    endSetBasicProperties(widget);
}

flatbuffers::Offset<flatbuffers::Table> SliderReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // An image without an XML element keeps empty strings and type 0. Its table is still written,
    // and loadTableImage then finds nothing to load.
    struct Resource {
        std::string path, plist;
        int type = 0;
    } resources[IMAGE_COUNT];
    int percent = 0;
    bool displayState = true;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const std::string value = attribute->Value();
        if (key == "PercentInfo")
            percent = std::atoi(value.c_str());
        else if (key == "DisplayState")
            displayState = value == "True";
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        for (int image = 0; image < IMAGE_COUNT; ++image) {
            if (element != kSliderElements[image]) continue;
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "Path")
                    resources[image].path = attribute->Value();
                else if (key == "Plist")
                    resources[image].plist = attribute->Value();
                else if (key == "Type")
                    resources[image].type = parseResourceType(attribute->Value());
            }
            // Called after the attribute loop because Type and Plist may stand in either order.
            recordSpriteSheet(builder, resources[image].type, resources[image].plist);
        }
    }

    flatbuffers::Offset<LybResourceData> data[IMAGE_COUNT];
    for (int image = 0; image < IMAGE_COUNT; ++image) {
        // FlatBuffers cannot nest objects under construction, so both strings are finished before
        // their table starts, and all five resource tables before the options table.
        auto path = builder->CreateString(resources[image].path);
        auto plist = builder->CreateString(resources[image].plist);
        data[image] = CreateLybResourceData(*builder, path, plist, resources[image].type);
    }
    auto options = CreateLybSliderOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), data[BAR],
                                          data[BALL_NORMAL], data[BALL_PRESSED], data[BALL_DISABLED],
                                          data[PROGRESS_BAR], percent, displayState);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void SliderReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* sliderOptions) {
    auto* slider = dynamic_cast<Slider*>(node);
    // The cast checks nothing: the table must really be a LybSliderOptions.
    auto* options = reinterpret_cast<const LybSliderOptions*>(sliderOptions);
    if (!slider || !options) return;

    loadTableImage(slider, BAR, options->barFileNameData());
    loadTableImage(slider, BALL_NORMAL, options->ballNormalData());
    loadTableImage(slider, BALL_PRESSED, options->ballPressedData());
    loadTableImage(slider, BALL_DISABLED, options->ballDisabledData());
    loadTableImage(slider, PROGRESS_BAR, options->progressBarData());

    // One stored flag drives both the bright look and whether the slider is enabled.
    const bool displayState = options->displayState();
    slider->setBright(displayState);
    slider->setEnabled(displayState);

    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        slider, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    // Set last, once the images and the shared widget options are in place.
    slider->setPercent(options->percent());
}

// With null options the setter returns early, so the caller gets a slider with its default
// properties.
ember::Node* SliderReader::createNodeWithFlatBuffers(const flatbuffers::Table* sliderOptions) {
    Slider* slider = Slider::create();
    if (!slider) return nullptr;
    setPropsWithFlatBuffers(slider, sliderOptions);
    return slider;
}

bool SliderReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybSliderOptions*>(options));
}

} // namespace studio
