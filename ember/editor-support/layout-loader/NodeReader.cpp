/*
 * Converts the options shared by all nodes from editor XML and applies them to a node. Several
 * properties are set only where the table differs from a fixed default, so the code relies on the
 * node being newly created. After the plain properties it attaches the extension component with
 * the custom property and action tag, and finally passes the same table on for the percent, edge
 * and margin layout.
 */
#include "ember/editor-support/layout-loader/NodeReader.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ember/editor-support/layout-loader/ComExtensionData.h"
#include "ember/editor-support/layout-loader/CommonOptionsXml.h"
#include "ember/editor-support/layout-loader/schema/Common_generated.h"
#include "ember/scene/Node.h"
#include "ember/widgets/LayoutComponent.h"

namespace studio {

namespace {

// Maps the editor's edge name to the layout enum. "BothEdge", meaning pinned on both sides,
// becomes CENTER; a missing or unknown name becomes NONE.
ember::ui::LayoutComponent::HorizontalEdge horizontalEdge(const flatbuffers::String* text) {
    using Edge = ember::ui::LayoutComponent::HorizontalEdge;
    if (!text) return Edge::NONE;
    const std::string edge = text->str();
    if (edge == "LeftEdge") return Edge::LEFT;
    if (edge == "RightEdge") return Edge::RIGHT;
    if (edge == "BothEdge") return Edge::CENTER;
    return Edge::NONE;
}

// Vertical counterpart of horizontalEdge, with the same handling of "BothEdge", missing and
// unknown names.
ember::ui::LayoutComponent::VerticalEdge verticalEdge(const flatbuffers::String* text) {
    using Edge = ember::ui::LayoutComponent::VerticalEdge;
    if (!text) return Edge::NONE;
    const std::string edge = text->str();
    if (edge == "BottomEdge") return Edge::BOTTOM;
    if (edge == "TopEdge") return Edge::TOP;
    if (edge == "BothEdge") return Edge::CENTER;
    return Edge::NONE;
}

} // namespace

// Creates the shared reader on first use; a failed allocation gives null and is tried again on the
// next call.
NodeReader* NodeReader::getInstance() {
    static NodeReader* s_instance = nullptr;
    if (!s_instance) s_instance = new (std::nothrow) NodeReader();
    return s_instance;
}

ember::Ref* NodeReader::createInstance() { return getInstance(); }

flatbuffers::Offset<flatbuffers::Table> NodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) {
    return createCommonOptionsFromXml(objectData, builder, false);
}

