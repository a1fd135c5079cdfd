/*
 * Holds a box as full sizes plus the half sizes that random placement multiplies, and the setters
 * write both so they stay in step.
 */
#pragma once

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits at random points inside a box.
class EMPSBoxEmitter : public PSEmitter {
public:
    static EMPSBoxEmitter* create();
    EMPSBoxEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void initParticlePosition(PSParticle3D* particle) override;

    // Placement reads only the range, so setting _width alone would not change where particles
    // appear; setWidth(30) stores a range of 15.
    void setWidth(float width) {
        _width = width;
        _xRange = width * 0.5f;
    }
    float getWidth() const { return _width; }
    void setHeight(float height) {
        _height = height;
        _yRange = height * 0.5f;
    }
    float getHeight() const { return _height; }
    void setDepth(float depth) {
        _depth = depth;
        _zRange = depth * 0.5f;
    }
    float getDepth() const { return _depth; }

public:
    EMPSBoxEmitter() = default;

protected:
    float _width = 100.0f;
    float _height = 100.0f;
    float _depth = 100.0f;
    // Must stay half of the default sizes above, since no setter runs for them.
    float _xRange = 50.0f;
    float _yRange = 50.0f;
    float _zRange = 50.0f;
};

} // namespace ember
