#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fuzz targets linked into fuzz_replay: each one's libFuzzer entry points under names of
// its own (the build renames them), listed by a file the build writes.
namespace fuzz_replay {

struct Target {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv); // null when the target has none
};

const std::vector<Target>& targets();

} // namespace fuzz_replay
