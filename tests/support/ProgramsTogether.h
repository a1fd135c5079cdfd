#pragma once

#include <functional>
#include <vector>

namespace testing_support {

// Forks this many programs, lets them all go at once and waits for them: each runs the body with
// its index and exits with what it returns. Gives each one's wait status, -1 where it did not start.
std::vector<int> runProgramsTogether(int count, const std::function<int(int index)>& body);

} // namespace testing_support
