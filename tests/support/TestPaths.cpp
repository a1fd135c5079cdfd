#include "support/TestPaths.h"

#include "support/BuildPaths.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {
std::string makeTempDir(const std::string& name) {
    namespace fs = std::filesystem;
    // Tests run as parallel processes: each process gets its own folder of that name.
    fs::path dir = fs::path(EMBER_TEST_TMP) / (name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace testing_support
