#include "LogLimiter.h"

#include <cstdio>

namespace skirmora {

LogLimiter::LogLimiter()
    : LogLimiter([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); }, [] { return Clock::now(); }) {}

LogLimiter::LogLimiter(Write write, std::function<Clock::time_point()> clock)
    : _write(std::move(write)), _clock(std::move(clock)) {}

void LogLimiter::line(const std::string& kind, const std::string& text) {
    const Clock::time_point now = _clock();
    auto found = _kinds.find(kind);
    if (found != _kinds.end() && now - found->second.logged < std::chrono::seconds(1)) {
        ++found->second.leftOut;
        return;
    }
    Kind& entry = _kinds[kind];
    _write(entry.leftOut ? text + " (" + std::to_string(entry.leftOut) + " more such left out)" : text);
    entry.logged = now;
    entry.leftOut = 0;
}

} // namespace skirmora
