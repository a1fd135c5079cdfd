#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// Stand-ins for the platform's bundle, file manager and standard directories.
namespace ember {
namespace host {

// The bundle's resource root: `Resources/` beside the executable unless set
// (the program's `--resources DIR`). An empty text restores the default.
void setResourceRoot(const std::string& dir);
// Always ends with "/".
std::string resourceRoot();

// The full path of `file` in the bundle's subdirectory `dir` (relative to the
// resource root, "" for its top), or "" when nothing is there.
std::string bundlePathForResource(const std::string& root, const std::string& dir, const std::string& file);

// Whether anything exists at the path.
bool fileExistsAtPath(const std::string& path);

// Makes the folder and those above it that are missing (0700); false, with errno saying why,
// when one cannot be made.
bool makeDirectories(const std::string& path);
// $XDG_DATA_HOME/skirmora (default ~/.local/share/skirmora), created on demand (0700); no final "/".
std::string documentsDirectory();
// $XDG_CACHE_HOME/skirmora (default ~/.cache/skirmora); not created.
std::string cachesDirectory();

// Replaces the file so that a reader sees either the old or the new content,
// whatever happens to the writer: a new file beside it, fsync, rename. On failure
// errno says why. A symbolic link at `path` is kept: the file it leads to is replaced.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, mode_t mode = 0644);
// The file a chain of symbolic links at `path` ends at (which may not exist); `path` itself
// when it is no link, or the chain does not end.
std::string resolveSymlinks(const std::string& path);
// The new file's name is this followed by the writer's process id, "-" and six
// characters; a writer killed midway leaves one behind.
std::string atomicWriteTemporaryPrefix(const std::string& path);
// Removes the new files that writers of `path` left behind when they died. Those of a
// live process are its saves in progress and stay, so any number of programs can
// write beside each other.
void removeOrphanedTemporaries(const std::string& path);

} // namespace host
} // namespace ember
