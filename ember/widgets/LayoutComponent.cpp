/*
 * Works out a node's position and size from its parent's content size and the stored margins,
 * percentages and edge choices. The percentage setters act at once when their mode is on and then
 * recompute the margins, whereas the mode and edge setters just record a choice for refreshLayout.
 * That method solves the horizontal axis, then the vertical one, writes both results to the owner
 * and carries on into its subtree. Distances are in the parent's space with y growing upward, and
 * without an owner or a parent nothing is moved.
 */
#include "ember/widgets/LayoutComponent.h"

#include <algorithm>
#include <new>

#include "ember/scene/Node.h"
#include "ember/widgets/Helper.h"

namespace ember {
namespace ui {

// The key shared by the constructor, which stores it as the component's name, and
// bindLayoutComponent, which looks it up; the two must agree or a bound component would not be
// found again.
const char* const LayoutComponent::COMPONENT_NAME = "__ui_layout";

LayoutComponent::LayoutComponent() { _name = COMPONENT_NAME; }

LayoutComponent::~LayoutComponent() = default;

// The result is autoreleased, so a caller that wants to keep it must retain it or add it to a
// node. Failed allocation or failed init gives null.
LayoutComponent* LayoutComponent::create() {
    auto* component = new (std::nothrow) LayoutComponent();
    if (component && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

bool LayoutComponent::init() { return Component::init(); }

LayoutComponent* LayoutComponent::bindLayoutComponent(Node* node) {
    if (!node) return nullptr;
    // A component of another class registered under the same name makes the cast fail, and the
    // caller gets null rather than a second component.
    if (Component* existing = node->getComponent(COMPONENT_NAME)) return dynamic_cast<LayoutComponent*>(existing);
    LayoutComponent* component = create();
    if (component && node->addComponent(component)) return component;
    // Nothing needs deleting when the node refuses the component, because create has already put
    // it in the autorelease pool.
    return nullptr;
}

// Null both for a component without an owner and for an owner outside a tree; callers rely on this
// single check before they touch _owner.
Node* LayoutComponent::getOwnerParent() const { return _owner ? _owner->getParent() : nullptr; }

// --- Flags -------------------------------------------------------------------

void LayoutComponent::setUsingPercentContentSize(bool enable) { _usingPercentWidth = _usingPercentHeight = enable; }

void LayoutComponent::setPercentContentSize(const Vec2& percent) {
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

// A position percentage and a pinned edge would both dictate x, so enabling one drops the other;
// setHorizontalEdge does the reverse. Disabling the percentage does not bring the earlier edge
// back.
void LayoutComponent::setPositionPercentXEnabled(bool enable) {
    _usingPositionPercentX = enable;
    if (enable) _horizontalEdge = HorizontalEdge::NONE;
}

void LayoutComponent::setPositionPercentYEnabled(bool enable) {
    _usingPositionPercentY = enable;
    if (enable) _verticalEdge = VerticalEdge::NONE;
}

void LayoutComponent::setHorizontalEdge(HorizontalEdge edge) {
    _horizontalEdge = edge;
    if (edge != HorizontalEdge::NONE) _usingPositionPercentX = false;
}

void LayoutComponent::setVerticalEdge(VerticalEdge edge) {
    _verticalEdge = edge;
    // Choosing NONE leaves the percentage flag as it was, so clearing an edge does not switch
    // percentage placement on or off.
    if (edge != VerticalEdge::NONE) _usingPositionPercentY = false;
}

// Turning the percentage on turns stretching off, as both would set the width. Turning it off
// leaves stretching untouched.
void LayoutComponent::setPercentWidthEnabled(bool enable) {
    _usingPercentWidth = enable;
    if (enable) _usingStretchWidth = false;
}

void LayoutComponent::setPercentHeightEnabled(bool enable) {
    _usingPercentHeight = enable;
    if (enable) _usingStretchHeight = false;
}

void LayoutComponent::setStretchWidthEnabled(bool enable) {
    _usingStretchWidth = enable;
    if (enable) _usingPercentWidth = false;
}

void LayoutComponent::setStretchHeightEnabled(bool enable) {
    _usingStretchHeight = enable;
    if (enable) _usingPercentHeight = false;
}

// --- Values that apply at once -----------------------------------------------

void LayoutComponent::setPercentWidth(float percent) {
    // Stored even when it cannot be applied yet, so a later refreshLayout can use it once the mode
    // is on and the owner has a parent.
    _percentWidth = percent;
    Node* parent = getOwnerParent();
    if (!_usingPercentWidth || !parent) return;
    Size size = _owner->getContentSize();
    size.width = parent->getContentSize().width * percent;
    _owner->setContentSize(size);
    // The new width moves the owner's edges around its anchor, so the old margins no longer
    // describe it; left stale, they would shift the owner at the next refresh.
    refreshHorizontalMargin();
}

void LayoutComponent::setPercentHeight(float percent) {
    _percentHeight = percent;
    Node* parent = getOwnerParent();
    if (!_usingPercentHeight || !parent) return;
    Size size = _owner->getContentSize();
    size.height = parent->getContentSize().height * percent;
    _owner->setContentSize(size);
    refreshVerticalMargin();
}

void LayoutComponent::setPositionPercentX(float percent) {
    _positionPercentX = percent;
    Node* parent = getOwnerParent();
    // A centred edge also places the owner by this fraction, so the value takes effect there even
    // with the percentage flag off.
    if (!(_usingPositionPercentX || _horizontalEdge == HorizontalEdge::CENTER) || !parent) return;
    _owner->setPositionX(parent->getContentSize().width * percent);
    refreshHorizontalMargin();
}

void LayoutComponent::setPositionPercentY(float percent) {
    _positionPercentY = percent;
    Node* parent = getOwnerParent();
    if (!(_usingPositionPercentY || _verticalEdge == VerticalEdge::CENTER) || !parent) return;
    _owner->setPositionY(parent->getContentSize().height * percent);
    refreshVerticalMargin();
}

// Derives the margins from where the owner stands now. In a parent 400 wide, an owner 200 wide at
// x 150 with anchor 0.5 spans 50 to 250, giving a left margin of 50 and a right margin of 150. An
// owner that sticks out of its parent gets a negative margin.
void LayoutComponent::refreshHorizontalMargin() {
    Node* parent = getOwnerParent();
    if (!parent) return;
    const Vec2& position = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    _leftMargin = position.x - anchor.x * size.width;
    _rightMargin = parent->getContentSize().width - (position.x + (1.f - anchor.x) * size.width);
}

void LayoutComponent::refreshVerticalMargin() {
    Node* parent = getOwnerParent();
    if (!parent) return;
    const Vec2& position = _owner->getPosition();
    const Vec2& anchor = _owner->getAnchorPoint();
    const Size& size = _owner->getContentSize();
    _bottomMargin = position.y - anchor.y * size.height;
    _topMargin = parent->getContentSize().height - (position.y + (1.f - anchor.y) * size.height);
}

// --- Refresh -----------------------------------------------------------------

void LayoutComponent::refreshLayout() {
    Node* parent = getOwnerParent();
    if (!parent) return;
    const Size& parentSize = parent->getContentSize();
    const Vec2& anchor = _owner->getAnchorPoint();
    // Position and size are worked on as copies, so the owner changes once, after both axes are
    // solved.
    Size size = _owner->getContentSize();
    Vec2 position = _owner->getPosition();

    switch (_horizontalEdge) {
        case HorizontalEdge::NONE:
            // With no edge pinned, stretching keeps the left margin and scales the width by the
            // stored percentage.
            if (_usingStretchWidth) {
                size.width = parentSize.width * _percentWidth;
                position.x = _leftMargin + anchor.x * size.width;
            } else {
                if (_usingPositionPercentX) position.x = parentSize.width * _positionPercentX;
                if (_usingPercentWidth) size.width = parentSize.width * _percentWidth;
            }
            break;
        case HorizontalEdge::LEFT:
            if (_usingPercentWidth || _usingStretchWidth) size.width = parentSize.width * _percentWidth;
            // The width must be settled first, because the anchor's offset from the left edge
            // depends on it.
            position.x = _leftMargin + anchor.x * size.width;
            break;
        case HorizontalEdge::RIGHT:
            if (_usingPercentWidth || _usingStretchWidth) size.width = parentSize.width * _percentWidth;
            // Measures back from the parent's right side: parent 400, right margin 20, width 100
            // and anchor 0.5 give x = 400 - (20 + 50) = 330, so the right edge lies at 380.
            position.x = parentSize.width - (_rightMargin + (1.f - anchor.x) * size.width);
            break;
        case HorizontalEdge::CENTER:
            if (_usingStretchWidth) {
                // Here the width is what the two margins leave over, clamped at zero when they
                // exceed the parent: 400 with margins 50 and 30 gives 320, while 60 with the same
                // margins gives 0.
                size.width = std::max(parentSize.width - _leftMargin - _rightMargin, 0.f);
                position.x = _leftMargin + anchor.x * size.width;
            } else {
                if (_usingPercentWidth) size.width = parentSize.width * _percentWidth;
                // The fraction places the anchor point, not the middle of the owner; 0.5 centres
                // it visually when the anchor is 0.5 too.
                position.x = parentSize.width * _positionPercentX;
            }
            break;
    }

    // Mirrors the horizontal rules, with bottom in the role of left and top in the role of right.
    switch (_verticalEdge) {
        case VerticalEdge::NONE:
            if (_usingStretchHeight) {
                size.height = parentSize.height * _percentHeight;
                position.y = _bottomMargin + anchor.y * size.height;
            } else {
                if (_usingPositionPercentY) position.y = parentSize.height * _positionPercentY;
                if (_usingPercentHeight) size.height = parentSize.height * _percentHeight;
            }
            break;
        case VerticalEdge::BOTTOM:
            if (_usingPercentHeight || _usingStretchHeight) size.height = parentSize.height * _percentHeight;
            position.y = _bottomMargin + anchor.y * size.height;
            break;
        case VerticalEdge::TOP:
            if (_usingPercentHeight || _usingStretchHeight) size.height = parentSize.height * _percentHeight;
            position.y = parentSize.height - (_topMargin + (1.f - anchor.y) * size.height);
            break;
        case VerticalEdge::CENTER:
            if (_usingStretchHeight) {
                size.height = std::max(parentSize.height - _topMargin - _bottomMargin, 0.f);
                position.y = _bottomMargin + anchor.y * size.height;
            } else {
                if (_usingPercentHeight) size.height = parentSize.height * _percentHeight;
                position.y = parentSize.height * _positionPercentY;
            }
            break;
    }

    _owner->setPosition(position);
    _owner->setContentSize(size);
    // Runs after the new size is set, so the descendants are laid out against it.
    Helper::doLayout(_owner);
}

} // namespace ui
} // namespace ember
