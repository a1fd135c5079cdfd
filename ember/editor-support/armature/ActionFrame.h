/*
 * Declares the key frames of a widget animation: a base with the frame number and easing data, and
 * one subclass for each animated property. A loader fills a frame through its setters, and
 * ActionNode later asks it for an action of a given duration. Frames know nothing of time in
 * seconds; ActionNode gets it from the distance between frame numbers.
 */
#pragma once

#include <vector>

#include "ember/core/Ref.h"
#include "ember/core/Types.h"
#include "ember/core/math/Vec2.h"

namespace ember {
class ActionInterval;
}

namespace studio {

// One key frame of a legacy widget animation. Each kind builds the scene-graph action
// that leads to it, eased by the frame's tween type.
class ActionFrame : public ember::Ref {
public:
    // The values are indexes into ActionNode's array of frame lists, so they must stay consecutive
    // from 0 and agree with ActionNode::kFrameKinds.
    enum class Kind : int { Move = 0, Scale = 1, Rotation = 2, Fade = 3, Tint = 4 };

    ActionFrame() = default;
    ~ActionFrame() override = default;

    virtual ember::ActionInterval* createAction(float duration);
    // The previous frame may be null; the result then is that of createAction.
    virtual ember::ActionInterval* createActionFrom(float duration, ActionFrame* previous);
    virtual void setTweenParameters(const std::vector<float>& parameters) { _tweenParameters = parameters; }
    // Takes the finished action and returns either that action or an ease around it, so callers
    // must go on with the returned pointer.
    virtual ember::ActionInterval* applyTween(ember::ActionInterval* action);

    void setFrameId(int id) { _frameId = id; }
    int getFrameId() const { return _frameId; }
    void setTweenType(int type) { _tweenType = type; }
    int getTweenType() const { return _tweenType; }
    const std::vector<float>& getTweenParameters() const { return _tweenParameters; }

private:
    // Position on the time line in frames; ActionNode multiplies it by its unit time, so frame 20
    // at 0.1 lies at 2 seconds.
    int _frameId = 0;
    int _tweenType = 0;
    // Read only for tween type -1, which needs at least four values.
    std::vector<float> _tweenParameters;
};

class ActionMoveFrame : public ActionFrame {
public:
    void setPosition(const ember::Vec2& position) { _position = position; }
    const ember::Vec2& getPosition() const { return _position; }
    ember::ActionInterval* createAction(float duration) override;

private:
    ember::Vec2 _position;
};

class ActionScaleFrame : public ActionFrame {
public:
    void setScaleX(float scale) { _scaleX = scale; }
    void setScaleY(float scale) { _scaleY = scale; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ember::ActionInterval* createAction(float duration) override;

private:
    // Defaults to the unscaled size, so an axis that is never set does not collapse the widget.
    float _scaleX = 1, _scaleY = 1;
};

class ActionRotationFrame : public ActionFrame {
public:
    void setRotation(float rotation) { _rotation = rotation; }
    float getRotation() const { return _rotation; }
    ember::ActionInterval* createAction(float duration) override;
    ember::ActionInterval* createActionFrom(float duration, ActionFrame* previous) override;

private:
    float _rotation = 0;
};

class ActionFadeFrame : public ActionFrame {
public:
    void setOpacity(int opacity) { _opacity = opacity; }
    int getOpacity() const { return _opacity; }
    ember::ActionInterval* createAction(float duration) override;

private:
    // Kept as read: an int of a file near its range would not come back from a float.
    int _opacity = 255;
};

class ActionTintFrame : public ActionFrame {
public:
    void setColor(const ember::Color3B& color) { _color = color; }
    const ember::Color3B& getColor() const { return _color; }
    ember::ActionInterval* createAction(float duration) override;

private:
    ember::Color3B _color{255, 255, 255};
};

} // namespace studio
