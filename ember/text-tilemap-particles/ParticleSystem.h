/*
 * Declares the base of a 2D particle emitter: its settings, its live-particle storage and the
 * hooks a drawing subclass fills in. Settings arrive through an init method or the inline setters,
 * which only store a value, so one call never adjusts another setting. The per-particle state sits
 * apart from them in a ParticleArrays member, which owns raw arrays and frees them itself. Three
 * numbers tie the two halves together: the live count, the emission limit and the allocated size.
 * Pausing, activity and the live count are separate states, so code that asks whether an emitter
 * is done must not read one as another.
 */
#pragma once

#include <cstdint>
#include <string>

#include "ember/core/BlendProtocol.h"
#include "ember/core/PlayableProtocol.h"
#include "ember/core/Types.h"
#include "ember/core/Value.h"
#include "ember/core/Vector.h"
#include "ember/core/math/Vec2.h"
#include "ember/scene/Node.h"

namespace ember {

// Forward declarations are enough because the header only holds and passes pointers to these
// types; code that calls into them has to include their headers.
class ParticleBatchNode;
class Texture2D;

// The live particles, one array per quantity (structure of arrays); particle i
// is entry i of every array and the live ones fill 0 .. count - 1.
struct ParticleArrays {
    // The pointers stay null until alloc gives them storage, so a default-constructed object has
    // nothing that may be indexed.
    float* posX = nullptr;
    float* posY = nullptr;
    float* startPosX = nullptr;
    float* startPosY = nullptr;
    float* colorR = nullptr;
    float* colorG = nullptr;
    float* colorB = nullptr;
    float* colorA = nullptr;
    float* deltaColorR = nullptr;
    float* deltaColorG = nullptr;
    float* deltaColorB = nullptr;
    float* deltaColorA = nullptr;
    float* size = nullptr;
    float* deltaSize = nullptr;
    float* rotation = nullptr;
    float* deltaRotation = nullptr;
    float* timeToLive = nullptr;
    // One index per particle, unlike the single _atlasIndex that the system holds for itself.
    int* atlasIndex = nullptr;
    // Gravity mode
    float* dirX = nullptr;
    float* dirY = nullptr;
    float* radialAccel = nullptr;
    float* tangentialAccel = nullptr;
    // Radius mode
    float* angle = nullptr;
    float* degreesPerSecond = nullptr;
    float* radius = nullptr;
    float* deltaRadius = nullptr;
    // Bounds the storage, not the live particles: entries from the live count up to here are
    // allocated but hold no particle. It starts at 0 to match the null pointers.
    int capacity = 0;

    ParticleArrays() = default;
    // Ties the arrays' lifetime to this object, so an owner holding it by value needs no cleanup
    // of its own. It also runs on an object that never had a successful alloc, so release has to
    // cope with null pointers.
    ~ParticleArrays() { release(); }
    // A memberwise copy would duplicate the raw pointers, and both destructors would then release
    // the same arrays. Contents move between objects through swap instead.
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;

    // All arrays or none; a capacity of 0 gives empty storage and succeeds.
    bool alloc(int count);
    void release();
    // Copies every quantity of particle from over particle to.
    void copyParticle(int to, int from);
    // Trades storage without copying particles. A caller can alloc a second set and swap it in
    // once that succeeded; the old arrays then belong to the other object and go with its
    // destructor.
    void swap(ParticleArrays& other);
};

// A 2D particle emitter: creates particles at a rate and moves them in gravity
// or radius mode. Drawing belongs to the quad subclass. Main thread only.
class ParticleSystem : public Node, public TextureProtocol, public PlayableProtocol {
public:
    // Most particles a file may ask for: what 16-bit quad indices address.
    static constexpr int kMaxParticles = 16384;

    // Chooses which group of settings and which of the mode-specific arrays apply. Position,
    // colour, size, rotation and lifetime are shared by both modes.
    enum class Mode : int {
        GRAVITY = 0,
        RADIUS = 1,
    };

    enum class PositionType : int {
        // Particles stay where they were born in the world.
        FREE = 0,
        // Particles follow the node's parent, not the node.
        RELATIVE = 1,
        // Particles move with the node.
        GROUPED = 2,
    };

    // Marker values for fields that otherwise hold a real quantity. The enum is unscoped so they
    // convert to the float setters without a cast: setDuration(DURATION_INFINITY) stores -1.0f.
    // All three equal -1, so the compiler cannot catch one used in place of another; the field
    // decides the meaning.
    enum {
        DURATION_INFINITY = -1,
        START_SIZE_EQUAL_TO_END_SIZE = -1,
        START_RADIUS_EQUAL_TO_END_RADIUS = -1,
    };

