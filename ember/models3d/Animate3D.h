#pragma once

#include <unordered_map>

#include "ember/models3d/Animation3D.h"
#include "ember/scene/Action.h"

namespace ember {

class Bone3D;
class Node;

// Plays an Animation3D: on a 3D sprite it queues each bone's pose with its weight every
// frame; curves that name no bone drive a node of that name through its additional
// transform. A new action on a busy target cross-fades with the old one.
class Animate3D : public ActionInterval {
public:
    enum class Animate3DState { FADE_IN = 0, FADE_OUT = 1, RUNNING = 2 };
    enum class Animate3DQuality { QUALITY_NONE = 0, QUALITY_LOW = 1, QUALITY_HIGH = 2 };

    static Animate3D* create(Animation3D* animation);

    bool init(Animation3D* animation);
    Animate3D* clone() const override;
    Animate3D* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    float getWeight() const { return _weight; }
    void setWeight(float weight) { _weight = weight; }
    float getStart() const { return _start; }
    float getLast() const { return _last; }
    // The played span: start and length as fractions of the animation.
    void setSpan(float start, float last) {
        _start = start;
        _last = last;
    }
    bool getPlayBack() const { return _playReverse; }
    void setPlayBack(bool reverse) { _playReverse = reverse; }
    Animate3DState getState() const { return _state; }
    Animate3DQuality getQuality() const { return _quality; }
    Animation3D* getAnimation() const { return _animation; }

    static float getTransitionTime() { return s_transTime; }
    static Animate3D* getRunningAction(Node* target);
    static Animate3D* getFadeInAction(Node* target);
    static Animate3D* getFadeOutAction(Node* target);

    Animate3D() = default;
    ~Animate3D() override;

protected:
    void removeFromMaps();

    Animation3D* _animation = nullptr;
    Animate3DState _state = Animate3DState::RUNNING;
    float _weight = 1.0f;
    float _start = 0.0f;
    float _last = 1.0f;
    bool _playReverse = false;
    float _accTransTime = 0.0f;
    float _lastTime = 0.0f;
    EvaluateType _translateEvaluate = EvaluateType::LINEAR;
    EvaluateType _roteEvaluate = EvaluateType::QUAT_SLERP;
    EvaluateType _scaleEvaluate = EvaluateType::LINEAR;
    Animate3DQuality _quality = Animate3DQuality::QUALITY_HIGH;
    std::unordered_map<Bone3D*, Animation3D::Curves*> _boneCurves;
    std::unordered_map<Node*, Animation3D::Curves*> _nodeCurves;

    static std::unordered_map<Node*, Animate3D*> s_runningAnimates;
    static std::unordered_map<Node*, Animate3D*> s_fadeInAnimates;
    static std::unordered_map<Node*, Animate3D*> s_fadeOutAnimates;
    static constexpr float s_transTime = 0.1f;
};

} // namespace ember
