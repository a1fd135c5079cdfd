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
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

// A killed writer can leave its new file behind; it never replaced the store, so it goes.
void removeStaleTemporaries(const std::string& path) {
    const std::string prefixPath = atomicWriteTemporaryPrefix(path);
    size_t slash = prefixPath.rfind('/');
    std::string dirPath = slash == std::string::npos ? "." : prefixPath.substr(0, slash);
    std::string prefix = slash == std::string::npos ? prefixPath : prefixPath.substr(slash + 1);
    DIR* dir = opendir(dirPath.c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            unlink((dirPath + "/" + name).c_str());
    }
    closedir(dir);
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
    removeStaleTemporaries(_path);
    FILE* fp = fopen(_path.c_str(), "rb");
    if (!fp) return;
    tinyxml2::XMLDocument document;
    bool ok = document.LoadFile(fp) == tinyxml2::XML_SUCCESS;
    fclose(fp);

    std::map<std::string, Object> objects;
    const tinyxml2::XMLElement* plist = ok ? document.RootElement() : nullptr;
    const tinyxml2::XMLElement* dict = plist ? plist->FirstChildElement("dict") : nullptr;
    ok = dict != nullptr;
    for (const tinyxml2::XMLElement* key = dict ? dict->FirstChildElement() : nullptr; ok && key;) {
        const tinyxml2::XMLElement* value = key->NextSiblingElement();
        Object object;
        ok = strcmp(key->Name(), "key") == 0 && value && readObject(value, object);
        if (ok) {
            objects[key->GetText() ? key->GetText() : ""] = std::move(object);
            key = value->NextSiblingElement();
        }
    }
    if (!ok) {
        // Kept aside rather than overwritten by the next save.
        std::string aside = _path + ".damaged";
        log("UserDefault: %s is damaged; it is kept as %s and the store starts empty", _path.c_str(), aside.c_str());
        rename(_path.c_str(), aside.c_str());
        return;
    }
    _objects = std::move(objects);
}

bool UserDefaultsStore::save() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& entry : _objects) {
        out += "<key>";
        appendXmlText(out, entry.first);
        out += "</key>";
        writeObject(out, entry.second);
    }
    out += "</dict>\n</plist>\n";
    if (!writeFileAtomically(_path, out.data(), out.size())) {
        const int error = errno;
        // Retried every frame: one line for each new reason, not one a frame.
        if (error != _lastError) log("UserDefault: could not save %s: %s", _path.c_str(), strerror(error));
        _lastError = error;
        return false;
    }
    _lastError = 0;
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
    _changed = true;
}

void UserDefaultsStore::removeObject(const std::string& key) {
    if (_objects.erase(key) != 0) _changed = true;
}

bool UserDefaultsStore::synchronize() {
    if (!saveIfChanged()) return false;
    size_t slash = _path.rfind('/');
    std::string dirPath = slash == std::string::npos ? "." : _path.substr(0, slash);
    int fd = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace host
} // namespace ember