    // Every system currently in a running scene, retained.
    static Vector<ParticleSystem*>& getAllParticleSystems();

    ~ParticleSystem() override;

    void onEnter() override;
    void onExit() override;
    // Must accept a dt of 0, because updateWithNoTime passes it; nothing in an override may divide
    // by dt.
    void update(float dt) override;
    // Only records the flag; particles already alive are not recoloured by this call.
    void setOpacityModifyRGB(bool value) override { _opacityModifyRGB = value; }
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    bool init() override;

    // Empty here because this class draws nothing. A subclass that builds vertices overrides it,
    // and a plain system can be updated without any.
    virtual void updateParticleQuads() {}
    virtual void postStep() {}
    // Goes through the virtual update, so a subclass override runs as well, with a step in which
    // no time passes.
    virtual void updateWithNoTime() { update(0.0f); }
    virtual bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { _autoRemoveOnFinish = value; }

    // Gravity mode
    virtual const Vec2& getGravity() const { return _gravity; }
    // This setter and the others of both mode groups do not look at _emitterMode, so values may be
    // set before or after the mode is chosen. They are virtual, so a subclass may do more than
    // store.
    virtual void setGravity(const Vec2& gravity) { _gravity = gravity; }
    virtual float getSpeed() const { return _speed; }
    virtual void setSpeed(float speed) { _speed = speed; }
    virtual float getSpeedVar() const { return _speedVar; }
    virtual void setSpeedVar(float speedVar) { _speedVar = speedVar; }
    virtual float getTangentialAccel() const { return _tangentialAccel; }
    virtual void setTangentialAccel(float value) { _tangentialAccel = value; }
    virtual float getTangentialAccelVar() const { return _tangentialAccelVar; }
    virtual void setTangentialAccelVar(float value) { _tangentialAccelVar = value; }
    virtual float getRadialAccel() const { return _radialAccel; }
    virtual void setRadialAccel(float value) { _radialAccel = value; }
    virtual float getRadialAccelVar() const { return _radialAccelVar; }
    virtual void setRadialAccelVar(float value) { _radialAccelVar = value; }
    virtual bool getRotationIsDir() const { return _rotationIsDir; }
    virtual void setRotationIsDir(bool value) { _rotationIsDir = value; }

    // Radius mode
    virtual float getStartRadius() const { return _startRadius; }
    virtual void setStartRadius(float value) { _startRadius = value; }
    virtual float getStartRadiusVar() const { return _startRadiusVar; }
    virtual void setStartRadiusVar(float value) { _startRadiusVar = value; }
    virtual float getEndRadius() const { return _endRadius; }
    virtual void setEndRadius(float value) { _endRadius = value; }
    virtual float getEndRadiusVar() const { return _endRadiusVar; }
    virtual void setEndRadiusVar(float value) { _endRadiusVar = value; }
    virtual float getRotatePerSecond() const { return _rotatePerSecond; }
    virtual void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    virtual float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }

    virtual bool isActive() const { return _isActive; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);
    virtual ParticleBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(ParticleBatchNode* batchNode);
    virtual int getTotalParticles() const { return _totalParticles; }
    // Moves the emission limit and leaves the arrays as they are, so this version suits counts up
    // to getAllocatedParticles(). A subclass that wants to grow has to override it and provide the
    // storage as well.
    virtual void setTotalParticles(int count) { _totalParticles = count; }
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void start() override;
    void stop() override;
    virtual bool initWithTotalParticles(int count);
    virtual bool isPaused() const { return _paused; }
    // Touches _paused alone: _isActive, the elapsed time and the live particles keep their values,
    // so isActive() can be true while isPaused() is too.
    virtual void pauseEmissions() { _paused = true; }
    virtual void resumeEmissions() { _paused = false; }
    virtual void updateBlendFunc();

    // kMaxParticles bounds the counts that come from files: 16384 quads of 4 vertices make 65536
    // vertices, numbered 0 to 65535, which is exactly the range of a 16-bit index.
    bool initWithFile(const std::string& plistFile);
    // dirname ends in '/' or is empty; the texture name is resolved against it.
    bool initWithDictionary(const ValueMap& dictionary, const std::string& dirname = "");

    void resetSystem();
    // Compares with the limit, not with the allocated size: 250 live of a limit of 250 is full
    // even if the arrays have room for 500. Before any init both numbers are 0, so this is true
    // then.
    bool isFull() const { return _particleCount == _totalParticles; }
    // Adds count particles (clamped to the storage); a negative count drops the last ones.
    void addParticles(int count);

