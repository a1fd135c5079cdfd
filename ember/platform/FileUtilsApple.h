#pragma once

#include "ember/platform/FileUtils.h"

namespace ember {

// The platform's file access: relative names are looked up in the application
// bundle, absolute ones through the file manager; property lists in both directions.
class FileUtilsApple : public FileUtils {
public:
    FileUtilsApple();
    ~FileUtilsApple() override;

    // Sets the bundle's resource root (the program's `--resources DIR`) for this
    // and later instances, and forgets cached paths. An empty text restores the
    // default, `Resources/` beside the executable.
    static void setResourceRoot(const std::string& dir);

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* filedata, int filesize) override;
    bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool createDirectory(const std::string& dirPath) override;
    bool removeDirectory(const std::string& dirPath) override;
    using FileUtils::createDirectory;
    using FileUtils::removeDirectory;

protected:
    bool isFileExistInternal(const std::string& filePath) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;
    void compactValueMap(ValueMap& valueMap) override;
    void compactValueVector(ValueVector& valueVector) override;

private:
    struct BundleHolder;
    BundleHolder* _bundleHolder;
};

} // namespace ember
