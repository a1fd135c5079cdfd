/*
 * Simulates particle effects on the CPU. A property-list dictionary or a plain particle count sets
 * up the emitter, and the particle state lies in parallel arrays where the live particles fill the
 * front, up to _particleCount. Each update emits what is due, ages the particles, fills the gaps
 * left by dead ones, moves and fades the rest and then refreshes the quads. The arrays must be
 * allocated before anything is emitted, and the blend function is adapted whenever a texture is
 * set.
 */
#include "ember/text-tilemap-particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ember/core/Base64.h"
#include "ember/core/Log.h"
#include "ember/core/ZipUtils.h"
#include "ember/core/math/MathBase.h"
#include "ember/platform/FileUtils.h"
#include "ember/platform/Image.h"
#include "ember/renderer/Texture2D.h"
#include "ember/renderer/TextureCache.h"

namespace ember {

namespace {

constexpr size_t kEmbeddedImageHint = 256 * 1024;

// The particles' own generator: a 16-bit linear congruence whose state becomes
// the mantissa of a float in [2, 4), so a seed always gives the same sequence.
inline float randomMinus1To1(uint16_t* seed) {
    *seed = static_cast<uint16_t>(*seed * 33797u + 1u);
    // The low 15 bits of the state go to the top of the mantissa, and 0x40000000 is the bit
    // pattern of 2.0f. A seed of 0 becomes state 1, which gives about 2.00006 and so a result of
    // about -0.99994. The result can be -1 but stays below 1.
    const uint32_t bits = (static_cast<uint32_t>(*seed & 0x7FFFu) << 8) | 0x40000000u;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 3.0f;
}

// A missing key gives the shared null value, so a reader gets what that converts to and no entry
// is added. The reference points into the dictionary and must not outlive it.
const Value& valueForKey(const ValueMap& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? Value::Null : it->second;
}

float floatForKey(const ValueMap& dictionary, const char* key) { return valueForKey(dictionary, key).asFloat(); }
int intForKey(const ValueMap& dictionary, const char* key) { return valueForKey(dictionary, key).asInt(); }

} // namespace

// ---------------------------------------------------------------------------
// Storage

bool ParticleArrays::alloc(int count) {
    // The old arrays go first, so a repeated call does not leak, but the particles in them are
    // lost even when the new allocation fails.
    release();
    if (count < 0) return false;
    // Zero particles is a success with null arrays and a capacity of 0.
    if (count == 0) return true;
    const size_t n = static_cast<size_t>(count);
    // The same list of arrays stands in release and copyParticle, and swap names them one by one.
    // A new particle attribute has to be added in all four places.
    float** floats[] = {&posX,       &posY,        &startPosX,       &startPosY,     &colorR,           &colorG,
                        &colorB,     &colorA,      &deltaColorR,     &deltaColorG,   &deltaColorB,      &deltaColorA,
                        &size,       &deltaSize,   &rotation,        &deltaRotation, &timeToLive,       &dirX,
                        &dirY,       &radialAccel, &tangentialAccel, &angle,         &degreesPerSecond, &radius,
                        &deltaRadius};
    // The loop goes on after a failure, so each pointer ends up as a block from malloc or null,
    // and release can free them all. The memory is not cleared; addParticles fills what the
    // current mode uses.
    bool ok = true;
    for (float** array : floats) {
        *array = static_cast<float*>(std::malloc(n * sizeof(float)));
        ok = ok && *array;
    }
    atlasIndex = static_cast<int*>(std::malloc(n * sizeof(int)));
    ok = ok && atlasIndex;
    if (!ok) {
        release();
        return false;
    }
    capacity = count;
    return true;
}

// Pointers and capacity are reset, so a second call does nothing and the object can be allocated
// again.
void ParticleArrays::release() {
    float** floats[] = {&posX,       &posY,        &startPosX,       &startPosY,     &colorR,           &colorG,
                        &colorB,     &colorA,      &deltaColorR,     &deltaColorG,   &deltaColorB,      &deltaColorA,
                        &size,       &deltaSize,   &rotation,        &deltaRotation, &timeToLive,       &dirX,
                        &dirY,       &radialAccel, &tangentialAccel, &angle,         &degreesPerSecond, &radius,
                        &deltaRadius};
    for (float** array : floats) {
        std::free(*array);
        *array = nullptr;
    }
    std::free(atlasIndex);
    atlasIndex = nullptr;
    capacity = 0;
}

// Overwrites one particle with another and leaves the source as it was. There is no bounds check:
// both indexes must be below the capacity. Copying a particle onto itself changes nothing.
void ParticleArrays::copyParticle(int to, int from) {
    float* floats[] = {posX,       posY,        startPosX,       startPosY,     colorR,           colorG,
                       colorB,     colorA,      deltaColorR,     deltaColorG,   deltaColorB,      deltaColorA,
                       size,       deltaSize,   rotation,        deltaRotation, timeToLive,       dirX,
                       dirY,       radialAccel, tangentialAccel, angle,         degreesPerSecond, radius,
                       deltaRadius};
    for (float* array : floats) array[to] = array[from];
    atlasIndex[to] = atlasIndex[from];
}

// Exchanges the pointers, not the particles, so the cost does not depend on the count. The
// capacity has to go along with the arrays it describes.
void ParticleArrays::swap(ParticleArrays& other) {
    std::swap(posX, other.posX);
    std::swap(posY, other.posY);
    std::swap(startPosX, other.startPosX);
    std::swap(startPosY, other.startPosY);
    std::swap(colorR, other.colorR);
    std::swap(colorG, other.colorG);
    std::swap(colorB, other.colorB);
    std::swap(colorA, other.colorA);
    std::swap(deltaColorR, other.deltaColorR);
    std::swap(deltaColorG, other.deltaColorG);
    std::swap(deltaColorB, other.deltaColorB);
    std::swap(deltaColorA, other.deltaColorA);
    std::swap(size, other.size);
    std::swap(deltaSize, other.deltaSize);
    std::swap(rotation, other.rotation);
    std::swap(deltaRotation, other.deltaRotation);
    std::swap(timeToLive, other.timeToLive);
    std::swap(atlasIndex, other.atlasIndex);
    std::swap(dirX, other.dirX);
    std::swap(dirY, other.dirY);
    std::swap(radialAccel, other.radialAccel);
    std::swap(tangentialAccel, other.tangentialAccel);
    std::swap(angle, other.angle);
    std::swap(degreesPerSecond, other.degreesPerSecond);
    std::swap(radius, other.radius);
    std::swap(deltaRadius, other.deltaRadius);
    std::swap(capacity, other.capacity);
}

// ---------------------------------------------------------------------------
// Construction and loading

Vector<ParticleSystem*>& ParticleSystem::getAllParticleSystems() {
    // One list for the whole program, created on first use. onEnter adds a system to it and onExit
    // takes it out.
    static Vector<ParticleSystem*> running;
    return running;
}

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem() {
    _particleData.release();
    if (_texture) _texture->release();
    _texture = nullptr;
}

bool ParticleSystem::init() { return initWithTotalParticles(150); }

// The full path is kept in _plistFile, but the folder for textures is cut from the name as given:
// "fx/fire.plist" gives "fx/", and a name without a slash gives an empty folder.
bool ParticleSystem::initWithFile(const std::string& plistFile) {
    _plistFile = FileUtils::getInstance()->fullPathForFilename(plistFile);
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(_plistFile);

    std::string dirname;
    const size_t slash = plistFile.rfind('/');
    if (slash != std::string::npos) dirname = plistFile.substr(0, slash + 1);
    return initWithDictionary(dictionary, dirname);
}

// Allocates the storage and puts the emitter back to its defaults. On failure both counts are 0,
// so nothing can be emitted into missing arrays. initWithDictionary calls this first, because the
// defaults would otherwise replace the values read from the file.
bool ParticleSystem::initWithTotalParticles(int count) {
    _totalParticles = count;
    if (!_particleData.alloc(count)) {
        log("ParticleSystem: not enough memory for %d particles", count);
        _totalParticles = 0;
        _allocatedParticles = 0;
        return false;
    }
    _allocatedParticles = count;
    // In a batch each slot starts out with the quad of the same number.
    if (_batchNode) {
        for (int i = 0; i < _totalParticles; ++i) _particleData.atlasIndex[i] = i;
    }
    _isActive = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _positionType = PositionType::FREE;
    _emitterMode = Mode::GRAVITY;
    _autoRemoveOnFinish = false;
    return true;
}

// Reads an emitter description. It fails on a negative count, failed allocation, an unknown
// emitter type or unusable image data, and by then part of the fields may already be set.
bool ParticleSystem::initWithDictionary(const ValueMap& dictionary, const std::string& dirname) {
    int maxParticles = intForKey(dictionary, "maxParticles");
    if (maxParticles < 0) {
        log("ParticleSystem: invalid maxParticles %d", maxParticles);
        return false;
    }
    if (maxParticles > kMaxParticles) {
        log("ParticleSystem: maxParticles %d capped at %d", maxParticles, kMaxParticles);
        maxParticles = kMaxParticles;
    }
    if (!initWithTotalParticles(maxParticles)) return false;

    _configName = valueForKey(dictionary, "configName").asString();
    _angle = floatForKey(dictionary, "angle");
    _angleVar = floatForKey(dictionary, "angleVariance");
    _duration = floatForKey(dictionary, "duration");
    // Files written with a configuration name store the factor as a real.
    _blendFunc.src = _configName.empty() ? static_cast<uint32_t>(intForKey(dictionary, "blendFuncSource"))
                                         : valueForKey(dictionary, "blendFuncSource").asUnsignedInt();
    // The blend function has to be known before the texture is loaded, since setTexture adapts it
    // to the texture's alpha.
    _blendFunc.dst = static_cast<uint32_t>(intForKey(dictionary, "blendFuncDestination"));

    _startColor = Color4F(floatForKey(dictionary, "startColorRed"), floatForKey(dictionary, "startColorGreen"),
                          floatForKey(dictionary, "startColorBlue"), floatForKey(dictionary, "startColorAlpha"));
    _startColorVar =
        Color4F(floatForKey(dictionary, "startColorVarianceRed"), floatForKey(dictionary, "startColorVarianceGreen"),
                floatForKey(dictionary, "startColorVarianceBlue"), floatForKey(dictionary, "startColorVarianceAlpha"));
    _endColor = Color4F(floatForKey(dictionary, "finishColorRed"), floatForKey(dictionary, "finishColorGreen"),
                        floatForKey(dictionary, "finishColorBlue"), floatForKey(dictionary, "finishColorAlpha"));
    _endColorVar = Color4F(
        floatForKey(dictionary, "finishColorVarianceRed"), floatForKey(dictionary, "finishColorVarianceGreen"),
        floatForKey(dictionary, "finishColorVarianceBlue"), floatForKey(dictionary, "finishColorVarianceAlpha"));

    _startSize = floatForKey(dictionary, "startParticleSize");
    _startSizeVar = floatForKey(dictionary, "startParticleSizeVariance");
    _endSize = floatForKey(dictionary, "finishParticleSize");
    _endSizeVar = floatForKey(dictionary, "finishParticleSizeVariance");

    const Vec2 source(floatForKey(dictionary, "sourcePositionx"), floatForKey(dictionary, "sourcePositiony"));
    // In the compatible mode the file's source position moves the node itself. Otherwise it is
    // kept as an offset that addParticles adds to each new particle.
    if (_sourcePositionCompatible) {
        setPosition(source);
    } else {
        _sourcePosition = source;
    }
    _posVar =
        Vec2(floatForKey(dictionary, "sourcePositionVariancex"), floatForKey(dictionary, "sourcePositionVariancey"));

    _startSpin = floatForKey(dictionary, "rotationStart");
    _startSpinVar = floatForKey(dictionary, "rotationStartVariance");
    _endSpin = floatForKey(dictionary, "rotationEnd");
    _endSpinVar = floatForKey(dictionary, "rotationEndVariance");

    // Only the fields of the chosen mode are read; those of the other mode keep their previous
    // values.
    const int emitterType = intForKey(dictionary, "emitterType");
    if (emitterType == static_cast<int>(Mode::GRAVITY)) {
        _emitterMode = Mode::GRAVITY;
        _gravity = Vec2(floatForKey(dictionary, "gravityx"), floatForKey(dictionary, "gravityy"));
        _speed = floatForKey(dictionary, "speed");
        _speedVar = floatForKey(dictionary, "speedVariance");
        _radialAccel = floatForKey(dictionary, "radialAcceleration");
        _radialAccelVar = floatForKey(dictionary, "radialAccelVariance");
        _tangentialAccel = floatForKey(dictionary, "tangentialAcceleration");
        _tangentialAccelVar = floatForKey(dictionary, "tangentialAccelVariance");
        _rotationIsDir = valueForKey(dictionary, "rotationIsDir").asBool();
    } else if (emitterType == static_cast<int>(Mode::RADIUS)) {
        _emitterMode = Mode::RADIUS;
        // Files written with a configuration name store these as integers.
        auto radiusValue = [&](const char* key) {
            return _configName.empty() ? floatForKey(dictionary, key) : static_cast<float>(intForKey(dictionary, key));
        };
        _startRadius = radiusValue("maxRadius");
        _startRadiusVar = floatForKey(dictionary, "maxRadiusVariance");
        _endRadius = radiusValue("minRadius");
        _endRadiusVar = floatForKey(dictionary, "minRadiusVariance");
        _rotatePerSecond = radiusValue("rotatePerSecond");
        _rotatePerSecondVar = floatForKey(dictionary, "rotatePerSecondVariance");
    } else {
        log("ParticleSystem: invalid emitterType %d in config file", emitterType);
        return false;
    }

    // The emission rate is the particle count divided by the life, which keeps the system about
    // full: 200 particles living 2 seconds are emitted at 100 a second.
    _life = floatForKey(dictionary, "particleLifespan");
    _lifeVar = floatForKey(dictionary, "particleLifespanVariance");
    // An empty file (0 particles, no life) emits nothing rather than 0 / 0.
    _emissionRate = _totalParticles == 0 ? 0.0f : static_cast<float>(_totalParticles) / _life;

    // A batched system stops here, with its texture and _yCoordFlipped left as they were.
    if (_batchNode) return true;

    // Must come before the texture is loaded: setTexture may turn the flag on for premultiplied
    // alpha, and a later reset would undo that.
    _opacityModifyRGB = false;
    if (!loadTexture(dictionary, dirname)) return false;

    // The value is a factor on the movement, so a missing key has to mean 1; 0 would hold the
    // particles still.
    auto flipped = dictionary.find("yCoordFlipped");
    _yCoordFlipped = flipped == dictionary.end() ? 1 : flipped->second.asInt();
    return true;
}

// Tries the named image file first and then the image embedded in the dictionary. A description
// with neither still succeeds, without a texture. Embedded data that cannot be decoded is a
// failure.
bool ParticleSystem::loadTexture(const ValueMap& dictionary, const std::string& dirname) {
    std::string textureName = valueForKey(dictionary, "textureFileName").asString();
    const size_t slash = textureName.rfind('/');
    // The texture is looked for beside the description: with the folder "fx/", both
    // "img/spark.png" and "spark.png" become "fx/spark.png". Without a folder the name is used as
    // it stands.
    if (slash != std::string::npos) {
        if (!dirname.empty() && textureName.substr(0, slash + 1) != dirname) {
            textureName = dirname + textureName.substr(slash + 1);
        }
    } else if (!dirname.empty() && !textureName.empty()) {
        textureName = dirname + textureName;
    }

    TextureCache* cache = TextureCache::getCurrent();
    if (!textureName.empty() && cache) {
        FileUtils* files = FileUtils::getInstance();
        // A missing file is no error here, since the image may be embedded. The notice is switched
        // off for this one lookup and the earlier setting is put back whatever the result.
        const bool notify = files->isNotifyOnMissingFile();
        files->setNotifyOnMissingFile(false);
        Texture2D* texture = cache->addImage(textureName);
        files->setNotifyOnMissingFile(notify);
        if (texture) {
            setTexture(texture);
            return true;
        }
    }

    const std::string encoded = valueForKey(dictionary, "textureImageData").asString();
    if (encoded.empty()) return true;

    // The data goes from base64 to compressed bytes, to image bytes, to an Image, to a texture.
    // Each buffer is freed once the next stage is done with it, on failure too; free accepts null.
    unsigned char* compressed = nullptr;
    const int compressedLength = utils::base64DecodeToNewBuffer(reinterpret_cast<const unsigned char*>(encoded.data()),
                                                                static_cast<unsigned int>(encoded.size()), &compressed);
    if (compressedLength <= 0 || !compressed) {
        std::free(compressed);
        log("ParticleSystem: textureImageData is not valid base64");
        return false;
    }

    unsigned char* bytes = nullptr;
    const ssize_t length =
        utils::inflateMemoryWithHint(compressed, static_cast<size_t>(compressedLength), &bytes, kEmbeddedImageHint);
    std::free(compressed);
    if (length <= 0 || !bytes) {
        std::free(bytes);
        log("ParticleSystem: textureImageData does not inflate");
        return false;
    }

    Image* image = new (std::nothrow) Image();
    const bool decoded = image && image->initWithImageData(bytes, length);
    std::free(bytes);
    if (!decoded) {
        if (image) image->release();
        log("ParticleSystem: textureImageData is not a readable image");
        return false;
    }
    // The description's path is part of the cache key, so images embedded in different files under
    // the same texture name do not replace each other. Without a cache there is no texture and the
    // load fails.
    Texture2D* texture = cache ? cache->addImage(image, _plistFile + textureName) : nullptr;
    // Gives up the reference that came from new, whether or not a texture was made.
    image->release();
    if (!texture) {
        log("ParticleSystem: textureImageData gives no texture");
        return false;
    }
    setTexture(texture);
    return true;
}

// ---------------------------------------------------------------------------
// Emission and simulation

Vec2 ParticleSystem::currentEmitterPosition() const {
    // The result becomes the start position of each new particle: the node's world position, its
    // position inside the parent, or the origin for grouped particles.
    switch (_positionType) {
        case PositionType::FREE:
            return convertToWorldSpace(Vec2::ZERO);
        case PositionType::RELATIVE:
            return nodeState().position;
        case PositionType::GROUPED:
            break;
    }
    return Vec2::ZERO;
}

// Fills the slots from _particleCount on with new particles and draws their random values. A
// negative count drops particles from the end instead, down to 0 at the least. A paused system
// ignores the call.
void ParticleSystem::addParticles(int count) {
    if (_paused) return;
    // One seed serves the whole call, and the loops below draw from it in turn. Reordering them
    // changes which number each attribute gets, and so how the effect looks for a given std::rand
    // sequence.
    uint16_t seed = static_cast<uint16_t>(std::rand());

    const int start = _particleCount;
    if (count <= 0) {
        _particleCount = std::max(0, _particleCount + count);
        return;
    }
    // Never past the storage, whoever asks.
    count = std::min(count, _allocatedParticles - start);
    if (count <= 0) return;
    const int end = start + count;
    _particleCount = end;

    ParticleArrays& p = _particleData;
    auto R = [&seed]() { return randomMinus1To1(&seed); };

    // The lifetime is filled first because the rates below divide by it. A lifetime of 0 makes
    // those rates infinite or NaN, but with a dt of 0 or more update removes such a particle
    // before applying them.
    for (int i = start; i < end; ++i) p.timeToLive[i] = std::max(0.0f, _life + _lifeVar * R());
    for (int i = start; i < end; ++i) p.posX[i] = _sourcePosition.x + _posVar.x * R();
    for (int i = start; i < end; ++i) p.posY[i] = _sourcePosition.y + _posVar.y * R();

    auto colorComponent = [&](float* out, float base, float variance) {
        for (int i = start; i < end; ++i) out[i] = clamp01(base + variance * R());
    };
    colorComponent(p.colorR, _startColor.r, _startColorVar.r);
    colorComponent(p.colorG, _startColor.g, _startColorVar.g);
    colorComponent(p.colorB, _startColor.b, _startColorVar.b);
    colorComponent(p.colorA, _startColor.a, _startColorVar.a);
    // For now the delta arrays hold the end colour. The next loops turn it into a change per
    // second: from 1.0 to 0.2 over 2 seconds is -0.4.
    colorComponent(p.deltaColorR, _endColor.r, _endColorVar.r);
    colorComponent(p.deltaColorG, _endColor.g, _endColorVar.g);
    colorComponent(p.deltaColorB, _endColor.b, _endColorVar.b);
    colorComponent(p.deltaColorA, _endColor.a, _endColorVar.a);
    for (int i = start; i < end; ++i) p.deltaColorR[i] = (p.deltaColorR[i] - p.colorR[i]) / p.timeToLive[i];
    for (int i = start; i < end; ++i) p.deltaColorG[i] = (p.deltaColorG[i] - p.colorG[i]) / p.timeToLive[i];
    for (int i = start; i < end; ++i) p.deltaColorB[i] = (p.deltaColorB[i] - p.colorB[i]) / p.timeToLive[i];
    for (int i = start; i < end; ++i) p.deltaColorA[i] = (p.deltaColorA[i] - p.colorA[i]) / p.timeToLive[i];

    for (int i = start; i < end; ++i) p.size[i] = std::max(0.0f, _startSize + _startSizeVar * R());
    // This special end size means that the size stays constant. Taken as a real size, it would
    // make the particle shrink or grow towards it.
    if (_endSize != START_SIZE_EQUAL_TO_END_SIZE) {
        for (int i = start; i < end; ++i) {
            const float endSize = std::max(0.0f, _endSize + _endSizeVar * R());
            p.deltaSize[i] = (endSize - p.size[i]) / p.timeToLive[i];
        }
    } else {
        for (int i = start; i < end; ++i) p.deltaSize[i] = 0.0f;
    }

    for (int i = start; i < end; ++i) p.rotation[i] = _startSpin + _startSpinVar * R();
    // The spin is spread evenly over the lifetime: from 0 to 360 degrees in 3 seconds is 120
    // degrees a second.
    for (int i = start; i < end; ++i) {
        const float endSpin = _endSpin + _endSpinVar * R();
        p.deltaRotation[i] = (endSpin - p.rotation[i]) / p.timeToLive[i];
    }

    // Looked up once, so all particles of this call share one start position.
    const Vec2 emitter = currentEmitterPosition();
    for (int i = start; i < end; ++i) p.startPosX[i] = emitter.x;
    for (int i = start; i < end; ++i) p.startPosY[i] = emitter.y;

    if (_emitterMode == Mode::RADIUS) {
        for (int i = start; i < end; ++i) p.radius[i] = _startRadius + _startRadiusVar * R();
        for (int i = start; i < end; ++i) p.angle[i] = (_angle + _angleVar * R()) * kPi / 180.0f;
        // In spite of its name the array holds radians per second, to match the angle that update
        // hands to cos and sin: 90 degrees is stored as about 1.571.
        for (int i = start; i < end; ++i)
            p.degreesPerSecond[i] = (_rotatePerSecond + _rotatePerSecondVar * R()) * kPi / 180.0f;
        // As with the size, this special value keeps the radius constant.
        if (_endRadius == START_RADIUS_EQUAL_TO_END_RADIUS) {
            for (int i = start; i < end; ++i) p.deltaRadius[i] = 0.0f;
        } else {
            for (int i = start; i < end; ++i) {
                const float endRadius = _endRadius + _endRadiusVar * R();
                p.deltaRadius[i] = (endRadius - p.radius[i]) / p.timeToLive[i];
            }
        }
    } else {
        for (int i = start; i < end; ++i) p.radialAccel[i] = _radialAccel + _radialAccelVar * R();
        for (int i = start; i < end; ++i) p.tangentialAccel[i] = _tangentialAccel + _tangentialAccelVar * R();
        // Angle and speed become a velocity: 90 degrees at speed 100 gives about (0, 100). With
        // _rotationIsDir the sprite's rotation is taken from that direction, here -90, and
        // replaces the start spin set above.
        for (int i = start; i < end; ++i) {
            const float a = (_angle + _angleVar * R()) * kPi / 180.0f;
            const float v = _speed + _speedVar * R();
            p.dirX[i] = std::cos(a) * v;
            p.dirY[i] = std::sin(a) * v;
            if (_rotationIsDir) p.rotation[i] = -std::atan2(p.dirY[i], p.dirX[i]) * 180.0f / kPi;
        }
    }
}

// Advances the system by dt seconds. New particles are emitted before the ageing, so they already
// lose dt of their life in the same call. Dead ones are removed before the movement, so the later
// loops see only live particles.
void ParticleSystem::update(float dt) {
    if (_isActive && _emissionRate != 0.0f) {
        // This is seconds per particle, the inverse of the emission rate: 100 a second gives 0.01.
        const float rate = 1.0f / _emissionRate;
        // Time is saved up only while there is room. A full system would otherwise let go a burst
        // as soon as slots came free.
        if (_particleCount < _totalParticles) {
            _emitCounter = std::max(0.0f, _emitCounter + dt);
        }
        const double owed =
            std::min(static_cast<double>(_totalParticles - _particleCount), static_cast<double>(_emitCounter) / rate);
        // A NaN owed count (rate of 0 / 0) emits nothing.
        const int emitCount = owed == owed ? static_cast<int>(owed) : 0;
        addParticles(emitCount);
        // The unused part of the time is carried over: 0.035 seconds at 0.01 each emits 3
        // particles and leaves 0.005, so the rate holds at any frame length.
        _emitCounter -= rate * static_cast<float>(emitCount);

        _elapsed = std::max(0.0f, _elapsed + dt);
        // Ends the emission only. Particles already alive go on until their own time runs out.
        if (_duration != DURATION_INFINITY && _duration < _elapsed) {
            _isActive = false;
            _elapsed = _duration;
            _emitCounter = 0.0f;
        }
    }

    ParticleArrays& p = _particleData;
    for (int i = 0; i < _particleCount; ++i) p.timeToLive[i] -= dt;

    bool removed = false;
    // Closes the gaps by moving the last live particle into each dead slot, so the order is not
    // kept. Lifetimes of 1, 0, 2, 0 first lose the dead last one, then the 2 moves into slot 1,
    // leaving 1, 2 and a count of 2.
    for (int i = 0; i < _particleCount; ++i) {
        if (p.timeToLive[i] > 0.0f) continue;
        removed = true;
        while (_particleCount > 1 && p.timeToLive[_particleCount - 1] <= 0.0f) --_particleCount;
        // Every particle from i on was dead: nothing live is left to move into i.
        if (i >= _particleCount) break;
        // When the only particle left is the dead one, it is copied onto itself and the count
        // falls to 0.
        p.copyParticle(i, _particleCount - 1);
        --_particleCount;
    }

    // Finished: the last particle died and nothing more will be emitted.
    if (removed && _particleCount == 0 && _autoRemoveOnFinish && !_isActive) {
        unscheduleUpdate();
        // The parent may hold the last reference; stay alive until the frame ends.
        retain();
        autorelease();
        removeFromParentAndCleanup(true);
        return;
    }

    if (_emitterMode == Mode::GRAVITY) {
        // Positions here are relative to the emission point, so the radial direction is the
        // normalised position. At (3, 4) it is (0.6, 0.8), and the tangential one, a quarter turn
        // from it, is (-0.8, 0.6).
        for (int i = 0; i < _particleCount; ++i) {
            float radialX = 0.0f;
            float radialY = 0.0f;
            const float length = std::sqrt(p.posX[i] * p.posX[i] + p.posY[i] * p.posY[i]);
            // A particle at the origin has no direction and the division would be by 0. Its radial
            // and tangential parts stay 0 and only gravity acts on it.
            if (length >= 2e-37f) {
                radialX = p.posX[i] / length;
                radialY = p.posY[i] / length;
            }
            const float tangentialX = -radialY;
            const float tangentialY = radialX;
            const float accelX = radialX * p.radialAccel[i] + tangentialX * p.tangentialAccel[i] + _gravity.x;
            const float accelY = radialY * p.radialAccel[i] + tangentialY * p.tangentialAccel[i] + _gravity.y;
            // The velocity is changed first and the position then moves with the new velocity.
            // _yCoordFlipped scales the step on both axes but leaves the stored velocity alone.
            p.dirX[i] += accelX * dt;
            p.dirY[i] += accelY * dt;
            p.posX[i] += p.dirX[i] * dt * _yCoordFlipped;
            p.posY[i] += p.dirY[i] * dt * _yCoordFlipped;
        }
    } else {
        // Here the position is worked out anew from angle and radius, replacing what addParticles
        // wrote. The minus signs put angle 0 on the left: a radius of 50 gives (-50, 0). Only y is
        // multiplied by _yCoordFlipped.
        for (int i = 0; i < _particleCount; ++i) {
            p.angle[i] += p.degreesPerSecond[i] * dt;
            p.radius[i] += p.deltaRadius[i] * dt;
            p.posX[i] = -std::cos(p.angle[i]) * p.radius[i];
            p.posY[i] = -std::sin(p.angle[i]) * p.radius[i] * _yCoordFlipped;
        }
    }

    for (int i = 0; i < _particleCount; ++i) {
        p.colorR[i] += p.deltaColorR[i] * dt;
        p.colorG[i] += p.deltaColorG[i] * dt;
        p.colorB[i] += p.deltaColorB[i] * dt;
        p.colorA[i] += p.deltaColorA[i] * dt;
        // The size is held at 0 or above because the last step may overshoot. The colours are not
        // clamped here; their rates lead to the end colour when the lifetime runs out.
        p.size[i] = std::max(0.0f, p.size[i] + p.deltaSize[i] * dt);
        p.rotation[i] += p.deltaRotation[i] * dt;
    }

    // Comes after all the loops, so that the quads are made from finished values. The post step is
    // left out for a hidden system and for one that has a batch node.
    updateParticleQuads();
    if (nodeState().visible && !_batchNode) postStep();
}

// ---------------------------------------------------------------------------
// Life cycle

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdateWithPriority(1);
    Vector<ParticleSystem*>& running = getAllParticleSystems();
    // The check keeps a system from being listed twice.
    if (!running.contains(this)) running.pushBack(this);
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
    getAllParticleSystems().eraseObject(this);
}

