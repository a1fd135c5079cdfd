/*
 * Stores key times and values in flat arrays and samples them at a given time. evaluate clamps to
 * the end keys, otherwise has determineIndex find the surrounding pair of keys and interpolates
 * between them.
 */
#include "ember/models3d/AnimationCurve.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ember/core/math/Quaternion.h"

namespace ember {

template <int N>
AnimationCurve<N>* AnimationCurve<N>::create(const float* keytimes, const float* values, int count) {
    // At least one key is required, since evaluate reads the first key without a check. The arrays
    // are copied, so the caller may free its own.
    if (count <= 0) return nullptr;
    auto* curve = new (std::nothrow) AnimationCurve<N>();
    if (!curve) return nullptr;
    curve->_keytime.assign(keytimes, keytimes + count);
    curve->_value.assign(values, values + static_cast<size_t>(count) * N);
    curve->_count = count;
    curve->autorelease();
    return curve;
}

template <int N>
void AnimationCurve<N>::evaluate(float time, float* dst, EvaluateType type) const {
    if (_count == 1 || time <= _keytime[0]) {
        std::memcpy(dst, &_value[0], _componentSizeByte);
        return;
    }
    if (time >= _keytime[_count - 1]) {
        std::memcpy(dst, &_value[static_cast<size_t>(_count - 1) * N], _componentSizeByte);
        return;
    }
    const int index = determineIndex(time);
    if (index < 0) return;
    // The position between the two keys: with keys at 0.2 and 0.6, time 0.3 gives 0.25, so linear
    // values 10 and 20 yield 12.5 while NEAREST picks the first key.
    const float t = (time - _keytime[index]) / (_keytime[index + 1] - _keytime[index]);
    const float* from = &_value[static_cast<size_t>(index) * N];
    const float* to = from + N;
    switch (type) {
        case EvaluateType::LINEAR:
            for (int k = 0; k < N; ++k) dst[k] = from[k] + (to[k] - from[k]) * t;
            break;
        case EvaluateType::NEAREST:
            std::memcpy(dst, std::fabs(t) > 0.5f ? to : from, _componentSizeByte);
            break;
        case EvaluateType::QUAT_SLERP:
            // Only four-component curves can be slerped; for others this type leaves dst
            // unwritten.
            if (N == 4) {
                Quaternion result;
                Quaternion::slerp(Quaternion(from[0], from[1], from[2], from[3]),
                                  Quaternion(to[0], to[1], to[2], to[3]), t, &result);
                dst[0] = result.x;
                dst[1] = result.y;
                dst[2] = result.z;
                dst[3] = result.w;
            }
            break;
    }
}

// Binary search for the key that starts the interval holding time. With times {0, 0.25, 0.5, 1}
// and time 0.6, mid 1 fails, low becomes 2, and mid 2 matches. The check of mid + 1 keeps the read
// inside the array.
template <int N>
int AnimationCurve<N>::determineIndex(float time) const {
    int low = 0;
    int high = _count - 1;
    while (high >= low) {
        const int mid = (low + high) / 2;
        if (mid + 1 < _count && time >= _keytime[mid] && time <= _keytime[mid + 1]) return mid;
        if (time < _keytime[mid])
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

// The bodies are visible only here and the header declares these two sizes extern, so another N
// needs its own line in both places.
template class AnimationCurve<3>;
template class AnimationCurve<4>;

} // namespace ember
