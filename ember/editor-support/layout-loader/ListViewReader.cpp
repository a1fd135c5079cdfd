/*
 * Applies list view settings to a ListView from three sources, JSON, a legacy binary node or a
 * FlatBuffers table, and writes that table from editor XML. JSON and binary call ScrollViewReader
 * for the shared container part before they set direction, gravity and item margin. The
 * FlatBuffers side uses the layout helpers and WidgetReader directly and applies the size last.
 * The methods here store nothing in the reader, so one shared instance serves all nodes.
 */
#include "ember/editor-support/layout-loader/ListViewReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/widgets/ListView.h"

namespace studio {

using ember::ui::ListView;
using ember::ui::ScrollView;
using ember::ui::Widget;

namespace {

// The number is cast as it is, so the values used by the callers, 0 to 5 among them, depend on the
// order of ListView::Gravity; reordering that enum would change how existing layouts look.
void setGravity(ListView* listView, int gravity) { listView->setGravity(static_cast<ListView::Gravity>(gravity)); }

} // namespace

ListViewReader* ListViewReader::getInstance() {
    static ListViewReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) ListViewReader();
    return s_instance;
}

ember::Ref* ListViewReader::createInstance() { return getInstance(); }

void ListViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    ScrollViewReader::setPropsFromJsonDictionary(widget, options);
    auto* listView = dynamic_cast<ListView*>(widget);
    if (!listView) return;
    auto* json = JsonDictionaryHelper::getInstance();
    // A missing "direction" reads as 2 and a missing "gravity" as 3. These calls follow the base
    // class, so they override a direction it may have set.
    listView->setDirection(
        directionOf(json->getFloatValue(options, "direction", 2), ScrollView::Direction::HORIZONTAL));
    setGravity(listView, json->getIntValue(options, "gravity", 3));
    listView->setItemMargin(json->getFloatValue(options, "itemMargin"));
}

void ListViewReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* listView = dynamic_cast<ListView*>(widget);
    // Everything is checked before the base class runs, so a widget that is not a ListView is left
    // unchanged; the JSON path applies the shared part first and checks afterwards.
    if (!listView || !loader || !node) return;
    ScrollViewReader::setPropsFromBinary(widget, loader, node);
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        const std::string key = children[i].getName(loader);
        const char* value = children[i].getValue(loader);
        // Unlike JSON, the binary value is cast directly to the enum without directionOf(). Absent
        // keys set nothing here, and a repeated key takes its last value.
        if (key == "direction")
            listView->setDirection(static_cast<ScrollView::Direction>(valueToInt(value)));
        else if (key == "gravity")
            setGravity(listView, valueToInt(value));
        else if (key == "itemMargin")
            listView->setItemMargin(valueToFloat(value));
    }
}

