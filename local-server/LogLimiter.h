#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

namespace skirmora {

// Lines a client can make the server repeat at will (a malformed text, a refused join): each kind
// at most once a second, the next one saying how many were left out, so that no client fills the
// disk with the server's log. Not thread-safe: one per thread.
class LogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Write = std::function<void(const std::string& line)>;
    // By default to standard error, on the steady clock.
    LogLimiter();
    LogLimiter(Write write, std::function<Clock::time_point()> clock);

    void line(const std::string& kind, const std::string& text);

private:
    struct Kind {
        Clock::time_point logged;
        size_t leftOut = 0;
    };
    Write _write;
    std::function<Clock::time_point()> _clock;
    std::map<std::string, Kind> _kinds;
};

} // namespace skirmora
