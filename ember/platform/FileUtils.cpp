/*
 * Finds, reads, writes, lists and removes files for the program through one shared instance. A
 * relative name is first mapped through the lookup dictionary, then tried under every search path
 * and resolution directory in order, and a hit is kept in the path cache. Reads go through
 * getContents, which fills a resizable buffer and reports a status. The forms that take a callback
 * run the plain ones on a worker and hand the result back on the main thread. Changes to paths,
 * resolutions or the dictionary affect later lookups, so set them up before loading.
 */
#include "ember/platform/FileUtils.h"

#include "ember/core/AsyncTaskPool.h"
#include "ember/core/Log.h"
#include "ember/core/Scheduler.h"
#include "ember/platform/FileUtilsApple.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <new>
#include <sys/stat.h>
#include <tuple>
#include <unzip.h>

namespace ember {

FileUtils* FileUtils::s_sharedFileUtils = nullptr;

namespace {

// Outlives the instance: a reader that turns it off restores it across resets.
bool notifyOnMissingFile = true;

// Length limits applied by listDirectory: a longer directory path is not listed, and a name of 256
// bytes or more, or a directory and name that together pass the last limit, ends the listing.
constexpr size_t kMaxDirectoryPath = 4095;
constexpr size_t kMaxEntryName = 256;
constexpr size_t kMaxEntryPath = 4094;

// An empty string stays empty, so an empty resolution still means "no subdirectory" and does not
// become the root "/".
std::string withTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

} // namespace

// realloc keeps the bytes up to the smaller of the two sizes, which getContents relies on when it
// shrinks the buffer after a short read. The bytes held by the Data must therefore come from
// malloc or realloc.
void ResizableBufferAdapter<Data>::resize(size_t size) {
    if (static_cast<ssize_t>(size) == _data->getSize()) return;
    unsigned char* old = _data->getBytes();
    void* block = realloc(old, size);
    // When realloc fails the old block is still valid and still owned by the Data, so both it and
    // its size are left alone.
    if (!block && size != 0) return;
    // fastSet does not free; the old block now belongs to realloc's result.
    _data->takeBuffer(nullptr);
    _data->fastSet(static_cast<unsigned char*>(block), static_cast<ssize_t>(size));
}

// ---------------------------------------------------------------------------
// The instance

FileUtils* FileUtils::getInstance() {
    if (!s_sharedFileUtils) {
        FileUtils* instance = new (std::nothrow) FileUtilsApple();
        if (!instance) return nullptr;
        // Published before init runs, so that a getInstance call made during init finds this
        // object and does not build a second one. If init fails the pointer is cleared again, the
        // caller gets null and the next call starts afresh.
        s_sharedFileUtils = instance;
        if (!instance->init()) {
            delete instance;
            s_sharedFileUtils = nullptr;
        }
    }
    return s_sharedFileUtils;
}

// Search paths, dictionary and cache go with the instance; the next getInstance call builds one
// with the defaults. References obtained from getSearchPaths and its like are dangling after this.
void FileUtils::destroyInstance() {
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

FileUtils::FileUtils() {
    _filenameLookupDict.max_load_factor(1.0f);
    _fullPathCache.max_load_factor(1.0f);
}

FileUtils::~FileUtils() {}

bool FileUtils::init() {
    // The root is copied into the list here, so _defaultResRootPath must have its value before
    // this runs. The empty resolution added next makes a lookup try the plain directory itself.
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.push_back("");
    return true;
}

// Cached hits are returned without looking at the disk again, so a file that was moved, deleted or
// newly shadowed by an earlier search path needs this call. Misses are not cached, so a file that
// appears later is found without it.
void FileUtils::purgeCachedEntries() { _fullPathCache.clear(); }

// ---------------------------------------------------------------------------
// Resolving names

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // An absolute name skips the dictionary and the cache and is returned even if no such file
    // exists; callers that care must check.
    if (isAbsolutePath(filename)) return filename;

    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) return cached->second;

