#include "LogLimiter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using skirmora::LogLimiter;

// A client repeating one bad text thousands of times a second leaves a line a second, the next
// one counting those left out; another kind of line is not held back by it.
TEST(LogLimiterTest, EachKindLogsOnceASecondAndCountsWhatItLeftOut) {
    std::vector<std::string> written;
    LogLimiter::Clock::time_point now{};
    LogLimiter log([&](const std::string& line) { written.push_back(line); }, [&] { return now; });
    for (int i = 0; i < 5000; ++i) log.line("malformed", "bad text");
    log.line("silent", "client 7 silent");
    now += std::chrono::milliseconds(999);
    log.line("malformed", "bad text");
    now += std::chrono::milliseconds(1);
    log.line("malformed", "bad text");
    log.line("malformed", "bad text");
    EXPECT_EQ(written, (std::vector<std::string>{"bad text", "client 7 silent", "bad text (5000 more such left out)"}));
}

} // namespace
