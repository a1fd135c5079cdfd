/*
 * Fills check boxes from a JSON dictionary, a binary node tree or a FlatBuffers table, and builds
 * that table from the editor's XML. Throughout, an image is a slot number from 0 to 4, and
 * loadImage turns the slot into the matching widget call. The JSON and binary paths take the
 * common widget properties along with the images, while the FlatBuffers path loads images first,
 * then the checked and enabled state, then the common options. createNodeWithFlatBuffers makes the
 * widget and leaves the filling to setPropsWithFlatBuffers.
 */
#include "ember/editor-support/layout-loader/CheckBoxReader.h"

#include <tinyxml2.h>

#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/LayoutXmlConverter.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/schema/ReaderOptions_generated.h"
#include "ember/platform/FileUtils.h"
#include "ember/scene/SpriteFrameCache.h"
#include "ember/widgets/CheckBox.h"

namespace studio {

using ember::ui::AbstractCheckButton;
using ember::ui::CheckBox;
using ember::ui::Widget;

namespace {

// The five images in the order they are read and loaded: JSON and binary key, editor element.
constexpr int kImages = 5;
// The slot order is shared with kCheckBoxElements, the switch in loadImage, and the image lists
// written and read for the FlatBuffers table. Slot 2, for example, is "frontCrossData" here,
// "NodeNormalFileData" in the editor and loadTextureFrontCross on the widget, so a reordering has
// to be made in all of them.
const char* const kCheckBoxKeys[kImages] = {"backGroundBoxData", "backGroundBoxSelectedData", "frontCrossData",
                                    "backGroundBoxDisabledData", "frontCrossDisabledData"};
const char* const kCheckBoxElements[kImages] = {"NormalBackFileData", "PressedBackFileData", "NodeNormalFileData",
                                        "DisableBackFileData", "NodeDisableFileData"};

// Slot 4 falls to the default branch, as would a number out of range, so callers drop the -1 of an
// unknown key or element first.
void loadImage(AbstractCheckButton* box, int image, const std::string& name, Widget::TextureResType type) {
    switch (image) {
        case 0:
            box->loadTextureBackGround(name, type);
            break;
        case 1:
            box->loadTextureBackGroundSelected(name, type);
            break;
        case 2:
            box->loadTextureFrontCross(name, type);
            break;
        case 3:
            box->loadTextureBackGroundDisabled(name, type);
            break;
        default:
            box->loadTextureFrontCrossDisabled(name, type);
            break;
    }
}

// Returns -1 for a key that names no image, which the binary loop uses to skip the child.
int checkBoxImageOfKey(const std::string& key) {
    for (int i = 0; i < kImages; ++i)
        if (key == kCheckBoxKeys[i]) return i;
    return -1;
}

} // namespace

// Made on first use and then shared. If the allocation fails the pointer stays null, and the next
// call tries again.
CheckBoxReader* CheckBoxReader::getInstance() {
    static CheckBoxReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) CheckBoxReader();
    return s_instance;
}

// Hands out the shared reader, not a fresh object for each call.
ember::Ref* CheckBoxReader::createInstance() { return getInstance(); }

int CheckBoxReader::parseResourceType(const std::string& typeName) {
    return (typeName == "Normal" || typeName == "Default") ? 0 : 1;
}

// The cast comes before the base call, so a widget that is no check button is left wholly
// untouched. Other subclasses of AbstractCheckButton can be filled here too.
void CheckBoxReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    auto* box = dynamic_cast<AbstractCheckButton*>(widget);
    if (!box) return;
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* json = JsonDictionaryHelper::getInstance();
    for (int i = 0; i < kImages; ++i) {
        const rapidjson::Value& data = json->getSubDictionary(options, kCheckBoxKeys[i]);
        const int type = json->getIntValue(data, "resourceType");
        // The type is used twice: to resolve the path and to tell the widget how to look that path
        // up.
        loadImage(box, i, getResourcePath(data, "path", type), static_cast<Widget::TextureResType>(type));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void CheckBoxReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* box = dynamic_cast<AbstractCheckButton*>(widget);
    if (!box || !loader || !node) return;

    // The argument checks return before this call, so each begin is matched by the
    // endSetBasicProperties after the loop.
    beginSetBasicProperties(widget);
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = &children[i];
        const std::string key = child->getName(loader);
        const char* value = child->getValue(loader);
        // A child goes to the first handler that accepts it: common property, then colour, then
        // image. A key that none of them knows is ignored.
        if (setBasicPropFromBinary(widget, loader, child, key, value)) continue;
        if (setColorPropFromBinary(widget, key, value)) continue;

        const int image = checkBoxImageOfKey(key);
        if (image < 0) continue;
        // A resource node short of its type entry counts as a file.
        BinaryLayoutNode* entries = child->getChildren(loader);
        // The type is the third entry, so index 2 is read only when there are at least three; with
        // two entries the type is 0.
        const int type = (entries && child->getChildCount(loader) >= 3) ? valueToInt(entries[2].getValue(loader)) : 0;
        loadImage(box, image, getResourcePath(loader, child, type), static_cast<Widget::TextureResType>(type));
    }
    endSetBasicProperties(widget);
}

