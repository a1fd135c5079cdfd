/*
 * Holds the data a running Animate reads: the frames, the length of a delay unit, the loop count
 * and whether to restore the sprite's first picture. It keeps no playing position, which belongs
 * to the action.
 */
#pragma once

#include <cstdint>

#include "ember/core/Clonable.h"
#include "ember/core/Ref.h"
#include "ember/core/Vector.h"
#include "ember/scene/AnimationFrame.h"

namespace ember {

// A list of frames, each shown for its delay units; one unit lasts delayPerUnit seconds.
class Animation : public Ref, public Clonable {
public:
    static Animation* create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops = 1);

    ~Animation() override;
    bool initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops);

    Animation* clone() const override;

    // Seconds of one pass.
    float getDuration() const { return _totalDelayUnits * _delayPerUnit; }
    float getTotalDelayUnits() const { return _totalDelayUnits; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    // Changes getDuration at once, but an Animate already initialised keeps the duration it
    // computed.
    void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    void setRestoreOriginalFrame(bool restore) { _restoreOriginalFrame = restore; }
    unsigned int getLoops() const { return _loops; }
    void setLoops(unsigned int loops) { _loops = loops; }

protected:
    Animation() = default;

    // With 4 units in total and 0.25 seconds per unit, a pass lasts 1 second.
    float _totalDelayUnits = 0.0f;
    float _delayPerUnit = 0.0f;
    Vector<AnimationFrame*> _frames;
    // Read by Animate both when it starts, to keep the sprite's frame, and when it stops, to put
    // it back.
    bool _restoreOriginalFrame = false;
    uint32_t _loops = 0;
};

} // namespace ember
