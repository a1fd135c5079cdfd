#pragma once

// Writes model fixtures into a private temporary folder for one test.

#include <string>

#include "support/FuzzSeeds.h"
#include "support/TestPaths.h"
#include "tools/model-fixtures/ModelFixtureWriter.h"

namespace models3dtest {

class ModelFiles {
public:
    explicit ModelFiles(const std::string& name) : _dir(testing_support::makeTempDir(name)) {}

    // The full path of the written file.
    std::string write(const std::string& fileName, const std::string& bytes) const {
        const std::string path = _dir + "/" + fileName;
        modelfixtures::writeFile(path, bytes);
        testing_support::recordFuzzSeed(testing_support::fuzzTargetForFile(fileName), bytes);
        return path;
    }
    const std::string& dir() const { return _dir; }

private:
    std::string _dir;
};

} // namespace models3dtest
