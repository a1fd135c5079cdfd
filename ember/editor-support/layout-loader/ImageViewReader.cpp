/*
 * Fills an image view from three layout sources: parsed JSON, binary node trees, and FlatBuffers
 * tables, whose options it also writes from XML. On each reading path the base widget reader
 * handles the common properties, while the code here adds the texture, the nine-slice switch, the
 * cap insets and the size. The FlatBuffers path has two stages: an XML element is first turned
 * into a table, and that table is later checked or applied to a node. Throughout, resource type 0
 * means a file and 1 a sprite frame.
 */
#include "ember/editor-support/layout-loader/ImageViewReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/ReaderOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/ImageView.h"

namespace studio {

using ember::ui::ImageView;
using ember::ui::Widget;

// Creates the reader on first use and then returns the same pointer. The allocation does not
// throw: if it fails, the result is null and the next call tries again.
ImageViewReader* ImageViewReader::getInstance() {
    static ImageViewReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) ImageViewReader();
    return s_instance;
}

// Hands out the shared reader, not a new object, so two calls return the same pointer.
ember::Ref* ImageViewReader::createInstance() { return getInstance(); }

// Two exact spellings give 0. Every other text, the empty one included, gives 1, so "normal" in
// lower case counts as a sprite frame.
int ImageViewReader::parseResourceType(const std::string& typeName) {
    return (typeName == "Normal" || typeName == "Default") ? 0 : 1;
}

// The cast comes before the common properties, so a widget that is no image view is left wholly
// untouched.
void ImageViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    auto* imageView = dynamic_cast<ImageView*>(widget);
    if (!imageView) return;
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* json = JsonDictionaryHelper::getInstance();

    // A missing dictionary comes back as a null value, from which the type reads as 0 and the path
    // as nullptr. The test below then skips the load, as it does for an empty path.
    const rapidjson::Value& data = json->getSubDictionary(options, "fileNameData");
    const int type = json->getIntValue(data, "resourceType");
    const char* path = json->getStringValue(data, "path");
    if (path && *path)
        imageView->loadTexture(getResourcePath(data, "path", type), static_cast<Widget::TextureResType>(type));

    const bool scale9 = json->getBooleanValue(options, "scale9Enable");
    imageView->setScale9Enabled(scale9);
    // Without nine-slice the size and inset keys are ignored. With it, a file that gives only
    // scale9Width 120 yields a size of 120 by 80 and insets of (0, 0, 1, 1).
    if (scale9) {
        imageView->setContentSize(ember::Size(json->getFloatValue(options, "scale9Width", 80),
                                              json->getFloatValue(options, "scale9Height", 80)));
        imageView->setCapInsets(ember::Rect(
            json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
            json->getFloatValue(options, "capInsetsWidth", 1), json->getFloatValue(options, "capInsetsHeight", 1)));
    }

    setColorPropsFromJsonDictionary(widget, options);
}

// Walks the children once. Each key is offered to the common property setter, then to the colour
// setter, then to the chain here, and the first to accept it ends that child's turn. The early
// return comes before beginSetBasicProperties, so the begin and end calls stay paired.
void ImageViewReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* imageView = dynamic_cast<ImageView*>(widget);
    if (!imageView || !loader || !node) return;
    WidgetReader::setPropsFromBinary(widget, loader, node);

    beginSetBasicProperties(widget);
    // The insets arrive as separate nodes that may come before scale9Enable, so they are gathered
    // here and applied after the loop. A missing one stays 0, whereas in JSON the inset width and
    // height default to 1.
    float capsX = 0, capsY = 0, capsWidth = 0, capsHeight = 0;

    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        if (key == "scale9Enable") {
            imageView->setScale9Enabled(valueToBool(value));
        } else if (key == "fileNameData") {
            // A resource node short of its type entry counts as a file.
            BinaryLayoutNode* entries = child->getChildren(loader);
            const int type =
                (entries && child->getChildCount(loader) >= 3) ? valueToInt(entries[2].getValue(loader)) : 0;
            imageView->loadTexture(getResourcePath(loader, child, type), static_cast<Widget::TextureResType>(type));
        } else if (key == "scale9Width") {
            // Each size key replaces one side and keeps the other, so their order does not matter:
            // from 10 by 10, width 120 gives 120 by 10, and height 60 then gives 120 by 60.
            imageView->setContentSize(ember::Size(valueToFloat(value), imageView->getContentSize().height));
        } else if (key == "scale9Height") {
            imageView->setContentSize(ember::Size(imageView->getContentSize().width, valueToFloat(value)));
        } else if (key == "capInsetsX") {
            capsX = valueToFloat(value);
        } else if (key == "capInsetsY") {
            capsY = valueToFloat(value);
        } else if (key == "capInsetsWidth") {
            capsWidth = valueToFloat(value);
        } else if (key == "capInsetsHeight") {
            capsHeight = valueToFloat(value);
        }
    }

    if (imageView->isScale9Enabled()) imageView->setCapInsets(ember::Rect(capsX, capsY, capsWidth, capsHeight));
    endSetBasicProperties(widget);
}

