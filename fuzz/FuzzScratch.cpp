/*
 * Names a scratch file per process and writes an input's bytes to it, replacing earlier contents.
 */
#include "FuzzScratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

std::string scratchPath(const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/ember-fuzz-" + std::to_string(getpid()) + suffix;
}

bool writeScratch(const std::string& path, const unsigned char* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    // fclose comes first, so the file is closed even after a short write.
    return std::fclose(file) == 0 && ok;
}

} // namespace fuzz_support
