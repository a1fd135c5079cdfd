/*
 * Positions the children of a LayoutProtocol in a column, in a row, or relative to the container
 * and to named siblings. Each child is asked for its layout parameter, and children without one of
 * the matching kind are skipped. The linear managers make a single walk and carry a running edge
 * from one widget to the next. The relative manager first collects its widgets, then sweeps over
 * them repeatedly, because a widget can be placed only after the sibling it refers to. Its working
 * state lives in members that are reset by doLayout, so one instance must not run two passes at
 * once.
 */
#include "ember/widgets/LayoutManager.h"

#include <new>

#include "ember/widgets/LayoutParameter.h"

namespace ember {
namespace ui {

namespace {

// Yields null both for a child that is not a widget and for a widget whose parameter is of another
// kind. In the first case widgetOut is left unwritten, so callers must test the result before
// using the widget.
template <class Parameter>
Parameter* currentParameterOf(Node* child, Widget** widgetOut) {
    auto* widget = dynamic_cast<Widget*>(child);
    if (!widget) return nullptr;
    *widgetOut = widget;
    return dynamic_cast<Parameter*>(widget->getLayoutParameter());
}

} // namespace

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() {
    return autoreleased(new (std::nothrow) LinearVerticalLayoutManager());
}

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
    return autoreleased(new (std::nothrow) LinearHorizontalLayoutManager());
}

RelativeLayoutManager* RelativeLayoutManager::create() {
    return autoreleased(new (std::nothrow) RelativeLayoutManager());
}

// Stacks from the top down, since y grows upward: top holds the height still free below the
// widgets placed so far.
void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size layoutSize = layout->getLayoutContentSize();
    // The pass holds its own references: a child moved by the pass stays alive.
    const Vector<Node*> children = layout->getLayoutElements();
    float top = layoutSize.height;
    for (Node* child : children) {
        Widget* widget = nullptr;
        auto* parameter = currentParameterOf<LinearLayoutParameter>(child, &widget);
        // A skipped child takes up no room, so the next widget closes up to the previous one.
        if (!parameter) continue;
        const Vec2 anchor = widget->getAnchorPoint();
        const Size size = widget->getBoundingBox().size;
        float x;
        switch (parameter->getGravity()) {
            case LinearLayoutParameter::LinearGravity::RIGHT:
                // Puts the right edge on the container's right side: container 300, widget 100 and
                // anchor 0.5 give x = 250 before the margin.
                x = layoutSize.width - (1.f - anchor.x) * size.width;
                break;
            case LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL:
                // The anchor term corrects for an anchor off the middle. With container 300,
                // widget 100 and anchor 0, x is 150 - 50 = 100, so the widget spans 100 to 200.
                x = layoutSize.width / 2.f - (0.5f - anchor.x) * size.width;
                break;
            default:
                // Gravities other than the two above align left.
                x = anchor.x * size.width;
                break;
        }
        float y = top - (1.f - anchor.y) * size.height;
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        // The two-value form: a widget's position percent is not refreshed here.
        widget->Node::setPosition(x, y);
        // Carries the widget's lower edge on, less its bottom margin. From a top of 400, a widget
        // 60 high with anchor 0.5 and margin.top 10 lands at y 360; its lower edge is 330, and a
        // margin.bottom of 5 makes the next top 325.
        top = widget->getPosition().y - anchor.y * widget->getBoundingBox().size.height - margin.bottom;
    }
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size layoutSize = layout->getLayoutContentSize();
    // A copy, as in the vertical pass, so the walk does not depend on the container's own list
    // while widgets move.
    const Vector<Node*> children = layout->getLayoutElements();
    // The row grows rightwards from here; left is the x at which the next widget's own left margin
    // starts.
    float left = 0.f;
    for (Node* child : children) {
        Widget* widget = nullptr;
        auto* parameter = currentParameterOf<LinearLayoutParameter>(child, &widget);
        if (!parameter) continue;
        const Vec2 anchor = widget->getAnchorPoint();
        const Size size = widget->getBoundingBox().size;
        float y;
        switch (parameter->getGravity()) {
            case LinearLayoutParameter::LinearGravity::BOTTOM:
                y = anchor.y * size.height;
                break;
            case LinearLayoutParameter::LinearGravity::CENTER_VERTICAL:
                y = layoutSize.height / 2.f - (0.5f - anchor.y) * size.height;
                break;
            // Gravities other than bottom and centre align with the top.
            default:
                y = layoutSize.height - (1.f - anchor.y) * size.height;
                break;
        }
        float x = left + anchor.x * size.width;
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        widget->setPosition(Vec2(x, y));
        // Neighbouring margins add up rather than overlap. A first widget 50 wide with margin.left
        // 8 spans 8 to 58; with margin.right 4 the next one starts from 62.
        left = widget->getRightBoundary() + margin.right;
    }
}

