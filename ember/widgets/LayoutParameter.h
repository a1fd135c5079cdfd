/*
 * Holds the per-widget data that layout managers read: a margin, plus either a gravity for linear
 * layouts or an alignment and names for relative ones. A widget exposes its parameter through
 * LayoutParameterProtocol, and the type tag or a dynamic_cast tells which kind it is. Setters only
 * store values, so a changed parameter has no effect until the container is laid out again.
 */
#pragma once

#include <string>

#include "ember/core/Ref.h"

namespace ember {
namespace ui {

// Space kept around a widget by the layout managers.
class Margin {
public:
    // All sides default to zero, so Margin() means no space; ListView gives that to its first
    // item.
    float left = 0.f;
    float top = 0.f;
    float right = 0.f;
    float bottom = 0.f;

    Margin() = default;
    // The order is left, top, right, bottom: Margin(0, 10, 0, 0) keeps 10 units free above a
    // widget.
    Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
};

// What a layout manager needs to know about one child widget.
class LayoutParameter : public Ref {
public:
    enum class Type { NONE = 0, LINEAR = 1, RELATIVE = 2 };

    static LayoutParameter* create();

    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }
    Type getLayoutType() const { return _layoutParameterType; }

    // Returns a new parameter of the same concrete class, or null if none could be created.
    LayoutParameter* clone();
    // A subclass must override this together with copyProperties: without this one the clone would
    // be of the parent class, without the other it would lose the subclass fields.
    virtual LayoutParameter* createCloneInstance();
    virtual void copyProperties(LayoutParameter* model);

protected:
    LayoutParameter() = default;

    Margin _margin;
    // Set by the subclass constructors and without a setter, so it stays in step with the concrete
    // class.
    Type _layoutParameterType = Type::NONE;
};

// The interface through which a layout manager reads a child's parameter.
class LayoutParameterProtocol {
public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

// Parameter for children stacked in a row or column; the gravity aligns a child across the
// stacking direction.
class LinearLayoutParameter : public LayoutParameter {
public:
    enum class LinearGravity {
        NONE = 0,
        LEFT = 1,
        TOP = 2,
        RIGHT = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
        CENTER_HORIZONTAL = 6
    };

    static LinearLayoutParameter* create();

    void setGravity(LinearGravity gravity) { _linearGravity = gravity; }
    LinearGravity getGravity() const { return _linearGravity; }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

protected:
    LinearLayoutParameter() { _layoutParameterType = Type::LINEAR; }

    LinearGravity _linearGravity = LinearGravity::NONE;
};

// Parameter for children placed against the container (the IN_PARENT values) or against a sibling
// (the remaining values except NONE).
class RelativeLayoutParameter : public LayoutParameter {
public:
    enum class RelativeAlign {
        NONE = 0,
        IN_PARENT_TOP_LEFT = 1,
        IN_PARENT_TOP_CENTER = 2,
        IN_PARENT_TOP_RIGHT = 3,
        IN_PARENT_CENTER_LEFT = 4,
        IN_PARENT_CENTER = 5,
        IN_PARENT_CENTER_RIGHT = 6,
        IN_PARENT_BOTTOM_LEFT = 7,
        IN_PARENT_BOTTOM_CENTER = 8,
        IN_PARENT_BOTTOM_RIGHT = 9,
        ABOVE_LEFT_ALIGNED = 10,
        ABOVE_CENTERED = 11,
        ABOVE_RIGHT_ALIGNED = 12,
        LEFT_OF_TOP_ALIGNED = 13,
        LEFT_OF_CENTERED = 14,
        LEFT_OF_BOTTOM_ALIGNED = 15,
        RIGHT_OF_TOP_ALIGNED = 16,
        RIGHT_OF_CENTERED = 17,
        RIGHT_OF_BOTTOM_ALIGNED = 18,
        BELOW_LEFT_ALIGNED = 19,
        BELOW_CENTERED = 20,
        BELOW_RIGHT_ALIGNED = 21,
    };

    static RelativeLayoutParameter* create();

    void setAlign(RelativeAlign align) { _relativeAlign = align; }
    RelativeAlign getAlign() const { return _relativeAlign; }
    void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
    const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
    void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
    const std::string& getRelativeName() const { return _relativeLayoutName; }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

protected:
    // The manager needs friendship to reach _placed, which has no accessor.
    friend class RelativeLayoutManager;
    RelativeLayoutParameter() { _layoutParameterType = Type::RELATIVE; }

    RelativeAlign _relativeAlign = RelativeAlign::NONE;
    std::string _relativeWidgetName;
    std::string _relativeLayoutName;
    bool _placed = false;
};

} // namespace ui
} // namespace ember
