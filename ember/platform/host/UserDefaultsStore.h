#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace ember {
namespace host {

// The platform's user-defaults store: typed objects by key, kept across runs in
// one property-list file under the writable directory. Changes collect in memory
// and are written at most once a frame, at the end of a frame that changed
// something (the host's refresh), when the application goes to the background,
// on synchronize and when the program ends. A write is atomic (new file, fsync,
// rename): the file is never half-written, and a killed process loses at most
// the changes of its last frame.
//
// Several programs may share one file. A write takes an advisory lock (flock on
// "<file>.lock"), reads the file again, applies the keys this store set or removed
// since its last write, and replaces the file; so no program loses another's keys.
// Two programs changing the same key race: the last write wins. A symbolic link in
// the file's place is kept and its target replaced. The file holds the account's
// secret, so it is written 0600 and its folder kept 0700; looser ones are mended at load.
//
// Nothing saved is thrown away. A file that exists but cannot be read is left as it
// is, and the store then keeps its changes in memory only. A damaged file is copied
// to "<file>.damaged.N" (numbered, never overwritten) and the store starts from
// "<file>.backup", the last file that was read whole (or the first one written), or else
// empty, with the keys still readable in the damaged file over it. A value the store
// cannot hold is dropped alone; the file that had it is copied aside as well.
class UserDefaultsStore {
public:
    struct Object {
        enum class Kind { Integer, Real, Boolean, String, Data };
        Kind kind = Kind::Integer;
        int64_t integer = 0;
        double real = 0;
        bool boolean = false;
        std::string bytes; // text of a String, contents of a Data

        bool operator==(const Object& other) const;
    };

    // The application's store, loaded from its file on first use.
    static UserDefaultsStore* standard();
    // Forgets the loaded store, as a new process would; the next standard() loads the file again.
    static void resetStandard();

    // Writes what the standard store holds unsaved, if there is one; creates none.
    static void saveStandardIfChanged();

    explicit UserDefaultsStore(std::string path);
    // Writes unsaved changes.
    ~UserDefaultsStore();

    const Object* objectForKey(const std::string& key) const;
    void setObject(const std::string& key, const Object& object);
    void removeObject(const std::string& key);
    // One write when something changed since the last; false (and a log line saying
    // why) when it failed, and the changes are tried again at the next save.
    bool saveIfChanged();
    // Saves, and makes the last renames durable as well.
    bool synchronize();

    const std::string& getPath() const { return _path; }
    static std::string defaultPath();

private:
    void load();
    bool save();
    std::string backupPath() const;
    void keepBackup(const std::string& text);
    // The copy's path, or "" (logged) when none could be made.
    std::string keepAside(const std::string& text);
    // Under the lock: the file as it is now with this store's changes, written in its place.
    bool writeMerged(const std::string& target);
    // Takes the file's keys where this store changed none; false (errno) when it cannot be read.
    bool mergeFile(const std::string& target);

    std::string _path;
    std::map<std::string, Object> _objects;
    std::set<std::string> _changedKeys; // set or removed since the last write
    std::string _keptAside;             // the damaged text last copied aside, copied once
    bool _changed = false;
    bool _inMemoryOnly = false; // the file could not be read, or its damage kept aside
    int _lastError = 0;         // of the last failed save, so a lasting failure is logged once
};

} // namespace host
} // namespace ember
