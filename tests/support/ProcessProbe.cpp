/*
 * Reads what Linux shows under /proc about a running process: its CPU time, threads and open
 * descriptors. The CPU share is worked out from two readings of the CPU time around a sleep.
 */
#include "support/ProcessProbe.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

double cpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so the split starts after the last ")" and the space behind it.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values(std::istream_iterator<std::string>(fields), {});
    // utime and stime are the 14th and 15th fields; the list starts at the 3rd.
    return (std::stod(values.at(11)) + std::stod(values.at(12))) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Counts one entry per thread; a process whose folder cannot be opened gives 0.
size_t threadCount(int pid) {
    std::error_code error;
    const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
    return error ? 0 : static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

double cpuShareOver(int pid, double seconds) {
    const double before = cpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The real wait is measured because a sleep may overrun. Half a CPU second over 2 seconds
    // gives 0.25; several busy threads can pass 1.
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return (cpuSeconds(pid) - before) / waited;
}

rlim_t lowestFreeDescriptor(int pid) {
    std::set<rlim_t> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        open.insert(std::stoul(entry.path().filename().string()));
    // Finds the first gap: with 0, 1, 2 and 4 open the answer is 3.
    rlim_t free = 0;
    while (open.count(free)) ++free;
    return free;
}

} // namespace testing_support
