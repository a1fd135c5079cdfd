/*
 * Animates one widget from its key frames. Loading sorts the frames into one list per kind and
 * looks up the widget by its action tag; rebuildAction then turns each list into a sequence and
 * joins the sequences in a spawn. From there play runs the whole animation on the target, while
 * updateToTime sets the target to the pose of one moment without running anything. The target has
 * to be bound before rebuildAction, and rebuildAction has to succeed before play does anything.
 * Frames must be added in rising order of their numbers, because neighbours in a list give the
 * durations.
 */
#include "ember/editor-support/armature/ActionNode.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>

#include "ember/core/Utils.h"
#include "ember/editor-support/armature/ActionManagerEx.h"
#include "ember/editor-support/armature/JsonFieldReads.h"
#include "ember/editor-support/layout-loader/BinaryLayoutLoader.h"
#include "ember/editor-support/layout-loader/BinaryLayoutNode.h"
#include "ember/scene/ActionSequence.h"
#include "ember/widgets/Helper.h"
#include "ember/widgets/Layout.h"
#include "ember/widgets/Widget.h"

namespace studio {

namespace {

// The last editor version whose positions are shifted on load: 1599 still is, 1600 is not.
constexpr int kShiftedUpToVersion = 1599;

using jsonfield::integer;
using jsonfield::member;
using jsonfield::number;

// The frame comes back autoreleased, so the caller has to put it into a list with addFrame for it
// to last.
template <class Frame>
Frame* newFrame(int id, int tweenType, const std::vector<float>& parameters) {
    auto* frame = new Frame();
    frame->setFrameId(id);
    frame->setTweenType(tweenType);
    frame->setTweenParameters(parameters);
    frame->autorelease();
    return frame;
}

} // namespace

// Gives back the references taken in rebuildAction, play and setTarget.
ActionNode::~ActionNode() {
    ember::safeRelease(_action);
    ember::safeRelease(_running);
    ember::safeRelease(_target);
}

// Holds a reference to the target but does not rebuild the action; call rebuildAction after
// binding a first target.
void ActionNode::setTarget(ember::Ref* target) { ember::assignRetained(_target, target); }

// Every step's duration depends on the unit time, so the built action is replaced at once.
// ActionObject relies on this: its addNode call is what first builds the action after loading.
void ActionNode::setUnitTime(float unitTime) {
    _unitTime = unitTime;
    rebuildAction();
}

void ActionNode::addFrame(ActionFrame* frame, ActionFrame::Kind kind) { _frames[size_t(kind)].pushBack(frame); }

void ActionNode::loadFromJson(const rapidjson::Value& element, ember::Ref* root) {
    auto* rootWidget = dynamic_cast<ember::ui::Widget*>(root);
    // Without a widget as root nothing is read at all, unlike loadFromBinary, which still collects
    // the frames.
    if (!rootWidget) return;
    _actionTag = integer(element, "ActionTag");
    ember::ui::Widget* widget = ember::ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag);
    // Old layouts need the parent's anchor offset added to their positions. This holds only for a
    // widget that was found, is not a Layout and has a parent to take the offset from.
    const bool shift = ActionManagerEx::getInstance()->getEditorVersion() <= kShiftedUpToVersion && widget &&
                       !dynamic_cast<ember::ui::Layout*>(widget) && widget->getParent();