// Only widgets whose current parameter is relative take part: without one there is
// no alignment to follow, so any other child stays where it is.
Vector<Widget*> RelativeLayoutManager::getAllWidgets(LayoutProtocol* layout) {
    Vector<Widget*> widgets;
    for (Node* child : layout->getLayoutElements()) {
        Widget* widget = nullptr;
        auto* parameter = currentParameterOf<RelativeLayoutParameter>(child, &widget);
        if (!parameter) continue;
        // The mark is kept in the parameter and survives from the previous pass, so it must be
        // cleared or the widget would be taken as already placed.
        parameter->_placed = false;
        widgets.pushBack(widget);
        // Counts on from the member's current value, which is why doLayout zeroes it before
        // calling.
        ++_unlayoutChildCount;
    }
    return widgets;
}

// Finds the sibling whose relative name equals the one this widget refers to, and leaves that
// sibling's parameter in _relativeWidgetLP for the placed check. The widget must hold a relative
// parameter, as it is dereferenced unchecked. With duplicate names the first in child order wins.
Widget* RelativeLayoutManager::getRelativeWidget(Widget* widget) {
    // Cleared first so that a failed search does not leave the previous widget's sibling behind.
    _relativeWidgetLP = nullptr;
    auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
    const std::string& relativeTo = parameter->getRelativeToWidgetName();
    if (relativeTo.empty()) return nullptr;
    // The search covers the widgets taking part in this pass, so a name held by some other child
    // is not found.
    for (Widget* sibling : _widgetChildren) {
        auto* siblingParameter = dynamic_cast<RelativeLayoutParameter*>(sibling->getLayoutParameter());
        if (siblingParameter && siblingParameter->getRelativeName() == relativeTo) {
            _relativeWidgetLP = siblingParameter;
            return sibling;
        }
    }
    return nullptr;
}

