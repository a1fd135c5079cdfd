#include "ember/platform/host/UserDefaultsStore.h"

#include "ember/core/Base64.h"
#include "ember/core/Log.h"
#include "ember/platform/host/HostFiles.h"
#include "ember/platform/host/PropertyList.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace ember {
namespace host {
namespace {

std::unique_ptr<UserDefaultsStore> standardStore;

std::string encodeBase64(const std::string& in) {
    return utils::base64Encode(reinterpret_cast<const unsigned char*>(in.data()), in.size());
}

// The engine's one codec: what the store writes (padded, alphabet only) reads back byte for byte.
bool decodeBase64(const char* in, std::string& out) {
    const size_t length = strlen(in);
    out.assign(length / 4 * 3 + 3, '\0');
    unsigned int written = 0;
    const bool decoded = utils::base64Decode(reinterpret_cast<const unsigned char*>(in), unsigned(length),
                                             reinterpret_cast<unsigned char*>(&out[0]), &written) == 0;
    out.resize(decoded ? written : 0);
    return decoded;
}

bool readObject(const tinyxml2::XMLElement* element, UserDefaultsStore::Object& object) {
    using Kind = UserDefaultsStore::Object::Kind;
    const char* name = element->Name();
    const char* text = element->GetText() ? element->GetText() : "";
    char* end = nullptr;
    if (strcmp(name, "integer") == 0) {
        object.kind = Kind::Integer;
        object.integer = strtoll(text, &end, 10);
        return end != text && *end == '\0';
    }
    if (strcmp(name, "real") == 0) {
        object.kind = Kind::Real;
        object.real = strtod(text, &end);
        return end != text && *end == '\0';
    }
    if (strcmp(name, "true") == 0 || strcmp(name, "false") == 0) {
        object.kind = Kind::Boolean;
        object.boolean = name[0] == 't';
        return true;
    }
    if (strcmp(name, "string") == 0) {
        object.kind = Kind::String;
        if (const char* encoding = element->Attribute("encoding"))
            return strcmp(encoding, "base64") == 0 && decodeBase64(text, object.bytes);
        object.bytes = text;
        return true;
    }
    if (strcmp(name, "data") == 0) {
        object.kind = Kind::Data;
        return decodeBase64(text, object.bytes);
    }
    return false;
}

void writeObject(std::string& out, const UserDefaultsStore::Object& object) {
    using Kind = UserDefaultsStore::Object::Kind;
    char number[64];
    switch (object.kind) {
        case Kind::Integer:
            snprintf(number, sizeof(number), "<integer>%" PRId64 "</integer>", object.integer);
            out += number;
            break;
        case Kind::Real:
            snprintf(number, sizeof(number), "<real>%.17g</real>", object.real);
            out += number;
            break;
        case Kind::Boolean:
            out += object.boolean ? "<true/>" : "<false/>";
            break;
        case Kind::String:
            if (object.bytes.find('\0') == std::string::npos) {
                out += "<string>";
                appendXmlText(out, object.bytes);
                out += "</string>";
            } else {
                // XML text cannot hold a NUL byte; such a string travels as base64.
                out += "<string encoding=\"base64\">" + encodeBase64(object.bytes) + "</string>";
            }
            break;
        case Kind::Data:
            out += "<data>" + encodeBase64(object.bytes) + "</data>";
            break;
    }
    out += '\n';
}

// 0 when the whole file is in `out`, ENOENT when there is none, else why it cannot be read.
int readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    // O_NONBLOCK: a FIFO in the file's place must not hang the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    char buffer[65536];
    while (!error) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n == 0) break;
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
            error = errno;
    }
    close(fd);
    return error;
}

