#pragma once

// The pauses between tries at a server that cannot be reached: 1, 2, 4 ... up to 30 s after
// each failure in a row, none once it answers. Times are seconds of a steady clock.
class RetryBackoff {
public:
    static constexpr double kFirstPause = 1.0;
    static constexpr double kLongestPause = 30.0;

    // Whether a request may go out now: any while the server answers, one try when a pause ends.
    bool mayTry(double now) const { return _failures == 0 || (!_trying && now >= _nextTry); }
    // A request went out: in a streak it is the try, and the others wait for its answer.
    void started() { _trying = _failures > 0; }
    // True for the first failure of a streak, the one worth a log line.
    bool failed(double now);
    // True when this ends a streak of failures.
    bool succeeded();
    void reset() {
        _failures = 0;
        _trying = false;
    }

    int failures() const { return _failures; }
    double pause() const;

private:
    int _failures = 0;
    double _nextTry = 0;
    bool _trying = false;
};