// Computes the position without margins into _finalPosition. False means the sibling referred to
// has no place yet and the widget must wait for a later sweep; true means the caller may go on to
// the margins.
bool RelativeLayoutManager::calculateFinalPositionWithRelativeWidget(LayoutProtocol* layout) {
    using Align = RelativeLayoutParameter::RelativeAlign;
    const Vec2 anchor = _widget->getAnchorPoint();
    const Size size = _widget->getBoundingBox().size;
    const float ax = anchor.x, ay = anchor.y, w = size.width, h = size.height;
    const Size layoutSize = layout->getLayoutContentSize();
    const float W = layoutSize.width, H = layoutSize.height;
    auto* parameter = static_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    Widget* relative = getRelativeWidget(_widget);
    _finalPosition = Vec2::ZERO;

    const Align align = parameter->getAlign();
    const int value = static_cast<int>(align);
    // The range test relies on the sibling alignments standing together in the enum, from
    // ABOVE_LEFT_ALIGNED to BELOW_RIGHT_ALIGNED; a new value has to be inserted with that in mind.
    if (value >= static_cast<int>(Align::ABOVE_LEFT_ALIGNED) && value <= static_cast<int>(Align::BELOW_RIGHT_ALIGNED)) {
        // With no such sibling there is nothing to wait for. The position stays at the origin and
        // the margins are added to it: an ABOVE_LEFT_ALIGNED widget with margin.left 5 and
        // margin.bottom 3 ends at (5, 3).
        if (!relative) return true;
        // Reading the sibling's edges before it is placed would give its position from before this
        // pass.
        if (_relativeWidgetLP && !_relativeWidgetLP->_placed) return false;
    }

    float L = 0, R = 0, B = 0, T = 0, rw = 0, rh = 0;
    if (relative) {
        L = relative->getLeftBoundary();
        R = relative->getRightBoundary();
        B = relative->getBottomBoundary();
        T = relative->getTopBoundary();
        const Size relativeSize = relative->getBoundingBox().size;
        rw = relativeSize.width;
        rh = relativeSize.height;
    }

    float x = 0, y = 0;
    // The formulas turn an edge or centre into the anchor's position: ax * w is the distance from
    // the left edge to the anchor, (1 - ax) * w from the anchor to the right edge, and (0.5 - ax)
    // * w from the anchor to the middle. The vertical terms work alike.
    switch (align) {
        case Align::NONE:
        case Align::IN_PARENT_TOP_LEFT:
            x = ax * w, y = H - (1 - ay) * h;
            break;
        case Align::IN_PARENT_TOP_CENTER:
            x = W / 2 - (0.5f - ax) * w, y = H - (1 - ay) * h;
            break;
        case Align::IN_PARENT_TOP_RIGHT:
            x = W - (1 - ax) * w, y = H - (1 - ay) * h;
            break;
        case Align::IN_PARENT_CENTER_LEFT:
            x = ax * w, y = H / 2 - (0.5f - ay) * h;
            break;
        case Align::IN_PARENT_CENTER:
            x = W / 2 - (0.5f - ax) * w, y = H / 2 - (0.5f - ay) * h;
            break;
        case Align::IN_PARENT_CENTER_RIGHT:
            x = W - (1 - ax) * w, y = H / 2 - (0.5f - ay) * h;
            break;
        case Align::IN_PARENT_BOTTOM_LEFT:
            x = ax * w, y = ay * h;
            break;
        case Align::IN_PARENT_BOTTOM_CENTER:
            x = W / 2 - (0.5f - ax) * w, y = ay * h;
            break;
        case Align::IN_PARENT_BOTTOM_RIGHT:
            x = W - (1 - ax) * w, y = ay * h;
            break;
        case Align::ABOVE_LEFT_ALIGNED:
            // The widget's bottom edge rests on the sibling's top, and their left edges line up.
            x = L + ax * w, y = T + ay * h;
            break;
        case Align::ABOVE_CENTERED:
            x = L + rw / 2 - (0.5f - ax) * w, y = T + ay * h;
            break;
        case Align::ABOVE_RIGHT_ALIGNED:
            x = R - (1 - ax) * w, y = T + ay * h;
            break;
        case Align::LEFT_OF_TOP_ALIGNED:
            x = L - (1 - ax) * w, y = T - (1 - ay) * h;
            break;
        case Align::LEFT_OF_CENTERED:
            // With the sibling's left edge at 200, its bottom at 100 and its height 60, a 40 by 20
            // widget with anchor (0.5, 0) gets x = 200 - 20 = 180 and y = 130 - 10 = 120. It ends
            // at the sibling's edge and spans 120 to 140, around the sibling's middle at 130.
            x = L - (1 - ax) * w, y = B + rh / 2 - (0.5f - ay) * h;
            break;
        case Align::LEFT_OF_BOTTOM_ALIGNED:
            x = L - (1 - ax) * w, y = B + ay * h;
            break;
        case Align::RIGHT_OF_TOP_ALIGNED:
            x = R + ax * w, y = T - (1 - ay) * h;
            break;
        case Align::RIGHT_OF_CENTERED:
            x = R + ax * w, y = B + rh / 2 - (0.5f - ay) * h;
            break;
        case Align::RIGHT_OF_BOTTOM_ALIGNED:
            x = R + ax * w, y = B + ay * h;
            break;
        case Align::BELOW_LEFT_ALIGNED:
            x = L + ax * w, y = B - (1 - ay) * h;
            break;
        case Align::BELOW_CENTERED:
            x = L + rw / 2 - (0.5f - ax) * w, y = B - (1 - ay) * h;
            break;
        case Align::BELOW_RIGHT_ALIGNED:
            x = R - (1 - ax) * w, y = B - (1 - ay) * h;
            break;
        default:
            break;
    }
    _finalPosition = Vec2(x, y);
    return true;
}