    const rapidjson::Value* list = member(element, "actionframelist");
    if (list && list->IsArray())
        for (const rapidjson::Value& frame : list->GetArray()) {
            const int id = integer(frame, "frameid");
            const int tweenType = integer(frame, "tweenType");
            std::vector<float> parameters;
            if (const rapidjson::Value* values = member(frame, "tweenParameter"))
                if (values->IsArray())
                    for (const rapidjson::Value& v : values->GetArray())
                        parameters.push_back(v.IsNumber() ? v.GetFloat() : 0.f);
            // The presence of a key decides, not its value: a "positionx" of 0 still makes a move
            // frame. One file entry can so yield up to five frames, one per kind, all with the
            // same number and easing.
            if (member(frame, "positionx")) {
                ember::Vec2 position(number(frame, "positionx"), number(frame, "positiony"));
                if (shift) position += widget->getParent()->getAnchorPointInPoints();
                auto* move = newFrame<ActionMoveFrame>(id, tweenType, parameters);
                move->setPosition(position);
                addFrame(move, ActionFrame::Kind::Move);
            }
            if (member(frame, "scalex")) {
                auto* scale = newFrame<ActionScaleFrame>(id, tweenType, parameters);
                scale->setScaleX(number(frame, "scalex"));
                scale->setScaleY(number(frame, "scaley"));
                addFrame(scale, ActionFrame::Kind::Scale);
            }
            if (member(frame, "rotation")) {
                auto* rotation = newFrame<ActionRotationFrame>(id, tweenType, parameters);
                rotation->setRotation(number(frame, "rotation"));
                addFrame(rotation, ActionFrame::Kind::Rotation);
            }
            if (member(frame, "opacity")) {
                auto* fade = newFrame<ActionFadeFrame>(id, tweenType, parameters);
                fade->setOpacity(integer(frame, "opacity"));
                addFrame(fade, ActionFrame::Kind::Fade);
            }
            if (member(frame, "colorr")) {
                auto* tint = newFrame<ActionTintFrame>(id, tweenType, parameters);
                tint->setColor(ember::Color3B(uint8_t(integer(frame, "colorr")), uint8_t(integer(frame, "colorg")),
                                              uint8_t(integer(frame, "colorb"))));
                addFrame(tint, ActionFrame::Kind::Tint);
            }
        }
    // Runs last because it needs _actionTag, read above.
    bindToRoot(root);
}

// Reads the same data as loadFromJson from a tree of text nodes, but adds no anchor offset to
// positions. The keys of a frame are handled in the order they come, and a frame is created as
// soon as the key that completes it appears.
void ActionNode::loadFromBinary(BinaryLayoutLoader* loader, BinaryLayoutNode* node, ember::Ref* root) {
    const int count = node ? node->getChildCount(loader) : 0;
    BinaryLayoutNode* children = count ? node->getChildren(loader) : nullptr;
    for (int i = 0; children && i < count; ++i) {
        BinaryLayoutNode* child = children + i;
        const char* name = child->getName(loader);
        if (std::strcmp(name, "ActionTag") == 0) {
            _actionTag = std::atoi(child->getValue(loader));
        } else if (std::strcmp(name, "actionframelist") == 0) {
            const int frames = child->getChildCount(loader);
            BinaryLayoutNode* elements = frames ? child->getChildren(loader) : nullptr;
            for (int f = 0; elements && f < frames; ++f) {
                BinaryLayoutNode* element = elements + f;
                // These collect what a frame needs until its completing key arrives, so "frameid",
                // "tweenType" and "tweenParameter" must stand before the value keys to take
                // effect.
                int id = 0, tweenType = 0;
                float x = 0, scaleX = 0;
                int green = 255, blue = 255;
                std::vector<float> parameters;
                const int keys = element->getChildCount(loader);
                BinaryLayoutNode* values = keys ? element->getChildren(loader) : nullptr;
                for (int k = 0; values && k < keys; ++k) {
                    BinaryLayoutNode* value = values + k;
                    const char* key = value->getName(loader);
                    const char* text = value->getValue(loader);
                    const float n = float(ember::utils::atofTruncated(text));
                    if (std::strcmp(key, "frameid") == 0)
                        id = std::atoi(text);
                    else if (std::strcmp(key, "tweenType") == 0)
                        tweenType = std::atoi(text);
                    else if (std::strcmp(key, "tweenParameter") == 0) {
                        const int params = value->getChildCount(loader);
                        BinaryLayoutNode* items = params ? value->getChildren(loader) : nullptr;
                        for (int p = 0; items && p < params; ++p)
                            parameters.push_back(float(ember::utils::atofTruncated((items + p)->getValue(loader))));
                    } else if (std::strcmp(key, "positionx") == 0)
                        x = n;
                    else if (std::strcmp(key, "positiony") == 0) {
                        // "positiony" completes the move frame, so "positionx" must have come
                        // before it, otherwise x is still 0. Scale works the same way, with
                        // "scaley" as the completing key.
                        auto* move = newFrame<ActionMoveFrame>(id, tweenType, parameters);
                        move->setPosition(ember::Vec2(x, n));
                        addFrame(move, ActionFrame::Kind::Move);
                    } else if (std::strcmp(key, "scalex") == 0)
                        scaleX = n;
                    else if (std::strcmp(key, "scaley") == 0) {
                        auto* scale = newFrame<ActionScaleFrame>(id, tweenType, parameters);
                        scale->setScaleX(scaleX);
                        scale->setScaleY(n);
                        addFrame(scale, ActionFrame::Kind::Scale);
                    } else if (std::strcmp(key, "rotation") == 0) {
                        auto* rotation = newFrame<ActionRotationFrame>(id, tweenType, parameters);
                        rotation->setRotation(n);
                        addFrame(rotation, ActionFrame::Kind::Rotation);
                    } else if (std::strcmp(key, "opacity") == 0) {
                        auto* fade = newFrame<ActionFadeFrame>(id, tweenType, parameters);
                        fade->setOpacity(std::atoi(text));
                        addFrame(fade, ActionFrame::Kind::Fade);
                    } else if (std::strcmp(key, "colorg") == 0)
                        green = std::atoi(text);
                    else if (std::strcmp(key, "colorb") == 0)
                        blue = std::atoi(text);
                    else if (std::strcmp(key, "colorr") == 0) {
                        // Here red completes the colour, so green and blue have to come first; one
                        // that has not been read yet counts as 255.
                        auto* tint = newFrame<ActionTintFrame>(id, tweenType, parameters);
                        tint->setColor(ember::Color3B(uint8_t(std::atoi(text)), uint8_t(green), uint8_t(blue)));
                        addFrame(tint, ActionFrame::Kind::Tint);
                    }
                }
            }
        }
    }
    // Done after the loop, so "ActionTag" may stand before or after the frame list.
    bindToRoot(root);
}

