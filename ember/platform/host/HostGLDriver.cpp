#include "ember/platform/host/HostGLDriver.h"

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace ember {
namespace host {

void keepGLDriverMapped() {
    static bool kept = false;
    if (kept) return;
    kept = true;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.find("gallium") == std::string::npos && path.find("_dri") == std::string::npos &&
            path.find("LLVM") == std::string::npos)
            continue;
        // A reference that is never given back; RTLD_NOLOAD maps nothing new.
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
}

} // namespace host
} // namespace ember