// Adds the widget's own margins to the position just computed, so it must run once per placement
// and after that step. Left and bottom margins push in the positive direction, right and top
// margins in the negative one. An axis on which the widget is centred takes no margin.
void RelativeLayoutManager::calculateFinalPositionWithRelativeAlign() {
    using Align = RelativeLayoutParameter::RelativeAlign;
    auto* parameter = static_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const Margin& m = parameter->getMargin();
    // References, so the adjustments below write straight into _finalPosition.
    float& x = _finalPosition.x;
    float& y = _finalPosition.y;
    switch (parameter->getAlign()) {
        case Align::NONE:
        case Align::IN_PARENT_TOP_LEFT:
            x += m.left, y -= m.top;
            break;
        case Align::IN_PARENT_TOP_CENTER:
            y -= m.top;
            break;
        case Align::IN_PARENT_TOP_RIGHT:
            x -= m.right, y -= m.top;
            break;
        case Align::IN_PARENT_CENTER_LEFT:
            x += m.left;
            break;
        case Align::IN_PARENT_CENTER:
            break;
        case Align::IN_PARENT_CENTER_RIGHT:
            x -= m.right;
            break;
        case Align::IN_PARENT_BOTTOM_LEFT:
            x += m.left, y += m.bottom;
            break;
        case Align::IN_PARENT_BOTTOM_CENTER:
            y += m.bottom;
            break;
        case Align::IN_PARENT_BOTTOM_RIGHT:
            x -= m.right, y += m.bottom;
            break;
        case Align::ABOVE_LEFT_ALIGNED:
            // The gap to a sibling comes from the margin on the facing side: bottom when above it,
            // right when to its left, left when to its right, top when below it. The sibling's own
            // margins are not added.
            x += m.left, y += m.bottom;
            break;
        case Align::ABOVE_CENTERED:
            y += m.bottom;
            break;
        case Align::ABOVE_RIGHT_ALIGNED:
            x -= m.right, y += m.bottom;
            break;
        case Align::LEFT_OF_TOP_ALIGNED:
            x -= m.right, y -= m.top;
            break;
        case Align::LEFT_OF_CENTERED:
            x -= m.right;
            break;
        case Align::LEFT_OF_BOTTOM_ALIGNED:
            x -= m.right, y += m.bottom;
            break;
        case Align::RIGHT_OF_TOP_ALIGNED:
            x += m.left, y -= m.top;
            break;
        case Align::RIGHT_OF_CENTERED:
            x += m.left;
            break;
        case Align::RIGHT_OF_BOTTOM_ALIGNED:
            x += m.left, y += m.bottom;
            break;
        case Align::BELOW_LEFT_ALIGNED:
            x += m.left, y -= m.top;
            break;
        case Align::BELOW_CENTERED:
            y -= m.top;
            break;
        case Align::BELOW_RIGHT_ALIGNED:
            x -= m.right, y -= m.top;
            break;
        default:
            break;
    }
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
    _unlayoutChildCount = 0;
    _widgetChildren = getAllWidgets(layout);
    // The count limits the sweeps; it is not the number of widgets still waiting. If three widgets
    // refer to one another in a chain and the list has them in the worst order, each sweep places
    // one, so three sweeps suffice. Widgets that refer to each other in a circle are never placed,
    // yet the loop still ends and they keep their old positions.
    while (_unlayoutChildCount > 0) {
        for (Widget* widget : _widgetChildren) {
            _widget = widget;
            auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
            // A parameter of another kind made current during the pass: leave the widget be.
            if (!parameter || parameter->_placed) continue;
            if (!calculateFinalPositionWithRelativeWidget(layout)) continue;
            calculateFinalPositionWithRelativeAlign();
            widget->setPosition(_finalPosition);
            // Set after the widget has moved, so that siblings later in this same sweep can
            // already align to it.
            parameter->_placed = true;
        }
        // Lowered once per sweep whatever was placed, which guarantees that the loop ends.
        --_unlayoutChildCount;
    }
    // Drops the list and the pointers into it, so the manager holds on to no widgets between
    // passes.
    _widgetChildren.clear();
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
}

} // namespace ui
} // namespace ember
