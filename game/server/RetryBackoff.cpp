/*
 * Counts failures in a row and works out the pause after each.
 */
#include "game/server/RetryBackoff.h"

double RetryBackoff::pause() const {
    if (_failures == 0) return 0;
    double pause = kFirstPause;
    // Three failures give 4 s; the sixth reaches 32, cut to 30 below.
    for (int i = 1; i < _failures && pause < kLongestPause; ++i) pause *= 2;
    return pause < kLongestPause ? pause : kLongestPause;
}

bool RetryBackoff::failed(double now) {
    _trying = false;
    ++_failures;
    // pause reads the count, so the failure is added first.
    _nextTry = now + pause();
    return _failures == 1;
}

bool RetryBackoff::succeeded() {
    const bool ended = _failures > 0;
    _failures = 0;
    _trying = false;
    return ended;
}