    const std::string newFilename = getNewFilename(filename);
    // The search path is the outer loop, so an earlier path wins over a better resolution in a
    // later one. With paths /a/ and /b/ and resolutions HD/ and empty, img/x.png is tried as
    // /a/img/HD/x.png, /a/img/x.png, /b/img/HD/x.png and /b/img/x.png.
    for (const std::string& searchPath : _searchPathArray) {
        for (const std::string& resolution : _searchResolutionsOrderArray) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                // Keyed by the name as asked for, not the mapped one, so the entry goes stale when
                // the dictionary changes; setFilenameLookupDictionary clears the cache for that
                // reason.
                _fullPathCache.emplace(filename, fullPath);
                return fullPath;
            }
        }
    }
    return "";
}

std::string FileUtils::getNewFilename(const std::string& filename) const {
    auto entry = _filenameLookupDict.find(filename);
    return entry == _filenameLookupDict.end() ? filename : entry->second.asString();
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const {
    std::string file = filename;
    std::string filePath;
    // The resolution directory goes between the file's own directory and its name, so the name is
    // split at the last slash: img/x.png becomes img/ and x.png.
    size_t slash = filename.find_last_of('/');
    if (slash != std::string::npos) {
        filePath = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    return getFullPathForDirectoryAndFilename(searchPath + filePath + resolutionDirectory, file);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const {
    std::string path = directory;
    if (!directory.empty() && directory.back() != '/') path += '/';
    path += filename;
    // An empty string is the sign for "not here" that makes fullPathForFilename go on to the next
    // candidate.
    return isFileExistInternal(path) ? path : "";
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    // Takes the directory of relativeFile, slash included, and puts the mapped name behind it:
    // a.png next to ui/menu.plist gives ui/a.png. Nothing is searched and the result may not
    // exist.
    size_t slash = relativeFile.rfind('/');
    std::string directory = slash == std::string::npos ? "" : relativeFile.substr(0, slash + 1);
    return directory + getNewFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    // Besides keeping the cache when nothing changes, this covers a caller passing the very array
    // that getSearchResolutionsOrder returns, which the clear below would empty before it is read.
    // Stored entries end in a slash, so a list holding HD without one never compares equal and is
    // rebuilt.
    if (searchResolutionsOrder == _searchResolutionsOrderArray) return;
    _fullPathCache.clear();
    _searchResolutionsOrderArray.clear();
    bool existDefault = false;
    for (const std::string& order : searchResolutionsOrder) {
        if (order.empty()) existDefault = true;
        _searchResolutionsOrderArray.push_back(withTrailingSlash(order));
    }
    // Without an empty entry, files outside any resolution directory would not be found. It goes
    // last, so the listed directories are preferred.
    if (!existDefault) _searchResolutionsOrderArray.push_back("");
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::string entry = withTrailingSlash(order);
    if (front)
        _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), entry);
    else
        _searchResolutionsOrderArray.push_back(entry);
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const { return _searchResolutionsOrderArray; }

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    // The paths are kept as given, so the resolved list can be rebuilt from them later. The
    // address test allows passing the stored list itself, and the copy is made before the clear,
    // so passing the result of getSearchPaths works as well.
    if (&searchPaths != &_originalSearchPaths) _originalSearchPaths = searchPaths;
    _fullPathCache.clear();
    _searchPathArray.clear();
    bool existDefaultRootPath = false;
    for (const std::string& path : _originalSearchPaths) {
        // Relative entries are placed under the default root: with root /app/, res becomes
        // /app/res/. An empty entry becomes the root unchanged, which is why the slash test below
        // looks at path and not at fullPath.
        std::string fullPath = isAbsolutePath(path) ? path : _defaultResRootPath + path;
        if (path == _defaultResRootPath) existDefaultRootPath = true;
        if (!path.empty() && path.back() != '/') fullPath += '/';
        _searchPathArray.push_back(fullPath);
    }
    // The default root is the last resort unless the caller has placed it in the list, in which
    // case it keeps that position.
    if (!existDefaultRootPath) _searchPathArray.push_back(_defaultResRootPath);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string fullPath = withTrailingSlash(isAbsolutePath(path) ? path : _defaultResRootPath + path);
    // Both lists get the entry at the same end, so a later setSearchPaths with the original list
    // yields the same relative order. A path added at the back comes after a default root already
    // in the list, so a file under that root wins.
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), path);
        _searchPathArray.insert(_searchPathArray.begin(), fullPath);
    } else {
        _originalSearchPaths.push_back(path);
        _searchPathArray.push_back(fullPath);
    }
}