// Expects a table that has passed verifyOptions, as the cast itself checks nothing. A null node or
// table is ignored.
void NodeReader::setPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* nodeOptions) {
    auto* options = reinterpret_cast<const LybWidgetOptions*>(nodeOptions);
    if (!node || !options) return;

    // The editor always writes the structs; a file without one keeps the node's default
    // for that property rather than reading through a null struct.
    node->setName(options->name() ? options->name()->str() : std::string());
    if (auto* position = options->position()) node->setPosition(ember::Vec2(position->x(), position->y()));
    // Each axis is handled alone: a scale of (1, 2) calls only setScaleY(2). A node that already
    // had another x scale would keep it.
    if (auto* scale = options->scale()) {
        if (scale->x() != 1) node->setScaleX(scale->x());
        if (scale->y() != 1) node->setScaleY(scale->y());
    }
    // Zero skew is left out in the same way, so it does not reset a node that is already skewed.
    if (auto* skew = options->rotationSkew()) {
        if (skew->rotationSkewX() != 0) node->setRotationSkewX(skew->rotationSkewX());
        if (skew->rotationSkewY() != 0) node->setRotationSkewY(skew->rotationSkewY());
    }
    // Skipped only when both parts are 0.5; the node then keeps the anchor it has. An anchor of
    // (0.5, 0) is applied with both parts.
    if (auto* anchor = options->anchorPoint()) {
        if (anchor->x() != 0.5f || anchor->y() != 0.5f) node->setAnchorPoint(ember::Vec2(anchor->x(), anchor->y()));
    }
    if (options->zOrder() != 0) node->setLocalZOrder(options->zOrder());
    // Can only hide the node; a visible flag does not show one that was hidden earlier.
    if (!options->visible()) node->setVisible(false);
    if (auto* size = options->size()) node->setContentSize(ember::Size(size->width(), size->height()));
    // Full opacity is not written, so a node with a lower opacity keeps it.
    if (options->alpha() != 255) node->setOpacity(options->alpha());
    if (auto* color = options->color()) node->setColor(ember::Color3B(color->r(), color->g(), color->b()));
    node->setTag(options->tag());

    // Carries the editor data that the node itself has no field for. If the component cannot be
    // created, the rest of the options still apply.
    if (auto* extension = ComExtensionData::create()) {
        extension->setCustomProperty(options->customProperty() ? options->customProperty()->str() : std::string());
        extension->setActionTag(options->actionTag());
        // Removes the component left by an earlier call, so applying options twice does not leave
        // two under one name.
        if (node->getComponent(ComExtensionData::COMPONENT_NAME))
            node->removeComponent(ComExtensionData::COMPONENT_NAME);
        node->addComponent(extension);
    }

    // Lets the node's colour and opacity carry over to its children.
    node->setCascadeColorEnabled(true);
    node->setCascadeOpacityEnabled(true);

    // Runs after position and size are set, so the layout component is configured on a node that
    // already has its absolute geometry.
    setLayoutComponentPropsWithFlatBuffers(node, nodeOptions);
}

// Takes the whole widget options table, not the nested layout table, which it looks up itself.
// Without a nested table the function returns before binding a component, and the node keeps its
// absolute position and size.
void NodeReader::setLayoutComponentPropsWithFlatBuffers(ember::Node* node, const flatbuffers::Table* nodeOptions) {
    auto* options = reinterpret_cast<const LybWidgetOptions*>(nodeOptions);
    const LybLayoutComponentTable* table = options ? options->layoutComponent() : nullptr;
    if (!node || !table) return;
    auto* layout = ember::ui::LayoutComponent::bindLayoutComponent(node);
    if (!layout) return;
    // Percentages have a separate switch for each axis, so x can follow the parent while y stays
    // absolute. The values are copied even when their switch is off.
    layout->setPositionPercentXEnabled(table->positionXPercentEnabled());
    layout->setPositionPercentYEnabled(table->positionYPercentEnabled());
    layout->setPositionPercentX(table->positionXPercent());
    layout->setPositionPercentY(table->positionYPercent());
    layout->setPercentWidthEnabled(table->sizeXPercentEnable());
    layout->setPercentHeightEnabled(table->sizeYPercentEnable());
    layout->setPercentWidth(table->sizeXPercent());
    layout->setPercentHeight(table->sizeYPercent());
    layout->setStretchWidthEnabled(table->stretchHorizontalEnabled());
    layout->setStretchHeightEnabled(table->stretchVerticalEnabled());
    // Edge names are stored as text in the table and translated here; a missing one ends up as
    // NONE.
    layout->setHorizontalEdge(horizontalEdge(table->horizontalEdge()));
    layout->setVerticalEdge(verticalEdge(table->verticalEdge()));
    layout->setTopMargin(table->topMargin());
    layout->setBottomMargin(table->bottomMargin());
    layout->setLeftMargin(table->leftMargin());
    layout->setRightMargin(table->rightMargin());
}

// With a null table the result is a plain node with default properties, not null.
ember::Node* NodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* nodeOptions) {
    auto* node = ember::Node::create();
    if (node) setPropsWithFlatBuffers(node, nodeOptions);
    return node;
}

// Checks the common options table that the two apply functions cast to. A null pointer passes,
// which matches their early return.
bool NodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const {
    return verifier.VerifyTable(reinterpret_cast<const LybWidgetOptions*>(options));
}

} // namespace studio
