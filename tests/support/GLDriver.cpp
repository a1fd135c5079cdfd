/*
 * Reads the process's memory map line by line and takes an extra loader reference on mapped files
 * whose paths look like Mesa or LLVM libraries.
 */
#include "GLDriver.h"

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace testing_support {

void keepGLDriverLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // Mappings without a file have no slash in their line.
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find("gallium") == std::string::npos && path.find("_dri") == std::string::npos &&
            path.find("LLVM") == std::string::npos)
            continue;
        // Each call adds a reference that is never dropped.
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
}

} // namespace testing_support
