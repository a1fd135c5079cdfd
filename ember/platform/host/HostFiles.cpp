/*
 * Finds the folders for resources, user data and caches, and replaces files atomically. A write
 * goes to a new file beside its target, which is then renamed over it. The new file's name carries
 * the process id, by which removeOrphanedTemporaries recognises leftovers of writers that are
 * gone. That function takes its path as given while writeFileAtomically follows links first, so a
 * linked path has to go through resolveSymlinks before the cleanup.
 */
#include "ember/platform/host/HostFiles.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ember {
namespace host {
namespace {

// Guards explicitRoot, which stays empty until a root is set; resourceRoot then uses the
// executable's folder.
std::mutex rootMutex;
std::string explicitRoot;

// An empty folder stays empty, as a lone slash would turn a relative path into an absolute one.
std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

std::string executableDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "./";
    // readlink adds no terminating zero, so the length comes from its result.
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string homeDirectory() {
    const char* home = getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string xdgDirectory(const char* variable, const char* fallback) {
    const char* value = getenv(variable);
    // Only an absolute value is taken. With XDG_CACHE_HOME unset and HOME "/home/u" the base is
    // "/home/u/.cache".
    std::string base = value && *value == '/' ? std::string(value) : homeDirectory() + fallback;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/skirmora";
}

} // namespace

bool makeDirectories(const std::string& path) {
    // Starting at 1 skips the empty prefix before a leading slash: "/a/b" creates "/a" at position
    // 2 and "/a/b" at 4, its size.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        // Private, as the folders of a user's data should be: the store holds the account's secret.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    // EEXIST is also what mkdir reports for a plain file, so the type is checked at the end.
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

void setResourceRoot(const std::string& dir) {
    std::lock_guard<std::mutex> lock(rootMutex);
    explicitRoot = withSlash(dir);
}

std::string resourceRoot() {
    {
        std::lock_guard<std::mutex> lock(rootMutex);
        if (!explicitRoot.empty()) return explicitRoot;
    }
    return executableDirectory() + "Resources/";
}

std::string bundlePathForResource(const std::string& root, const std::string& dir, const std::string& file) {
    if (file.empty()) return "";
    std::string path = withSlash(root) + withSlash(dir) + file;
    return fileExistsAtPath(path) ? path : "";
}

bool fileExistsAtPath(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string documentsDirectory() {
    std::string dir = xdgDirectory("XDG_DATA_HOME", "/.local/share");
    makeDirectories(dir);
    return dir;
}

// Only names the folder; unlike documentsDirectory it creates nothing.
std::string cachesDirectory() { return xdgDirectory("XDG_CACHE_HOME", "/.cache"); }

std::string atomicWriteTemporaryPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and marked as ours, so a file of the user's never matches it.
    return dir + "." + name + ".ember-saving-";
}

namespace {

// The writer's id from a new file's name past the prefix ("<pid>-XXXXXX"), or 0 when the
// name is not one of ours.
pid_t writerOf(const std::string& rest) {
    const size_t dash = rest.find('-');
    // The 7 is the dash and the six characters mkstemp fills in: "1234-AbC9xY" has its dash at 4
    // and a size of 11.
    if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7) return 0;
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        // Tested before the multiplication, so adding another digit cannot overflow.
        if (rest[i] < '0' || rest[i] > '9' || pid > (INT_MAX - 9) / 10) return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

// EPERM: the process exists and belongs to another user.
bool processIsAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

void removeOrphanedTemporaries(const std::string& path) {
    const std::string prefixPath = atomicWriteTemporaryPrefix(path);
    const size_t slash = prefixPath.rfind('/');
    const std::string dirPath = slash == std::string::npos ? "." : prefixPath.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? prefixPath : prefixPath.substr(slash + 1);
    DIR* dir = opendir(dirPath.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t writer = writerOf(name.substr(prefix.size()));
        // kill with 0 would address the caller's own process group, so only positive ids are
        // tested. A living writer may still be saving, and its file stays.
        if (writer > 0 && !processIsAlive(writer)) unlink((dirPath + "/" + name).c_str());
    }
    closedir(dir);
}

std::string resolveSymlinks(const std::string& path) {
    std::string current = path;
    // As many links as the kernel follows; a loop is left to fail where it is opened.
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), target, sizeof(target) - 1);
        // readlink fails on anything but a link, which ends the chain. A dangling link thus yields
        // its missing target.
        if (n <= 0) return current;
        std::string next(target, static_cast<size_t>(n));
        // A relative target counts from the link's folder: "/a/link" pointing to "b/f" gives
        // "/a/b/f".
        if (next[0] != '/') {
            const size_t slash = current.rfind('/');
            if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    return path;
}

bool writeFileAtomically(const std::string& linkOrPath, const void* bytes, size_t size, mode_t mode) {
    // A link stays a link: its target is what gets replaced.
    const std::string path = resolveSymlinks(linkOrPath);
    // In the target's own folder, because rename cannot cross file systems.
    std::string temp = atomicWriteTemporaryPrefix(path) + std::to_string(getpid()) + "-XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(bytes);
    size_t left = size;
    int error = 0;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in and the loop cannot spin.
            error = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // mkstemp creates the file for its owner only, so the mode is set here. The sync must come
    // before the rename, or a crash could leave the final name on incomplete data.
    if (!error && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) error = errno;
    // The file is closed after a failure too, but the first error is the one kept.
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(temp.c_str());
        errno = error; // the caller says why
        return false;
    }
    return true;
}

} // namespace host
} // namespace ember
