/*
 * Turns the attributes and child elements of one editor XML element into a serialized
 * LybWidgetOptions table. The values are gathered in locals that start out with the defaults, so
 * whatever the XML leaves out keeps its default. Then the strings and the layout table are written
 * to the builder, and last the options table that refers to them by offset. This order is needed
 * because FlatBuffers cannot build one table or string while another table is still open. The
 * returned offset has a meaning only inside the builder that was passed in.
 */
#include "ember/editor-support/layout-loader/CommonOptionsXml.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ember/editor-support/layout-loader/internal/ReaderValues.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"

namespace studio {

namespace {

// Writes just the values whose attribute is present and leaves the others as the caller set them.
// A Scale element with only ScaleX="2" therefore gives 2 and the default 1, not 2 and 0.
void readXY(const tinyxml2::XMLElement* element, const char* nameX, const char* nameY, float& x, float& y) {
    for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
        if (std::strcmp(attribute->Name(), nameX) == 0)
            x = asFloat(attribute->Value());
        else if (std::strcmp(attribute->Name(), nameY) == 0)
            y = asFloat(attribute->Value());
    }
}

} // namespace

// Both pointers are used without a check, so neither may be null. Attribute and element names are
// compared exactly, case included, and names that match nothing are skipped without an error.
flatbuffers::Offset<flatbuffers::Table> createCommonOptionsFromXml(const tinyxml2::XMLElement* objectData,
                                                                   flatbuffers::FlatBufferBuilder* builder,
                                                                   bool withCallbacks) {
    std::string name, customProperty, frameEvent, callBackType, callBackName, horizontalEdge, verticalEdge;
    int actionTag = 0, zOrder = 0, tag = 0;
    float rotationSkewX = 0, rotationSkewY = 0;
    bool flipX = false, flipY = false, visible = true, touchEnabled = false;
    // Opacity and the four colour parts start at 255, so an element that names no colour comes out
    // opaque and white.
    uint8_t alpha = 255;
    bool positionXPercentEnabled = false, positionYPercentEnabled = false;
    bool sizeXPercentEnable = false, sizeYPercentEnable = false;
    bool stretchHorizontalEnabled = false, stretchVerticalEnabled = false;
    float leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
    // Scale starts at 1 while position and anchor start at 0; a scale of 0 would make an element
    // without a Scale child vanish.
    float positionX = 0, positionY = 0, scaleX = 1, scaleY = 1, anchorX = 0, anchorY = 0;
    float width = 0, height = 0, positionXPercent = 0, positionYPercent = 0, sizeXPercent = 0, sizeYPercent = 0;
    uint8_t colorA = 255, colorR = 255, colorG = 255, colorB = 255;

    for (auto* attribute = objectData->FirstAttribute(); attribute; attribute = attribute->Next()) {
        const std::string key = attribute->Name();
        const char* value = attribute->Value();
        // Each attribute ends in at most one branch. When withCallbacks is false, the two callback
        // names fail their tests and fall through the whole chain, so they are dropped like
        // unknown names. The integer values go through atoi or atol, which give 0 for text that
        // does not start with a number.
        if (key == "Name")
            name = value;
        else if (key == "ActionTag")
            actionTag = static_cast<int>(std::atol(value));
        else if (key == "RotationSkewX")
            rotationSkewX = asFloat(value);
        else if (key == "RotationSkewY")
            rotationSkewY = asFloat(value);
        else if (key == "FlipX")
            flipX = isTrue(value);
        else if (key == "FlipY")
            flipY = isTrue(value);
        else if (key == "VisibleForFrame")
            visible = isTrue(value);
        else if (key == "ZOrder")
            zOrder = std::atoi(value);
        else if (key == "Alpha")
            alpha = static_cast<uint8_t>(std::atoi(value));
        else if (key == "Tag")
            tag = std::atoi(value);
        else if (key == "TouchEnable")
            touchEnabled = isTrue(value);
        else if (key == "UserData")
            customProperty = value;
        else if (key == "FrameEvent")
            frameEvent = value;
        else if (withCallbacks && key == "CallBackType")
            callBackType = value;
        else if (withCallbacks && key == "CallBackName")
            callBackName = value;
        else if (key == "PositionPercentXEnabled")
            positionXPercentEnabled = isTrue(value);
        else if (key == "PositionPercentYEnabled")
            positionYPercentEnabled = isTrue(value);
        else if (key == "PercentWidthEnabled")
            sizeXPercentEnable = isTrue(value);
        else if (key == "PercentHeightEnabled")
            sizeYPercentEnable = isTrue(value);
        else if (key == "StretchWidthEnable")
            stretchHorizontalEnabled = isTrue(value);
        else if (key == "StretchHeightEnable")
            stretchVerticalEnabled = isTrue(value);
        else if (key == "HorizontalEdge")
            horizontalEdge = value;
        else if (key == "VerticalEdge")
            verticalEdge = value;
        else if (key == "LeftMargin")
            leftMargin = asFloat(value);
        else if (key == "RightMargin")
            rightMargin = asFloat(value);
        else if (key == "TopMargin")
            topMargin = asFloat(value);
        else if (key == "BottomMargin")
            bottomMargin = asFloat(value);
    }

    // The children may come in any order. If one element name occurs twice, the later one
    // overrides just the attributes it carries.
    for (auto* child = objectData->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string element = child->Name();
        if (element == "Position") {
            readXY(child, "X", "Y", positionX, positionY);
        } else if (element == "Scale") {
            readXY(child, "ScaleX", "ScaleY", scaleX, scaleY);
        } else if (element == "AnchorPoint") {
            // The anchor is read from attributes called ScaleX and ScaleY, the same names as in
            // the Scale element, and not from X and Y as for Position.
            readXY(child, "ScaleX", "ScaleY", anchorX, anchorY);
        } else if (element == "CColor") {
            // The colour has four byte values, so the float pair reader does not fit. Its A part
            // is stored in the colour struct and is separate from the Alpha attribute, which fills
            // the alpha field of the options.
            for (auto* attribute = child->FirstAttribute(); attribute; attribute = attribute->Next()) {
                const std::string key = attribute->Name();
                const auto byte = static_cast<uint8_t>(std::atoi(attribute->Value()));
                if (key == "A")
                    colorA = byte;
                else if (key == "R")
                    colorR = byte;
                else if (key == "G")
                    colorG = byte;
                else if (key == "B")
                    colorB = byte;
            }
        } else if (element == "Size") {
            readXY(child, "X", "Y", width, height);
        } else if (element == "PrePosition") {
            // PrePosition and PreSize hold the percent values. They go into the layout table with
            // their enable flags, while Position and Size go straight into the options.
            readXY(child, "X", "Y", positionXPercent, positionYPercent);
        } else if (element == "PreSize") {
            readXY(child, "X", "Y", sizeXPercent, sizeYPercent);
        }
    }

    // Strings have to be finished before the table that refers to them is begun. A string the XML
    // did not give is still written, as an empty one.
    auto horizontal = builder->CreateString(horizontalEdge);
    auto vertical = builder->CreateString(verticalEdge);
    auto layoutComponent = CreateLybLayoutComponentTable(
        *builder, positionXPercentEnabled, positionYPercentEnabled, positionXPercent, positionYPercent,
        sizeXPercentEnable, sizeYPercentEnable, sizeXPercent, sizeYPercent, stretchHorizontalEnabled,
        stretchVerticalEnabled, horizontal, vertical, leftMargin, rightMargin, topMargin, bottomMargin);
    auto nameOffset = builder->CreateString(name);
    auto frameEventOffset = builder->CreateString(frameEvent);
    auto customPropertyOffset = builder->CreateString(customProperty);
    // Plain nodes store no callback strings at all.
    flatbuffers::Offset<flatbuffers::String> callBackTypeOffset, callBackNameOffset;
    // An offset left at zero makes the generated code omit the field, so a reader of a plain node
    // gets a null pointer here and not an empty string.
    if (withCallbacks) {
        callBackTypeOffset = builder->CreateString(callBackType);
        callBackNameOffset = builder->CreateString(callBackName);
    }

    // These are FlatBuffers structs, which are stored inline in the table. They are passed by
    // address and copied during the call, so locals are enough.
    const LybRotationSkew rotationSkew(rotationSkewX, rotationSkewY);
    const LybVec2 position(positionX, positionY), scale(scaleX, scaleY), anchorPoint(anchorX, anchorY);
    // The colour struct takes alpha first, then red, green and blue.
    const LybColor color(colorA, colorR, colorG, colorB);
    const LybFlatSize size(width, height);
    // The literal false between flipY and touchEnabled fills a field that no attribute above sets,
    // so it is false for every element.
    auto options =
        CreateLybWidgetOptions(*builder, nameOffset, actionTag, &rotationSkew, zOrder, visible, alpha, tag, &position,
                               &scale, &anchorPoint, &color, &size, flipX, flipY, false, touchEnabled, frameEventOffset,
                               customPropertyOffset, callBackTypeOffset, callBackNameOffset, layoutComponent);
    // The offset value stays the same and just its type becomes generic. A caller that needs the
    // typed offset rebuilds it from the o member, as the game map reader does for its node
    // options.
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

} // namespace studio
