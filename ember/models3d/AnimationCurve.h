#pragma once

#include <vector>

#include "ember/core/Ref.h"

namespace ember {

// How a key curve is evaluated between two keys.
enum class EvaluateType { LINEAR = 0, NEAREST = 1, QUAT_SLERP = 2 };

// Keys of N floats (3 for vectors, 4 for quaternions) at ascending normalised times.
template <int N>
class AnimationCurve : public Ref {
public:
    static AnimationCurve* create(const float* keytimes, const float* values, int count);

    // Writes N floats: the curve at time, clamped to its first and last keys.
    void evaluate(float time, float* dst, EvaluateType type) const;

    float getStartTime() const { return _keytime.front(); }
    float getEndTime() const { return _keytime.back(); }
    int getCount() const { return _count; }

private:
    int determineIndex(float time) const;

    std::vector<float> _value;
    std::vector<float> _keytime;
    int _count = 0;
    int _componentSizeByte = N * 4;
};

extern template class AnimationCurve<3>;
extern template class AnimationCurve<4>;

} // namespace ember
