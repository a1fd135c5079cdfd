#pragma once

// Writes model fixtures into a private temporary folder for one test.

#include <string>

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
        return path;
    }
    const std::string& dir() const { return _dir; }

private:
    std::string _dir;
};

} // namespace models3dtest
