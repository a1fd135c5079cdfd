#pragma once

#include "ember/scene/Scene.h"

namespace ember {

// A scene standing in for the running one while it animates the change to
// the incoming scene; input is off while it runs.
class TransitionScene : public Scene {
public:
    static TransitionScene* create(float duration, Scene* scene);

    ~TransitionScene() override;

    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }

    void finish();
    void setNewScene(float dt);

protected:
    TransitionScene() = default;
    bool initWithDuration(float duration, Scene* scene);

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0.0f;
    bool _isInSceneOnTop = false;
    bool _isSendCleanupToScene = false;
};

} // namespace ember
