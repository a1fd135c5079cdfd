#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ember {

// Named notifications of the simple audio engine ("kCDN_..."): delivered at
// once, on the posting thread, to every observer of the name.
class AudioNotificationCenter {
public:
    static AudioNotificationCenter* getInstance();

    void addObserver(const void* owner, const std::string& name, std::function<void()> callback);
    void removeObserver(const void* owner);
    void post(const std::string& name);
    // How many times a name was posted, for checks.
    int getPostCount(const std::string& name);

private:
    struct Entry {
        const void* owner;
        std::string name;
        std::function<void()> callback;
    };
    std::recursive_mutex _mutex;
    std::vector<Entry> _entries;
    std::vector<std::pair<std::string, int>> _counts;
};

} // namespace ember
