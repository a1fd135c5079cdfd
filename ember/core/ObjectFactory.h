#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace ember {

class Ref;

// Makes objects by class name for the layout readers.
class ObjectFactory {
public:
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct ClassInfo {
        // An empty record: creates nothing.
        ClassInfo() = default;
        // These two register a copy of themselves with the factory.
        ClassInfo(const std::string& name, Instance function);
        ClassInfo(const std::string& name, const InstanceFunc& callback);
        ClassInfo(const ClassInfo& other) = default;
        ClassInfo& operator=(const ClassInfo& other) = default;
        ~ClassInfo() = default;

        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func;
    };

    static ObjectFactory* getInstance();
    static void destroyInstance();

    virtual ~ObjectFactory();

    // The first registration under a name stays.
    void registerType(const ClassInfo& info);
    // Null for a name nobody registered.
    Ref* createObject(const std::string& name);

protected:
    ObjectFactory();

private:
    std::unordered_map<std::string, ClassInfo> _typeMap;
};

} // namespace ember
