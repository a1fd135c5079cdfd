/*
 * Maps class names to creation functions in one process-wide table and makes objects from it on
 * request. Constructing a ClassInfo with a name is what registers it, and getInstance builds the
 * table on first use, so a static ClassInfo can register before main starts.
 */
#include "ember/core/ObjectFactory.h"

#include <new>

namespace ember {

namespace {

// Set at compile time, so a static constructor in another source file already finds null here and
// not an indeterminate value.
ObjectFactory* s_sharedFactory = nullptr;

} // namespace

ObjectFactory::ClassInfo::ClassInfo(const std::string& name, Instance function) : _class(name), _fun(function) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    if (factory) factory->registerType(*this);
}

ObjectFactory::ClassInfo::ClassInfo(const std::string& name, const InstanceFunc& callback)
    : _class(name), _func(callback) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    if (factory) factory->registerType(*this);
}

ObjectFactory::ObjectFactory() { _typeMap.max_load_factor(1.0f); }

ObjectFactory::~ObjectFactory() = default;

ObjectFactory* ObjectFactory::getInstance() {
    if (!s_sharedFactory) s_sharedFactory = new (std::nothrow) ObjectFactory();
    return s_sharedFactory;
}

void ObjectFactory::destroyInstance() {
    delete s_sharedFactory;
    // The next getInstance starts with an empty table; earlier registrations are not carried over.
    s_sharedFactory = nullptr;
}

void ObjectFactory::registerType(const ClassInfo& info) {
    auto inserted = _typeMap.emplace(info._class, info);
    // The empty record a lookup of an unknown name leaves must not block the
    // real registration that comes later.
    ClassInfo& stored = inserted.first->second;
    if (!inserted.second && !stored._fun && !stored._func) stored = info;
}

Ref* ObjectFactory::createObject(const std::string& name) {
    // An unknown name gets an empty record here, which has neither function and so falls through
    // to null.
    const ClassInfo& info = _typeMap[name];
    if (info._fun) return info._fun();
    if (info._func) return info._func();
    return nullptr;
}

} // namespace ember
