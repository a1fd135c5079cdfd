#include "ProgramRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace program_run {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pid_t start(const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& environment) {
    return startProgram(SKIRMORA_PROGRAM, dir, args, environment);
}

pid_t startProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string out = dir + "/out", err = dir + "/err";
    pid_t child = fork();
    if (child == 0) {
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // The GL driver's JIT code leaks where no suppression can name it.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        for (const auto& variable : environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

Outcome finish(const std::string& dir, pid_t child) {
    Outcome outcome;
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = readFile(dir + "/out");
    outcome.err = readFile(dir + "/err");
    return outcome;
}

} // namespace program_run