const std::vector<std::string>& FileUtils::getSearchPaths() const { return _searchPathArray; }

const std::vector<std::string>& FileUtils::getOriginalSearchPaths() const { return _originalSearchPaths; }

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    _fullPathCache.clear();
    // The clear below would empty the argument if it were the member itself. The path cache is
    // dropped before this test because the map may have been changed in place.
    if (&filenameLookupDict == &_filenameLookupDict) return;
    _filenameLookupDict.clear();
    _filenameLookupDict.max_load_factor(filenameLookupDict.max_load_factor());
    _filenameLookupDict.insert(filenameLookupDict.begin(), filenameLookupDict.end());
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) return;
    // The file must be a map holding a metadata map with version 1 and a filenames map. On
    // anything else the function returns early and the current dictionary stays in force.
    ValueMap dict = getInstance()->getValueMapFromFile(fullPath);
    if (dict.empty()) return;
    auto metadata = dict.find("metadata");
    auto filenames = dict.find("filenames");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) return;
    const ValueMap& meta = metadata->second.asValueMap();
    auto version = meta.find("version");
    if (version == meta.end() || version->second.asInt() != 1) return;
    if (filenames == dict.end() || filenames->second.getType() != Value::Type::MAP) return;
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

bool FileUtils::isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

bool FileUtils::isFileExist(const std::string& filename) const {
    // fullPathForFilename returns absolute names unchecked, so these need a real test; for
    // relative names a non-empty result already means that the file was found.
    if (isAbsolutePath(filename)) return isFileExistInternal(filename);
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(dirPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (isAbsolutePath(dirPath)) return isDirectoryExistInternal(dirPath);

    // The cache is shared with file lookups, so a hit may name a plain file or something since
    // removed; it is tested again before being believed.
    auto cached = _fullPathCache.find(dirPath);
    if (cached != _fullPathCache.end()) return isDirectoryExistInternal(cached->second);

    for (const std::string& searchPath : _searchPathArray) {
        for (const std::string& resolution : _searchResolutionsOrderArray) {
            // With an absolute search path this call returns its argument without looking at the
            // disk, so the directory test that follows is what decides.
            std::string fullPath = fullPathForFilename(searchPath + dirPath + resolution);
            if (!fullPath.empty() && isDirectoryExistInternal(fullPath)) {
                _fullPathCache.emplace(dirPath, fullPath);
                return true;
            }
        }
    }
    return false;
}

void FileUtils::setWritablePath(const std::string& writablePath) { _writablePath = writablePath; }

void FileUtils::setNotifyOnMissingFile(bool notify) { notifyOnMissingFile = notify; }

bool FileUtils::isNotifyOnMissingFile() { return notifyOnMissingFile; }

// ---------------------------------------------------------------------------
// Reading

FileUtils::Status FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer) {
    // An empty name and a name that no search path holds both end as NotFound, before the buffer
    // is touched.
    if (filename.empty()) return Status::NotFound;
    const std::string fullPath = getInstance()->fullPathForFilename(filename);
    if (fullPath.empty()) return Status::NotFound;

    FILE* fp = fopen(getSuitableFOpen(fullPath).c_str(), "rb");
    if (!fp) return Status::OpenFailed;

    struct stat st;
    // The size is taken from the open handle, so it belongs to the same file that is read even if
    // the path is replaced meanwhile. An empty file skips fread and returns Ok with an empty
    // buffer.
    if (fstat(fileno(fp), &st) != 0) {
        fclose(fp);
        return Status::ReadFailed;
    }
    size_t size = static_cast<size_t>(st.st_size);
    buffer->resize(size);
    size_t readCount = size == 0 ? 0 : fread(buffer->buffer(), 1, size, fp);
    fclose(fp);
    if (readCount < size) {
        // Cuts the buffer to the bytes that arrived, so a caller that ignores the status does not
        // see unread contents.
        buffer->resize(readCount);
        return Status::ReadFailed;
    }
    return Status::Ok;
}