bool writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// False when `text` is not a store file at all. A value the store cannot hold (another
// kind, or text that is not a number) is dropped alone, with a line when `report`, and counted in `dropped`.
bool readStore(const std::string& path, const std::string& text,
               std::map<std::string, UserDefaultsStore::Object>& objects, int& dropped, bool report = true) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* plist = document.RootElement();
    const tinyxml2::XMLElement* dict = plist ? plist->FirstChildElement("dict") : nullptr;
    if (!dict) return false;
    for (const tinyxml2::XMLElement* key = dict->FirstChildElement(); key;) {
        const tinyxml2::XMLElement* value = key->NextSiblingElement();
        if (strcmp(key->Name(), "key") != 0 || !value || strcmp(value->Name(), "key") == 0) return false;
        const std::string name = key->GetText() ? key->GetText() : "";
        UserDefaultsStore::Object object;
        if (readObject(value, object)) {
            objects[name] = std::move(object);
        } else {
            if (report)
                log("UserDefault: %s: the <%s> value of key \"%s\" cannot be read; that key is dropped", path.c_str(),
                    value->Name(), name.c_str());
            ++dropped;
        }
        key = value->NextSiblingElement();
    }
    return true;
}

// The keys of a damaged file that can still be read: each key with the value after it, read on
// its own, so that a file cut short keeps what lies before the cut. Their count.
int readableKeys(const std::string& text, std::map<std::string, UserDefaultsStore::Object>& objects) {
    int found = 0;
    for (size_t at = text.find("<key>"); at != std::string::npos; at = text.find("<key>", at)) {
        const size_t keyEnd = text.find("</key>", at);
        const size_t valueStart = keyEnd == std::string::npos ? keyEnd : text.find('<', keyEnd + 6);
        if (valueStart == std::string::npos) break;
        const size_t nameEnd = text.find_first_of(" />", valueStart + 1);
        if (nameEnd == std::string::npos) break;
        const std::string name = text.substr(valueStart + 1, nameEnd - valueStart - 1);
        const size_t close = text[nameEnd] == '/' ? text.find("/>", nameEnd) : text.find("</" + name + ">", nameEnd);
        if (name == "key" || close == std::string::npos) {
            at = valueStart;
            continue;
        }
        const size_t valueEnd = close + (text[nameEnd] == '/' ? 2 : name.size() + 3);
        std::map<std::string, UserDefaultsStore::Object> one;
        int dropped = 0;
        const std::string pair = "<plist><dict>" + text.substr(at, valueEnd - at) + "</dict></plist>";
        if (readStore("", pair, one, dropped, false) && one.size() == 1) {
            objects[one.begin()->first] = one.begin()->second;
            ++found;
        }
        at = valueEnd;
    }
    return found;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The store holds the account's secret: no one but its owner reads the file or lists its folder.
void makePrivate(const std::string& path, mode_t mode) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != geteuid()) return;
    // Only rights are taken away: a folder its owner made read-only stays so.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && (st.st_mode & 077) != 0)
        chmod(path.c_str(), st.st_mode & mode);
}

// An exclusive advisory lock on "<file>.lock", held while the descriptor is open; -1 (errno) when none.
int lockBeside(const std::string& file) {
    const std::string path = file + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool UserDefaultsStore::Object::operator==(const Object& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::Integer:
            return integer == other.integer;
        case Kind::Real:
            return memcmp(&real, &other.real, sizeof(real)) == 0;
        case Kind::Boolean:
            return boolean == other.boolean;
        case Kind::String:
        case Kind::Data:
            return bytes == other.bytes;
    }
    return false;
}

UserDefaultsStore* UserDefaultsStore::standard() {
    if (!standardStore) {
        standardStore.reset(new UserDefaultsStore(defaultPath()));
        // What changed in the last frame is written when the program ends.
        static bool atExit = std::atexit([] { saveStandardIfChanged(); }) == 0;
        (void)atExit;
    }
    return standardStore.get();
}

void UserDefaultsStore::resetStandard() { standardStore.reset(); }

void UserDefaultsStore::saveStandardIfChanged() {
    if (standardStore) standardStore->saveIfChanged();
}

std::string UserDefaultsStore::defaultPath() { return documentsDirectory() + "/UserDefaults.plist"; }

