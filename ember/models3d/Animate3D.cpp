/*
 * Binds an animation's curves to bones or nodes when an action starts, then samples them on each
 * update and passes the poses on. Three static maps, keyed by target node, record which action is
 * running, fading in or fading out there; startWithTarget and update move actions between them as
 * a cross-fade proceeds. The maps hold plain pointers without retaining, so stop and the
 * destructor take the action out again. Bone poses are only queued here with a weight, and the
 * bone blends them later.
 */
#include "ember/models3d/Animate3D.h"

#include <new>

#include "ember/models3d/Bone3D.h"
#include "ember/models3d/Skeleton3D.h"
#include "ember/models3d/Sprite3D.h"
#include "ember/platform/Configuration.h"
#include "ember/scene/Node.h"

namespace ember {

std::unordered_map<Node*, Animate3D*> Animate3D::s_runningAnimates;
std::unordered_map<Node*, Animate3D*> Animate3D::s_fadeInAnimates;
std::unordered_map<Node*, Animate3D*> Animate3D::s_fadeOutAnimates;

namespace {

// The target itself first, then its children depth-first in child order.
Node* findNamed(Node* node, const std::string& name) {
    if (node->getName() == name) return node;
    for (Node* child : node->getChildren()) {
        if (Node* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

Animate3D* lookUp(const std::unordered_map<Node*, Animate3D*>& map, Node* target) {
    auto it = map.find(target);
    return it == map.end() ? nullptr : it->second;
}

// Erases only if the entry still belongs to this action, since another action may have taken the
// same target's place in the map.
void eraseIf(std::unordered_map<Node*, Animate3D*>& map, Node* target, const Animate3D* action) {
    auto it = map.find(target);
    if (it != map.end() && it->second == action) map.erase(it);
}

} // namespace

Animate3D* Animate3D::create(Animation3D* animation) {
    auto* animate = new (std::nothrow) Animate3D();
    if (!animate) return nullptr;
    animate->init(animation);
    animate->autorelease();
    return animate;
}

bool Animate3D::init(Animation3D* animation) {
    // Retaining before releasing keeps the animation alive when the same one is passed in again.
    if (animation) animation->retain();
    if (_animation) _animation->release();
    _animation = animation;
    setDuration(animation ? animation->getDuration() : 0.0f);
    // For a quality that is neither high nor low, the evaluate types keep the values they had.
    const int quality = Configuration::getInstance()->getAnimate3DQuality();
    if (quality == static_cast<int>(Animate3DQuality::QUALITY_HIGH)) {
        _translateEvaluate = EvaluateType::LINEAR;
        _roteEvaluate = EvaluateType::QUAT_SLERP;
        _scaleEvaluate = EvaluateType::LINEAR;
    } else if (quality == static_cast<int>(Animate3DQuality::QUALITY_LOW)) {
        _translateEvaluate = EvaluateType::NEAREST;
        _roteEvaluate = EvaluateType::NEAREST;
        _scaleEvaluate = EvaluateType::NEAREST;
    }
    _quality = static_cast<Animate3DQuality>(quality);
    return true;
}

Animate3D::~Animate3D() {
    // Without this the maps would be left with a pointer to a destroyed action.
    removeFromMaps();
    if (_animation) _animation->release();
}

void Animate3D::removeFromMaps() {
    eraseIf(s_runningAnimates, _target, this);
    eraseIf(s_fadeInAnimates, _target, this);
    eraseIf(s_fadeOutAnimates, _target, this);
}

Animate3D* Animate3D::clone() const {
    Animate3D* copy = Animate3D::create(_animation);
    if (!copy) return nullptr;
    // create took the duration from the animation, so a duration changed on this action has to be
    // copied over. Target, fade state and bound curves are not copied; the copy binds its own
    // curves when it starts.
    copy->setDuration(_duration);
    copy->_weight = _weight;
    copy->_start = _start;
    copy->_last = _last;
    copy->_playReverse = _playReverse;
    return copy;
}

Animate3D* Animate3D::reverse() const {
    Animate3D* copy = clone();
    // Reversing flips the flag relative to this action, so the reverse of a reversed action plays
    // forwards.
    if (copy) copy->_playReverse = !_playReverse;
    return copy;
}

Animate3D* Animate3D::getRunningAction(Node* target) { return lookUp(s_runningAnimates, target); }
Animate3D* Animate3D::getFadeInAction(Node* target) { return lookUp(s_fadeInAnimates, target); }
Animate3D* Animate3D::getFadeOutAction(Node* target) { return lookUp(s_fadeOutAnimates, target); }

void Animate3D::startWithTarget(Node* target) {
    // Read before the base class call, so that the old target can be compared with the new one and
    // the curves are looked up again only when it changes.
    Node* previous = _target;
    ActionInterval::startWithTarget(target);
    if (target != previous) {
        _boneCurves.clear();
        _nodeCurves.clear();
        auto* sprite = dynamic_cast<Sprite3D*>(target);
        Skeleton3D* skeleton = sprite ? sprite->getSkeleton() : nullptr;
        // A Sprite3D without a skeleton gets no curves at all. Any other node passes and has its
        // curves matched by node name.
        if (!sprite || skeleton) {
            for (const auto& entry : _animation->getBoneCurves()) {
                Bone3D* bone = skeleton ? skeleton->getBoneByName(entry.first) : nullptr;
                if (bone) {
                    // The curves may be null here, which update checks for; the node branch drops
                    // null curves, so update uses those unchecked.
                    _boneCurves[bone] = entry.second;
                } else if (Node* node = findNamed(target, entry.first)) {
                    if (entry.second) _nodeCurves[node] = entry.second;
                }
            }
        }
    }

    if (Animate3D* running = lookUp(s_runningAnimates, target)) {
        // A restart of the action that is already running keeps its state and weight, so it does
        // not fade against itself.
        if (running == this) return;
        // The running action starts to fade out from full weight while this one fades in from
        // zero. Clearing _lastTime on both makes their next update only record its time, because
        // the fade steps need an earlier time to measure from.
        s_fadeOutAnimates[target] = running;
        running->_state = Animate3DState::FADE_OUT;
        running->_weight = 1.0f;
        running->_accTransTime = 0.0f;
        running->_lastTime = 0.0f;
        s_runningAnimates.erase(target);
        s_fadeInAnimates[target] = this;
        _state = Animate3DState::FADE_IN;
        _weight = 0.0f;
        _accTransTime = 0.0f;
        _lastTime = 0.0f;
        return;
    }
    s_fadeInAnimates.erase(target);
    s_runningAnimates[target] = this;
    _state = Animate3DState::RUNNING;
    _weight = 1.0f;
}

void Animate3D::stop() {
    // Done first, while _target still names the node under which the maps hold this action.
    removeFromMaps();
    ActionInterval::stop();
}

void Animate3D::update(float t) {
    if (!_target) return;
    if (_state == Animate3DState::FADE_IN && _lastTime > 0.0f) {
        // t is a fraction of the action, so the step is scaled by the duration. With a duration of
        // 2, going from t 0.10 to 0.12 adds 0.04, and against a transition time of 0.1 the weight
        // rises by 0.4.
        _accTransTime += (t - _lastTime) * getDuration();
        _weight = _accTransTime / s_transTime;
        if (_weight >= 1.0f) {
            _accTransTime = s_transTime;
            _weight = 1.0f;
            // The fade-in is complete: the action takes the running place and goes on to pose at
            // full weight in this same update.
            _state = Animate3DState::RUNNING;
            s_fadeInAnimates.erase(_target);
            s_runningAnimates[_target] = this;
        }
    } else if (_state == Animate3DState::FADE_OUT && _lastTime > 0.0f) {
        _accTransTime += (t - _lastTime) * getDuration();
        _weight = 1.0f - _accTransTime / s_transTime;
        if (_weight <= 0.0f) {
            _accTransTime = s_transTime;
            _weight = 0.0f;
            s_fadeOutAnimates.erase(_target);
            // Stopping may free this action: nothing of it is touched afterwards.
            _target->stopAction(this);
            return;
        }
    }
    _lastTime = t;

    // Placed after the fade steps, so with QUALITY_NONE the fades still advance and finish
    // although nothing is posed.
    if (_quality == Animate3DQuality::QUALITY_NONE || _weight <= 0.0f) return;
    // Maps t into the played span. With start 0.25 and length 0.5, t 0.2 samples at 0.35 when
    // played forwards and at 0.65 in reverse.
    const float time = _start + (_playReverse ? 1.0f - t : t) * _last;
    float translation[3], rotation[4], scale[3];
    for (const auto& entry : _boneCurves) {
        const Animation3D::Curves* curves = entry.second;
        if (!curves) continue;
        if (curves->translateCurve) curves->translateCurve->evaluate(time, translation, _translateEvaluate);
        if (curves->rotCurve) curves->rotCurve->evaluate(time, rotation, _roteEvaluate);
        if (curves->scaleCurve) curves->scaleCurve->evaluate(time, scale, _scaleEvaluate);
        // A null pointer leaves that part of the bone's blend state unwritten. Passing this as the
        // tag gives each action its own state on the bone, so two fading actions are blended
        // instead of overwriting each other.
        entry.first->setAnimationValue(curves->translateCurve ? translation : nullptr,
                                       curves->rotCurve ? rotation : nullptr, curves->scaleCurve ? scale : nullptr,
                                       this, _weight);
    }
    // Nodes have no blend states: the sampled transform is set as it is, without the weight.
    for (const auto& entry : _nodeCurves) {
        const Animation3D::Curves* curves = entry.second;
        Mat4 transform;
        if (curves->translateCurve) {
            curves->translateCurve->evaluate(time, translation, _translateEvaluate);
            transform.translate(translation[0], translation[1], translation[2]);
        }
        if (curves->rotCurve) {
            curves->rotCurve->evaluate(time, rotation, _roteEvaluate);
            transform.rotate(Quaternion(rotation[0], rotation[1], rotation[2], rotation[3]));
        }
        if (curves->scaleCurve) {
            curves->scaleCurve->evaluate(time, scale, _scaleEvaluate);
            transform.scale(scale[0], scale[1], scale[2]);
        }
        entry.first->setAdditionalTransform(transform);
    }
}

} // namespace ember