// The status is dropped: a missing file and an empty one both give an empty string, and a short
// read gives the part that was read. Call getContents where the difference matters.
std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string s;
    ResizableBufferAdapter<std::string> buffer(&s);
    getContents(filename, &buffer);
    return s;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data d;
    ResizableBufferAdapter<Data> buffer(&d);
    getContents(filename, &buffer);
    return d;
}

// Unlike getDataFromFile, a short read gives null here and not the partial bytes. On success the
// buffer passes to the caller, who releases it with free.
unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size) {
    Data d;
    ResizableBufferAdapter<Data> buffer(&d);
    Status status = getContents(filename, &buffer);
    if (status != Status::Ok) {
        if (size) *size = 0;
        return nullptr;
    }
    return d.takeBuffer(size);
}

// The size pointer must not be null, as it is written before anything else and stays 0 on every
// failure. The returned block comes from malloc and belongs to the caller.
unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size) {
    *size = 0;
    if (zipFilePath.empty()) return nullptr;
    unzFile file = unzOpen(getSuitableFOpen(zipFilePath).c_str());
    if (!file) return nullptr;

    unsigned char* buffer = nullptr;
    unz_file_info info;
    char name[260];
    // Case-sensitive lookup (minizip's value 1).
    if (unzLocateFile(file, filename.c_str(), 1) == UNZ_OK &&
        unzGetCurrentFileInfo(file, &info, name, sizeof(name), nullptr, 0, nullptr, 0) == UNZ_OK &&
        unzOpenCurrentFile(file) == UNZ_OK) {
        const uLong stated = info.uncompressed_size;
        // One byte more than stated, so that a member longer than its header says shows up.
        buffer = static_cast<unsigned char*>(malloc(stated + 1));
        // A failed malloc is turned into -1 so that it takes the same exit as a read error, after
        // the member has been closed.
        int readCount = buffer ? unzReadCurrentFile(file, buffer, static_cast<unsigned>(stated + 1)) : -1;
        // Closed before the result is judged, because minizip reports a checksum mismatch from
        // this call once the member has been read to its end.
        int closed = unzCloseCurrentFile(file);
        // With 100 bytes stated, a count of 100 is accepted, 60 means the member is cut short and
        // 101 means it is longer than its header says.
        if (readCount < 0 || static_cast<uLong>(readCount) != stated || closed != UNZ_OK) {
            log("FileUtils: zip member %s of %s is damaged (%lu bytes stated, %d read)", filename.c_str(),
                zipFilePath.c_str(), static_cast<unsigned long>(stated), readCount);
            free(buffer);
            buffer = nullptr;
        } else {
            *size = static_cast<ssize_t>(stated);
        }
    }
    unzClose(file);
    return buffer;
}

// The reading, writing and zip functions pass their paths through here before opening them; this
// version needs no conversion.
std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const { return filenameUtf8; }

std::string FileUtils::getFileExtension(const std::string& filePath) const {
    size_t dot = filePath.find_last_of('.');
    if (dot == std::string::npos) return "";
    // The dot is part of the result and only the last one counts: a.TAR.GZ gives .gz. The cast to
    // unsigned char matters because tolower is undefined for negative values, which bytes above
    // 127 can be.
    std::string extension = filePath.substr(dot);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return extension;
}