// All attributes are read before the child elements, because the Size branch depends on
// Scale9Enable. Mind the names: the Scale9Width and Scale9Height attributes are the extent of the
// cap insets, while the nine-slice size comes from X and Y of the Size child.
flatbuffers::Offset<flatbuffers::Table> ImageViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    std::string path, plist;
    int resourceType = 0;
    float capsX = 0, capsY = 0, capsWidth = 0, capsHeight = 0, scale9Width = 0, scale9Height = 0;
    bool scale9Enabled = false;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        // Once on, a later attribute cannot switch nine-slice off.
        if (key == "Scale9Enable") {
            if (std::strcmp(value, "True") == 0) scale9Enabled = true;
        } else if (key == "Scale9OriginX") {
            capsX = asFloat(value);
        } else if (key == "Scale9OriginY") {
            capsY = asFloat(value);
        } else if (key == "Scale9Width") {
            capsWidth = asFloat(value);
        } else if (key == "Scale9Height") {
            capsHeight = asFloat(value);
        }
    }

    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "Size") {
            // The nine-slice size then stays 0 by 0, and setPropsWithFlatBuffers takes the size
            // from the common options instead.
            if (!scale9Enabled) continue;
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (std::strcmp(attribute->Name(), "X") == 0)
                    scale9Width = asFloat(attribute->Value());
                else if (std::strcmp(attribute->Name(), "Y") == 0)
                    scale9Height = asFloat(attribute->Value());
            }
        } else if (element == "FileData") {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                if (key == "Path")
                    path = attribute->Value();
                else if (key == "Plist")
                    plist = attribute->Value();
                else if (key == "Type")
                    resourceType = parseResourceType(attribute->Value());
            }
            // Done after the loop because it needs both Type and Plist, which may come in either
            // order.
            recordSpriteSheet(builder, resourceType, plist);
        }
    }

    // FlatBuffers cannot start a string or table while another table is being built, so the
    // strings come first, then the resource table, then the options that refer to it.
    auto pathOffset = builder->CreateString(path);
    auto plistOffset = builder->CreateString(plist);
    auto fileNameData = CreateLybResourceData(*builder, pathOffset, plistOffset, resourceType);
    const LybCapInsets capInsets(capsX, capsY, capsWidth, capsHeight);
    const LybFlatSize scale9Size(scale9Width, scale9Height);
    auto options = CreateLybImageViewOptions(*builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o),
                                             fileNameData, &capInsets, &scale9Size, scale9Enabled);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// The table is cast without a check of its type, so it must follow the image view options schema.
// The size is set last, after the common options, so the value chosen here is the one that stays.
void ImageViewReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* imageViewOptions) {
    auto* imageView = dynamic_cast<ImageView*>(node);
    auto* options = reinterpret_cast<const LybImageViewOptions*>(imageViewOptions);
    if (!imageView || !options) return;

    if (const LybResourceData* file = options->fileNameData()) {
        const std::string path = file->path() ? file->path()->str() : std::string();
        const bool isFrame =
            !path.empty() && ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path) != nullptr;
        // Type 0 tries a file first and then a frame, type 1 accepts only a loaded frame, and any
        // other type loads nothing. When nothing matches, no texture call is made and the image
        // view keeps what it had.
        switch (file->resourceType()) {
            case 0:
                // A local name that is no file may still name a loaded frame.
                if (!path.empty() && ember::FileUtils::getInstance()->isFileExist(path))
                    imageView->loadTexture(path, Widget::TextureResType::LOCAL);
                else if (isFrame)
                    imageView->loadTexture(path, Widget::TextureResType::PLIST);
                break;
            case 1:
                if (isFrame) imageView->loadTexture(path, Widget::TextureResType::PLIST);
                break;
            default:
                break;
        }
    }

    const bool scale9 = options->scale9Enabled();
    imageView->setScale9Enabled(scale9);

    const LybWidgetOptions* widgetOptions = options->widgetOptions();
    WidgetReader::getInstance()->setPropsWithFlatBuffers(imageView,
                                                         reinterpret_cast<const flatbuffers::Table*>(widgetOptions));

    // Fields a table lacks count as zero.
    if (scale9) {
        // These switches follow the common options, so they override whatever those may have set
        // for a nine-slice image.
        imageView->setUnifySizeEnabled(false);
        imageView->ignoreContentAdaptWithSize(false);
        const LybFlatSize* size = options->scale9Size();
        imageView->setContentSize(size ? ember::Size(size->width(), size->height()) : ember::Size::ZERO);
        const LybCapInsets* caps = options->capInsets();
        imageView->setCapInsets(caps ? ember::Rect(caps->x(), caps->y(), caps->width(), caps->height())
                                     : ember::Rect::ZERO);
    } else {
        const LybFlatSize* size = widgetOptions ? widgetOptions->size() : nullptr;
        imageView->setContentSize(size ? ember::Size(size->width(), size->height()) : ember::Size::ZERO);
    }
}

// Returns null only when the widget cannot be created. With null options the node is still
// returned, just as it was created.
ember::Node* ImageViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* imageViewOptions) {
    ImageView* imageView = ImageView::create();
    if (!imageView) return nullptr;
    setPropsWithFlatBuffers(imageView, imageViewOptions);
    return imageView;
}

// Checks the table against the same schema that setPropsWithFlatBuffers casts to. The FlatBuffers
// verifier accepts a null table, which that method in turn ignores.
bool ImageViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybImageViewOptions*>(options));
}

} // namespace studio
