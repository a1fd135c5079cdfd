// The fuzz targets built by the test build's compiler, without libFuzzer: each target's entry
// point on a few fixed inputs (or on the files named), each target in a process of its own, as
// libFuzzer runs one. It keeps every target building with the project, and a target that fails
// on the simplest inputs is caught by the tests rather than by the next fuzz run.
//   fuzz_replay                      every target on the fixed inputs
//   fuzz_replay TARGET [FILE...]     one target, on the files given or else the fixed inputs
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FuzzReplayTargets.h"

namespace {

std::vector<std::vector<uint8_t>> fixedInputs() {
    std::vector<std::vector<uint8_t>> inputs{{}, {0}, {'{'}, {'<'}, {0xFF, 0xFF, 0xFF, 0xFF}};
    const std::string words = "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1</integer></dict></plist>";
    inputs.emplace_back(words.begin(), words.end());
    std::mt19937 random(1);
    for (size_t size : {16u, 256u, 4096u}) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        inputs.push_back(bytes);
    }
    return inputs;
}

int runTarget(const fuzz_replay::Target& target, const std::vector<std::string>& files) {
    int argc = 1;
    char name[] = "fuzz_replay";
    char* args[] = {name, nullptr};
    char** argv = args;
    if (target.initialize) target.initialize(&argc, &argv);
    std::vector<std::vector<uint8_t>> inputs;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (files.empty()) inputs = fixedInputs();
    // libFuzzer hands an empty input as a valid pointer too.
    static const uint8_t kNothing = 0;
    for (const std::vector<uint8_t>& input : inputs) target.run(input.empty() ? &kNothing : input.data(), input.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        for (const fuzz_replay::Target& target : fuzz_replay::targets())
            if (std::strcmp(target.name, argv[1]) == 0)
                return runTarget(target, std::vector<std::string>(argv + 2, argv + argc));
        std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
        return 2;
    }
    int failed = 0;
    for (const fuzz_replay::Target& target : fuzz_replay::targets()) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) _exit(runTarget(target, {}));
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        std::fprintf(stderr, "fuzz_replay: %s failed on the fixed inputs (status %d)\n", target.name, status);
        ++failed;
    }
    return failed == 0 ? 0 : 1;
}
