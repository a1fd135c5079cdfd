#pragma once

#include "ember/platform/host/UserDefaultsStore.h"
#include "ember/core/Data.h"

#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace ember {

// The persistent key-value store over the platform's user defaults. Keys still
// held by the legacy "UserDefault.xml" are moved into the store the first time
// they are read, and dropped from that file when they are written.
class UserDefault {
public:
    static UserDefault* getInstance();
    static void destroyInstance();
    // Where the legacy file is looked for.
    static const std::string& getXMLFilePath();

    bool getBoolForKey(const char* key);
    virtual bool getBoolForKey(const char* key, bool defaultValue);
    int getIntegerForKey(const char* key);
    virtual int getIntegerForKey(const char* key, int defaultValue);
    float getFloatForKey(const char* key);
    virtual float getFloatForKey(const char* key, float defaultValue);
    double getDoubleForKey(const char* key);
    virtual double getDoubleForKey(const char* key, double defaultValue);
    std::string getStringForKey(const char* key);
    virtual std::string getStringForKey(const char* key, const std::string& defaultValue);
    Data getDataForKey(const char* key);
    virtual Data getDataForKey(const char* key, const Data& defaultValue);

    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, const std::string& value);
    virtual void setDataForKey(const char* key, const Data& value);

    virtual void flush();
    virtual void deleteValueForKey(const char* key);

    virtual ~UserDefault();

protected:
    UserDefault();

private:
    static void initXmlFilePath();
    static tinyxml2::XMLElement* getXmlNodeForKey(const char* key, tinyxml2::XMLDocument** doc);
    static void deleteXmlNode(tinyxml2::XMLDocument* doc, tinyxml2::XMLElement* node);
    static void removeLegacyEntry(const char* key);
    // What every setter does with its value: a null key is ignored, an older format's entry goes.
    static void setObjectForKey(const char* key, const host::UserDefaultsStore::Object& object);
    // The legacy entry's text, taken out of the file; false when there is none.
    bool takeLegacyText(const char* key, std::string& text, tinyxml2::XMLDocument** doc, tinyxml2::XMLElement** node);

    static UserDefault* s_userDefault;
    static std::string s_filePath;
    static bool s_isFilePathInitialized;
};

} // namespace ember
