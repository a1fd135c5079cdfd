/*
 * Defines the light nodes a scene can hold and the values that describe each kind. The base class
 * handles registration on enter and exit and stores intensity, flag and enabled state, while
 * subclasses add range, cone angles or a direction. Direction and position live in the node
 * transform rather than in separate fields, so moving or turning the node changes the light.
 * Objects come from the create functions because the constructors are protected.
 */
#pragma once

#include "ember/core/Types.h"
#include "ember/core/math/Vec3.h"
#include "ember/scene/Node.h"

namespace ember {

enum class LightType : int {
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3,
};

// A node that registers with the scene it enters, so lit meshes can find every
// light of the running scene. Its colour is the node colour; its direction is
// the node's negative Z axis.
class BaseLight : public Node {
public:
    // An override of onEnter or onExit must call this version, or the scene's light list goes out
    // of step.
    void onEnter() override;
    void onExit() override;

    virtual LightType getLightType() const = 0;

    float getIntensity() const { return _intensity; }
    void setIntensity(float intensity) { _intensity = intensity; }
    unsigned int getLightFlag() const { return _lightFlag; }
    void setLightFlag(unsigned int flag) { _lightFlag = flag; }
    bool isEnabled() const { return _enabled; }
    // A disabled light stays registered with its scene, so code walking the list must test
    // isEnabled.
    void setEnabled(bool enabled) { _enabled = enabled; }

protected:
    BaseLight() = default;
    ~BaseLight() override = default;

    // Turns the node so that its negative Z axis points along direction.
    void setRotationFromDirection(const Vec3& direction);

    float _intensity = 1.0f;
    uint32_t _lightFlag = 1;
    bool _enabled = true;
};

class DirectionLight : public BaseLight {
public:
    static DirectionLight* create(const Vec3& direction, const Color3B& color);
    LightType getLightType() const override { return LightType::DIRECTIONAL; }

    // Replaces the whole rotation, resetting any turn about Z to zero.
    void setDirection(const Vec3& direction) { setRotationFromDirection(direction); }
    Vec3 getDirectionInWorld() const;

protected:
    DirectionLight() = default;
};

class PointLight : public BaseLight {
public:
    static PointLight* create(const Vec3& position, const Color3B& color, float range);
    LightType getLightType() const override { return LightType::POINT; }

    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }

protected:
    PointLight() = default;

    // Zero until create or setRange assigns it; negative values are not rejected.
    float _range = 0.0f;
};

class SpotLight : public BaseLight {
public:
    static SpotLight* create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range);
    LightType getLightType() const override { return LightType::SPOT; }

    void setDirection(const Vec3& direction) { setRotationFromDirection(direction); }
    Vec3 getDirectionInWorld() const;

    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }
    // Both cone angles are in radians, and nothing checks that the inner one is smaller than the
    // outer.
    void setInnerAngle(float angle);
    float getInnerAngle() const { return _innerAngle; }
    float getCosInnerAngle() const { return _cosInnerAngle; }
    void setOuterAngle(float angle);
    float getOuterAngle() const { return _outerAngle; }
    float getCosOuterAngle() const { return _cosOuterAngle; }

protected:
    SpotLight() = default;

    float _range = 0.0f;
    float _innerAngle = 0.0f;
    // The cosine of the default angle 0. Change an angle only through its setter, or the two
    // values disagree.
    float _cosInnerAngle = 1.0f;
    float _outerAngle = 0.0f;
    float _cosOuterAngle = 1.0f;
};

// Adds no fields of its own: colour comes from the node, intensity and flag from the base class.
class AmbientLight : public BaseLight {
public:
    static AmbientLight* create(const Color3B& color);
    LightType getLightType() const override { return LightType::AMBIENT; }

protected:
    AmbientLight() = default;
};

} // namespace ember
