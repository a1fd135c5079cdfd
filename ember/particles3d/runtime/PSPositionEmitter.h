/*
 * Keeps a list of offsets and a cursor into it. Random mode ignores the cursor, while ordered mode
 * uses an entry once per start and then stops emitting.
 */
#pragma once

#include <vector>

#include "ember/particles3d/runtime/PSEmitter.h"

namespace ember {

// Emits at listed positions, in order or at random.
class PSPositionEmitter : public PSEmitter {
public:
    static PSPositionEmitter* create();
    PSPositionEmitter* clone() override;
    void copyAttributesTo(PSEmitter* emitter) override;
    void notifyStart() override;
    unsigned int calculateRequestedParticles(float timeElapsed) override;
    void initParticlePosition(PSParticle3D* particle) override;

    void addPosition(const Vec3& position) { _positionList.push_back(position); }
    const std::vector<Vec3>& getPositions() const { return _positionList; }
    void removeAllPositions() { _positionList.clear(); }
    void setRandomized(bool randomized) { _randomized = randomized; }
    bool isRandomized() const { return _randomized; }

public:
    PSPositionEmitter() = default;

protected:
    std::vector<Vec3> _positionList;
    bool _randomized = true;
    // Next entry for ordered mode. Once it reaches the list size nothing more is emitted until
    // notifyStart() sets it back to 0.
    size_t _index = 0;
};

} // namespace ember
