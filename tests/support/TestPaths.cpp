#include "support/TestPaths.h"

#include <filesystem>

namespace testing_support {
std::string makeTempDir(const std::string& name)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(EMBER_TEST_TMP) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}
}
