/*
 * Looks names up in a resource root or on disk, creates and removes directories, and turns
 * property lists into value maps and vectors and back. Relative lookups use the root kept in the
 * bundle holder, so changing that root also drops the paths cached under the old one. Reading goes
 * from name to bytes to a parsed Value, whose type is checked before its container is moved out; a
 * failure at any of these steps yields an empty container. Maps are stripped of null values before
 * they are written.
 */
#include "ember/platform/FileUtilsApple.h"

#include "ember/core/Log.h"

#include "ember/platform/host/HostFiles.h"
#include "ember/platform/host/PropertyList.h"

#include <system_error>
#include <filesystem>

namespace ember {

// The application's bundle: on this host, the resource root directory.
struct FileUtilsApple::BundleHolder {
    std::string root;
};

FileUtilsApple::FileUtilsApple() : _bundleHolder(new BundleHolder{host::resourceRoot()}) {}

FileUtilsApple::~FileUtilsApple() { delete _bundleHolder; }

// The root is read back from the host instead of copied from dir, because an empty dir selects the
// default. With no shared instance yet, only the host's value changes, and the constructor picks
// it up later.
void FileUtilsApple::setResourceRoot(const std::string& dir) {
    host::setResourceRoot(dir);
    if (auto* instance = dynamic_cast<FileUtilsApple*>(s_sharedFileUtils)) {
        instance->_bundleHolder->root = host::resourceRoot();
        instance->purgeCachedEntries();
    }
}

std::string FileUtilsApple::getWritablePath() const {
    // A path that was set is returned as it stands; only the fallback gets a slash appended.
    if (!_writablePath.empty()) return _writablePath;
    return host::documentsDirectory() + "/";
}

bool FileUtilsApple::isFileExistInternal(const std::string& filePath) const {
    if (filePath.empty()) return false;
    if (filePath[0] == '/') return host::fileExistsAtPath(filePath);
    // The slash stays with the directory: "ui/icons/a.png" splits into "ui/icons/" and "a.png",
    // while a bare "a.png" gets an empty directory.
    size_t slash = filePath.rfind('/');
    std::string directory = slash == std::string::npos ? "" : filePath.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    return !host::bundlePathForResource(_bundleHolder->root, directory, file).empty();
}

std::string FileUtilsApple::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const {
    if (!directory.empty() && directory[0] == '/') {
        // The parts are joined without a separator, so an absolute directory must end in a slash:
        // "/tmp" and "a.txt" would become "/tmpa.txt".
        std::string fullPath = directory + filename;
        return host::fileExistsAtPath(fullPath) ? fullPath : "";
    }
    return host::bundlePathForResource(_bundleHolder->root, directory, filename);
}

bool FileUtilsApple::createDirectory(const std::string& dirPath) {
    if (isDirectoryExist(dirPath)) return true;
    std::error_code error;
    // The error_code form reports failure without throwing. Its return value is false for a
    // directory that already exists, so success is judged by the error and by what is on disk
    // afterwards.
    std::filesystem::create_directories(dirPath, error);
    return !error && std::filesystem::is_directory(dirPath, error);
}

bool FileUtilsApple::removeDirectory(const std::string& dirPath) {
    if (dirPath.empty()) return false;
    return removeTree(dirPath, true);
}

ValueMap FileUtilsApple::getValueMapFromFile(const std::string& filename) {
    // A missing file is its caller's to report: some are optional.
    if (!isFileExist(filename)) return ValueMap();
    const std::string path = fullPathForFilename(filename);
    Data data = getInstance()->getDataFromFile(filename);
    Value root;
    const char* fault = nullptr;
    // The chain stops at the first fault, so the parser is not given null data and the root's type
    // matters only after a successful parse.
    if (data.isNull())
        fault = "empty or unreadable";
    else if (!host::readPropertyList(reinterpret_cast<const char*>(data.getBytes()),
                                     static_cast<size_t>(data.getSize()), root))
        fault = "not a property list (cut short or damaged)";
    else if (root.getType() != Value::Type::MAP)
        fault = "a property list without a dictionary at its root";
    if (fault) {
        logFileFault(path, "FileUtils: %s: %s; nothing is read from it", path.c_str(), fault);
        return ValueMap();
    }
    return std::move(root.asValueMap());
}

ValueMap FileUtilsApple::getValueMapFromData(const char* filedata, int filesize) {
    Value root;
    // The size is tested first because a negative one would turn into a huge size_t in the cast.
    if (filesize <= 0 || !host::readPropertyList(filedata, static_cast<size_t>(filesize), root) ||
        root.getType() != Value::Type::MAP)
        return ValueMap();
    return std::move(root.asValueMap());
}

ValueVector FileUtilsApple::getValueVectorFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    Data data = getDataFromFile(fullPath);
    Value root;
    // Unlike the map reader, this logs nothing itself: an unreadable file, a damaged list and a
    // wrong root type look the same to the caller as an empty array.
    if (data.isNull() ||
        !host::readPropertyList(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()),
                                root) ||
        root.getType() != Value::Type::VECTOR)
        return ValueVector();
    return std::move(root.asValueVector());
}

bool FileUtilsApple::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

// The map is taken by value because compaction erases entries; the caller's own map keeps its
// nulls.
bool FileUtils::writeValueMapToFile(ValueMap dict, const std::string& fullPath) {
    compactValueMap(dict);
    return host::writePropertyList(Value(std::move(dict)), fullPath);
}

bool FileUtils::writeValueVectorToFile(ValueVector vecData, const std::string& fullPath) {
    return host::writePropertyList(Value(std::move(vecData)), fullPath);
}

// Works at every depth by recursing into nested maps and vectors. A container emptied on the way
// stays in place: {a: {b: null}} becomes {a: {}}.
void FileUtilsApple::compactValueMap(ValueMap& valueMap) {
    for (auto it = valueMap.begin(); it != valueMap.end();) {
        Value& value = it->second;
        if (value.getType() == Value::Type::NONE) {
            // erase returns the entry after the removed one, so the loop must continue without the
            // increment or it would skip that entry.
            it = valueMap.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP)
            compactValueMap(value.asValueMap());
        else if (value.getType() == Value::Type::VECTOR)
            compactValueVector(value.asValueVector());
        ++it;
    }
}

void FileUtilsApple::compactValueVector(ValueVector& valueVector) {
    for (auto it = valueVector.begin(); it != valueVector.end();) {
        Value& value = *it;
        if (value.getType() == Value::Type::NONE) {
            // Later elements move down, so [1, null, 2] becomes [1, 2] and positions behind a null
            // change.
            it = valueVector.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP)
            compactValueMap(value.asValueMap());
        else if (value.getType() == Value::Type::VECTOR)
            compactValueVector(value.asValueVector());
        ++it;
    }
}

} // namespace ember
