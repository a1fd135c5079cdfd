#pragma once

#include "ember/core/Types.h"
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
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }
    bool isInSceneOnTop() const { return _isInSceneOnTop; }

    // Resets both scenes and hands the incoming one to the director next frame.
    void finish();
    void setNewScene(float dt);
    void hideOutShowIn();

protected:
    TransitionScene() = default;
    bool initWithDuration(float duration, Scene* scene);
    virtual void sceneOrder();

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0.0f;
    bool _isInSceneOnTop = false;
    bool _isSendCleanupToScene = false;
};

// Fades a solid colour in over the outgoing scene, swaps the scenes behind
// it and fades it out over the incoming one.
class TransitionFade : public TransitionScene {
public:
    // The tag of the curtain child (0xFADEFADE).
    static const int FADE_CURTAIN_TAG;

    static TransitionFade* create(float duration, Scene* scene, const Color3B& color);
    static TransitionFade* create(float duration, Scene* scene);

    ~TransitionFade() override;

    void onEnter() override;
    void onExit() override;

    const Color4B& getFadeColor() const { return _color; }

protected:
    TransitionFade() = default;
    bool initWithDuration(float duration, Scene* scene, const Color3B& color);

    Color4B _color;
};

} // namespace ember