// Leaves the present target alone if the root is no widget or no widget carries the tag.
void ActionNode::bindToRoot(ember::Ref* root) {
    auto* rootWidget = dynamic_cast<ember::ui::Widget*>(root);
    if (!rootWidget) return;
    if (ember::ui::Widget* widget = ember::ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag))
        setTarget(widget);
}

// The target is stored as a plain Ref, so this is null both without a target and for one that is
// not a scene node; play, stop and the seek calls then do nothing.
ember::Node* ActionNode::getTargetNode() { return dynamic_cast<ember::Node*>(_target); }

// Looks only at the front of each list, which is the smallest number as long as the frames are in
// order. A node without frames gives 0; the start value also caps the result at 99999.
int ActionNode::getFirstFrameId() const {
    int first = 99999;
    bool any = false;
    for (const auto& list : _frames)
        if (!list.empty()) {
            any = true;
            if (list.front()->getFrameId() < first) first = list.front()->getFrameId();
        }
    return any ? first : 0;
}

int ActionNode::getLastFrameId() const {
    int last = 0;
    for (const auto& list : _frames)
        if (!list.empty() && list.back()->getFrameId() > last) last = list.back()->getFrameId();
    return last;
}

// Builds one sequence per kind and lets them run side by side in a spawn. Without a target node it
// returns null early and keeps whatever was built before; otherwise the old action is dropped,
// even when there is nothing new to replace it.
ember::Spawn* ActionNode::rebuildAction() {
    if (!getTargetNode()) return nullptr;
    ember::Vector<ember::FiniteTimeAction*> sequences;
    for (const auto& list : _frames) {
        if (list.empty()) continue;
        ember::Vector<ember::FiniteTimeAction*> steps;
        if (list.size() == 1) {
            // A lone frame has no neighbour to give a duration, so its value is set at once with
            // duration 0.
            if (ember::ActionInterval* action = list.front()->createAction(0)) steps.pushBack(action);
        } else {
            // Starts at the second frame: the first only marks the start time, and its value is
            // not part of the played action. Frames 0, 10 and 25 at a unit time of 0.1 give two
            // steps, of 1 and 1.5 seconds.
            for (size_t i = 1; i < list.size(); ++i) {
                ActionFrame* frame = list.at(i);
                const float duration = float(frame->getFrameId() - list.at(i - 1)->getFrameId()) * _unitTime;
                if (ember::ActionInterval* action = frame->createAction(duration)) steps.pushBack(action);
            }
        }
        if (!steps.empty())
            if (ember::Sequence* sequence = ember::Sequence::create(steps)) sequences.pushBack(sequence);
    }
    ember::safeRelease(_action);
    // The running sequence wraps the action just released, so it has to go as well; play makes a
    // new one.
    ember::safeRelease(_running);
    if (sequences.empty()) return nullptr;
    _action = ember::Spawn::create(sequences);
    // The spawn comes from a create call and would not outlive the current pass without this
    // reference.
    if (_action) _action->retain();
    return _action;
}

