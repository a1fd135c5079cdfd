/*
 * Keeps a process-wide list of named callbacks and a tally of posts. A post first updates the
 * tally and copies the matching callbacks under the lock, then runs them on the calling thread
 * after the lock is released. Callbacks may therefore add or remove observers without disturbing
 * the delivery in progress.
 */
#include "ember/audio/AudioNotificationCenter.h"

namespace ember {

AudioNotificationCenter* AudioNotificationCenter::getInstance() {
    static AudioNotificationCenter* center = new AudioNotificationCenter();
    return center;
}

void AudioNotificationCenter::addObserver(const void* owner, const std::string& name, std::function<void()> callback) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _entries.push_back({owner, name, std::move(callback)});
}

void AudioNotificationCenter::removeObserver(const void* owner) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Drops each entry of this owner, whatever its name. Erasing shifts later entries down, so the
    // iterator moves on only when nothing was erased.
    for (auto it = _entries.begin(); it != _entries.end();) it = it->owner == owner ? _entries.erase(it) : it + 1;
}

void AudioNotificationCenter::post(const std::string& name) {
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        bool counted = false;
        for (auto& c : _counts)
            if (c.first == name) {
                ++c.second;
                counted = true;
            }
        if (!counted) _counts.emplace_back(name, 1);
        for (auto& e : _entries)
            if (e.name == name) callbacks.push_back(e.callback);
    }
    for (auto& cb : callbacks) cb();
}

int AudioNotificationCenter::getPostCount(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (auto& c : _counts)
        if (c.first == name) return c.second;
    return 0;
}

} // namespace ember