UserDefaultsStore::UserDefaultsStore(std::string path) : _path(std::move(path)) { load(); }

UserDefaultsStore::~UserDefaultsStore() { saveIfChanged(); }

void UserDefaultsStore::load() {
    const std::string target = resolveSymlinks(_path);
    removeOrphanedTemporaries(target);
    removeOrphanedTemporaries(backupPath());
    // Files earlier versions left readable by all are mended.
    makePrivate(folderOf(_path), 0700);
    makePrivate(target, 0600);
    makePrivate(backupPath(), 0600);
    std::string text;
    const int error = readWholeFile(_path, text);
    if (error == ENOENT || error == ENOTDIR) return; // no file, or no folder for it
    if (error) {
        // Perhaps another user's file, or a passing fault: replacing it would lose every key in it.
        log("UserDefault: cannot read %s: %s; it is left as it is and changes are kept in memory only", _path.c_str(),
            strerror(error));
        _inMemoryOnly = true;
        return;
    }
    int dropped = 0;
    if (readStore(_path, text, _objects, dropped)) {
        if (dropped == 0) {
            keepBackup(text);
            return;
        }
        // The next save writes the file without the dropped values; the original stays beside it.
        const std::string aside = keepAside(text);
        if (aside.empty()) {
            _inMemoryOnly = true;
            return;
        }
        _keptAside = text;
        log("UserDefault: %s is kept as %s", _path.c_str(), aside.c_str());
        _changed = true;
        return;
    }
    _objects.clear();
    const std::string aside = keepAside(text);
    if (aside.empty()) {
        log("UserDefault: %s is damaged and cannot be kept aside; it is left as it is and changes are kept in "
            "memory only",
            _path.c_str());
        _inMemoryOnly = true;
        return;
    }
    _keptAside = text;
    std::string backup;
    dropped = 0;
    const bool fromBackup =
        readWholeFile(backupPath(), backup) == 0 && readStore(backupPath(), backup, _objects, dropped);
    if (!fromBackup) _objects.clear();
    // What the damaged file still holds is newer than the backup.
    const int readable = readableKeys(text, _objects);
    const std::string kept = readable == 0 ? "" : " and the " + std::to_string(readable) + " keys still readable in it";
    if (fromBackup)
        log("UserDefault: %s is damaged; it is kept as %s and the store starts from %s%s", _path.c_str(),
            aside.c_str(), backupPath().c_str(), kept.c_str());
    else if (readable > 0)
        log("UserDefault: %s is damaged; it is kept as %s and the store starts from the %d keys still readable in it",
            _path.c_str(), aside.c_str(), readable);
    else
        log("UserDefault: %s is damaged; it is kept as %s and the store starts empty", _path.c_str(), aside.c_str());
    // The damaged file is replaced at the next save.
    _changed = true;
}

std::string UserDefaultsStore::backupPath() const { return _path + ".backup"; }

void UserDefaultsStore::keepBackup(const std::string& text) {
    std::string current;
    if (readWholeFile(backupPath(), current) == 0 && current == text) return;
    if (!writeFileAtomically(backupPath(), text.data(), text.size(), 0600))
        log("UserDefault: could not keep %s: %s", backupPath().c_str(), strerror(errno));
}

std::string UserDefaultsStore::keepAside(const std::string& text) {
    for (int number = 1; number < 10000; ++number) {
        const std::string aside = _path + ".damaged." + std::to_string(number);
        // O_EXCL: an older copy, or one another program is making, is never overwritten.
        const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            log("UserDefault: could not write %s: %s", aside.c_str(), strerror(errno));
            return "";
        }
        bool ok = writeAll(fd, text) && fsync(fd) == 0;
        const int error = errno;
        ok = close(fd) == 0 && ok;
        if (ok) return aside;
        log("UserDefault: could not write %s: %s", aside.c_str(), strerror(error));
        unlink(aside.c_str());
        return "";
    }
    log("UserDefault: no free name for a copy of %s", _path.c_str());
    return "";
}

