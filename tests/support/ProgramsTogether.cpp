#include "support/ProgramsTogether.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::vector<int> runProgramsTogether(int count, const std::function<int(int index)>& body) {
    std::vector<int> statuses(static_cast<size_t>(count), -1);
    int go[2];
    if (pipe(go) != 0) return statuses;
    std::vector<pid_t> programs(statuses.size(), -1);
    for (int p = 0; p < count; ++p) {
        programs[static_cast<size_t>(p)] = fork();
        if (programs[static_cast<size_t>(p)] == 0) {
            close(go[1]);
            // The start is the pipe's end: a byte read is no start.
            char c;
            if (read(go[0], &c, 1) != 0) _exit(20);
            _exit(body(p));
        }
    }
    close(go[0]);
    close(go[1]); // all start at once
    for (size_t p = 0; p < programs.size(); ++p)
        if (programs[p] > 0) waitpid(programs[p], &statuses[p], 0);
    return statuses;
}

} // namespace testing_support
