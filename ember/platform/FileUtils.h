/*
 * Declares the engine's file access: a resizable byte sink for reads to fill, and an abstract
 * singleton that turns names into full paths and reads, writes and manages files. getContents
 * takes a ResizableBuffer pointer, so one read routine can fill a std::string or a Data through
 * the matching adapter. Name lookup draws on state held in the instance: a lookup dictionary, a
 * resolution order, search paths and a cache of resolved paths. Many operations come in two forms,
 * one returning its result and one passing it to a callback. A platform subclass must supply at
 * least getWritablePath and isFileExistInternal.
 */
#pragma once

#include "ember/core/Data.h"
#include "ember/core/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember {

// A byte sink one reading routine can fill, whatever container sits behind it.
class ResizableBuffer {
public:
    virtual ~ResizableBuffer() {}
    // May move the storage, so a pointer taken from buffer() beforehand must be fetched again
    // afterwards.
    virtual void resize(size_t size) = 0;
    // The const covers the sink object only; the bytes behind the returned pointer are writable.
    // The result can be null, as it is for an empty string.
    virtual void* buffer() const = 0;
};

// Left undefined on purpose of the specializations below: creating an adapter for another
// container fails to compile until that container gets its own.
template <typename T>
class ResizableBufferAdapter;

// Borrows the string without owning it, so the string must outlive the adapter and the pointer
// must not be null.
template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(std::string* string) : _string(string) {}
    // Growing fills the new characters with zeros and counts them in the length: "abc" resized to
    // 5 has size() 5, ending in two zero bytes. A reader that gets fewer bytes than it asked for
    // therefore has to resize again to the real count.
    void resize(size_t size) override { _string->resize(size); }
    // front() is undefined on an empty string, hence the null. After resize(0) a caller gets null,
    // not a pointer to a terminator.
    void* buffer() const override { return _string->empty() ? nullptr : &_string->front(); }

private:
    std::string* _string;
};

// Borrows its Data in the same way. Here buffer() passes on whatever getBytes() returns, with no
// emptiness test of its own.
template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer {
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}
    void resize(size_t size) override;
    void* buffer() const override { return _data->getBytes(); }

private:
    Data* _data;
};

// The one gateway to files: resolves names through the search paths and reads,
// writes and lists files. Abstract; the platform subclass is the instance.
class FileUtils {
public:
    // A scoped enum does not convert to bool, so results must be compared with Status::Ok; the
    // zero value means success.
    enum class Status {
        Ok = 0,
        NotFound = 1,
        OpenFailed = 2,
        ReadFailed = 3,
    };