// ---------------------------------------------------------------------------
// Writing

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) {
    Data data;
    // Points the Data at the string's own bytes to save a copy. The const_cast is acceptable
    // because writeDataToFile only reads them.
    data.fastSet(reinterpret_cast<unsigned char*>(const_cast<char*>(dataStr.data())),
                 static_cast<ssize_t>(dataStr.size()));
    bool ok = writeDataToFile(data, fullPath);
    // The bytes were only lent.
    data.takeBuffer(nullptr);
    return ok;
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    // Opening with "wb" empties an existing file at once, so a write that fails later leaves a
    // partial file and the old contents are gone. Empty data yields an empty file and counts as
    // success.
    FILE* fp = fopen(getSuitableFOpen(fullPath).c_str(), "wb");
    if (!fp) return false;
    size_t size = static_cast<size_t>(data.getSize());
    size_t written = size == 0 ? 0 : fwrite(data.getBytes(), 1, size, fp);
    // A full disk often shows only when the buffered bytes are flushed at close.
    bool closed = fclose(fp) == 0;
    if (written != size || !closed) {
        log("FileUtils: could not write %s (%zu of %zu bytes)", fullPath.c_str(), written, size);
        return false;
    }
    return true;
}

// This version parses nothing. The empty map it returns is what
// loadFilenameLookupDictionaryFromFile takes as "no dictionary".
ValueMap FileUtils::getValueMapFromFile(const std::string& filename) { return ValueMap(); }

ValueMap FileUtils::getValueMapFromData(const char* filedata, int filesize) { return ValueMap(); }

ValueVector FileUtils::getValueVectorFromFile(const std::string& filename) { return ValueVector(); }

bool FileUtils::writeToFile(const ValueMap& dict, const std::string& fullPath) { return false; }

void FileUtils::compactValueMap(ValueMap& valueMap) {}

void FileUtils::compactValueVector(ValueVector& valueVector) {}

// ---------------------------------------------------------------------------
// Files and directories

