#pragma once

#include "ember/renderer/MatrixStack.h"

namespace ember {

class Scene;
class Size;

// Whoever runs the scenes (the director). Scenes, cameras and transitions sit below it and
// reach it through this.
class SceneRunner {
public:
    // The running engine's runner, brought up on first use.
    static SceneRunner* get();
    static void set(SceneRunner* runner);

    // What the runner dispatches after each change of projection.
    static constexpr const char* PROJECTION_CHANGED_EVENT = "director_projection_changed";

    virtual ~SceneRunner() = default;

    virtual Scene* getRunningScene() const = 0;
    virtual void replaceScene(Scene* scene) = 0;
    virtual bool isSendCleanupToScene() const = 0;
    // The window size in points that projections and full-screen nodes use.
    virtual const Size& getWinSize() const = 0;
    virtual ProjectionType getProjection() const = 0;
    // The eye distance of the default 3D projection.
    virtual float getZEye() const = 0;
};

} // namespace ember
