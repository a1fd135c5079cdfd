#pragma once
#include <string>

namespace testing_support {
// A fresh, empty folder for one test's files under the build tree, private to this process.
std::string makeTempDir(const std::string& name);
} // namespace testing_support
