/*
 * Keeps each light listed in its scene while it is entered, and builds the concrete light kinds. A
 * direction is stored as node rotation by setRotationFromDirection and read back from the world
 * matrix, so parent rotations affect the result.
 */
#include "ember/scene/Light.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ember/core/math/Mat4.h"
#include "ember/scene/Scene.h"

namespace ember {

namespace {
constexpr float kDegreesPerRadian = 57.29578f;

// A light that could not be allocated is reported as null instead of being set up.
template <class T>
T* adopt(T* light) {
    if (light) light->autorelease();
    return light;
}
} // namespace

// The search prevents a second entry if the light is already listed. A light with no scene is not
// registered.
void BaseLight::onEnter() {
    if (Scene* scene = getScene()) {
        auto& lights = scene->_lights;
        if (std::find(lights.begin(), lights.end(), this) == lights.end()) lights.push_back(this);
    }
    Node::onEnter();
}

void BaseLight::onExit() {
    if (Scene* scene = getScene()) {
        auto& lights = scene->_lights;
        auto it = std::find(lights.begin(), lights.end(), this);
        if (it != lights.end()) lights.erase(it);
    }
    Node::onExit();
}

// Uses only ratios, so the direction need not have unit length. For (0,-1,-1) the yaw is 0 and the
// pitch -45 degrees, tilting the negative Z axis down.
void BaseLight::setRotationFromDirection(const Vec3& d) {
    const float rotationY = std::atan2(-d.x, -d.z) * kDegreesPerRadian;
    const float rotationX = -std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDegreesPerRadian;
    setRotation3D(Vec3(rotationX, rotationY, 0.0f));
}

DirectionLight* DirectionLight::create(const Vec3& direction, const Color3B& color) {
    auto* light = new (std::nothrow) DirectionLight();
    if (!light) return nullptr;
    light->setRotationFromDirection(direction);
    light->setColor(color);
    return adopt(light);
}

// Negates the Z axis taken from the world matrix. Scale in the transform changes its length, so
// normalise it where a unit vector is needed.
Vec3 DirectionLight::getDirectionInWorld() const {
    const Mat4 m = getNodeToWorldTransform();
    return Vec3(-m.m[8], -m.m[9], -m.m[10]);
}

PointLight* PointLight::create(const Vec3& position, const Color3B& color, float range) {
    auto* light = new (std::nothrow) PointLight();
    if (!light) return nullptr;
    light->setPosition3D(position);
    light->setColor(color);
    light->_range = range;
    return adopt(light);
}

SpotLight* SpotLight::create(const Vec3& direction, const Vec3& position, const Color3B& color, float innerAngle,
                             float outerAngle, float range) {
    auto* light = new (std::nothrow) SpotLight();
    if (!light) return nullptr;
    light->setRotationFromDirection(direction);
    light->setPosition3D(position);
    light->setColor(color);
    // The angles go through their setters so that the cached cosines are computed too.
    light->setInnerAngle(innerAngle);
    light->setOuterAngle(outerAngle);
    light->_range = range;
    return adopt(light);
}

// Takes radians, as std::cos does: 0.5 stores a cosine of about 0.878.
void SpotLight::setInnerAngle(float angle) {
    _innerAngle = angle;
    _cosInnerAngle = std::cos(angle);
}

void SpotLight::setOuterAngle(float angle) {
    _outerAngle = angle;
    _cosOuterAngle = std::cos(angle);
}

Vec3 SpotLight::getDirectionInWorld() const {
    const Mat4 m = getNodeToWorldTransform();
    return Vec3(-m.m[8], -m.m[9], -m.m[10]);
}

AmbientLight* AmbientLight::create(const Color3B& color) {
    auto* light = new (std::nothrow) AmbientLight();
    if (!light) return nullptr;
    light->setColor(color);
    return adopt(light);
}

} // namespace ember
