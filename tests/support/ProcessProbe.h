#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace testing_support {

// CPU seconds the process has used, all its threads together.
double cpuSeconds(int pid);
// The share of one core the process takes while the caller waits this long.
double cpuShareOver(int pid, double seconds);
// The threads the process runs now.
size_t threadCount(int pid);
// The lowest descriptor number the process has free: with the limit set to it, every new
// descriptor fails.
rlim_t lowestFreeDescriptor(int pid);

} // namespace testing_support