flatbuffers::Offset<flatbuffers::Table> CheckBoxReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    // FlatBuffers does not allow nested building, so this table must be complete before the check
    // box table is begun.
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);

    // These values hold when the attribute is absent. When it is present only the exact text
    // "True" counts, so DisplayState="true" gives false.
    bool selected = false, displayState = true;
    ResourceData images[kImages];

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        if (key == "CheckedState")
            selected = std::strcmp(attribute->Value(), "True") == 0;
        else if (key == "DisplayState")
            displayState = std::strcmp(attribute->Value(), "True") == 0;
    }

    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        int image = -1;
        for (int i = 0; i < kImages; ++i)
            if (std::strcmp(child->Name(), kCheckBoxElements[i]) == 0) image = i;
        // Child elements that are not one of the five images are passed over.
        if (image < 0) continue;
        ResourceData& data = images[image];
        for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
            const std::string key = attribute->Name();
            if (key == "Path")
                data.path = attribute->Value();
            else if (key == "Plist")
                data.plist = attribute->Value();
            else if (key == "Type")
                data.type = parseResourceType(attribute->Value());
        }
        // Done after the attribute loop because Type and Plist may come in either order.
        recordSpriteSheet(builder, data.type, data.plist);
    }

    // Strings and resource tables also have to be finished before the options builder starts. All
    // five are written, even for images the XML does not mention, so the reader sees an empty path
    // for those unless ResourceData starts with another one.
    flatbuffers::Offset<LybResourceData> written[kImages];
    for (int i = 0; i < kImages; ++i) {
        auto path = builder->CreateString(images[i].path);
        auto plist = builder->CreateString(images[i].plist);
        written[i] = CreateLybResourceData(*builder, path, plist, images[i].type);
    }
    // The table's default is selected, so the unselected start of the editor is stored.
    LybCheckBoxOptionsBuilder options(*builder);
    options.add_widgetOptions(flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o));
    options.add_backGroundBoxData(written[0]);
    options.add_backGroundBoxSelectedData(written[1]);
    options.add_frontCrossData(written[2]);
    options.add_backGroundBoxDisabledData(written[3]);
    options.add_frontCrossDisabledData(written[4]);
    options.add_checkedState(selected);
    options.add_displayState(displayState);
    return flatbuffers::Offset<flatbuffers::Table>(options.Finish().o);
}

void CheckBoxReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* checkBoxOptions) {
    auto* box = dynamic_cast<AbstractCheckButton*>(node);
    // The cast checks nothing: the table must really be a LybCheckBoxOptions, which is what
    // verifyOptions tests.
    auto* options = reinterpret_cast<const LybCheckBoxOptions*>(checkBoxOptions);
    if (!box || !options) return;

    const LybResourceData* images[kImages] = {options->backGroundBoxData(), options->backGroundBoxSelectedData(),
                                              options->frontCrossData(), options->backGroundBoxDisabledData(),
                                              options->frontCrossDisabledData()};
    for (int i = 0; i < kImages; ++i) {
        // A missing file is not looked up among the frames.
        const LybResourceData* data = images[i];
        const std::string path = (data && data->path()) ? data->path()->str() : std::string();
        // This also covers a null data pointer, since that yields an empty path; the code below
        // may therefore use data freely.
        if (path.empty()) continue;
        // Type 0 is looked up as a file and type 1 as a sprite frame. If the lookup fails, or the
        // type is another number, the widget keeps the image it had.
        if (data->resourceType() == 0) {
            if (ember::FileUtils::getInstance()->isFileExist(path))
                loadImage(box, i, path, Widget::TextureResType::LOCAL);
        } else if (data->resourceType() == 1) {
            if (ember::SpriteFrameCache::getInstance()->getSpriteFrameByName(path))
                loadImage(box, i, path, Widget::TextureResType::PLIST);
        }
    }

    box->setSelected(options->checkedState());
    // One flag drives both the look and the response to input.
    const bool displayState = options->displayState();
    box->setBright(displayState);
    box->setEnabled(displayState);

    // The common options are applied last, so where they touch the same state as the lines above,
    // their value stands.
    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        box, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
}

ember::Node* CheckBoxReader::createNodeWithFlatBuffers(const flatbuffers::Table* checkBoxOptions) {
    CheckBox* box = CheckBox::create();
    if (!box) return nullptr;
    // With a null table this returns at once, and the caller gets the check box as create made it.
    setPropsWithFlatBuffers(box, checkBoxOptions);
    return box;
}

// VerifyTable accepts a null table, which fits setPropsWithFlatBuffers, where null is ignored.
bool CheckBoxReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybCheckBoxOptions*>(options));
}

} // namespace studio
