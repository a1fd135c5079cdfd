#pragma once

#include <string>
#include <vector>

namespace ember {

class Ref;

// Holds one reference per entry and gives them all up at `clear`.
class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();

    void addObject(Ref* object);
    void clear();

    const std::string& getName() const { return _name; }
    size_t getObjectCount() const { return _managedObjects.size(); }
    bool contains(Ref* object) const;

private:
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    std::vector<Ref*> _managedObjects;
    std::string _name;
};

// The stack of pools; in practice it only ever holds "ember autorelease pool".
class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;
    void push(AutoreleasePool* pool);
    void pop();

private:
    PoolManager();
    ~PoolManager();

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace ember