bool FileUtils::createDirectory(const std::string& dirPath) {
    if (isDirectoryExist(dirPath)) return true;

    std::vector<std::string> components;
    size_t start = 0;
    // Each component keeps its separator, so joining them in turn gives every parent: /data/save/a
    // splits into /, data/, save/ and a, and the loop below visits /, /data/, /data/save/ and
    // /data/save/a.
    for (size_t i = 0; i < dirPath.size(); ++i) {
        if (dirPath[i] == '/' || dirPath[i] == '\\') {
            components.push_back(dirPath.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < dirPath.size()) components.push_back(dirPath.substr(start));

    std::string prefix;
    for (const std::string& component : components) {
        prefix += component;
        DIR* dir = opendir(prefix.c_str());
        if (dir) {
            closedir(dir);
            continue;
        }
        // EEXIST is accepted because another thread or process may create the directory after the
        // opendir test, or it may exist without being readable. On any other error the parents
        // made so far remain.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

namespace {

// nftw gives its callback no user argument, so the setting travels in a variable; one for each
// thread keeps removals on different threads from changing each other's.
thread_local bool walkLogsFailures = false;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    // remove deletes files and empty directories alike. The -1 below stops the walk at the first
    // failure, with everything deleted before it already gone.
    if (remove(path) == 0) return 0;
    if (walkLogsFailures)
        log("Fail to remove: %s ", path);
    else
        perror(path);
    return -1;
}

} // namespace

bool FileUtils::removeTree(const std::string& dirPath, bool logFailures) {
    walkLogsFailures = logFailures;
    // FTW_DEPTH visits the contents before their directory, which must be empty when its turn
    // comes. FTW_PHYS does not follow symbolic links, so a link is removed and its target is left
    // alone. At most 64 descriptors are held open.
    return nftw(dirPath.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS) == 0;
}

bool FileUtils::removeDirectory(const std::string& dirPath) { return removeTree(dirPath, false); }

// Uses the path as given, with no search. An empty directory is deleted too, as remove allows.
bool FileUtils::removeFile(const std::string& filepath) { return remove(filepath.c_str()) == 0; }

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name) {
    // The parts are simply joined, so path must end in a slash.
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath) {
    // An existing file at the new path is replaced, and a move to another file system fails.
    return rename(oldfullpath.c_str(), newfullpath.c_str()) == 0;
}

int64_t FileUtils::getFileSize(const std::string& filepath) {
    std::string fullPath = filepath;
    if (!isAbsolutePath(filepath)) {
        fullPath = fullPathForFilename(filepath);
        // A relative name that cannot be resolved gives 0, the same as an empty file, while a
        // failed stat gives -1.
        if (fullPath.empty()) return 0;
    }
    struct stat st;
    if (stat(fullPath.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {

// Appends the entries of one directory; `recurse` descends into each directory at once.
void listDirectory(const std::string& dirPath, std::vector<std::string>* files, bool recurse) {
    if (dirPath.size() > kMaxDirectoryPath) return;
    std::string base = dirPath;
    while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();

    DIR* dir = opendir(base.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Following these two would make the recursion go round or climb out of the tree. The flat
        // listing keeps them, so listing /d also yields /d/./ and /d/../.
        if (recurse && (name == "." || name == "..")) continue;
        if (name.size() >= kMaxEntryName || base.size() + name.size() > kMaxEntryPath) break;
        // The trailing slashes were stripped above, except for the root itself, which must not get
        // a second one.
        std::string path = base == "/" ? base + name : base + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) break;
        if (S_ISDIR(st.st_mode)) {
            // The slash is how a caller tells directories from files. A directory is added before
            // its contents.
            path += '/';
            files->push_back(path);
            if (recurse) listDirectory(path, files, true);
        } else {
            files->push_back(path);
        }
    }
    closedir(dir);
}

} // namespace

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const {
    std::vector<std::string> files;
    const std::string fullPath = fullPathForFilename(dirPath);
    // A missing directory gives an empty list, so the caller cannot tell it from one that could
    // not be opened.
    if (!isDirectoryExist(fullPath)) return files;
    listDirectory(fullPath, &files, false);
    return files;
}

// Appends to the vector without clearing it, so several trees can be gathered into one list; the
// pointer must not be null.
void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const {
    const std::string fullPath = fullPathForFilename(dirPath);
    if (!isDirectoryExist(fullPath)) return;
    listDirectory(fullPath, files, true);
}

// ---------------------------------------------------------------------------
// Off-thread forms

template <typename Operation, typename Callback, typename... Args>
void FileUtils::performOperationOffthread(Operation&& operation, Callback&& callback, Args&&... args) {
    // make_tuple stores copies or moved values, so the task holds no references to the caller's
    // arguments, which may be gone when it runs. It is mutable because those values are moved out,
    // which also means that it can do its work only once.
    auto task = [operation = std::forward<Operation>(operation), callback = std::forward<Callback>(callback),
                 arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable {
        Scheduler* scheduler = Scheduler::getCurrent();
        // Looked up when the task runs, not captured when it is queued, so no pointer is kept to
        // an instance that destroyInstance may delete in between.
        FileUtils* fileUtils = FileUtils::getInstance();
        auto result = std::apply([&](auto&... a) { return operation(fileUtils, std::move(a)...); }, arguments);
        // The callback and the result travel together to the main thread, so callers may touch
        // main-thread state in the callback. The inner lambda is mutable so that the result can be
        // moved on.
        scheduler->performFunctionInMainThread(
            [callback, result = std::move(result)]() mutable { callback(std::move(result)); });
    };
    // The pool's own completion callback is left empty, since the task has already arranged its
    // delivery.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO, [](void*) {}, nullptr, std::move(task));
}

void FileUtils::getStringFromFile(const std::string& filename, std::function<void(std::string)> callback) {
    // The name is resolved on the calling thread, before queueing, and an absolute result then
    // passes through the worker without touching the path cache. A name that is not found arrives
    // empty, and the callback gets an empty string.
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->getStringFromFile(path); },
                              std::move(callback), fullPathForFilename(filename));
}

void FileUtils::getDataFromFile(const std::string& filename, std::function<void(Data)> callback) {
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->getDataFromFile(path); },
                              std::move(callback), fullPathForFilename(filename));
}

void FileUtils::writeStringToFile(std::string dataStr, const std::string& fullPath,
                                  std::function<void(bool)> callback) {
    // The text is moved into the task. The path is not searched for, because the file need not
    // exist yet.
    performOperationOffthread(
        [](FileUtils* fu, std::string data, std::string path) { return fu->writeStringToFile(data, path); },
        std::move(callback), std::move(dataStr), fullPath);
}

void FileUtils::writeDataToFile(Data data, const std::string& fullPath, std::function<void(bool)> callback) {
    performOperationOffthread(
        [](FileUtils* fu, Data bytes, std::string path) { return fu->writeDataToFile(bytes, path); },
        std::move(callback), std::move(data), fullPath);
}

void FileUtils::writeValueMapToFile(ValueMap dict, const std::string& fullPath, std::function<void(bool)> callback) {
    performOperationOffthread(
        [](FileUtils* fu, ValueMap map, std::string path) { return fu->writeValueMapToFile(std::move(map), path); },
        std::move(callback), std::move(dict), fullPath);
}

void FileUtils::writeValueVectorToFile(ValueVector vecData, const std::string& fullPath,
                                       std::function<void(bool)> callback) {
    performOperationOffthread([](FileUtils* fu, ValueVector vector,
                                 std::string path) { return fu->writeValueVectorToFile(std::move(vector), path); },
                              std::move(callback), std::move(vecData), fullPath);
}

void FileUtils::isFileExist(const std::string& filename, std::function<void(bool)> callback) {
    // The search itself happens on the calling thread; an unresolved name becomes an empty path,
    // for which the worker reports false.
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->isFileExist(path); },
                              std::move(callback), fullPathForFilename(filename));
}

