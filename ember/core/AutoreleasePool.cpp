#include "ember/core/AutoreleasePool.h"

#include <algorithm>
#include <new>

#include "ember/core/Ref.h"

namespace ember {

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjects.reserve(150);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
    clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object) { _managedObjects.push_back(object); }

void AutoreleasePool::clear() {
    // Detach first: destructors run below may autorelease into the now empty
    // list, and those objects must wait for the next clear.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* object : releasing) object->release();
    // Reuse the storage unless the releases refilled the list meanwhile.
    if (_managedObjects.empty()) {
        releasing.clear();
        _managedObjects.swap(releasing);
    }
}

bool AutoreleasePool::contains(Ref* object) const {
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

namespace {
PoolManager* s_poolManager = nullptr;
}

PoolManager* PoolManager::getInstance() {
    if (!s_poolManager) {
        s_poolManager = new (std::nothrow) PoolManager();
        // The first pool pushes itself on the stack.
        new AutoreleasePool("ember autorelease pool");
    }
    return s_poolManager;
}

void PoolManager::destroyInstance() {
    delete s_poolManager;
    s_poolManager = nullptr;
}

PoolManager::PoolManager() { _releasePoolStack.reserve(10); }

PoolManager::~PoolManager() {
    while (!_releasePoolStack.empty()) delete _releasePoolStack.back();
}

AutoreleasePool* PoolManager::getCurrentPool() const { return _releasePoolStack.back(); }

void PoolManager::push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }

void PoolManager::pop() {
    if (!_releasePoolStack.empty()) _releasePoolStack.pop_back();
}

} // namespace ember