// Wraps the built action in a fresh sequence for each call and keeps it, so that stop and isDone
// can refer to this very run.
void ActionNode::play() {
    if (!getTargetNode() || !_action) return;
    ember::safeRelease(_running);
    ember::Vector<ember::FiniteTimeAction*> one;
    one.pushBack(_action);
    _running = ember::Sequence::create(one);
    if (_running) _running->retain();
    runOnTarget();
}

void ActionNode::runOnTarget() {
    ember::Node* node = getTargetNode();
    if (node && _running) node->runAction(_running);
}

void ActionNode::stop() {
    ember::Node* node = getTargetNode();
    if (node && _running) node->stopAction(_running);
}

// An animation that was never played counts as done.
bool ActionNode::isDone() { return !_running || _running->isDone(); }

// Seeks each list to the given time. The first frame at or after that time decides the pose; if
// the time lies past the last frame of a list, that property is left as it is.
bool ActionNode::updateToTime(float time) {
    bool result = false;
    for (const auto& list : _frames) {
        for (size_t i = 0; i < list.size(); ++i) {
            ActionFrame* frame = list.at(i);
            const float frameTime = float(frame->getFrameId()) * _unitTime;
            if (frameTime < time) continue;
            if (frameTime == time || i == 0) {
                // Progress 1 lands exactly on the frame's value, so the duration of 1 has no
                // effect on the result. A time before the first frame also shows that first frame.
                easeToFrame(1, 1, nullptr, frame);
                result = frameTime == time;
            } else {
                ActionFrame* previous = list.at(i - 1);
                const float duration = float(frame->getFrameId() - previous->getFrameId()) * _unitTime;
                // Puts the target on the previous frame first, because the next action starts from
                // the target's present state and a seek may come from any pose.
                easeToFrame(duration, 1, nullptr, previous);
                const float previousTime = float(previous->getFrameId()) * _unitTime;
                // With unit time 0.1, frames 10 and 20 and time 1.5, the duration is 1 and the
                // progress (1.5 - 1) / 1 = 0.5. A duration of 0 would divide by zero, so it goes
                // straight to the end.
                easeToFrame(duration, duration > 0 ? (time - previousTime) / duration : 1, previous, frame);
                result = true;
            }
            break;
        }
    }
    return result;
}

void ActionNode::easeToFrame(float duration, float progress, ActionFrame* from, ActionFrame* to) {
    ember::ActionInterval* action = to->createActionFrom(duration, from);
    ember::Node* node = getTargetNode();
    if (!action || !node) return;
    // The action is driven by hand: startWithTarget sets it up on the node and a single update
    // applies the pose. It is not handed to runAction, so nothing goes on running afterwards.
    action->startWithTarget(node);
    action->update(progress);
}

} // namespace studio