void ParticleSystem::start() { resetSystem(); }

// Restarts the emission. Live particles are only marked as dead, and the next update takes them
// out. Since update emits before it removes, a system that was full starts emitting again one
// update later.
void ParticleSystem::resetSystem() {
    _isActive = true;
    _elapsed = 0.0f;
    for (int i = 0; i < _particleCount; ++i) _particleData.timeToLive[i] = 0.0f;
}

// Stops the emission but leaves live particles to finish. The saved time is cleared, so a later
// start does not begin with a burst.
void ParticleSystem::stop() {
    _isActive = false;
    _elapsed = _duration;
    _emitCounter = 0.0f;
}

// Joining a batch numbers the quads afresh, slot by slot. The loop stops at the capacity, because
// the arrays may hold fewer entries than _totalParticles says. Leaving a batch keeps the old
// numbers.
void ParticleSystem::setBatchNode(ParticleBatchNode* batchNode) {
    if (_batchNode == batchNode) return;
    _batchNode = batchNode;
    if (!batchNode) return;
    const int count = std::min(_totalParticles, _particleData.capacity);
    for (int i = 0; i < count; ++i) _particleData.atlasIndex[i] = i;
}

// ---------------------------------------------------------------------------
// Texture and blending

void ParticleSystem::setTexture(Texture2D* texture) {
    if (_texture == texture) return;
    // The new texture is in place before the blend function is worked out, since updateBlendFunc
    // asks it about its alpha.
    assignRetained(_texture, texture);
    updateBlendFunc();
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc) {
    if (_blendFunc == blendFunc) return;
    _blendFunc = blendFunc;
    updateBlendFunc();
}

// Matches the blend function to the texture's alpha. Only the premultiplied default is touched: a
// premultiplied texture keeps it and turns on _opacityModifyRGB, while any other texture switches
// it to the non-premultiplied form. Another blend function stays as set, with the flag off.
void ParticleSystem::updateBlendFunc() {
    if (!_texture) return;
    _opacityModifyRGB = false;
    if (_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        if (_texture->hasPremultipliedAlpha()) {
            _opacityModifyRGB = true;
        } else {
            _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
    }
}

bool ParticleSystem::isBlendAdditive() const { return _blendFunc == BlendFunc::ADDITIVE; }

// Switching additive off picks the normal blend that suits the texture. With no texture yet the
// premultiplied form is taken, which updateBlendFunc corrects once a texture is set.
void ParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        _blendFunc = BlendFunc::ADDITIVE;
    } else if (!_texture || _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
}

} // namespace ember
