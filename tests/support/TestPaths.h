#pragma once
#include <string>

namespace testing_support {
// A fresh, empty folder for one test's files under the build tree, private to this process.
std::string makeTempDir(const std::string& name);
// The file's bytes as they are; empty when it cannot be read.
std::string readFile(const std::string& path);
} // namespace testing_support
