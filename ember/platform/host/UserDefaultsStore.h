#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace ember {
namespace host {

// The platform's user-defaults store: typed objects by key, kept across runs in
// one property-list file under the writable directory. Every change is written
// through at once (new file, fsync, rename), so a value that was set survives
// the process being killed at any point, and the file is never half-written.
class UserDefaultsStore {
public:
    struct Object {
        enum class Kind { Integer, Real, Boolean, String, Data };
        Kind kind = Kind::Integer;
        int64_t integer = 0;
        double real = 0;
        bool boolean = false;
        std::string bytes;  // text of a String, contents of a Data

        bool operator==(const Object& other) const;
    };

    // The application's store, loaded from its file on first use.
    static UserDefaultsStore* standard();
    // Forgets the loaded store, as a new process would; the next standard() loads the file again.
    static void resetStandard();

    explicit UserDefaultsStore(std::string path);

    const Object* objectForKey(const std::string& key) const;
    // Both return false when the change could not be saved.
    bool setObject(const std::string& key, const Object& object);
    bool removeObject(const std::string& key);
    // Makes the last renames durable as well.
    bool synchronize();

    const std::string& getPath() const { return _path; }
    static std::string defaultPath();

private:
    void load();
    bool save();

    std::string _path;
    std::map<std::string, Object> _objects;
};

} // namespace host
} // namespace ember
