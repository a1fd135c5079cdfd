/*
 * Fills a scroll view from a JSON dictionary, a binary node tree or a FlatBuffers table, and
 * writes that table from editor XML. The table route has two halves that must agree:
 * createOptionsWithFlatBuffers sets the fields, and setPropsWithFlatBuffers reads them back, also
 * for createNodeWithFlatBuffers. Common properties go to the base reader, the shared layout
 * helpers and WidgetReader, while the inner size, direction, bounce and bars are handled here.
 */
#include "ember/editor-support/layout-loader/ScrollViewReader.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <rapidjson/document.h>

#include "ember/core/Utils.h"
#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/editor-support/layout-loader/JsonDictionaryHelper.h"
#include "ember/editor-support/layout-loader/schema/ContainerOptions_generated.h"
#include "ember/widgets/ScrollView.h"

namespace studio {

using ember::ui::ScrollView;
using ember::ui::Widget;

ScrollViewReader* ScrollViewReader::getInstance() {
    static ScrollViewReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) ScrollViewReader();
    return s_instance;
}

ember::Ref* ScrollViewReader::createInstance() { return getInstance(); }

// NaN is sorted out first because it has no integer to be cut to. The cut comes before the range
// test, so 2.9 is tested as 2 and -0.5 as 0, and the final cast sees just numbers from NONE to
// BOTH.
ScrollView::Direction ScrollViewReader::directionOf(double number, ScrollView::Direction fallback) {
    if (std::isnan(number)) return fallback;
    const int value = ember::utils::truncateToward0<int>(number);
    if (value < static_cast<int>(ScrollView::Direction::NONE) || value > static_cast<int>(ScrollView::Direction::BOTH))
        return fallback;
    return static_cast<ScrollView::Direction>(value);
}

// The base reader runs before the cast, so a widget of another type still gets its layout
// properties and merely skips the scroll view ones.
void ScrollViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    LayoutReader::setPropsFromJsonDictionary(widget, options);
    auto* scrollView = dynamic_cast<ScrollView*>(widget);
    if (!scrollView) return;
    auto* json = JsonDictionaryHelper::getInstance();
    scrollView->setInnerContainerSize(
        ember::Size(json->getFloatValue(options, "innerWidth", 200), json->getFloatValue(options, "innerHeight", 200)));
    scrollView->setDirection(
        directionOf(json->getFloatValue(options, "direction", 1), ScrollView::Direction::VERTICAL));
    scrollView->setBounceEnabled(json->getBooleanValue(options, "bounceEnable"));
    setColorPropsFromJsonDictionary(widget, options);
}

// Unlike the JSON route, nothing is applied, not even the layout properties, unless the widget is
// a scroll view and both loader and node are given.
void ScrollViewReader::setPropsFromBinary(Widget* widget, BinaryLayoutLoader* loader, BinaryLayoutNode* node) {
    auto* scrollView = dynamic_cast<ScrollView*>(widget);
    if (!scrollView || !loader || !node) return;
    LayoutReader::setPropsFromBinary(widget, loader, node);

    // A node without one of the inner sizes keeps the view's own for it.
    ember::Size inner = scrollView->getInnerContainerSize();
    const int count = node->getChildCount(loader);
    BinaryLayoutNode* children = node->getChildren(loader);
    for (int i = 0; children && i < count; ++i) {
        const std::string key = children[i].getName(loader);
        const char* value = children[i].getValue(loader);
        if (key == "innerWidth")
            inner.width = valueToFloat(value);
        else if (key == "innerHeight")
            inner.height = valueToFloat(value);
        else if (key == "direction")
            scrollView->setDirection(static_cast<ScrollView::Direction>(valueToInt(value)));
        else if (key == "bounceEnable")
            scrollView->setBounceEnabled(valueToBool(value));
    }
    // Width and height come as separate children, so they are gathered first and set together: a
    // view of 200 by 200 with just an innerHeight of 500 ends at 200 by 500.
    scrollView->setInnerContainerSize(inner);
}