flatbuffers::Offset<flatbuffers::Table> ListViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    LayoutPart part;
    bool bounceEnabled = false;
    int itemMargin = 0;
    std::string directionType, horizontalType, verticalType;
    // Used when InnerNodeSize or one of its attributes is absent: with only Width="400" the size
    // becomes 400 by 300.
    float innerWidth = 200, innerHeight = 300;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (readLayoutAttribute(part, key, value)) continue;
        if (key == "IsBounceEnabled")
            bounceEnabled = isTrue(value);
        else if (key == "ItemMargin")
            itemMargin = std::atoi(value);
        else if (key == "DirectionType")
            directionType = value;
        else if (key == "HorizontalType")
            horizontalType = value;
        else if (key == "VerticalType")
            verticalType = value;
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (readLayoutElement(part, child, builder)) continue;
        if (std::strcmp(child->Name(), "InnerNodeSize") == 0) {
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (std::strcmp(attribute->Name(), "Width") == 0)
                    innerWidth = static_cast<float>(std::atof(attribute->Value()));
                else if (std::strcmp(attribute->Name(), "Height") == 0)
                    innerHeight = static_cast<float>(std::atof(attribute->Value()));
            }
        }
    }

    // Waits until both loops are done, since attributes and elements may each fill fields of part.
    auto imageData = writeImageData(builder, part);
    auto directionText = builder->CreateString(directionType);
    auto horizontalText = builder->CreateString(horizontalType);
    auto verticalText = builder->CreateString(verticalType);
    // Alpha is fixed at 255 in these colours; the background opacity travels separately, as
    // part.bgColorOpacity.
    const LybColor bgColor(255, part.bgColor[0], part.bgColor[1], part.bgColor[2]);
    const LybColor startColor(255, part.bgStartColor[0], part.bgStartColor[1], part.bgStartColor[2]);
    const LybColor endColor(255, part.bgEndColor[0], part.bgEndColor[1], part.bgEndColor[2]);
    const LybVec2 vector(part.colorVectorX, part.colorVectorY);
    const LybCapInsets caps(part.capInsets[0], part.capInsets[1], part.capInsets[2], part.capInsets[3]);
    const LybFlatSize scale9Size(part.scale9Width, part.scale9Height);
    const LybFlatSize innerSize(innerWidth, innerHeight);
    auto options = CreateLybListViewOptions(
        *builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), imageData, part.clipAble, &bgColor,
        &startColor, &endColor, part.colorType, part.bgColorOpacity, &vector, &caps, &scale9Size, part.scale9Enabled,
        &innerSize, 0, bounceEnabled, itemMargin, directionText, horizontalText, verticalText);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ListViewReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* listViewOptions) {
    auto* listView = dynamic_cast<ListView*>(node);
    auto* options = reinterpret_cast<const LybListViewOptions*>(listViewOptions);
    if (!listView || !options) return;
    // Fields 0 to 11 are laid out as in a layout table.
    auto* layoutPart = reinterpret_cast<const LybLayoutOptions*>(listViewOptions);
    setLayoutPartWithFlatBuffers(listView, layoutPart);

    // A struct field that was not stored comes back as null; the list then keeps its current inner
    // size.
    if (auto* inner = options->innerSize())
        listView->setInnerContainerSize(ember::Size(inner->width(), inner->height()));
    listView->setBounceEnabled(options->bounceEnable());

    const std::string direction = textOf(options->directionType());
    // Empty direction text means horizontal, where gravity comes from the vertical alignment:
    // empty gives 3, "Align_Bottom" 4, "Align_VerticalCenter" 5. "Vertical" uses the horizontal
    // alignment in the same way with 0, 1 and 2. Any other direction text leaves both as they are,
    // and an unlisted alignment leaves gravity alone.
    if (direction.empty()) {
        listView->setDirection(ScrollView::Direction::HORIZONTAL);
        const std::string vertical = textOf(options->verticalType());
        if (vertical.empty())
            setGravity(listView, 3);
        else if (vertical == "Align_Bottom")
            setGravity(listView, 4);
        else if (vertical == "Align_VerticalCenter")
            setGravity(listView, 5);
    } else if (direction == "Vertical") {
        listView->setDirection(ScrollView::Direction::VERTICAL);
        const std::string horizontal = textOf(options->horizontalType());
        if (horizontal.empty())
            setGravity(listView, 0);
        else if (horizontal == "Align_Right")
            setGravity(listView, 1);
        else if (horizontal == "Align_HorizontalCenter")
            setGravity(listView, 2);
    }
    listView->setItemMargin(static_cast<float>(options->itemMargin()));

    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        listView, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    // Follows the widget options, so the size chosen here is the one that stays.
    setLayoutSizeWithFlatBuffers(listView, layoutPart);
}

ember::Node* ListViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    ListView* listView = ListView::create();
    if (!listView) return nullptr;
    // A null options table returns early inside, so the caller still gets a list view, with its
    // default settings.
    setPropsWithFlatBuffers(listView, options);
    return listView;
}

bool ListViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    // Checks the table as LybListViewOptions, the type setPropsWithFlatBuffers() casts to; the two
    // must stay the same, or reading could leave the buffer.
    return verifier.VerifyTable(reinterpret_cast<const LybListViewOptions*>(options));
}

} // namespace studio
