#pragma once

#include <string>
#include <unordered_map>

#include "ember/core/Ref.h"
#include "ember/models3d/AnimationCurve.h"

namespace ember {

struct Animation3DData;

// One named skeletal animation of a model file: per bone name up to three key curves.
class Animation3D : public Ref {
public:
    // The curves of one bone; each retained, null when the bone has no keys of that kind.
    struct Curves {
        AnimationCurve<3>* translateCurve = nullptr;
        AnimationCurve<4>* rotCurve = nullptr;
        AnimationCurve<3>* scaleCurve = nullptr;
        Curves() = default;
        Curves(const Curves&) = delete;
        Curves& operator=(const Curves&) = delete;
        ~Curves();
    };

    // Shared through the animation cache by full path and name. Null when the file or the
    // animation cannot be read.
    static Animation3D* create(const std::string& fileName, const std::string& animationName = "");

    Animation3D() = default;
    ~Animation3D() override;

    bool initWithFile(const std::string& fileName, const std::string& animationName);
    bool init(const Animation3DData& data);

    Curves* getBoneCurveByName(const std::string& name) const;
    const std::unordered_map<std::string, Curves*>& getBoneCurves() const { return _boneCurves; }
    float getDuration() const { return _duration; }

private:
    std::unordered_map<std::string, Curves*> _boneCurves;
    float _duration = 0;
};

// Every animation loaded, for the rest of the process.
class Animation3DCache {
public:
    static Animation3DCache* getInstance();

    Animation3D* getAnimation(const std::string& key) const;
    // Retains; nothing when the key is taken.
    void addAnimation(const std::string& key, Animation3D* animation);
    // Releases every animation; for tests and shutdown.
    void removeAllAnimations();

private:
    std::unordered_map<std::string, Animation3D*> _animations;
};

} // namespace ember
