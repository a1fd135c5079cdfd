/*
 * Loads a named animation from a model file, turns its key lists into curves grouped by bone name,
 * and shares the result through a cache. create asks the cache first; on a miss initWithFile reads
 * the data, init builds the curves and the animation is added to the cache. The cache holds a
 * reference of its own, so a loaded animation outlives its callers until removeAllAnimations is
 * called.
 */
#include "ember/models3d/Animation3D.h"

#include <new>
#include <vector>

#include "ember/models3d/Bundle3D.h"
#include "ember/platform/FileUtils.h"

namespace ember {

Animation3D::Curves::~Curves() {
    if (translateCurve) translateCurve->release();
    if (rotCurve) rotCurve->release();
    if (scaleCurve) scaleCurve->release();
}

Animation3D* Animation3D::create(const std::string& fileName, const std::string& animationName) {
    // Must be built exactly as in initWithFile, which stores the animation under this key;
    // otherwise lookups would miss and the file would be loaded again.
    const std::string key = FileUtils::getInstance()->fullPathForFilename(fileName) + "#" + animationName;
    if (Animation3D* cached = Animation3DCache::getInstance()->getAnimation(key)) return cached;
    auto* animation = new (std::nothrow) Animation3D();
    if (!animation) return nullptr;
    if (!animation->initWithFile(fileName, animationName)) {
        // Deleting directly is fine here, because a failed load never reaches the cache and nobody
        // else holds the animation.
        delete animation;
        return nullptr;
    }
    animation->autorelease();
    return animation;
}

Animation3D::~Animation3D() {
    // The Curves objects are owned by the map, and their destructor releases the key curves.
    for (auto& entry : _boneCurves) delete entry.second;
}

bool Animation3D::initWithFile(const std::string& fileName, const std::string& animationName) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
    Bundle3D* bundle = Bundle3D::createBundle();
    if (!bundle) return false;
    Animation3DData data;
    // The second load runs only if the first succeeds. Both outcomes reach destroyBundle below.
    bool loaded = bundle->load(fullPath) && bundle->loadAnimationData(animationName, &data);
    if (loaded) {
        init(data);
        Animation3DCache::getInstance()->addAnimation(fullPath + "#" + animationName, this);
    }
    Bundle3D::destroyBundle(bundle);
    return loaded;
}

namespace {

// Flattens keys into one array of times and one of values, N floats per key: two vector keys give
// 2 times and 6 values. The curve comes back autoreleased, so it is retained for the Curves object
// that will hold it. Null if the curve could not be created.
template <int N, typename Key, typename Fill>
AnimationCurve<N>* curveOf(const std::vector<Key>& keys, Fill fill) {
    std::vector<float> times, values;
    for (const Key& key : keys) {
        times.push_back(key.time);
        fill(key, values);
    }
    AnimationCurve<N>* curve = AnimationCurve<N>::create(times.data(), values.data(), static_cast<int>(keys.size()));
    if (curve) curve->retain();
    return curve;
}

} // namespace

bool Animation3D::init(const Animation3DData& data) {
    _duration = data.totalTime;
    auto curvesOf = [this](const std::string& name) {
        // A reference into the map: a new name first yields null, and the assignment below fills
        // the entry in place. Translation, rotation and scale keys of one bone thus end up in the
        // same Curves.
        Curves*& curves = _boneCurves[name];
        if (!curves) curves = new Curves();
        return curves;
    };
    auto vec3 = [](const Animation3DData::Vec3Key& key, std::vector<float>& values) {
        values.insert(values.end(), {key.value.x, key.value.y, key.value.z});
    };
    for (const auto& entry : data.translationKeys) {
        // An empty list would give no curve, and skipping it before curvesOf avoids an entry for a
        // bone without keys.
        if (entry.second.empty()) continue;
        Curves* curves = curvesOf(entry.first);
        // Drops the curve left by an earlier init, which would otherwise leak when replaced.
        if (curves->translateCurve) curves->translateCurve->release();
        curves->translateCurve = curveOf<3>(entry.second, vec3);
    }
    for (const auto& entry : data.rotationKeys) {
        if (entry.second.empty()) continue;
        Curves* curves = curvesOf(entry.first);
        if (curves->rotCurve) curves->rotCurve->release();
        curves->rotCurve =
            curveOf<4>(entry.second, [](const Animation3DData::QuatKey& key, std::vector<float>& values) {
                values.insert(values.end(), {key.value.x, key.value.y, key.value.z, key.value.w});
            });
    }
    for (const auto& entry : data.scaleKeys) {
        if (entry.second.empty()) continue;
        Curves* curves = curvesOf(entry.first);
        if (curves->scaleCurve) curves->scaleCurve->release();
        curves->scaleCurve = curveOf<3>(entry.second, vec3);
    }
    return true;
}

Animation3D::Curves* Animation3D::getBoneCurveByName(const std::string& name) const {
    auto it = _boneCurves.find(name);
    return it == _boneCurves.end() ? nullptr : it->second;
}

Animation3DCache* Animation3DCache::getInstance() {
    // Never destroyed: its animations stay reachable to the end of the process.
    static Animation3DCache* cache = new Animation3DCache();
    return cache;
}

// The returned pointer is not retained for the caller, who has to retain it to keep it past
// removeAllAnimations.
Animation3D* Animation3DCache::getAnimation(const std::string& key) const {
    auto it = _animations.find(key);
    return it == _animations.end() ? nullptr : it->second;
}

void Animation3DCache::addAnimation(const std::string& key, Animation3D* animation) {
    // The first animation under a key stays. Replacing it here would lose the reference the cache
    // holds on it.
    if (_animations.count(key)) return;
    animation->retain();
    _animations[key] = animation;
}

void Animation3DCache::removeAllAnimations() {
    // Gives back the reference taken in addAnimation; animations retained elsewhere live on.
    for (auto& entry : _animations) entry.second->release();
    _animations.clear();
}

} // namespace ember