// Gathers XML attributes and child elements into locals, whose starting values stand for whatever
// the XML leaves out, then writes one table. FlatBuffers does not allow one table to be built
// inside another, so the widget options and the image data must be in the builder before the final
// create call.
flatbuffers::Offset<flatbuffers::Table> ScrollViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    auto widgetOptions = WidgetReader::getInstance()->createOptionsWithFlatBuffers(objectData, builder);
    LayoutPart part;
    int direction = 0;
    bool bounceEnabled = false, barEnabled = true, barAutoHide = true;
    float barAutoHideTime = 0.2f, innerWidth = 200, innerHeight = 300;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        if (readLayoutAttribute(part, key, value)) continue;
        // The editor's words become the numbers stored in the table; any other text leaves
        // direction at 0.
        if (key == "ScrollDirectionType") {
            const std::string text = value;
            if (text == "Vertical")
                direction = 1;
            else if (text == "Horizontal")
                direction = 2;
            else if (text == "Vertical_Horizontal")
                direction = 3;
        } else if (key == "IsBounceEnabled") {
            bounceEnabled = isTrue(value);
        } else if (key == "BarEnabled") {
            barEnabled = isTrue(value);
        } else if (key == "BarAutoHide") {
            barAutoHide = isTrue(value);
        } else if (key == "BarAutoHideTime") {
            barAutoHideTime = static_cast<float>(std::atof(value));
        }
    }
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (readLayoutElement(part, child, builder)) continue;
        if (std::strcmp(child->Name(), "InnerNodeSize") == 0) {
            // Each side is read by itself, so an element with just a Width of 480 gives 480 by
            // 300.
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                if (std::strcmp(attribute->Name(), "Width") == 0)
                    innerWidth = static_cast<float>(std::atof(attribute->Value()));
                else if (std::strcmp(attribute->Name(), "Height") == 0)
                    innerHeight = static_cast<float>(std::atof(attribute->Value()));
            }
        }
    }

    auto imageData = writeImageData(builder, part);
    // Each color takes 255 as its first value and the three gathered parts after it. FlatBuffers
    // copies structs into the table, so these locals need to live just until the create call
    // returns.
    const LybColor bgColor(255, part.bgColor[0], part.bgColor[1], part.bgColor[2]);
    const LybColor startColor(255, part.bgStartColor[0], part.bgStartColor[1], part.bgStartColor[2]);
    const LybColor endColor(255, part.bgEndColor[0], part.bgEndColor[1], part.bgEndColor[2]);
    const LybVec2 vector(part.colorVectorX, part.colorVectorY);
    const LybCapInsets caps(part.capInsets[0], part.capInsets[1], part.capInsets[2], part.capInsets[3]);
    const LybFlatSize scale9Size(part.scale9Width, part.scale9Height);
    const LybFlatSize innerSize(innerWidth, innerHeight);
    auto options = CreateLybScrollViewOptions(
        *builder, flatbuffers::Offset<LybWidgetOptions>(widgetOptions.o), imageData, part.clipAble, &bgColor,
        &startColor, &endColor, part.colorType, part.bgColorOpacity, &vector, &caps, &scale9Size, part.scale9Enabled,
        &innerSize, direction, bounceEnabled, barEnabled, barAutoHide, barAutoHideTime);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Applies the layout part, the scroll view fields, the widget options and last the layout size. A
// node that is no scroll view, or a null table, changes nothing.
void ScrollViewReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* scrollViewOptions) {
    auto* scrollView = dynamic_cast<ScrollView*>(node);
    auto* options = reinterpret_cast<const LybScrollViewOptions*>(scrollViewOptions);
    if (!scrollView || !options) return;
    // Fields 0 to 11 are laid out as in a layout table.
    auto* layoutPart = reinterpret_cast<const LybLayoutOptions*>(scrollViewOptions);
    // FlatBuffers finds a field by its slot, so the layout helper can read this table through the
    // layout type as long as those slots match; moving a field among them breaks that.
    setLayoutPartWithFlatBuffers(scrollView, layoutPart);

    if (auto* inner = options->innerSize())
        scrollView->setInnerContainerSize(ember::Size(inner->width(), inner->height()));
    scrollView->setDirection(static_cast<ScrollView::Direction>(options->direction()));
    scrollView->setBounceEnabled(options->bounceEnable());
    scrollView->setScrollBarEnabled(options->barEnabled());
    if (options->barEnabled()) {
        scrollView->setScrollBarAutoHideEnabled(options->barAutoHide());
        scrollView->setScrollBarAutoHideTime(options->barAutoHideTime());
    }

    WidgetReader::getInstance()->setPropsWithFlatBuffers(
        scrollView, reinterpret_cast<const flatbuffers::Table*>(options->widgetOptions()));
    setLayoutSizeWithFlatBuffers(scrollView, layoutPart);
}

// A null table still yields a scroll view, with the properties create gave it, because the setter
// returns early.
ember::Node* ScrollViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options) {
    ScrollView* scrollView = ScrollView::create();
    if (!scrollView) return nullptr;
    setPropsWithFlatBuffers(scrollView, options);
    return scrollView;
}

bool ScrollViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybScrollViewOptions*>(options));
}

} // namespace studio