void FileUtils::isDirectoryExist(const std::string& fullPath, std::function<void(bool)> callback) {
    // Pass an absolute path: a relative one would be searched for, and its hit cached, on the
    // worker.
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->isDirectoryExist(path); },
                              std::move(callback), fullPath);
}

void FileUtils::createDirectory(const std::string& dirPath, std::function<void(bool)> callback) {
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->createDirectory(path); },
                              std::move(callback), dirPath);
}

void FileUtils::removeDirectory(const std::string& dirPath, std::function<void(bool)> callback) {
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->removeDirectory(path); },
                              std::move(callback), dirPath);
}

void FileUtils::removeFile(const std::string& filepath, std::function<void(bool)> callback) {
    // Resolves the name first, unlike the plain removeFile. If nothing is found, the removal of an
    // empty path fails and the callback gets false.
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->removeFile(path); }, std::move(callback),
                              fullPathForFilename(filepath));
}

void FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                           std::function<void(bool)> callback) {
    performOperationOffthread(
        [](FileUtils* fu, std::string dir, std::string from, std::string to) { return fu->renameFile(dir, from, to); },
        std::move(callback), path, oldname, name);
}

void FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath,
                           std::function<void(bool)> callback) {
    performOperationOffthread([](FileUtils* fu, std::string from, std::string to) { return fu->renameFile(from, to); },
                              std::move(callback), oldfullpath, newfullpath);
}

void FileUtils::getFileSize(const std::string& filepath, std::function<void(int64_t)> callback) {
    // An unresolved name arrives empty and is reported as 0, matching the plain form.
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->getFileSize(path); },
                              std::move(callback), fullPathForFilename(filepath));
}

void FileUtils::listFilesAsync(const std::string& dirPath,
                               std::function<void(std::vector<std::string>)> callback) const {
    performOperationOffthread([](FileUtils* fu, std::string path) { return fu->listFiles(path); }, std::move(callback),
                              fullPathForFilename(dirPath));
}

void FileUtils::listFilesRecursivelyAsync(const std::string& dirPath,
                                          std::function<void(std::vector<std::string>)> callback) const {
    performOperationOffthread(
        [](FileUtils* fu, std::string path) {
            // The plain form fills a vector owned by its caller, which might not live long enough
            // here, so the list is built on the worker and returned as the result.
            std::vector<std::string> files;
            fu->listFilesRecursively(path, &files);
            return files;
        },
        std::move(callback), fullPathForFilename(dirPath));
}

} // namespace ember