    // Null only when the instance's init failed.
    static FileUtils* getInstance();
    // Callers hold plain pointers from getInstance(), which do not keep the instance alive, so
    // none may be used after this.
    static void destroyInstance();

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    virtual std::string getStringFromFile(const std::string& filename);
    // Overloads share a name, so a subclass that overrides just one hides the others when called
    // through the subclass type, unless it adds a using declaration.
    virtual void getStringFromFile(const std::string& filename, std::function<void(std::string)> callback);
    virtual Data getDataFromFile(const std::string& filename);
    virtual void getDataFromFile(const std::string& filename, std::function<void(Data)> callback);
    // The only read here that returns a Status; the content goes into the sink, which stays the
    // caller's.
    virtual Status getContents(const std::string& filename, ResizableBuffer* buffer);
    // The block is the caller's, released with free().
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              ssize_t* size);

    // Although const, a lookup can add to _fullPathCache, so const does not make simultaneous
    // calls read-only.
    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual const std::vector<std::string>& getSearchPaths() const;
    virtual const std::vector<std::string>& getOriginalSearchPaths() const;
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);
    virtual void setNotifyOnMissingFile(bool notify);
    virtual bool isNotifyOnMissingFile();

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    // The length is an int, so a block above 2147483647 bytes cannot be described.
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    // Takes the text by value, unlike the blocking form, so the pending write need not depend on
    // the caller's string staying alive.
    virtual void writeStringToFile(std::string dataStr, const std::string& fullPath,
                                   std::function<void(bool)> callback);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    virtual void writeDataToFile(Data data, const std::string& fullPath, std::function<void(bool)> callback);
    virtual bool writeValueMapToFile(ValueMap dict, const std::string& fullPath);
    virtual void writeValueMapToFile(ValueMap dict, const std::string& fullPath, std::function<void(bool)> callback);
    virtual bool writeValueVectorToFile(ValueVector vecData, const std::string& fullPath);
    virtual void writeValueVectorToFile(ValueVector vecData, const std::string& fullPath,
                                        std::function<void(bool)> callback);
    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    virtual bool isFileExist(const std::string& filename) const;
    virtual void isFileExist(const std::string& filename, std::function<void(bool)> callback);
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    virtual void isDirectoryExist(const std::string& fullPath, std::function<void(bool)> callback);
    virtual bool createDirectory(const std::string& dirPath);
    virtual void createDirectory(const std::string& dirPath, std::function<void(bool)> callback);
    virtual bool removeDirectory(const std::string& dirPath);
    virtual void removeDirectory(const std::string& dirPath, std::function<void(bool)> callback);
    virtual bool removeFile(const std::string& filepath);
    virtual void removeFile(const std::string& filepath, std::function<void(bool)> callback);
    // The third argument's type selects the overload: a string means a directory plus old and new
    // names, while a callable means two full paths and a callback.
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual void renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                            std::function<void(bool)> callback);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    virtual void renameFile(const std::string& oldfullpath, const std::string& newfullpath,
                            std::function<void(bool)> callback);
    virtual int64_t getFileSize(const std::string& filepath);
    virtual void getFileSize(const std::string& filepath, std::function<void(int64_t)> callback);
    virtual std::vector<std::string> listFiles(const std::string& dirPath) const;
    virtual void listFilesAsync(const std::string& dirPath,
                                std::function<void(std::vector<std::string>)> callback) const;
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const;
    virtual void listFilesRecursivelyAsync(const std::string& dirPath,
                                           std::function<void(std::vector<std::string>)> callback) const;

    // Not virtual, unlike the other search path methods, so a call through FileUtils* always runs
    // this version.
    void addSearchPath(const std::string& path, bool front = false);
    // Hands out the live map, not a snapshot: later lookups can add entries and invalidate
    // iterators.
    const std::unordered_map<std::string, std::string>& getFullPathCache() const { return _fullPathCache; }

protected:
    FileUtils();

    virtual std::string getNewFilename(const std::string& filename) const;
    // Separate from the constructor because a virtual call made there would not reach the
    // subclass, and a constructor has no return value to report failure with.
    virtual bool init();
    virtual bool isFileExistInternal(const std::string& filename) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;
    // Edits the map in place, so callers that must keep the original have to pass a copy.
    virtual void compactValueMap(ValueMap& valueMap);
    virtual void compactValueVector(ValueVector& valueVector);

    // Runs `operation` on the async task pool's worker and hands its result to
    // `callback` on the main thread.
    template <typename Operation, typename Callback, typename... Args>
    static void performOperationOffthread(Operation&& operation, Callback&& callback, Args&&... args);

    // The walk behind both forms of directory removal; `logFailures` picks how a
    // failed removal is reported (engine log, or perror on standard error).
    static bool removeTree(const std::string& dirPath, bool logFailures);

    ValueMap _filenameLookupDict;
    // Cached paths depend on this order and on the search paths. If a name was cached while
    // directory A came first, putting B first does not by itself change that entry; it has to be
    // dropped for the new order to count.
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResRootPath;
    // Resolution is logically const; the cache is its memo.
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

    static FileUtils* s_sharedFileUtils;
};

} // namespace ember