    // Plain fields
    int getParticleCount() const { return _particleCount; }
    int getAllocatedParticles() const { return _allocatedParticles; }
    // Hands out the storage itself, not a snapshot. Only the first getParticleCount() entries are
    // live, and array pointers taken from it must not be kept across a release or swap. The const
    // covers the pointers, not the floats behind them.
    const ParticleArrays& getParticleData() const { return _particleData; }
    const std::string& getPlistFile() const { return _plistFile; }
    const std::string& getConfigName() const { return _configName; }
    float getElapsed() const { return _elapsed; }
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& position) { _sourcePosition = position; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& posVar) { _posVar = posVar; }
    float getLife() const { return _life; }
    void setLife(float life) { _life = life; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float lifeVar) { _lifeVar = lifeVar; }
    float getAngle() const { return _angle; }
    void setAngle(float angle) { _angle = angle; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float angleVar) { _angleVar = angleVar; }
    Mode getEmitterMode() const { return _emitterMode; }
    // Switches the selector only. Live particles are not converted, and the two modes keep their
    // motion in different arrays.
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float size) { _startSize = size; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float sizeVar) { _startSizeVar = sizeVar; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float size) { _endSize = size; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float sizeVar) { _endSizeVar = sizeVar; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& color) { _startColor = color; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& color) { _startColorVar = color; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& color) { _endColor = color; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& color) { _endColorVar = color; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float spin) { _startSpin = spin; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float spin) { _startSpinVar = spin; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float spin) { _endSpin = spin; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float spin) { _endSpinVar = spin; }
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float rate) { _emissionRate = rate; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    int getYCoordFlipped() const { return _yCoordFlipped; }
    void setYCoordFlipped(int flipped) { _yCoordFlipped = flipped; }
    bool isSourcePositionCompatible() const { return _sourcePositionCompatible; }
    void setSourcePositionCompatible(bool value) { _sourcePositionCompatible = value; }
    int getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int index) { _atlasIndex = index; }

protected:
    // Protected, so outside code cannot construct a bare system; a subclass or a member function
    // does so and then calls one of the init methods.
    ParticleSystem();

    // Where new particles are born and against which they are drawn.
    Vec2 currentEmitterPosition() const;
    bool loadTexture(const ValueMap& dictionary, const std::string& dirname);

    bool _autoRemoveOnFinish = false;
    std::string _plistFile;
    float _elapsed = 0.f;
    Vec2 _gravity;
    float _speed = 0.f;
    float _speedVar = 0.f;
    float _tangentialAccel = 0.f;
    float _tangentialAccelVar = 0.f;
    float _radialAccel = 0.f;
    float _radialAccelVar = 0.f;
    bool _rotationIsDir = false;
    float _startRadius = 0.f;
    float _startRadiusVar = 0.f;
    float _endRadius = 0.f;
    float _endRadiusVar = 0.f;
    float _rotatePerSecond = 0.f;
    float _rotatePerSecondVar = 0.f;
    // Held by value, so its arrays are freed after the body of ~ParticleSystem has run and can
    // still be read there.
    ParticleArrays _particleData;
    std::string _configName;
    float _emitCounter = 0.f;
    // Null while the system belongs to no batch, so test it before use.
    ParticleBatchNode* _batchNode = nullptr;
    int _atlasIndex = 0;
    // Tracks room in the arrays, which may exceed the limit in _totalParticles.
    int _allocatedParticles = 0;
    // Starts true, so a new system reports itself active without a call to start().
    bool _isActive = true;
    // Also the index of the first free entry, as live particles are packed from 0. Dropping
    // particle 2 of 5 without leaving a gap means copyParticle(2, 4) and a count of 4, so the
    // order of particles is not stable.
    int _particleCount = 0;
    float _duration = 0.f;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0.f;
    float _lifeVar = 0.f;
    float _angle = 0.f;
    float _angleVar = 0.f;
    Mode _emitterMode = Mode::GRAVITY;
    float _startSize = 0.f;
    float _startSizeVar = 0.f;
    float _endSize = 0.f;
    float _endSizeVar = 0.f;
    Color4F _startColor;
    Color4F _startColorVar;
    Color4F _endColor;
    Color4F _endColorVar;
    float _startSpin = 0.f;
    float _startSpinVar = 0.f;
    float _endSpin = 0.f;
    float _endSpinVar = 0.f;
    float _emissionRate = 0.f;
    int _totalParticles = 0;
    // Null until a texture is set, and getTexture() passes that null on to its caller.
    Texture2D* _texture = nullptr;
    // The starting value expects colours already multiplied by their alpha.
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _opacityModifyRGB = false;
    int _yCoordFlipped = 1;
    PositionType _positionType = PositionType::FREE;
    bool _paused = false;
    bool _sourcePositionCompatible = true;
};

} // namespace ember
