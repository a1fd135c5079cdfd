/*
 * Declares the component that ties a node to its parent's size, with independent settings for the
 * two axes. An edge, a position percentage and a size mode together select the formula that
 * refreshLayout applies. The margins are both input and output: callers may set them, and the
 * percentage setters overwrite them after moving or resizing the owner.
 */
#pragma once

#include "ember/core/math/Vec2.h"
#include "ember/scene/Component.h"

namespace ember {

class Node;

namespace ui {

// Keeps its owner's size and position relative to the owner's parent: pinned to
// edges with margins, placed by a fraction of the parent, or stretched between
// the margins. Refreshing lays out the owner's subtree downwards.
class LayoutComponent : public Component {
public:
    enum class HorizontalEdge { NONE = 0, LEFT = 1, RIGHT = 2, CENTER = 3 };
    enum class VerticalEdge { NONE = 0, BOTTOM = 1, TOP = 2, CENTER = 3 };

    // The name under which a node stores and finds this component.
    static const char* const COMPONENT_NAME;

    static LayoutComponent* create();
    // The node's component of this kind, created and added when it has none.
    static LayoutComponent* bindLayoutComponent(Node* node);

    LayoutComponent();
    ~LayoutComponent() override;
    bool init() override;

    void setUsingPercentContentSize(bool enable);
    // True when both axes use percentages; one axis alone reports false.
    bool getUsingPercentContentSize() const { return _usingPercentWidth && _usingPercentHeight; }
    void setPercentContentSize(const Vec2& percent);
    Vec2 getPercentContentSize() const { return Vec2(_percentWidth, _percentHeight); }

    void setPositionPercentXEnabled(bool enable);
    bool isPositionPercentXEnabled() const { return _usingPositionPercentX; }
    // Takes a fraction, not a number out of a hundred: 0.25 in a parent 400 wide gives x = 100.
    void setPositionPercentX(float percent);
    float getPositionPercentX() const { return _positionPercentX; }
    void setPositionPercentYEnabled(bool enable);
    bool isPositionPercentYEnabled() const { return _usingPositionPercentY; }
    void setPositionPercentY(float percent);
    float getPositionPercentY() const { return _positionPercentY; }

    void setHorizontalEdge(HorizontalEdge edge);
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge);
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }

    // The margin setters store the value without moving the owner; refreshLayout has to run before
    // the change shows.
    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }

    void setPercentWidthEnabled(bool enable);
    bool isPercentWidthEnabled() const { return _usingPercentWidth; }
    void setPercentWidth(float percent);
    float getPercentWidth() const { return _percentWidth; }
    void setPercentHeightEnabled(bool enable);
    bool isPercentHeightEnabled() const { return _usingPercentHeight; }
    void setPercentHeight(float percent);
    float getPercentHeight() const { return _percentHeight; }

    // Decides how the width is found at the next refresh: between the two margins for a centred
    // edge, from the width percentage for the other edges.
    void setStretchWidthEnabled(bool enable);
    bool isStretchWidthEnabled() const { return _usingStretchWidth; }
    void setStretchHeightEnabled(bool enable);
    bool isStretchHeightEnabled() const { return _usingStretchHeight; }

    // Call it after the parent's size or a stored setting changes. It does not recompute the
    // margins, so repeated refreshes work from the same ones.
    void refreshLayout();

protected:
    Node* getOwnerParent() const;
    // Must follow a change to the owner's x position or width made by this component, so that the
    // margins match the new placement.
    void refreshHorizontalMargin();
    void refreshVerticalMargin();

    HorizontalEdge _horizontalEdge = HorizontalEdge::NONE;
    VerticalEdge _verticalEdge = VerticalEdge::NONE;
    float _leftMargin = 0.f;
    float _rightMargin = 0.f;
    float _bottomMargin = 0.f;
    float _topMargin = 0.f;
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.f;
    bool _usingStretchWidth = false;
    bool _usingStretchHeight = false;
    // Starts at zero, so a percentage should be supplied along with the mode: a refresh in
    // percentage mode without one gives zero width.
    float _percentWidth = 0.f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.f;
    bool _usingPercentHeight = false;
};

} // namespace ui
} // namespace ember