bool UserDefaultsStore::mergeFile(const std::string& target) {
    std::string text;
    const int error = readWholeFile(target, text);
    if (error == ENOENT) return true; // nothing to merge: what is in memory is the whole store
    if (error) {
        errno = error;
        return false;
    }
    std::map<std::string, Object> onDisk;
    int dropped = 0;
    if (!readStore(target, text, onDisk, dropped, false)) {
        // Damaged since the last read: kept aside once, then replaced by what is in memory.
        if (text != _keptAside) {
            if (keepAside(text).empty()) {
                errno = EIO;
                return false;
            }
            _keptAside = text;
        }
        return true;
    }
    for (const std::string& key : _changedKeys) {
        auto mine = _objects.find(key);
        if (mine == _objects.end())
            onDisk.erase(key);
        else
            onDisk[key] = mine->second;
    }
    _objects = std::move(onDisk);
    return true;
}

bool UserDefaultsStore::writeMerged(const std::string& target) {
    makePrivate(folderOf(_path), 0700);
    if (!mergeFile(target)) return false;
    const bool firstFile = !fileExistsAtPath(target) && !fileExistsAtPath(backupPath());
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& entry : _objects) {
        out += "<key>";
        appendXmlText(out, entry.first);
        out += "</key>";
        writeObject(out, entry.second);
    }
    out += "</dict>\n</plist>\n";
    if (!writeFileAtomically(target, out.data(), out.size(), 0600)) return false;
    // The first file written is the first good one: a damage before the next launch has a copy.
    if (firstFile) keepBackup(out);
    return true;
}

bool UserDefaultsStore::save() {
    // Said once, when the file was found unreadable.
    if (_inMemoryOnly) return false;
    const std::string target = resolveSymlinks(_path);
    std::string folder = folderOf(target);
    // Read, merge and replace under the lock, so another program's keys written meanwhile stay.
    int lock = lockBeside(target);
    if (lock < 0 && errno == ENOENT) {
        // The folder was never made (the one it goes in cannot be written), or is gone.
        if (makeDirectories(folder)) {
            lock = lockBeside(target);
        } else {
            const int error = errno;
            while (folder.size() > 1 && !fileExistsAtPath(folder)) folder = folderOf(folder);
            errno = error;
        }
    }
    const bool written = lock >= 0 && writeMerged(target);
    const int error = errno;
    if (lock >= 0) close(lock);
    if (!written) {
        // Retried every frame: one line for each new reason, not one a frame.
        if (error != _lastError) {
            if (error == EACCES || error == EPERM || error == EROFS)
                log("UserDefault: could not save %s: the folder %s cannot be written: %s; changes are kept in memory "
                    "and tried again",
                    _path.c_str(), folder.c_str(), strerror(error));
            else
                log("UserDefault: could not save %s: %s", _path.c_str(), strerror(error));
        }
        _lastError = error;
        return false;
    }
    _lastError = 0;
    _changedKeys.clear();
    return true;
}

bool UserDefaultsStore::saveIfChanged() {
    if (!_changed) return true;
    if (!save()) return false;
    _changed = false;
    return true;
}

const UserDefaultsStore::Object* UserDefaultsStore::objectForKey(const std::string& key) const {
    auto it = _objects.find(key);
    return it == _objects.end() ? nullptr : &it->second;
}

void UserDefaultsStore::setObject(const std::string& key, const Object& object) {
    auto it = _objects.find(key);
    if (it != _objects.end() && it->second == object) return;
    _objects[key] = object;
    _changedKeys.insert(key);
    _changed = true;
}

void UserDefaultsStore::removeObject(const std::string& key) {
    if (_objects.erase(key) == 0) return;
    _changedKeys.insert(key);
    _changed = true;
}

bool UserDefaultsStore::synchronize() {
    if (!saveIfChanged()) return false;
    int fd = open(folderOf(resolveSymlinks(_path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace host
} // namespace ember
